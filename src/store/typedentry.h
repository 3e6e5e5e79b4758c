#pragma once

// The pure rules of what a user types or picks for a call, kept as the
// Shift-JIS bytes the tables, the settings store and the modem line hold:
// - a typed text taken as Shift-JIS, refused with the character named when
//   it holds a control character or one Shift-JIS cannot hold (one rule for
//   every field of the program; the windows choose the box that tells it);
// - the ten-entry histories of numbers and messages and their push rule;
// - a pager-number text "number[name]" split into its number and its name,
//   stepping over double-byte characters.

#include "store/result.h"

#include <QByteArray>
#include <QString>

#include <array>

// Why text cannot be stored as a value of a data file or the settings: it
// holds a tab or a line break (the files' separators) or another control
// character (NUL, the 0x1A that ends a data file); "" when it holds none.
QString controlCharacterReason(const QString& text);

// The text as Shift-JIS; refused, with the character named, when it holds a
// tab, a line break or another control character, or one Shift-JIS cannot
// hold.
Result<QByteArray> typedText(const QString& text);

// Puts entry at the top of history unless an equal entry (exact bytes; the
// empty entries take part) is there already, which then keeps its place.
// Returns true when history changed.
bool pushHistory(std::array<QByteArray, 10>& history, const QByteArray& entry);

struct NumberAndName {
    QByteArray number; // what is dialled
    QByteArray name;   // what the progress window and the send log show
};

// "123456[ABC]" -> 123456 and ABC. The number is everything before the first
// "[" (all of it when there is none); the name runs from there to the next
// "]", a further "[" inside it dropped; a "]" met before any "[" ends the scan
// with an empty name. A double-byte character is one unit, copied whole and
// never taken for "[" or "]" by its second byte.
NumberAndName splitNumberName(const QByteArray& text);

// The pager-number text of a user picked from the address book:
// number + "[" + name + "]", which splitNumberName takes apart again.
QByteArray numberWithName(const QByteArray& number, const QByteArray& name);
