/*
 * Checks how a message is turned into pager digits: separators, start codes, character folds,
 * table order, the counted length and the reason when no code results. The tests describe a pager
 * type in a Setup, turn it into tables with makeTables and call ConvertMessage, which reports its
 * length through the shared ConvertedLength, or ConvertMessageWithCount, which returns code,
 * length and failure together. Expected values are written out by hand, or come from
 * referenceConvert for random messages. ConvertedLength outlives a call, so a test that reads it
 * first sets it to a known value.
 */
#include "testsupport.h"

#include "convert/converter.h"
#include "store/sjis.h"

#include <QTest>

#include <random>

namespace {

using Texts = QList<QByteArray>;

// One pager type "1" with conversion table "1" and fixed-phrase table "1".
struct Setup {
    // "0" converts through the tables without start codes, "1" to "3" are free-word kinds that put
    // startFree before a run, and "4" passes digits through without tables. The other values
    // tested have no method.
    QByteArray kind = "0";
    QByteArray numMax = "8";
    QByteArray startFree = "88";
    QByteArray startConst = "9";
    // Code and text at the same index belong together, here and in the fixed-phrase pair.
    // makeTables loops over the codes, so each code needs a text at its index.
    Texts convCodes;
    Texts convTexts;
    Texts fixCodes;
    Texts fixTexts;
    // IDs rather than row numbers. "-1", an empty ID or one without a row makes the conversion
    // report the missing table, unless the kind is digits only.
    QByteArray bellConv = "1";
    QByteArray bellFix = "1";
};

// Fills one row per table. The pager row is positional, so the values have to stay in the column
// order of the bell table, which the rows appended by hand further down follow as well.
Tables makeTables(const Setup& s) {
    Tables t;
    t.bell.appendRow({"1", "pager", s.startFree, "#", s.startConst, s.numMax, s.bellConv, s.bellFix, s.kind});
    const qsizetype conv = t.conv.appendRow({"1", "conv"});
    for (qsizetype k = 0; k < s.convCodes.size(); ++k) {
        t.conv.ConvOrg[conv].append(s.convCodes.at(k));
        t.conv.ConvDst[conv].append(s.convTexts.at(k));
    }
    const qsizetype fix = t.fix.appendRow({"1", "fix"});
    for (qsizetype k = 0; k < s.fixCodes.size(); ++k) {
        t.fix.FixOrg[fix].append(s.fixCodes.at(k));
        t.fix.FixDst[fix].append(s.fixTexts.at(k));
    }
    return t;
}

const Texts kAbcdeCodes{"11", "12", "13", "14", "15"};
const Texts kAbcdeTexts{"A", "B", "C", "D", "E"};

// The first-match search written out plainly: every entry compared at every
// position. The converter's indexed search must give exactly this.
Conversion referenceConvert(const Tables& t, const QByteArray& message) {
    Conversion r;
    r.counted = true;
    // Reads row 0 of each table and ignores IDs, so it fits tables from makeTables with one row
    // each. Every kind but "0" counts as free-word here, which holds for the "0" and "1" the
    // random test uses; digits-only is not modelled.
    const QByteArray kind = t.bell.BellKind.at(0);
    const bool freeWord = kind != "0";
    bool numOk = false;
    const qint64 n = t.bell.BellNumMax.at(0).toLongLong(&numOk);
    // A separator is due when the length so far is a nonzero multiple of d. The test for d == 0
    // comes before the modulo because n is 0 for a maximum of "0" and n - 2 is 0 for "2". A
    // maximum that does not parse as a number gives no separator.
    auto divides = [&](qint64 d) { return numOk && d != 0 && r.length != 0 && r.length % d == 0; };
    const ColumnList& codes = t.conv.ConvOrg.at(0);
    const ColumnList& texts = t.conv.ConvDst.at(0);
    const ColumnList& fixCodes = t.fix.FixOrg.at(0);
    const ColumnList& fixTexts = t.fix.FixDst.at(0);

    QByteArray m = message;
    // Upper-cases ASCII letters over the whole message before any matching, so phrases are
    // compared with the folded letters too. A lead byte makes the loop skip its second byte as
    // well, and a lead byte at the very end just ends the loop.
    for (qsizetype i = 0; i < m.size(); ++i) {
        if (sjis::isLeadByte(static_cast<unsigned char>(m[i])))
            ++i;
        else if (m[i] >= 'a' && m[i] <= 'z')
            m[i] = static_cast<char>(m[i] - 32);
    }
    // Half-width small kana and the long-vowel mark, paired by position with their replacements:
    // 0xAC (ｬ) is the seventh byte of from and becomes 0xD4 (ﾔ), the seventh of to.
    const QByteArray from("\xA7\xA8\xA9\xAA\xAB\xAF\xAC\xAD\xAE\xB0");
    const QByteArray to("\xB1\xB2\xB3\xB4\xB5\xC2\xD4\xD5\xD6-");
    bool inRun = false;
    qsizetype p = 0;
    while (p < m.size()) {
        qsizetype hit = -1;
        // Phrases are tried first and on the byte as it stands, before the kana fold. The hit < 0
        // condition stops at the first match, so table order decides, not the longest text. Empty
        // texts are passed over, since every string starts with one and p would then not advance.
        for (qsizetype k = 0; k < fixTexts.count() && hit < 0; ++k)
            if (!fixTexts.at(k).isEmpty() && m.mid(p).startsWith(fixTexts.at(k)))
                hit = k;
        if (hit >= 0) {
            // Both rules can hold at once. With n = 8 and length 24, 24 divides by 8 and by 6,
            // giving "//"; at length 6 only the second holds.
            if (divides(n))
                r.code += '/';
            if (divides(n - 2))
                r.code += '/';
            r.code += t.bell.BellStartConst.at(0) + fixCodes.at(hit);
            // A phrase counts 4 whatever the size of its code: "950" has three digits and still
            // adds 4.
            r.length += 4;
            inRun = false;
            p += fixTexts.at(hit).size();
            continue;
        }
        // Folded only now, once no phrase matched here, and only at p. Later bytes keep their
        // small forms, so an entry "ｷｬ" matches a message "ｷｬ" although a lone ｬ is compared as ﾔ.
        if (const qsizetype f = from.indexOf(m[p]); f >= 0)
            m[p] = to[f];
        for (qsizetype k = 0; k < texts.count() && hit < 0; ++k)
            if (!texts.at(k).isEmpty() && m.mid(p).startsWith(texts.at(k)))
                hit = k;
        if (hit < 0) {
            r.code = "ERROR";
            return r;
        }
        // Checked before the start code is counted. For "abcd" with kind 1 and maximum 8 the
        // length runs 2, 4, 6, 8; before the last letter the separator is added and the run ended,
        // so 88 is written again and the length ends at 12.
        if (divides(n)) {
            r.code += '/';
            inRun = false;
        }
        if (freeWord && !inRun) {
            r.code += t.bell.BellStartFree.at(0);
            inRun = true;
            r.length += 2;
        }
        r.code += codes.at(hit);
        r.length += 2;
        p += texts.at(hit).size();
    }
    return r;
}

} // namespace

