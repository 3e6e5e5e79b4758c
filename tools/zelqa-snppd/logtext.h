#pragma once

// Text bound for the gateway's log (standard error, the journal). Clients
// choose much of what is logged (pager IDs, names, messages), and a terminal
// or a journal viewer acts on control characters: an escape sequence could
// repaint what the operator sees, a backspace erase a word, BEL ring. So
// every control character is written as a visible \xNN (C0, DEL, C1) or
// \uNNNN (the bidirectional overrides, which reorder what follows), and a
// secret (a PIN) is shown only as its length in stars.

#include <QByteArray>
#include <QString>

namespace logtext {

// text with its control characters escaped; keepNewlines leaves LF as it
// is (the program's own multi-line texts).
QString escaped(const QString& text, bool keepNewlines = false);

// One "*" per character of secret (Shift-JIS).
QByteArray masked(const QByteArray& secret);

} // namespace logtext
