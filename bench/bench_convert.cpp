// Message conversion against a large table: the converter's indexed search
// next to a plain first-match scan on the same tables and messages. The scan
// is the strongest simple one: the entries are held as plain byte strings and
// an entry is compared only when its first byte matches, so the index must win
// by its search, not by a weak rival.

#include "convert/converter.h"
#include "store/sjis.h"
#include "store/tables.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

QByteArray twoByte(unsigned lead, unsigned trail) {
    QByteArray c;
    c += static_cast<char>(lead);
    c += static_cast<char>(trail);
    return c;
}

// 1,000 character texts and 100 phrases, the way a pager type's tables look:
// a few two-character kana entries first, then the single characters
// (letters, digits, half-width kana, hiragana, katakana, then kanji).
Tables makeTables() {
    Tables t;
    t.bell.appendRow({"1", "bench", "88", "#", "9", "100", "1", "1", "0"});
    const qsizetype conv = t.conv.appendRow({"1", "bench"});
    const qsizetype fix = t.fix.appendRow({"1", "bench"});

    QList<QByteArray> texts;
    for (unsigned b = 0xB6; b <= 0xC4; ++b) // ｶﾞ ... ﾄﾞ
        texts.append(QByteArray(1, static_cast<char>(b)) + QByteArray("\xDE"));
    for (char c = 'A'; c <= 'Z'; ++c)
        texts.append(QByteArray(1, c));
    for (char c = '0'; c <= '9'; ++c)
        texts.append(QByteArray(1, c));
    for (unsigned b = 0xA6; b <= 0xDF; ++b)
        texts.append(QByteArray(1, static_cast<char>(b)));
    for (unsigned b = 0x9F; b <= 0xF1; ++b)
        texts.append(twoByte(0x82, b));
    for (unsigned b = 0x40; b <= 0x96; ++b)
        if (b != 0x7F)
            texts.append(twoByte(0x83, b));
    for (unsigned lead = 0x88; texts.size() < 1000; ++lead)
        for (unsigned b = 0x9F; b <= 0xFC && texts.size() < 1000; ++b)
            texts.append(twoByte(lead, b));
    for (qsizetype k = 0; k < texts.size(); ++k) {
        t.conv.ConvDst[conv].append(texts.at(k));
        t.conv.ConvOrg[conv].append(QByteArray::number(10 + k % 90));
    }

    std::mt19937 rng(7);
    for (int k = 0; k < 100; ++k) {
        QByteArray phrase;
        const int chars = 2 + static_cast<int>(rng() % 5);
        for (int i = 0; i < chars; ++i)
            phrase += texts.at(100 + static_cast<qsizetype>(rng() % 800));
        t.fix.FixDst[fix].append(phrase);
        t.fix.FixOrg[fix].append(QByteArray::number(100 + k));
    }
    return t;
}

// A message of exactly `bytes` bytes that converts fully: table texts, about
// one piece in ten a phrase, topped up with letters.
QByteArray makeMessage(const Tables& t, qsizetype bytes) {
    std::mt19937 rng(static_cast<unsigned>(bytes));
    const ColumnList& texts = t.conv.ConvDst.at(0);
    const ColumnList& phrases = t.fix.FixDst.at(0);
    QByteArray m;
    for (;;) {
        const QByteArray& piece =
            rng() % 10 == 0 ? phrases.at(rng() % phrases.count()) : texts.at(rng() % texts.count());
        if (m.size() + piece.size() > bytes)
            break;
        m += piece;
    }
    while (m.size() < bytes)
        m += 'K';
    return m;
}

// The table row as the scan reads it: every entry's text and code as plain
// byte strings, taken out of the tables once.
struct ScanTable {
    QList<QByteArray> codes, texts, fixCodes, fixTexts;
    QByteArray startConst;
    qint64 numMax = 0;

    explicit ScanTable(const Tables& t) {
        const qsizetype bell = FindBellRow(t.bell, "1");
        const qsizetype convRow = FindConvRow(t.conv, t.bell.BellConv.at(bell));
        const qsizetype fixRow = FindFixRow(t.fix, t.bell.BellFix.at(bell));
        auto plain = [](const ColumnList& column) {
            QList<QByteArray> out;
            for (qsizetype k = 0; k < column.count(); ++k)
                out.append(column.at(k));
            return out;
        };
        codes = plain(t.conv.ConvOrg.at(convRow));
        texts = plain(t.conv.ConvDst.at(convRow));
        fixCodes = plain(t.fix.FixOrg.at(fixRow));
        fixTexts = plain(t.fix.FixDst.at(fixRow));
        startConst = t.bell.BellStartConst.at(bell);
        numMax = wholeNumber(t.bell.BellNumMax.at(bell));
    }
};

