// The dial-string rule: what passes, the first character that does not, how
// that character is named for the user, and a double-byte character stepped
// over as one.

#include "modem/dialstring.h"
#include "testsupport.h"

#include <QTest>

// Feeds byte strings to the dial-string check and compares the fault it returns, if there is one,
// with the expected byte position, character name and Japanese wording. The number rows travel
// through one table into a single test function, which separates accepted, empty and refused input
// by the position value. A separate test covers the parts of a dial line that, unlike the number,
// may be empty.
class TestDialString : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void numbers_data();
    void numbers();
    void partMayBeEmpty();
};

void TestDialString::numbers_data() {
    QTest::addColumn<QByteArray>("number");
    // -1 means refused for being empty, with no character to name; 0 and up is the byte offset of
    // the first refused character.
    QTest::addColumn<int>("position"); // -2: accepted
    QTest::addColumn<QString>("character");

    QTest::newRow("digits") << QByteArray("0312345678") << -2 << QString();
    QTest::newRow("every dial character")
        << QByteArray("0123456789*#ABCDabcd,WwPpTt!@-() ") << -2 << QString();
    QTest::newRow("separators") << QByteArray("(03) 1234-5678") << -2 << QString();
    QTest::newRow("empty") << QByteArray() << -1 << QString();
    QTest::newRow("semicolon and a command") << QByteArray("0312;ATZ") << 4 << u8(";");
    // A to D pass as dial characters, so E at offset 2 is the first letter refused.
    QTest::newRow("letter after D") << QByteArray("03E1") << 2 << u8("E");
    QTest::newRow("carriage return") << QByteArray("03\r12") << 2 << u8("改行 (CR)");
    QTest::newRow("line feed") << QByteArray("03\n12") << 2 << u8("改行 (LF)");
    QTest::newRow("tab") << QByteArray("\t0312") << 0 << u8("タブ");
    QTest::newRow("other control character") << QByteArray("03\x1b") << 2 << u8("制御文字 0x1B");
    QTest::newRow("DEL") << QByteArray("03\x7f") << 2 << u8("制御文字 0x7F");
    QTest::newRow("full-width digit") << sj("03０") << 2 << u8("０");
    QTest::newRow("half-width katakana") << sj("03ｱ") << 2 << u8("ｱ");
    // A double-byte character is named whole: the full-width space is
    // 0x81 0x40, and 0x40 alone would read as "@".
    QTest::newRow("full-width space") << sj("12　") << 2 << u8("　");
    // 0x81 needs a second byte to form a character; with none left, the byte is named by its hex
    // value.
    QTest::newRow("lead byte at the end") << QByteArray("12\x81") << 2 << u8("0x81 のバイト");
    QTest::newRow("byte that is no Shift-JIS") << QByteArray("12\x80") << 2 << u8("0x80 のバイト");
}

void TestDialString::numbers() {
    QFETCH(QByteArray, number);
    QFETCH(int, position);
    QFETCH(QString, character);

    const std::optional<dialstring::Fault> fault = dialstring::checkNumber(number);
    if (position == -2) {
        // The conditional keeps an empty optional from being dereferenced for the failure text.
        QVERIFY2(!fault, fault ? qPrintable(fault->message) : "");
        QCOMPARE(dialstring::firstBadChar(number), qsizetype(-1));
        return;
    }
    // QVERIFY returns on failure, so the dereferences below need no further check.
    QVERIFY(fault);
    QCOMPARE(fault->position, qsizetype(position));
    QCOMPARE(fault->character, character);
    if (position < 0) {
        QCOMPARE(fault->reason, u8("ポケベル番号がありません"));
        return;
    }
    QCOMPARE(fault->reason, u8("ポケベル番号に使えない文字「%1」があります").arg(character));
    QVERIFY(fault->message.startsWith(fault->reason + u8("。使えるのは 0～9")));
    // The box text never carries the raw control character.
    for (const QChar c : fault->message)
        QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7F);
}

void TestDialString::partMayBeEmpty() {
    QVERIFY(!dialstring::checkPart(QByteArray(), u8("終了文字")));
    // "#" at offset 0 passes and ";" at 1 is refused; the label passed in opens the reason.
    const auto fault = dialstring::checkPart("#;", u8("ポケベル種類「数字」の終了文字"));
    QVERIFY(fault);
    QCOMPARE(fault->position, qsizetype(1));
    QCOMPARE(fault->reason, u8("ポケベル種類「数字」の終了文字に使えない文字「;」があります"));
}

QTEST_GUILESS_MAIN(TestDialString)
#include "tst_dialstring.moc"