class TestConverter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void convert_data();
    void convert();
    void noMethodLeavesLengthAlone_data();
    void noMethodLeavesLengthAlone();
    void noTableFailures_data();
    void noTableFailures();
    void failuresInOrder();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void countFormLeavesSharedLengthAlone();
    void matchesPlainScanOnRandomMessages();
    void indexFollowsTableEdits();
};

// Each row gives the pager settings, both tables, the message and the expected code and length.
// Separators appear in the code but not in the length, and a numMax of 100 keeps them out of rows
// that are about something else.
void TestConverter::convert_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("numMax");
    QTest::addColumn<QByteArray>("startFree");
    QTest::addColumn<Texts>("convCodes");
    QTest::addColumn<Texts>("convTexts");
    QTest::addColumn<Texts>("fixCodes");
    QTest::addColumn<Texts>("fixTexts");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("length");

    const Texts noFix{"50"};
    const Texts noFixText{"QQQ"};
    const Texts xy{"XY"};
    const Texts c50{"50"};
    const QByteArray fr = "88";

    // Separators by the nominal count.
    QTest::newRow("plain abcde /8") << QByteArray("0") << QByteArray("8") << fr << kAbcdeCodes << kAbcdeTexts
                                    << noFix << noFixText << QByteArray("abcde") << QByteArray("11121314/15")
                                    << 10;
    QTest::newRow("free-word abcd /8")
        << QByteArray("1") << QByteArray("8") << fr << kAbcdeCodes << kAbcdeTexts << noFix << noFixText
        << QByteArray("abcd") << QByteArray("88111213/8814") << 12;
    QTest::newRow("kind 3 is free-word")
        << QByteArray("3") << QByteArray("8") << fr << kAbcdeCodes << kAbcdeTexts << noFix << noFixText
        << QByteArray("abcd") << QByteArray("88111213/8814") << 12;
    // The start code is empty, yet both runs still add 2, so the separator falls after three
    // characters as it does with "88": 2 + 3 × 2 = 8.
    QTest::newRow("empty start-free still counts 2")
        << QByteArray("2") << QByteArray("8") << QByteArray() << kAbcdeCodes << kAbcdeTexts << noFix
        << noFixText << QByteArray("abcd") << QByteArray("111213/14") << 12;
    QTest::newRow("phrase at 6 of 8: one separator")
        << QByteArray("0") << QByteArray("8") << fr << kAbcdeCodes << kAbcdeTexts << c50 << xy
        << QByteArray("ABCXY") << QByteArray("111213/950") << 10;
    QTest::newRow("phrase at 24 of 8: two separators")
        << QByteArray("0") << QByteArray("8") << fr << kAbcdeCodes << kAbcdeTexts << c50 << xy
        << QByteArray("ABCDEABCDEABXY") << QByteArray("11121314/15111213/14151112//950") << 28;
    // A opens a run (88, 11), the phrase closes it (950), and B opens another (88, 12). The
    // lengths are 2 + 2 + 4 + 2 + 2 = 12.
    QTest::newRow("free-word: phrase ends the run")
        << QByteArray("1") << QByteArray("100") << fr << kAbcdeCodes << kAbcdeTexts << c50 << xy
        << QByteArray("AXYB") << QByteArray("88119508812") << 12;

    // First match in table order, phrases first.
    QTest::newRow("A before AB") << QByteArray("0") << QByteArray("100") << fr << Texts{"11", "99", "12"}
                                 << Texts{"A", "AB", "B"} << noFix << noFixText << QByteArray("AB")
                                 << QByteArray("1112") << 4;
    QTest::newRow("AB before A") << QByteArray("0") << QByteArray("100") << fr << Texts{"99", "11", "12"}
                                 << Texts{"AB", "A", "B"} << noFix << noFixText << QByteArray("AB")
                                 << QByteArray("99") << 2;
    QTest::newRow("phrase before entry")
        << QByteArray("0") << QByteArray("100") << fr << kAbcdeCodes << kAbcdeTexts << Texts{"77"}
        << Texts{"AB"} << QByteArray("ABC") << QByteArray("97713") << 6;
    QTest::newRow("multi-character entry")
        << QByteArray("0") << QByteArray("100") << fr << Texts{"11", "60"} << Texts{"A", sj("ﾃﾞ")} << noFix
        << noFixText << sj("ﾃﾞA") << QByteArray("6011") << 4;

    // Folds.
    QTest::newRow("small kana folded for the table")
        << QByteArray("0") << QByteArray("100") << fr << Texts{"99", "21", "22"}
        << Texts{sj("ｬ"), sj("ｷ"), sj("ﾔ")} << noFix << noFixText << sj("ｷｬ") << QByteArray("2122") << 4;
    QTest::newRow("phrase compared unfolded")
        << QByteArray("0") << QByteArray("100") << fr << Texts{"22"} << Texts{sj("ﾔ")} << Texts{"60", "61"}
        << Texts{sj("ﾔ"), sj("ｬ")} << sj("ｬ") << QByteArray("961") << 4;
    QTest::newRow("long-vowel mark folds to hyphen")
        << QByteArray("0") << QByteArray("100") << fr << Texts{"30"} << Texts{"-"} << noFix << noFixText
        << sj("ｰ") << QByteArray("30") << 2;
    QTest::newRow("lower-case entry never matches")
        << QByteArray("0") << QByteArray("100") << fr << Texts{"11"} << Texts{"a"} << noFix << noFixText
        << QByteArray("a") << QByteArray("ERROR") << 0;
    // ヂ is 0x83 0x61: folding its second byte would make it ア (0x83 0x41).
    QTest::newRow("double-byte character not folded")
        << QByteArray("0") << QByteArray("100") << fr << Texts{"42", "41", "11"}
        << Texts{sj("ア"), sj("ヂ"), "A"} << noFix << noFixText << sj("aヂa") << QByteArray("114111") << 6;

    // Errors and empty messages.
    QTest::newRow("one uncovered character")
        << QByteArray("0") << QByteArray("100") << fr << kAbcdeCodes << kAbcdeTexts << noFix << noFixText
        << QByteArray("ABZC") << QByteArray("ERROR") << 4;
    QTest::newRow("empty message, plain")
        << QByteArray("0") << QByteArray("8") << fr << kAbcdeCodes << kAbcdeTexts << noFix << noFixText
        << QByteArray() << QByteArray() << 0;
    QTest::newRow("empty message, free-word")
        << QByteArray("1") << QByteArray("8") << fr << kAbcdeCodes << kAbcdeTexts << noFix << noFixText
        << QByteArray() << QByteArray() << 0;
    QTest::newRow("empty message, digits-only")
        << QByteArray("4") << QByteArray("8") << fr << Texts{} << Texts{} << Texts{} << Texts{}
        << QByteArray() << QByteArray() << 0;
    QTest::newRow("empty texts never match")
        << QByteArray("0") << QByteArray("100") << fr << Texts{"99", "11"} << Texts{"", "A"} << Texts{"50"}
        << Texts{""} << QByteArray("AA") << QByteArray("1111") << 4;
    QTest::newRow("only empty texts")
        << QByteArray("0") << QByteArray("100") << fr << Texts{"99"} << Texts{""} << Texts{"50"} << Texts{""}
        << QByteArray("A") << QByteArray("ERROR") << 0;

    // Digits only.
    QTest::newRow("digits-only 0120*5")
        << QByteArray("4") << QByteArray("2") << fr << Texts{} << Texts{} << Texts{} << Texts{}
        << QByteArray("0120*5") << QByteArray("0120*5") << 6;
    QTest::newRow("digits-only 12#") << QByteArray("4") << QByteArray("2") << fr << Texts{} << Texts{}
                                     << Texts{} << Texts{} << QByteArray("12#") << QByteArray("ERROR") << 3;

    // Degenerate maximum lengths: no divisor, no separator from that rule.
    // With 0 only the rule before a phrase has a divisor (0 - 2 = -2): no
    // separator at 8 between D and E, one before the phrase.
    QTest::newRow("max 0") << QByteArray("0") << QByteArray("0") << fr << kAbcdeCodes << kAbcdeTexts << c50
                           << xy << QByteArray("ABCDEXY") << QByteArray("1112131415/950") << 14;
    // After A the length is 2: the rule for 2 gives a separator, and 2 - 2 = 0 gives none. After
    // the phrase the length is 6, so B gets one as well.
    QTest::newRow("max 2, phrase") << QByteArray("0") << QByteArray("2") << fr << kAbcdeCodes << kAbcdeTexts
                                   << c50 << xy << QByteArray("AXYB") << QByteArray("11/950/12") << 8;
    QTest::newRow("max empty") << QByteArray("1") << QByteArray() << fr << kAbcdeCodes << kAbcdeTexts << c50
                               << xy << QByteArray("ABCDEXY") << QByteArray("881112131415950") << 16;
    QTest::newRow("max not a number")
        << QByteArray("0") << QByteArray("8x") << fr << kAbcdeCodes << kAbcdeTexts << c50 << xy
        << QByteArray("ABCXYDE") << QByteArray("1112139501415") << 14;
    // The smallest 64-bit value, for which n - 2 has no 64-bit result. The row expects no
    // separator before the phrase at length 6.
    QTest::newRow("max at the edge of 64 bits")
        << QByteArray("0") << QByteArray("-9223372036854775808") << fr << kAbcdeCodes << kAbcdeTexts << c50
        << xy << QByteArray("ABCXY") << QByteArray("111213950") << 10;
}

