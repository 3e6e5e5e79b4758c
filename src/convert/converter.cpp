#include "convert/converter.h"

#include "convert/prefixindex.h"
#include "store/appstate.h"
#include "store/sjis.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

int ConvertedLength = 0;

namespace {

// The indexes of the tables converted against most recently. An entry is
// reused only when it was built from exactly the texts the table holds now:
// either the same generation of the same list (a column takes a new
// generation with every change, so an edited table never matches its old
// entry) or, after a reload, equal contents.
class IndexCache {
public:
    // The index of the first count texts.
    std::shared_ptr<const PrefixIndex> indexFor(const ColumnList& texts, qsizetype count) {
        ++m_clock;
        for (Entry& e : m_entries) {
            if (e.count == count && e.texts.generation() == texts.generation()) {
                e.lastUse = m_clock;
                return e.index;
            }
        }
        for (Entry& e : m_entries) {
            if (e.count == count && sameTexts(e.texts, texts, count)) {
                e.texts = texts; // take the new generation, so the next check is the cheap one
                e.lastUse = m_clock;
                return e.index;
            }
        }
        auto index = std::make_shared<const PrefixIndex>(texts, count);
        if (m_entries.size() < kCapacity) {
            m_entries.push_back({texts, count, index, m_clock});
        } else {
            auto oldest =
                std::min_element(m_entries.begin(), m_entries.end(),
                                 [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            *oldest = {texts, count, index, m_clock};
        }
        return index;
    }

private:
    struct Entry {
        ColumnList texts; // shares the table's data while it is unchanged
        qsizetype count = 0;
        std::shared_ptr<const PrefixIndex> index;
        std::uint64_t lastUse = 0;
    };
    static bool sameTexts(const ColumnList& a, const ColumnList& b, qsizetype count) {
        if (a.count() < count || b.count() < count)
            return false;
        for (qsizetype k = 0; k < count; ++k) {
            if (a.view(k) != b.view(k))
                return false;
        }
        return true;
    }
    // A broadcast converts for several pager types in turn; keep a few.
    static constexpr std::size_t kCapacity = 8;
    std::vector<Entry> m_entries;
    std::uint64_t m_clock = 0;
};

IndexCache& indexCache() {
    // Conversions run on the user-interface thread; a cache per thread keeps
    // any other caller safe without locking.
    thread_local IndexCache cache;
    return cache;
}

// One table's pairs, as the scan uses them. A row whose two lists differ in
// length (a damaged file) has only as many pairs as the shorter list.
struct Pairs {
    const ColumnList* codes; // the table's own list, at least as long as the indexed texts
    std::shared_ptr<const PrefixIndex> index;
};

Pairs pairsOf(const QList<ColumnList>& codeLists, const QList<ColumnList>& textLists, qsizetype row) {
    static const ColumnList none;
    const ColumnList& codes = row < codeLists.size() ? codeLists.at(row) : none;
    const ColumnList& texts = row < textLists.size() ? textLists.at(row) : none;
    return {&codes, indexCache().indexFor(texts, std::min(texts.count(), codes.count()))};
}

// Single-byte a-z to A-Z; both bytes of a double-byte character are left as
// they are (a second byte may lie in 0x61-0x7A).
QByteArray upperCaseFold(const QByteArray& message) {
    QByteArray out = message;
    char* data = out.data();
    const qsizetype size = out.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (sjis::isLeadByte(b))
            ++i;
        else if (b >= 'a' && b <= 'z')
            data[i] = static_cast<char>(b - 'a' + 'A');
    }
    return out;
}

// Small half-width katakana to their large forms; the long-vowel mark to "-".
char smallKanaFold(char c) {
    switch (static_cast<unsigned char>(c)) {
    case 0xA7:
        return '\xB1';
    case 0xA8:
        return '\xB2';
    case 0xA9:
        return '\xB3';
    case 0xAA:
        return '\xB4';
    case 0xAB:
        return '\xB5';
    case 0xAF:
        return '\xC2';
    case 0xAC:
        return '\xD4';
    case 0xAD:
        return '\xD5';
    case 0xAE:
        return '\xD6';
    case 0xB0:
        return '-';
    default:
        return c;
    }
}

// The digit code as it grows. Codes are appended once per character of the
// message, so this writes straight into the buffer instead of going through
// QByteArray's general insert.
class CodeBuilder {
public:
    explicit CodeBuilder(qsizetype capacity) { m_bytes.resize(std::max<qsizetype>(capacity, 16)); }
    CodeBuilder& operator+=(char c) {
        reserve(1);
        m_bytes.data()[m_size++] = c;
        return *this;
    }
    CodeBuilder& operator+=(QByteArrayView text) {
        if (text.isEmpty())
            return *this;
        reserve(text.size());
        std::memcpy(m_bytes.data() + m_size, text.constData(), static_cast<std::size_t>(text.size()));
        m_size += text.size();
        return *this;
    }
    QByteArray take() {
        m_bytes.truncate(m_size);
        return std::move(m_bytes);
    }

private:
    void reserve(qsizetype more) {
        if (m_size + more > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + more));
    }
    QByteArray m_bytes;
    qsizetype m_size = 0;
};

// Plain (freeWord false) and free-word methods.
Conversion tableMethod(const BellTable& bell, const ConvTable& conv, const FixTable& fix, qsizetype bellRow,
                       QByteArray working, bool freeWord) {
    Conversion result;
    result.counted = true;

    const qsizetype convRow = FindConvRow(conv, bell.BellConv.view(bellRow));
    if (convRow < 0) {
        result.failure = ConvertFailure::NoConversionTable;
        return result;
    }
    const qsizetype fixRow = FindFixRow(fix, bell.BellFix.view(bellRow));
    if (fixRow < 0) {
        result.failure = ConvertFailure::NoFixedPhraseTable;
        return result;
    }
    const Pairs chars = pairsOf(conv.ConvOrg, conv.ConvDst, convRow);
    const Pairs phrases = pairsOf(fix.FixOrg, fix.FixDst, fixRow);
    const QByteArrayView startFree = bell.BellStartFree.view(bellRow);
    const QByteArrayView startConst = bell.BellStartConst.view(bellRow);

    // A BellNumMax that is no whole number, or a divisor that comes out 0
    // (BellNumMax 0, or 2 before a phrase), places no separator.
    bool hasMax = false;
    const qint64 numMax = wholeNumber(bell.BellNumMax.view(bellRow), 0, &hasMax);
    const qint64 phraseDivisor = numMax >= std::numeric_limits<qint64>::min() + 2 ? numMax - 2 : 0;
    int& length = result.length;
    auto separatorAt = [&](qint64 divisor) {
        return hasMax && divisor != 0 && length != 0 && length % divisor == 0;
    };

    char* data = working.data();
    const qsizetype size = working.size();
    CodeBuilder out(size * 2);
    bool inRun = false; // free-word flag: BellStartFree already opened the current run

    qsizetype p = 0;
    while (p < size) {
        const PrefixIndex::Match phrase = phrases.index->firstMatch(data, size, p);
        if (phrase.entry >= 0) {
            if (separatorAt(numMax))
                out += '/';
            if (separatorAt(phraseDivisor))
                out += '/';
            out += startConst;
            out += phrases.codes->view(phrase.entry);
            length += 4;
            inRun = false;
            p += phrase.length;
            continue;
        }
        data[p] = smallKanaFold(data[p]);
        const PrefixIndex::Match character = chars.index->firstMatch(data, size, p);
        if (character.entry < 0) {
            result.code = QByteArrayLiteral("ERROR");
            result.failure = ConvertFailure::Unconvertible;
            result.badChar = working.mid(p, sjis::isLeadByte(static_cast<unsigned char>(data[p])) ? 2 : 1);
            return result;
        }
        if (separatorAt(numMax)) {
            out += '/';
            inRun = false;
        }
        if (freeWord && !inRun) {
            out += startFree;
            inRun = true;
            length += 2;
        }
        out += chars.codes->view(character.entry);
        length += 2;
        p += character.length;
    }
    result.code = out.take();
    return result;
}

Conversion digitsOnly(const QByteArray& folded) {
    Conversion result;
    result.counted = true;
    result.length = static_cast<int>(folded.size());
    const bool allDigits =
        std::all_of(folded.begin(), folded.end(), [](char c) { return (c >= '0' && c <= '9') || c == '*'; });
    if (allDigits) {
        result.code = folded;
        return result;
    }
    result.code = QByteArrayLiteral("ERROR");
    result.failure = ConvertFailure::Unconvertible;
    const auto bad = std::find_if(folded.begin(), folded.end(),
                                  [](char c) { return !((c >= '0' && c <= '9') || c == '*'); });
    const qsizetype at = bad - folded.begin();
    result.badChar = folded.mid(at, sjis::isLeadByte(static_cast<unsigned char>(*bad)) ? 2 : 1);
    return result;
}

Conversion convert(const BellTable& bell, const ConvTable& conv, const FixTable& fix,
                   const QByteArray& bellId, const QByteArray& message) {
    Conversion none;
    none.code = QByteArrayLiteral("ERROR");
    none.failure = ConvertFailure::NoPagerType;
    if (bellId.isEmpty())
        return none;
    const qsizetype bellRow = FindBellRow(bell, bellId);
    if (bellRow < 0)
        return none;

    bool isNumber = false;
    const qint64 method = wholeNumber(bell.BellKind.view(bellRow), -1, &isNumber);
    if (!isNumber || method < 0 || method > 4) {
        Conversion nothing;
        nothing.failure = ConvertFailure::NoMethod;
        return nothing;
    }

    QByteArray folded = upperCaseFold(message);
    if (method == 4)
        return digitsOnly(folded);
    return tableMethod(bell, conv, fix, bellRow, std::move(folded), method != 0);
}

} // namespace

