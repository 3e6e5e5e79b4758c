#pragma once

// What the call windows do with what the user types or picks, below the
// windows so the edit, continuous and broadcast calls and the timed-call
// editor share one rule each:
// - the preview of a message for one pager type (length status, code, number
//   of transmissions), built from the count of that very conversion, never
//   from the program-wide ConvertedLength another conversion may have left;
// - the fixed-phrase list of a pager type;
// - the editable boxes' text kept as typed, the history only picked from;
// - a typed text refused (store/typedentry.h has the rule) with a warning
//   naming the character, the field given back its last accepted text.

#include "convert/converter.h"
#include "store/typedentry.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QWidget;
struct Tables;

namespace callinput {

// The preview of one message for one pager type.
struct Preview {
    enum class State {
        NoMessage, // nothing to convert: status and send count emptied, code panel kept
        NoBell,    // no pager type chosen: "ERROR", send count emptied, code panel kept
        Error,     // does not convert (or the pager type has no method): "ERROR", code emptied
        Converted, // count/max in black, code shown (may be empty: a pager type without tables)
    };
    State state = State::NoMessage;
    QString status; // "" / "ERROR" / "12/40"
    bool statusRed = false;
    QByteArray code;     // the code, separators included (Converted only)
    QString sendCount;   // "" or the number of pieces
    bool pieces = false; // more than one piece: the reverse box is shown
    // Why the conversion gave no code (Error, or a Converted empty code); the
    // window shows the box of a missing table (ShowConversionBox).
    ConvertFailure failure = ConvertFailure::None;
};

// bellRow: the chosen pager type's row of BellTable, -1 for none. Shows
// nothing: a window previewing several messages for one pager type shows
// the box of a missing table once.
Preview previewMessage(const Tables& tables, qsizetype bellRow, const QByteArray& message);

// Shows a status text in the status label's colour rule: red or black.
void showStatus(QLabel* label, const QString& text, bool red);

// The reverse box comes and goes with the message; the window keeps its
// layout while it is hidden.
void keepPlaceWhenHidden(QWidget* widget);

// Fills combo with "[" + code + "] " + phrase for each pair of the fixed-phrase
// table of the pager type at bellRow (none for -1 or a pager type without
// one) and chooses the first, all without a change signal. Each item keeps
// the phrase's own bytes in kBytesRole.
void fillPhrases(QComboBox* combo, const Tables& tables, qsizetype bellRow);
// The phrase bytes of the chosen item, or an empty array when none is chosen.
QByteArray chosenPhrase(const QComboBox* combo);

// typedText for a field's change handler: when the text is refused, a
// warning names the character, restore() puts the field's last
// accepted text back, and nothing is returned.
std::optional<QByteArray> takeTyped(const QString& text, const std::function<void()>& restore);

// Sets up an editable combo box of a call window so that its text is what
// the user typed: only an entry the user picks from the drop-down list
// replaces it. Nothing is filled in while typing, Enter or leaving the field
// never swaps the text for an entry equal but for its case, and nothing
// typed joins the list.
void keepTypedText(QComboBox* combo);

// The edit text of an editable combo box, set without change signals (a
// program fill is not the user's change).
void setComboText(QComboBox* combo, const QString& text);

} // namespace callinput