void TestConverter::convert() {
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, numMax);
    QFETCH(QByteArray, startFree);
    QFETCH(Texts, convCodes);
    QFETCH(Texts, convTexts);
    QFETCH(Texts, fixCodes);
    QFETCH(Texts, fixTexts);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, code);
    QFETCH(int, length);

    Setup s;
    s.kind = kind;
    s.numMax = numMax;
    s.startFree = startFree;
    s.convCodes = convCodes;
    s.convTexts = convTexts;
    s.fixCodes = fixCodes;
    s.fixTexts = fixTexts;
    const Tables t = makeTables(s);

    const QByteArray original = message;
    // A length is never negative, so -1 left over would show that ConvertMessage had not written
    // the shared value, also for an ERROR row that expects 0.
    ConvertedLength = -1;
    QCOMPARE(ConvertMessage(t, "1", message), code);
    QCOMPARE(ConvertedLength, length);
    QCOMPARE(message, original);
}

void TestConverter::noMethodLeavesLengthAlone_data() {
    QTest::addColumn<QByteArray>("bellId");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("code");

    QTest::newRow("empty pager type ID") << QByteArray() << QByteArray("0") << QByteArray("ERROR");
    QTest::newRow("unknown pager type ID") << QByteArray("2") << QByteArray("0") << QByteArray("ERROR");
    QTest::newRow("BellKind 5") << QByteArray("1") << QByteArray("5") << QByteArray();
    QTest::newRow("BellKind -1") << QByteArray("1") << QByteArray("-1") << QByteArray();
    QTest::newRow("BellKind empty") << QByteArray("1") << QByteArray() << QByteArray();
    QTest::newRow("BellKind not a number") << QByteArray("1") << QByteArray("1a") << QByteArray();
}