// The plain method: the first entry in table order that matches, testing
// each entry's first byte before comparing the rest.
QByteArray plainScan(const ScanTable& s, const QByteArray& message, int* lengthOut) {
    const qint64 n = s.numMax;
    int length = 0;
    auto divides = [&](qint64 d) { return d != 0 && length != 0 && length % d == 0; };

    QByteArray m = message;
    for (qsizetype i = 0; i < m.size(); ++i) {
        if (sjis::isLeadByte(static_cast<unsigned char>(m[i])))
            ++i;
        else if (m[i] >= 'a' && m[i] <= 'z')
            m[i] = static_cast<char>(m[i] - 'a' + 'A');
    }
    static const unsigned char from[] = {0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAF, 0xAC, 0xAD, 0xAE, 0xB0};
    static const char to[] = {'\xB1', '\xB2', '\xB3', '\xB4', '\xB5', '\xC2', '\xD4', '\xD5', '\xD6', '-'};
    auto firstMatch = [&](const QList<QByteArray>& entries, qsizetype p) -> qsizetype {
        const char first = m[p];
        const qsizetype left = m.size() - p;
        for (qsizetype k = 0; k < entries.size(); ++k) {
            const QByteArray& text = entries[k];
            if (!text.isEmpty() && text[0] == first && text.size() <= left &&
                std::memcmp(m.constData() + p + 1, text.constData() + 1, text.size() - 1) == 0)
                return k;
        }
        return -1;
    };

    QByteArray out;
    qsizetype p = 0;
    while (p < m.size()) {
        qsizetype hit = firstMatch(s.fixTexts, p);
        if (hit >= 0) {
            if (divides(n))
                out += '/';
            if (divides(n - 2))
                out += '/';
            out += s.startConst;
            out += s.fixCodes.at(hit);
            length += 4;
            p += s.fixTexts.at(hit).size();
            continue;
        }
        for (int f = 0; f < 10; ++f)
            if (static_cast<unsigned char>(m[p]) == from[f])
                m[p] = to[f];
        hit = firstMatch(s.texts, p);
        if (hit < 0) {
            *lengthOut = length;
            return QByteArrayLiteral("ERROR");
        }
        if (divides(n))
            out += '/';
        out += s.codes.at(hit);
        length += 2;
        p += s.texts.at(hit).size();
    }
    *lengthOut = length;
    return out;
}

struct Fixture {
    Tables tables = makeTables();
    ScanTable scan{tables};
    QByteArray message100 = makeMessage(tables, 100);
    QByteArray message2000 = makeMessage(tables, 2000);

    Fixture() {
        // Both searches must agree, or the figures compare different work.
        for (const QByteArray* m : {&message100, &message2000}) {
            int plainLength = 0;
            const QByteArray plain = plainScan(scan, *m, &plainLength);
            const Conversion indexed = ConvertMessageWithCount(tables, "1", *m);
            if (plain != indexed.code || plainLength != indexed.length || plain == "ERROR") {
                std::fprintf(stderr, "bench_convert: indexed and plain results differ\n");
                std::abort();
            }
        }
    }
    const QByteArray& message(int64_t bytes) const { return bytes == 100 ? message100 : message2000; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ConvertMessage(benchmark::State& state) {
    const Fixture& f = fixture();
    const QByteArray& m = f.message(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertMessage(f.tables, "1", m));
    state.SetBytesProcessed(state.iterations() * m.size());
}

void BM_PlainScan(benchmark::State& state) {
    const Fixture& f = fixture();
    const QByteArray& m = f.message(state.range(0));
    int length = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(plainScan(f.scan, m, &length));
    state.SetBytesProcessed(state.iterations() * m.size());
}

// Every conversion right after an edit of the character texts: each pays
// for building the index again.
void BM_ConvertAfterTableEdit(benchmark::State& state) {
    Tables t = fixture().tables;
    const QByteArray& m = fixture().message(state.range(0));
    int edit = 0;
    for (auto _ : state) {
        t.conv.ConvDst[0].set(0, "#" + QByteArray::number(edit++));
        benchmark::DoNotOptimize(ConvertMessage(t, "1", m));
    }
    state.SetBytesProcessed(state.iterations() * m.size());
}

} // namespace

BENCHMARK(BM_ConvertMessage)->Arg(100)->Arg(2000);
BENCHMARK(BM_PlainScan)->Arg(100)->Arg(2000);
BENCHMARK(BM_ConvertAfterTableEdit)->Arg(100)->Arg(2000);
BENCHMARK_MAIN();
