// What the timed-call windows read from an entry: its date and time texts,
// the fixed-width columns of their rows, and the list-name check.

#include "store/calltime.h"
#include "store/sjis.h"
#include "store/timecallfile.h"

#include <QTest>

// Feeds texts to the calltime functions and hasForbiddenNameChar and compares the results, with no
// window, modem or shared state. Three tests run once for each row of their _data function; the
// fire-time test holds its own values. Text that is not plain ASCII goes through sjis::fromUnicode
// first, because widths and forbidden characters are judged on Shift_JIS bytes. An invalid
// QDateTime stands for a refused date or time.
class TestTimeCallData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendTime_data() {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QDateTime>("expected"); // invalid: refused
        // Shared by the first two rows: the text with leading zeros and the text without them must
        // give the same moment.
        const QDateTime jan5(QDate(2026, 1, 5), QTime(9, 5));
        QTest::newRow("leading zeros") << QByteArray("2026/01/05") << QByteArray("09:05") << jan5;
        QTest::newRow("none") << QByteArray("2026/1/5") << QByteArray("9:5") << jan5;
        QTest::newRow("midnight") << QByteArray("1998/12/5") << QByteArray("0:00")
                                  << QDateTime(QDate(1998, 12, 5), QTime(0, 0));
        QTest::newRow("leap day") << QByteArray("2028/2/29") << QByteArray("23:59")
                                  << QDateTime(QDate(2028, 2, 29), QTime(23, 59));
        // A default-built QDateTime is invalid, and Qt treats two invalid values as equal, so
        // QCOMPARE works for refused rows too.
        const QDateTime refused;
        QTest::newRow("month 13") << QByteArray("2026/13/5") << QByteArray("9:05") << refused;
        QTest::newRow("31 April") << QByteArray("2026/4/31") << QByteArray("9:05") << refused;
        QTest::newRow("29 Feb 2026") << QByteArray("2026/2/29") << QByteArray("9:05") << refused;
        QTest::newRow("letters") << QByteArray("2026/1a/5") << QByteArray("9:05") << refused;
        QTest::newRow("hour 24") << QByteArray("2026/1/5") << QByteArray("24:00") << refused;
        QTest::newRow("minute 60") << QByteArray("2026/1/5") << QByteArray("9:60") << refused;
        QTest::newRow("sign") << QByteArray("2026/1/5") << QByteArray("-1:05") << refused;
        QTest::newRow("part missing") << QByteArray("2026/1") << QByteArray("9:05") << refused;
        // Splitting at the slashes still gives three parts here, the middle one empty, so counting
        // parts is not enough to refuse it.
        QTest::newRow("empty field") << QByteArray("2026//5") << QByteArray("9:05") << refused;
        QTest::newRow("year 0") << QByteArray("0/1/5") << QByteArray("9:05") << refused;
        // Full-width digits are two bytes each in Shift_JIS and must not pass as digits, though
        // they look like a year.
        QTest::newRow("double-byte digits")
            << sjis::fromUnicode(QString::fromUtf8("２０２６/1/5")).value() << QByteArray("9:05") << refused;
    }
    void sendTime() {
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, time);
        QFETCH(QDateTime, expected);
        QCOMPARE(calltime::parseSendTime(date, time), expected);
    }

    void fireTimeRoundTrip() {
        // The 7 seconds must survive formatting and parsing, while the shown text ends at the
        // minute.
        const QDateTime fire(QDate(2026, 1, 5), QTime(23, 59, 7));
        QCOMPARE(calltime::formatFireTime(fire), QByteArray("2026/01/05 23:59:07"));
        QCOMPARE(calltime::parseFireTime(calltime::formatFireTime(fire)), fire);
        QCOMPARE(calltime::shownFireTime(fire), QByteArray("2026/01/05 23:59"));
        QVERIFY(!calltime::parseFireTime("").isValid());
        QVERIFY(!calltime::parseFireTime("2026/01/05").isValid());
    }

    void fixedWidth_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("expected");
        const auto sj = [](const char* text) { return sjis::fromUnicode(QString::fromUtf8(text)).value(); };
        QTest::newRow("padded") << QByteArray("ab") << 5 << QByteArray("ab   ");
        QTest::newRow("exact") << QByteArray("abcde") << 5 << QByteArray("abcde");
        QTest::newRow("cut") << QByteArray("abcdefg") << 5 << QByteArray("abcde");
        QTest::newRow("double-byte fits") << sj("山田") << 5 << sj("山田") + ' ';
        // Each kanji is two bytes, so the text is 6 bytes and a plain cut at 5 would split the
        // third. The result keeps 4 bytes and pads one space.
        QTest::newRow("never half a character") << sj("山田太") << 5 << sj("山田") + ' ';
        QTest::newRow("half-width kana one byte") << sj("ﾃｽﾄ") << 4 << sj("ﾃｽﾄ") + ' ';
        // The sign and the kanji take two bytes each and the digits one, 6 in all, so 4 spaces
        // fill the width of 10.
        QTest::newRow("lag text") << sj("±10分") << 10 << sj("±10分") + "    ";
    }
    void fixedWidth() {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        QFETCH(QByteArray, expected);
        QCOMPARE(calltime::fixedWidth(text, width), expected);
        // Width counts bytes, not characters; this holds for every row, padded or cut.
        QCOMPARE(calltime::fixedWidth(text, width).size(), width);
    }

    void forbiddenNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("forbidden");
        QTest::newRow("a:b") << QByteArray("a:b") << true;
        // One row per forbidden character, each placed after an x so that it is found beyond the
        // first position.
        for (const char c : QByteArray("\\/:,;*><\"|"))
            QTest::newRow(QByteArray(1, c).constData()) << (QByteArray("x") + c) << true;
        QTest::newRow("plain") << QByteArray("morning") << false;
        // ソ is 0x83 0x5C, 表 0x95 0x5C: their second byte is a backslash.
        QTest::newRow("ソ表") << sjis::fromUnicode(QString::fromUtf8("ソ表")).value() << false;
        // The bytes are 0x83 0x5C 0x5C: the first 0x5C belongs to the kana, the second is a real
        // backslash and must still be found.
        QTest::newRow("ソ\\") << sjis::fromUnicode(QString::fromUtf8("ソ\\")).value() << true;
    }
    void forbiddenNames() {
        QFETCH(QByteArray, name);
        QFETCH(bool, forbidden);
        QCOMPARE(hasForbiddenNameChar(name), forbidden);
    }
};

QTEST_GUILESS_MAIN(TestTimeCallData)
#include "tst_timecalldata.moc"