void TestConverter::noMethodLeavesLengthAlone() {
    QFETCH(QByteArray, bellId);
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, code);

    Setup s;
    s.kind = kind;
    s.convCodes = kAbcdeCodes;
    s.convTexts = kAbcdeTexts;
    s.bellFix = "-1"; // a method that ran would fail for the missing table
    const Tables t = makeTables(s);

    // 77 is no length that "ABC" could give, so it is still there only if no method wrote its own.
    ConvertedLength = 77;
    QCOMPARE(ConvertMessage(t, bellId, "ABC"), code);
    QCOMPARE(ConvertedLength, 77);
    const Conversion c = ConvertMessageWithCount(t, bellId, "ABC");
    QVERIFY(!c.counted);
    QVERIFY(c.failure == ConvertFailure::NoPagerType || c.failure == ConvertFailure::NoMethod);
}

void TestConverter::noTableFailures_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("bellConv");
    QTest::addColumn<QByteArray>("bellFix");
    QTest::addColumn<ConvertFailure>("failure");

    const ConvertFailure noConv = ConvertFailure::NoConversionTable;
    const ConvertFailure noFix = ConvertFailure::NoFixedPhraseTable;
    QTest::newRow("no conversion table (-1)")
        << QByteArray("0") << QByteArray("-1") << QByteArray("1") << noConv;
    QTest::newRow("deleted conversion table (empty), free-word")
        << QByteArray("1") << QByteArray() << QByteArray("1") << noConv;
    QTest::newRow("conversion table ID names no row")
        << QByteArray("0") << QByteArray("9") << QByteArray("1") << noConv;
    QTest::newRow("no fixed-phrase table") << QByteArray("2") << QByteArray("1") << QByteArray("-1") << noFix;
    // The conversion table is checked before the phrase table, so with both missing only the first
    // is reported.
    QTest::newRow("neither: only the first is told")
        << QByteArray("0") << QByteArray("-1") << QByteArray("-1") << noConv;
    QTest::newRow("digits-only ignores the tables")
        << QByteArray("4") << QByteArray("-1") << QByteArray("-1") << ConvertFailure::None;
}

