/*
 * Checks the conversion between Shift-JIS bytes and Unicode text in both directions, along with
 * the lead-byte test. Table rows feed the conversion tests: decoding puts U+FFFD in place of bytes
 * it cannot read, while encoding returns a Result that fails on a character it cannot write. The
 * last test makes calls in a fixed order to show that none affects the next.
 */
#include "testsupport.h"

#include "store/sjis.h"

#include <QTest>

class TestSjis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void leadBytes();
    // Qt Test pairs the two slots by name: it runs toUnicode_data() first, then toUnicode() once
    // per row. Rename both together.
    void toUnicode_data();
    void toUnicode();
    void fromUnicode_data();
    void fromUnicode();
    void refusesWhatShiftJisCannotHold_data();
    void refusesWhatShiftJisCannotHold();
    void callsLeaveNothingBehind();
};

void TestSjis::leadBytes() {
    for (int b = 0; b < 256; ++b) {
        const bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        QCOMPARE(sjis::isLeadByte(static_cast<unsigned char>(b)), expected);
    }
}

void TestSjis::toUnicode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("AB12") << QString::fromUtf8("AB12");
    // The trail bytes 0x65, 0x58 and 0x67 are the letters e, X and g on their own, so bytes must
    // be consumed in pairs here.
    QTest::newRow("katakana") << QByteArray("\x83\x65\x83\x58\x83\x67") << QString::fromUtf8("テスト");
    // 0xC3 lies between the two lead-byte ranges, so these are two single-byte characters, and
    // they stay two.
    QTest::newRow("half-width de") << QByteArray("\xC3\xDE") << QString::fromUtf8("ﾃﾞ");
    QTest::newRow("0x5C stays backslash") << QByteArray("\x5C") << QString::fromUtf8("\\");
    QTest::newRow("NEC special") << QByteArray("\x87\x40") << QString::fromUtf8("①");
    QTest::newRow("IBM extension") << QByteArray("\xFB\xFC") << QString::fromUtf8("髙");
    // The literal is split because a hex escape takes every hex digit that follows: "\x80B" would
    // be read as one escape.
    QTest::newRow("invalid byte in the middle") << QByteArray("A\x80"
                                                              "B")
                                                << QString::fromUtf8("A\xEF\xBF\xBD"
                                                                     "B");
    QTest::newRow("lone lead byte at the end")
        << QByteArray("\x83\x65\x81") << QString::fromUtf8("テ\xEF\xBF\xBD");
    // The code page's control characters are themselves, as on Windows (the
    // converter's own table swaps 0x1A, 0x1C and 0x7F).
    QTest::newRow("control 0x1A") << QByteArray("A\x1A") << QString::fromUtf16(u"A\u001A");
    QTest::newRow("control 0x1C") << QByteArray("\x1C"
                                                "B")
                                  << QString::fromUtf16(u"\u001CB");
    QTest::newRow("DEL") << QByteArray("\x7F\x83\x65") << QString::fromUtf16(u"\u007Fテ");
    // 0x1A cannot complete a pair, so only the lead byte is replaced and the control survives.
    QTest::newRow("lead byte before a control")
        << QByteArray("\x83\x1A") << QString::fromUtf16(u"\uFFFD\u001A");
}

void TestSjis::toUnicode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(sjis::toUnicode(bytes), text);
}

void TestSjis::fromUnicode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("kana and kanji") << QString::fromUtf8("至急連絡")
                                    << QByteArray("\x8E\x8A\x8B\x7D\x98\x41\x97\x8D");
    QTest::newRow("fullwidth tilde") << QString::fromUtf8("～") << QByteArray("\x81\x60");
    QTest::newRow("wave dash from an input method") << QString::fromUtf8("〜") << QByteArray("\x81\x60");
    QTest::newRow("minus sign") << QString::fromUtf8("−") << QByteArray("\x81\x7C");
    // This does not round-trip: 0x5C decodes to a backslash.
    QTest::newRow("yen sign") << QString::fromUtf8("¥") << QByteArray("\x5C");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("controls") << QString::fromUtf16(u"\u001A\u001C\u007F\t\u001B")
                              << QByteArray("\x1A\x1C\x7F\t\x1B");
    QTest::newRow("control beside kana")
        << QString::fromUtf16(u"ア\u001Aイ") << QByteArray("\x83\x41\x1A\x83\x43");
}

void TestSjis::fromUnicode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const Result<QByteArray> r = sjis::fromUnicode(text);
    QVERIFY(r.ok());
    QCOMPARE(r.value(), bytes);
}

void TestSjis::refusesWhatShiftJisCannotHold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    // The emoji is two UTF-16 units, D83D DE00, so the message must contain both halves to match.
    QTest::newRow("emoji") << QString::fromUtf8("連絡😀下さい") << QString::fromUtf8("😀");
    QTest::newRow("hangul") << QString::fromUtf8("A한") << QString::fromUtf8("한");
    // Decoding can produce this character, but encoding refuses it, so damaged text is not written
    // back.
    QTest::newRow("replacement char")
        << QString::fromUtf8("\xEF\xBF\xBD") << QString::fromUtf8("\xEF\xBF\xBD");
}

void TestSjis::refusesWhatShiftJisCannotHold() {
    QFETCH(QString, text);
    QFETCH(QString, named);
    const Result<QByteArray> r = sjis::fromUnicode(text);
    QVERIFY(!r.ok());
    QCOMPARE(r.error().kind, Error::Kind::Invalid);
    QVERIFY2(r.error().message.contains(named), qPrintable(r.error().message));
}

// The converters are kept between calls: a half character or a refused one
// must not reach into the next call's result.
void TestSjis::callsLeaveNothingBehind() {
    QCOMPARE(sjis::toUnicode("A\x82"), QString::fromUtf8("A\uFFFD"));
    // If the 0x82 from the previous call were still held, it would pair with 0xA0 and give あ, as
    // the next line does in one call.
    QCOMPARE(sjis::toUnicode("\xA0"), QString(QChar(QChar::ReplacementCharacter)));
    QCOMPARE(sjis::toUnicode("\x82\xA0"), QString::fromUtf8("あ"));
    QVERIFY(!sjis::fromUnicode(QString::fromUtf8("😀")).ok());
    const Result<QByteArray> after = sjis::fromUnicode(QString::fromUtf8("あ"));
    QVERIFY(after.ok());
    QCOMPARE(after.value(), QByteArray("\x82\xA0"));
}

QTEST_GUILESS_MAIN(TestSjis)
#include "tst_sjis.moc"
