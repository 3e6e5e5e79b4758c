// ConvertMessage on random tables and messages. The input is four parts cut
// at NUL bytes: BELL.ZDF lines, Convert.ZDF lines, Fixed.ZDF lines and the
// message; the first pager type is converted for. The result must be the one
// a plain scan gives (every entry compared in table order at every position,
// no index), the count must match, and converting again (from the cached
// indexes) must give the same.

#include "fuzzcheck.h"

#include "convert/converter.h"
#include "store/datafiles.h"
#include "store/sjis.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// The first entry of texts (the first count of them) equal to data[p...],
// empty texts never matching: -1 when none; *length is its size.
qsizetype plainMatch(const ColumnList& texts, qsizetype count, const QByteArray& data, qsizetype p,
                     qsizetype* length) {
    for (qsizetype k = 0; k < count; ++k) {
        const QByteArrayView t = texts.view(k);
        if (!t.isEmpty() && p + t.size() <= data.size() && QByteArrayView(data).sliced(p, t.size()) == t) {
            *length = t.size();
            return k;
        }
    }
    return -1;
}

char foldSmallKana(char c) {
    static const unsigned char from[] = {0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAF, 0xAC, 0xAD, 0xAE, 0xB0};
    static const char to[] = {'\xB1', '\xB2', '\xB3', '\xB4', '\xB5', '\xC2', '\xD4', '\xD5', '\xD6', '-'};
    for (std::size_t i = 0; i < sizeof from; ++i)
        if (static_cast<unsigned char>(c) == from[i])
            return to[i];
    return c;
}

// The conversion written out plainly from the rules in converter.h.
Conversion plainConvert(const Tables& t, const QByteArray& bellId, const QByteArray& message) {
    Conversion r;
    r.failure = ConvertFailure::NoPagerType;
    r.code = "ERROR";
    if (bellId.isEmpty() || bellId == "-1")
        return r;
    qsizetype bell = -1;
    for (qsizetype i = 0; i < t.bell.rowCount() && bell < 0; ++i)
        if (t.bell.BellId.view(i) == bellId)
            bell = i;
    if (bell < 0)
        return r;
    r = Conversion();
    bool isNumber = false;
    const qint64 method = wholeNumber(t.bell.BellKind.view(bell), -1, &isNumber);
    if (!isNumber || method < 0 || method > 4) {
        r.failure = ConvertFailure::NoMethod;
        return r;
    }
    r.counted = true;
    QByteArray m = message;
    for (qsizetype i = 0; i < m.size(); ++i) {
        if (sjis::isLeadByte(static_cast<unsigned char>(m[i])))
            ++i;
        else if (m[i] >= 'a' && m[i] <= 'z')
            m[i] = char(m[i] - 'a' + 'A');
    }
    const auto badAt = [&](qsizetype p) {
        return m.mid(p, sjis::isLeadByte(static_cast<unsigned char>(m[p])) ? 2 : 1);
    };
    if (method == 4) {
        r.length = int(m.size());
        for (qsizetype i = 0; i < m.size(); ++i) {
            if (!((m[i] >= '0' && m[i] <= '9') || m[i] == '*')) {
                r.code = "ERROR";
                r.failure = ConvertFailure::Unconvertible;
                r.badChar = badAt(i);
                return r;
            }
        }
        r.code = m;
        return r;
    }
    const auto findRow = [](const ColumnList& ids, QByteArrayView id) -> qsizetype {
        if (id.isEmpty() || id == "-1")
            return -1;
        for (qsizetype i = 0; i < ids.count(); ++i)
            if (ids.view(i) == id)
                return i;
        return -1;
    };
    const qsizetype conv = findRow(t.conv.ConvId, t.bell.BellConv.view(bell));
    if (conv < 0) {
        r.failure = ConvertFailure::NoConversionTable;
        return r;
    }
    const qsizetype fix = findRow(t.fix.FixId, t.bell.BellFix.view(bell));
    if (fix < 0) {
        r.failure = ConvertFailure::NoFixedPhraseTable;
        return r;
    }
    const ColumnList& charCodes = t.conv.ConvOrg[conv];
    const ColumnList& charTexts = t.conv.ConvDst[conv];
    const ColumnList& phraseCodes = t.fix.FixOrg[fix];
    const ColumnList& phraseTexts = t.fix.FixDst[fix];
    const qsizetype chars = std::min(charCodes.count(), charTexts.count());
    const qsizetype phrases = std::min(phraseCodes.count(), phraseTexts.count());
    bool hasMax = false;
    const qint64 numMax = wholeNumber(t.bell.BellNumMax.view(bell), 0, &hasMax);
    const qint64 phraseDivisor = numMax >= std::numeric_limits<qint64>::min() + 2 ? numMax - 2 : 0;
    const auto separatorAt = [&](qint64 d) { return hasMax && d != 0 && r.length != 0 && r.length % d == 0; };
    const bool freeWord = method != 0;
    bool inRun = false;
    QByteArray out;
    for (qsizetype p = 0; p < m.size();) {
        qsizetype len = 0;
        const qsizetype phrase = plainMatch(phraseTexts, phrases, m, p, &len);
        if (phrase >= 0) {
            if (separatorAt(numMax))
                out += '/';
            if (separatorAt(phraseDivisor))
                out += '/';
            out += t.bell.BellStartConst.view(bell);
            out += phraseCodes.view(phrase);
            r.length += 4;
            inRun = false;
            p += len;
            continue;
        }
        m[p] = foldSmallKana(m[p]);
        const qsizetype ch = plainMatch(charTexts, chars, m, p, &len);
        if (ch < 0) {
            r.code = "ERROR";
            r.failure = ConvertFailure::Unconvertible;
            r.badChar = badAt(p);
            return r;
        }
        if (separatorAt(numMax)) {
            out += '/';
            inRun = false;
        }
        if (freeWord && !inRun) {
            out += t.bell.BellStartFree.view(bell);
            inRun = true;
            r.length += 2;
        }
        out += charCodes.view(ch);
        r.length += 2;
        p += len;
    }
    r.code = out;
    return r;
}