// A pager type without one of its tables gives no code and says which table
// is missing (the windows show its box, widgets/outcomeboxes.h).
void TestConverter::noTableFailures() {
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, bellConv);
    QFETCH(QByteArray, bellFix);
    QFETCH(ConvertFailure, failure);

    Setup s;
    s.kind = kind;
    s.convCodes = kAbcdeCodes;
    s.convTexts = kAbcdeTexts;
    s.fixCodes = {"50"};
    s.fixTexts = {"XY"};
    s.bellConv = bellConv;
    s.bellFix = bellFix;
    const Tables t = makeTables(s);

    ConvertedLength = 77;
    // None of the entries covers a digit, so a conversion that got as far as matching would give
    // "ERROR". The empty code shows that the missing table was noticed first; kind 4 returns the
    // digits themselves.
    const QByteArray code = ConvertMessage(t, "1", "123");
    // The count form leaves ConvertedLength alone, so the value checked below is still that of the
    // ConvertMessage call.
    QCOMPARE(ConvertMessageWithCount(t, "1", "123").failure, failure);
    if (failure == ConvertFailure::None) {
        QCOMPARE(code, QByteArray("123"));
        QCOMPARE(ConvertedLength, 3);
    } else {
        QCOMPARE(code, QByteArray());
        QCOMPARE(ConvertedLength, 0);
    }
}

