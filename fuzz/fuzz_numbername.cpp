// The "number[name]" split on any bytes, against the rule written out on
// whole characters (a double-byte character is one unit and never a bracket
// by its second byte), and the text the call windows compose from a user's
// number and name splitting back into them.

#include "fuzzcheck.h"

#include "store/sjis.h"
#include "store/typedentry.h"

#include <cstddef>
#include <cstdint>

namespace {

QList<QByteArray> characters(const QByteArray& text) {
    QList<QByteArray> out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len =
            sjis::isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        out.append(text.mid(i, len));
        i += len;
    }
    return out;
}

NumberAndName plainSplit(const QByteArray& text) {
    const QList<QByteArray> chars = characters(text);
    NumberAndName out;
    const qsizetype open = chars.indexOf(QByteArray("["));
    for (qsizetype i = 0; i < (open < 0 ? chars.size() : open); ++i)
        out.number += chars[i];
    if (open < 0 || chars.first(open).contains(QByteArray("]")))
        return out;
    for (qsizetype i = open + 1; i < chars.size() && chars[i] != "]"; ++i)
        if (chars[i] != "[")
            out.name += chars[i];
    return out;
}

bool validSjis(const QByteArray& text) {
    const Result<QByteArray> back = sjis::fromUnicode(sjis::toUnicode(text));
    return back.ok() && back.value() == text;
}

bool hasBracket(const QByteArray& text) {
    const QList<QByteArray> chars = characters(text);
    return chars.contains(QByteArray("[")) || chars.contains(QByteArray("]"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const NumberAndName split = splitNumberName(text);
    const NumberAndName plain = plainSplit(text);
    FUZZ_CHECK(split.number == plain.number);
    FUZZ_CHECK(split.name == plain.name);
    FUZZ_CHECK(text.startsWith(split.number));

    // A user's number and name (cut from the input at its first NUL), as
    // the windows put them together, give back the same two: so long as
    // neither holds a bracket and both are whole Shift-JIS text, as typed.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) {
        const QByteArray tel = text.left(nul);
        const QByteArray name = text.mid(nul + 1);
        if (!hasBracket(tel) && !hasBracket(name) && validSjis(tel) && validSjis(name)) {
            const NumberAndName back = splitNumberName(tel + '[' + name + ']');
            FUZZ_CHECK(back.number == tel);
            FUZZ_CHECK(back.name == name);
        }
    }
    return 0;
}
