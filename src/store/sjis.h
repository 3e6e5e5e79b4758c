#pragma once

// Shift-JIS (Windows code page 932) text.
//
// Every piece of working data is held as the Shift-JIS bytes it has in the
// files; lengths are byte counts. Text becomes Unicode only where it meets the
// screen, the terminal or the settings store, through toUnicode/fromUnicode
// and nothing else. Routines that step over double-byte characters use
// isLeadByte.

#include "store/result.h"

#include <QByteArray>
#include <QString>

namespace sjis {

// True for the first byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Length in bytes of the character that starts at position i (1 or 2; a lead
// byte at the very end counts 1).
qsizetype charLength(const QByteArray& text, qsizetype i);

// For display: bytes that are not valid Shift-JIS become U+FFFD; the bytes
// themselves are never changed by showing them.
QString toUnicode(const QByteArray& bytes);

// For storing what the user typed. A character that Shift-JIS cannot hold is
// refused (Error::Kind::Invalid, message naming the character), never
// replaced. The usual Unicode spellings of the code page's characters that
// differ between Linux input methods and Windows (WAVE DASH, MINUS SIGN,
// YEN SIGN, ...) are accepted as the code page's own characters.
Result<QByteArray> fromUnicode(const QString& text);

// Convenience for program-owned texts known to be representable (captions,
// fixed messages); asserts in debug builds when they are not.
QByteArray fromUnicodeLiteral(const QString& text);

} // namespace sjis