void TestConverter::failuresInOrder() {
    Setup s;
    s.convCodes = kAbcdeCodes;
    s.convTexts = kAbcdeTexts;
    Tables t = makeTables(s);
    t.bell.appendRow({"2", "no conv", "", "", "", "8", "-1", "1", "0"});
    t.bell.appendRow({"3", "no fix", "", "", "", "8", "1", "", "1"});

    QList<ConvertFailure> failures;
    // Type 1 converts between two failing types, which shows that a failure does not carry over
    // into the next call.
    for (const auto& [bellId, message] : {std::pair<QByteArray, QByteArray>{"3", "A"},
                                          {"1", "A"},
                                          {"2", "A"},
                                          {"3", ""}}) { // the check comes before the empty message
        const Conversion c = ConvertMessageWithCount(t, bellId, message);
        QCOMPARE(c.code, QByteArray(bellId == "1" ? "11" : ""));
        failures.append(c.failure);
    }
    QCOMPARE(failures,
             (QList<ConvertFailure>{ConvertFailure::NoFixedPhraseTable, ConvertFailure::None,
                                    ConvertFailure::NoConversionTable, ConvertFailure::NoFixedPhraseTable}));
}

void TestConverter::failureSaysWhy_data() {
    QTest::addColumn<QByteArray>("bellId");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<ConvertFailure>("failure");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("badChar");
    QTest::addColumn<QString>("reason");
    QTest::newRow("converts") << QByteArray("1") << QByteArray("ab") << ConvertFailure::None
                              << QByteArray("1112") << QByteArray() << QString();
    QTest::newRow("no conversion table")
        << QByteArray("2") << QByteArray("A") << ConvertFailure::NoConversionTable << QByteArray()
        << QByteArray() << u8("ポケベル種類「P2」に変換対応表が選択されていません");
    QTest::newRow("no fixed-phrase table")
        << QByteArray("3") << QByteArray("A") << ConvertFailure::NoFixedPhraseTable << QByteArray()
        << QByteArray() << u8("ポケベル種類「P3」に定型文が選択されていません");
    // badChar holds the whole character, both bytes of 漢, and is empty when the failure lies in
    // the pager type or its tables.
    QTest::newRow("unconvertible double-byte character")
        << QByteArray("1") << QByteArray("A") + sj("漢") + "B" << ConvertFailure::Unconvertible
        << QByteArray("ERROR") << sj("漢") << u8("「漢」をポケベル種類「P1」の数字に変換できません");
    QTest::newRow("digits only, #") << QByteArray("4") << QByteArray("12#") << ConvertFailure::Unconvertible
                                    << QByteArray("ERROR") << QByteArray("#")
                                    << u8("「#」をポケベル種類「P4」の数字に変換できません");
    QTest::newRow("unknown pager type")
        << QByteArray("99") << QByteArray("A") << ConvertFailure::NoPagerType << QByteArray("ERROR")
        << QByteArray() << u8("ポケベル種類が登録されていません");
    QTest::newRow("no method") << QByteArray("5") << QByteArray("A") << ConvertFailure::NoMethod
                               << QByteArray() << QByteArray()
                               << u8("ポケベル種類「P5」の種別に変換方式がありません");
}