Conversion ConvertMessageWithCount(const BellTable& bell, const ConvTable& conv, const FixTable& fix,
                                   const QByteArray& bellId, const QByteArray& message) {
    return convert(bell, conv, fix, bellId, message);
}

QString conversionReason(const Conversion& conversion, const QString& pagerTypeName) {
    switch (conversion.failure) {
    case ConvertFailure::None:
        return QString();
    case ConvertFailure::NoPagerType:
        return QString::fromUtf8("ポケベル種類が登録されていません");
    case ConvertFailure::NoMethod:
        return QString::fromUtf8("ポケベル種類「%1」の種別に変換方式がありません").arg(pagerTypeName);
    case ConvertFailure::NoConversionTable:
        return QString::fromUtf8("ポケベル種類「%1」に変換対応表が選択されていません").arg(pagerTypeName);
    case ConvertFailure::NoFixedPhraseTable:
        return QString::fromUtf8("ポケベル種類「%1」に定型文が選択されていません").arg(pagerTypeName);
    case ConvertFailure::Unconvertible:
        return QString::fromUtf8("「%1」をポケベル種類「%2」の数字に変換できません")
            .arg(sjis::toUnicode(conversion.badChar), pagerTypeName);
    }
    return QString();
}

Conversion ConvertMessageWithCount(const Tables& tables, const QByteArray& bellId,
                                   const QByteArray& message) {
    return ConvertMessageWithCount(tables.bell, tables.conv, tables.fix, bellId, message);
}

QByteArray ConvertMessage(const BellTable& bell, const ConvTable& conv, const FixTable& fix,
                          const QByteArray& bellId, const QByteArray& message) {
    const Conversion result = ConvertMessageWithCount(bell, conv, fix, bellId, message);
    if (result.counted)
        ConvertedLength = result.length;
    return result.code;
}

QByteArray ConvertMessage(const Tables& tables, const QByteArray& bellId, const QByteArray& message) {
    return ConvertMessage(tables.bell, tables.conv, tables.fix, bellId, message);
}
