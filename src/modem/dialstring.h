#pragma once

// What may go into a dial command.
//
// Everything after "ATDT" up to the closing ";" is read by the modem as the
// number to dial, and a ";" (or a line end) in it ends the dial and lets the
// modem run the rest as a command of its own: "0312;ATZ" would reset the
// modem in the middle of a call. So every part of a dial line that comes from
// the user's data (a pager number, the digits the converter produced, a pager
// type's end characters and Next Service password) holds only what a modem
// dials: the digits 0-9, "*", "#", the DTMF letters A-D, the modifiers ","
// W P T "!" "@" (letters in either case) and the separators "-" "(" ")" and
// space, which modems skip.
//
// One rule for the engine, zelqa-page and every window where a number is
// typed, so a number a window accepts is a number the engine dials.

#include <QByteArray>
#include <QString>

#include <optional>

namespace dialstring {

// True for a byte a modem dials or skips in a dial string.
bool isDialChar(char c);

// Why a text may not be dialled.
struct Fault {
    // Byte offset of the first character that may not be dialled, -1 when
    // the fault is an empty number.
    qsizetype position = -1;
    // That character as the user reads it: itself ("；", "あ"), or a name
    // for a control character ("改行 (CR)") or a byte that is no Shift-JIS.
    QString character;
    // What was checked and the character, as a phrase for lists and status
    // lines ("ポケベル番号に使えない文字「;」があります", no closing "。").
    QString reason;
    // The reason as sentences for a box, with the characters that may be
    // used.
    QString message;
};

// The characters that may be dialled, as a sentence for boxes, hints and
// help texts ("使えるのは 0～9、*、#、…").
QString allowedCharacters();

// A pager number (Shift-JIS, as typed or stored): not empty, and only dial
// characters.
std::optional<Fault> checkNumber(const QByteArray& number);

// Any other part of a dial line, described by what ("ポケベル種類「数字」の
// Next Service パスワード"): only dial characters; empty is allowed.
std::optional<Fault> checkPart(const QByteArray& text, const QString& what);

// The first character of text that is not a dial character, as its byte
// offset and length (a double-byte character counts as one), or -1.
qsizetype firstBadChar(const QByteArray& text, qsizetype* length = nullptr);

} // namespace dialstring