// The conversion says why there is no code, and ConvertMessage gives the
// same code.
void TestConverter::failureSaysWhy() {
    QFETCH(QByteArray, bellId);
    QFETCH(QByteArray, message);
    QFETCH(ConvertFailure, failure);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, badChar);
    QFETCH(QString, reason);
    Setup s;
    s.convCodes = kAbcdeCodes;
    s.convTexts = kAbcdeTexts;
    Tables t = makeTables(s);
    t.bell.BellName.set(0, "P1");
    t.bell.appendRow({"2", "P2", "", "", "", "8", "-1", "1", "0"});
    t.bell.appendRow({"3", "P3", "", "", "", "8", "1", "", "1"});
    t.bell.appendRow({"4", "P4", "", "", "", "8", "-1", "-1", "4"});
    t.bell.appendRow({"5", "P5", "", "", "", "8", "1", "1", "7"});

    const Conversion c = ConvertMessageWithCount(t, bellId, message);
    QCOMPARE(c.failure, failure);
    QCOMPARE(c.code, code);
    QCOMPARE(c.badChar, badChar);
    // An ID without a row is clamped to row 0, to keep at() in range. The name passed in that case
    // is P1, and the expected reason shows that it is not used.
    const QString name =
        sjis::toUnicode(t.bell.BellName.at(std::max<qsizetype>(0, FindBellRow(t.bell, bellId))));
    QCOMPARE(conversionReason(c, name), reason);
    QCOMPARE(ConvertMessage(t, bellId, message), code);
}

void TestConverter::countFormLeavesSharedLengthAlone() {
    Setup s;
    s.convCodes = kAbcdeCodes;
    s.convTexts = kAbcdeTexts;
    const Tables t = makeTables(s);

    ConvertedLength = 5;
    const Conversion c = ConvertMessageWithCount(t, "1", "abcde");
    QCOMPARE(c.code, QByteArray("11121314/15"));
    QCOMPARE(c.length, 10);
    QVERIFY(c.counted);
    QCOMPARE(ConvertedLength, 5);

    // A and B were counted before "?" failed, so the length is 4 and counted is still set.
    const Conversion failed = ConvertMessageWithCount(t, "1", "AB?");
    QCOMPARE(failed.code, QByteArray("ERROR"));
    QCOMPARE(failed.length, 4);
    QVERIFY(failed.counted);
}

void TestConverter::matchesPlainScanOnRandomMessages() {
    // Pieces that provoke the interesting cases: shared prefixes, small kana
    // and their large forms, double-byte characters whose second byte is a
    // lower-case letter, a lone lead byte, bytes nothing covers.
    const Texts atoms{"A",
                      "B",
                      "C",
                      "a",
                      "-",
                      sj("ｬ"),
                      sj("ﾔ"),
                      sj("ｧ"),
                      sj("ｱ"),
                      sj("ｰ"),
                      sj("ア"),
                      sj("ヂ"),
                      sj("あ"),
                      QByteArray("\x83"),
                      QByteArray("\x61"),
                      "1",
                      "*"};
    // The fixed seed repeats the same messages on each run. mt19937 with a modulo gives the same
    // numbers with every standard library, which the standard distributions do not promise. Adding
    // or moving a pick call changes all the data after it.
    std::mt19937 rng(20240607u);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto text = [&](int maxAtoms) {
        QByteArray out;
        for (int i = pick(maxAtoms + 1); i > 0; --i)
            out += atoms.at(pick(static_cast<int>(atoms.size())));
        return out;
    };
    const Texts maxima{"8", "6", "2", "0", "", "x", "3", "100"};

    int compared = 0;
    int errors = 0;
    for (int round = 0; round < 40; ++round) {
        Setup s;
        // The list of maxima has an even length, so round % 2 ties each maximum to one kind: "8",
        // "2", "" and "3" run plain, "6", "0", "x" and "100" free-word. Over 40 rounds each comes
        // up five times.
        s.kind = round % 2 ? "1" : "0";
        s.numMax = maxima.at(round % maxima.size());
        // Up to three pieces from a small set make duplicates and common prefixes likely, where
        // the order in the table decides. The index as code shows which entry was chosen.
        for (int k = 0; k < 60; ++k) {
            s.convTexts.append(text(3));
            s.convCodes.append(QByteArray::number(k));
        }
        // Most single bytes are covered, so most messages convert a long way.
        for (const QByteArray& atom : atoms) {
            for (char c : atom) {
                // About nine in ten bytes get an entry of their own, placed after the random texts
                // so that those win where both match. The code names the byte: "A" gives "c65".
                // The bytes of double-byte characters are split up as well, so a match can end in
                // the middle of a character.
                if (pick(10) < 9) {
                    s.convTexts.append(QByteArray(1, c));
                    s.convCodes.append("c" + QByteArray::number(static_cast<unsigned char>(c)));
                }
            }
        }
        for (int k = 0; k < 10; ++k) {
            s.fixTexts.append(text(4));
            s.fixCodes.append("F" + QByteArray::number(k));
        }
        const Tables t = makeTables(s);
        for (int m = 0; m < 60; ++m) {
            const QByteArray message = text(30);
            const Conversion expected = referenceConvert(t, message);
            const Conversion got = ConvertMessageWithCount(t, "1", message);
            QCOMPARE(got.code, expected.code);
            QCOMPARE(got.length, expected.length);
            ++compared;
            errors += expected.code == "ERROR";
        }
    }
    // Both outcomes must have been exercised for the comparison to mean much.
    QVERIFY(errors > 0 && errors < compared);
}