bool same(const Conversion& a, const Conversion& b) {
    return a.code == b.code && a.failure == b.failure && a.badChar == b.badChar && a.length == b.length &&
           a.counted == b.counted;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::scratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> parts = input.split('\0');
    while (parts.size() < 4)
        parts.append(QByteArray());
    // A NUL inside the message stays in it.
    const QByteArray message = parts.mid(3).join('\0');

    Tables tables;
    ParseBellFile(tables.bell, parts[0]);
    takeBellPasswordWarning();
    ParseConvFile(tables.conv, parts[1]);
    ParseFixFile(tables.fix, parts[2]);
    const QByteArray bellId = tables.bell.rowCount() ? tables.bell.BellId.at(0) : QByteArray();

    const Conversion first = ConvertMessageWithCount(tables, bellId, message);
    const Conversion expected = plainConvert(tables, bellId, message);
    FUZZ_CHECK(same(first, expected));
    if (first.failure == ConvertFailure::Unconvertible)
        FUZZ_CHECK(first.code == "ERROR" && !first.badChar.isEmpty());

    // Again, from the cached indexes; then through ConvertMessage, which
    // keeps the count.
    FUZZ_CHECK(same(ConvertMessageWithCount(tables, bellId, message), first));
    ConvertedLength = -1;
    FUZZ_CHECK(ConvertMessage(tables, bellId, message) == first.code);
    FUZZ_CHECK(ConvertedLength == (first.counted ? first.length : -1));

    // An edited table is never searched through the index of its old texts:
    // change the first text of the pager type's conversion table and the
    // result must follow.
    const qsizetype conv =
        tables.bell.rowCount() ? FindConvRow(tables.conv, tables.bell.BellConv.view(0)) : -1;
    if (conv >= 0 && tables.conv.ConvDst[conv].count() > 0) {
        tables.conv.ConvDst[conv].set(0, message.left(2));
        FUZZ_CHECK(
            same(ConvertMessageWithCount(tables, bellId, message), plainConvert(tables, bellId, message)));
    }
    return 0;
}
