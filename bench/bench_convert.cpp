// Message conversion against a large table: the converter's indexed search
// next to a plain first-match scan that compares every entry at every
// position, on the same tables and messages.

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

// The plain method with every entry compared at every position.
QByteArray plainScan(const Tables& t, const QByteArray& message, int* lengthOut) {
    const qsizetype bell = FindBellRow(t.bell, "1");
    const qsizetype convRow = FindConvRow(t.conv, t.bell.BellConv.at(bell));
    const qsizetype fixRow = FindFixRow(t.fix, t.bell.BellFix.at(bell));
    const ColumnList& codes = t.conv.ConvOrg.at(convRow);
    const ColumnList& texts = t.conv.ConvDst.at(convRow);
    const ColumnList& fixCodes = t.fix.FixOrg.at(fixRow);
    const ColumnList& fixTexts = t.fix.FixDst.at(fixRow);
    const QByteArray& startConst = t.bell.BellStartConst.at(bell);
    const qint64 n = wholeNumber(t.bell.BellNumMax.at(bell));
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
    auto matchesAt = [&](const QByteArray& text, qsizetype p) {
        return !text.isEmpty() && text.size() <= m.size() - p &&
               std::memcmp(m.constData() + p, text.constData(), text.size()) == 0;
    };

    QByteArray out;
    qsizetype p = 0;
    while (p < m.size()) {
        qsizetype hit = -1;
        for (qsizetype k = 0; k < fixTexts.count(); ++k) {
            if (matchesAt(fixTexts.at(k), p)) {
                hit = k;
                break;
            }
        }
        if (hit >= 0) {
            if (divides(n))
                out += '/';
            if (divides(n - 2))
                out += '/';
            out += startConst;
            out += fixCodes.at(hit);
            length += 4;
            p += fixTexts.at(hit).size();
            continue;
        }
        for (int f = 0; f < 10; ++f)
            if (static_cast<unsigned char>(m[p]) == from[f])
                m[p] = to[f];
        for (qsizetype k = 0; k < texts.count(); ++k) {
            if (matchesAt(texts.at(k), p)) {
                hit = k;
                break;
            }
        }
        if (hit < 0) {
            *lengthOut = length;
            return QByteArrayLiteral("ERROR");
        }
        if (divides(n))
            out += '/';
        out += codes.at(hit);
        length += 2;
        p += texts.at(hit).size();
    }
    *lengthOut = length;
    return out;
}

struct Fixture {
    Tables tables = makeTables();
    QByteArray message100 = makeMessage(tables, 100);
    QByteArray message2000 = makeMessage(tables, 2000);

    Fixture() {
        // Both searches must agree, or the figures compare different work.
        for (const QByteArray* m : {&message100, &message2000}) {
            int plainLength = 0;
            const QByteArray plain = plainScan(tables, *m, &plainLength);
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
        benchmark::DoNotOptimize(plainScan(f.tables, m, &length));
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