void TestConverter::indexFollowsTableEdits() {
    Setup s;
    s.convCodes = kAbcdeCodes;
    s.convTexts = kAbcdeTexts;
    s.fixCodes = {"50"};
    s.fixTexts = {"XY"};
    Tables t = makeTables(s);
    // Converts once before the edits, so that anything ConvertMessage keeps for its search has
    // been built from the old texts and has to follow the changes below.
    QCOMPARE(ConvertMessage(t, "1", "ABF"), QByteArray("ERROR"));

    t.conv.ConvDst[0].set(0, "F"); // A is now F
    QCOMPARE(ConvertMessage(t, "1", "FB"), QByteArray("1112"));
    QCOMPARE(ConvertMessage(t, "1", "A"), QByteArray("ERROR"));

    t.conv.ConvOrg[0].append("99");
    t.conv.ConvDst[0].append("A");
    QCOMPARE(ConvertMessage(t, "1", "AF"), QByteArray("9911"));

    // B is now both an entry and a phrase, and the phrase wins: 99, then 9 and 50. Length 2 is no
    // multiple of 8 or 6, so there is no separator.
    t.fix.FixDst[0].set(0, "B");
    QCOMPARE(ConvertMessage(t, "1", "AB"), QByteArray("99950"));

    // A second table put first: pager type 1 still names its own by ID.
    const qsizetype other = t.conv.appendRow({"2", "other"});
    t.conv.ConvOrg[other].append("77");
    t.conv.ConvDst[other].append("F");
    // Table 2 moves to row 0 and table 1 to row 1. A search that went on using row 0 would give 77
    // for the next message.
    t.conv.exchangeRows(0, other);
    QCOMPARE(ConvertMessage(t, "1", "F"), QByteArray("11"));
    t.bell.BellConv.set(0, "2");
    QCOMPARE(ConvertMessage(t, "1", "F"), QByteArray("77"));

    // Two sets of tables of the same shape, converted alternately.
    Setup s2 = s;
    // The same codes with the texts reversed, so A is 11 in t1 and 15 in t2. Row and entry counts
    // agree, so they cannot tell the two sets apart, and alternating calls would show an index
    // taken from the wrong set.
    s2.convTexts = {"E", "D", "C", "B", "A"};
    const Tables t1 = makeTables(s);
    const Tables t2 = makeTables(s2);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(ConvertMessage(t1, "1", "AE"), QByteArray("1115"));
        QCOMPARE(ConvertMessage(t2, "1", "AE"), QByteArray("1511"));
    }

    // Reloading the same contents into fresh lists gives the same result.
    Tables reloaded = makeTables(s2);
    QCOMPARE(ConvertMessage(reloaded, "1", "AE"), QByteArray("1511"));
    // The pager type still names table 1 but no row is left, which is a missing table and not an
    // unconvertible character.
    reloaded.conv.clear();
    const Conversion none = ConvertMessageWithCount(reloaded, "1", "AE");
    QCOMPARE(none.code, QByteArray());
    QCOMPARE(none.failure, ConvertFailure::NoConversionTable);
}

QTEST_GUILESS_MAIN(TestConverter)
#include "tst_converter.moc"
