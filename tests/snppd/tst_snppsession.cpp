// The gateway's parsing pieces on their own: lines as they come off a
// socket, client text in either encoding, HOLDuntil times, and the
// addresses of --listen and --allow.

#include "loginthrottle.h"
#include "logtext.h"
#include "snppserver.h"
#include "snppsession.h"
#include "testsupport.h"

#include <QTest>

// Feeds fixed inputs to the gateway's line reader, text conversion, time and address parsers,
// login throttle and log escaping, and compares what comes back. A slot whose name ends in _data
// fills a table, and Qt runs the slot of the same name without that ending once per row. QFETCH
// picks the columns up by name and type, so a column changed in one place must change in the
// other. Input that a parser refuses is a row like the rest, marked by an ok flag or by an invalid
// value. No test depends on another, and the throttle runs on a clock the test moves by hand, so
// nothing sleeps.
class TestSnppSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineReader_data();
    void lineReader();
    void lineReaderKeepsMemoryBounded();
    void text_data();
    void text();
    void holdUntil_data();
    void holdUntil();
    void listenAddress_data();
    void listenAddress();
    void allow_data();
    void allow();
    void loginThrottleDelaysGrowThenLockOut();
    void logTextEscapesControls();
};

// The chunks go into one reader in order. lines and tooLong run in parallel, one entry per line
// that came out, and pending is the number of bytes still held afterwards.
void TestSnppSession::lineReader_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<bool>>("tooLong");
    QTest::addColumn<qsizetype>("pending");

    // Limit 8 bytes.
    QTest::newRow("CR LF and bare LF")
        << QList<QByteArray>{"PAGE 1\r\nMESS\n"} << QList<QByteArray>{"PAGE 1", "MESS"}
        << QList<bool>{false, false} << qsizetype(0);
    // The CR that ends the second chunk must not end the line or show up in its text. It is
    // dropped once the LF arrives in the third chunk, and the two bytes of "QU" stay pending.
    QTest::newRow("split across reads") << QList<QByteArray>{"PA", "GE 1\r", "\nQU"}
                                        << QList<QByteArray>{"PAGE 1"} << QList<bool>{false} << qsizetype(2);
    // The CR is a ninth byte before the LF, yet it does not count against the limit of 8.
    QTest::newRow("exactly the limit, CR LF after")
        << QList<QByteArray>{"12345678\r\n"} << QList<QByteArray>{"12345678"} << QList<bool>{false}
        << qsizetype(0);
    // An overlong line still comes out, cut to its first 8 bytes and flagged. The "9" is dropped,
    // and the line after it is read normally.
    QTest::newRow("one past the limit")
        << QList<QByteArray>{"123456789\r\nOK\r\n"} << QList<QByteArray>{"12345678", "OK"}
        << QList<bool>{true, false} << qsizetype(0);
    // 7 + 8 + 4 = 19 bytes come before the first LF, over three reads. They make one flagged line
    // with the first 8 bytes, not one per read.
    QTest::newRow("overlong over several reads")
        << QList<QByteArray>{"1234567", "89abcdef", "ghij\nNEXT\n"} << QList<QByteArray>{"12345678", "NEXT"}
        << QList<bool>{true, false} << qsizetype(0);
    // Empty lines are reported too, whether they end in CR LF or in LF alone.
    QTest::newRow("empty lines") << QList<QByteArray>{"\r\n\n"} << QList<QByteArray>{"", ""}
                                 << QList<bool>{false, false} << qsizetype(0);
}

void TestSnppSession::lineReader() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<bool>, tooLong);
    QFETCH(qsizetype, pending);
    // The rows are written for this limit, so the two must change together.
    SnppLineReader reader(8);
    QList<QByteArray> gotLines;
    QList<bool> gotTooLong;
    // One reader takes all the chunks of a row, as it must carry an unfinished line from one
    // append to the next.
    for (const QByteArray& chunk : chunks)
        for (const SnppLineReader::Line& line : reader.append(chunk)) {
            gotLines.append(line.text);
            gotTooLong.append(line.tooLong);
        }
    QCOMPARE(gotLines, lines);
    QCOMPARE(gotTooLong, tooLong);
    QCOMPARE(reader.pending(), pending);
}

// Pushes 32 chunks of 64 KiB, 2 MiB in all, without a line end. The reader must drop what lies
// past its limit as it comes, not when the line ends.
void TestSnppSession::lineReaderKeepsMemoryBounded() {
    SnppLineReader reader(512);
    const QByteArray junk(64 * 1024, 'x');
    for (int i = 0; i < 32; ++i) {
        QVERIFY(reader.append(junk).isEmpty());
        // The bound is the limit of 512 plus one byte, and it must hold after each chunk.
        QVERIFY(reader.pending() <= 513);
    }
    // The first LF ends the junk as a single flagged line. QUIT then has to arrive whole, which
    // shows that the dropping stops at the line end.
    const QList<SnppLineReader::Line> lines = reader.append("\nQUIT\n");
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).tooLong);
    QCOMPARE(lines.at(1).text, QByteArray("QUIT"));
}

// sjis is the expected result, in Shift-JIS whatever encoding came in. It is not looked at in rows
// where ok is false.
void TestSnppSession::text_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("sjis");
    QTest::newRow("ASCII") << QByteArray("0120 call") << true << QByteArray("0120 call");
    // Six bytes of UTF-8 become four bytes of Shift-JIS.
    QTest::newRow("UTF-8") << u8("至急").toUtf8() << true << sj("至急");
    QTest::newRow("Shift-JIS") << sj("至急") << true << sj("至急");
    // Half-width kana take one byte each in Shift-JIS. The first here is 0xB7, which cannot start
    // a UTF-8 character, so the bytes cannot be taken for UTF-8.
    QTest::newRow("half-width kana, Shift-JIS") << sj("ｷｬﾝｾﾙ") << true << sj("ｷｬﾝｾﾙ");
    // The input is valid UTF-8, but the character has no Shift-JIS code. The text is refused
    // rather than sent on with something else in its place.
    QTest::newRow("UTF-8 Shift-JIS cannot hold") << u8("😀").toUtf8() << false << QByteArray();
    // 0x81 cannot start a UTF-8 character, and as a Shift-JIS lead byte it cannot be followed by
    // 0x20.
    QTest::newRow("neither") << QByteArray("\x81\x20\xff") << false << QByteArray();
}

// A refusal must carry a message. Its wording is left open here.
void TestSnppSession::text() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QByteArray, sjis);
    const Result<QByteArray> text = snppText(bytes);
    QCOMPARE(text.ok(), ok);
    if (ok)
        QCOMPARE(text.value(), sjis);
    else
        QVERIFY(!text.error().message.isEmpty());
}

// The argument is two digits each for year, month, day, hour, minute and second, then optionally a
// space and an offset from UTC. The expected times are all in UTC.
void TestSnppSession::holdUntil_data() {
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QDateTime>("utc"); // invalid: refused
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    QTest::newRow("GMT") << QByteArray("261224183000 +0000") << at(2026, 12, 24, 18, 30, 0);
    // The offset is subtracted: 09:00 at +0900 is 00:00 UTC on the same day.
    QTest::newRow("Japan, +0900") << QByteArray("261225090000 +0900") << at(2026, 12, 25, 0, 0, 0);
    // A short offset counts whole hours, and a negative one is added: 00:00 at -5 is 05:00 UTC.
    QTest::newRow("hours only, -5") << QByteArray("260101000000 -5") << at(2026, 1, 1, 5, 0, 0);
    // The last two digits of the offset are minutes, not hundredths: 12:00 less 5:30 is 06:30.
    QTest::newRow("half hour, +0530") << QByteArray("260301120000 +0530") << at(2026, 3, 1, 6, 30, 0);
    // Without an offset the time is in the zone of the machine. The expected value goes through
    // the same zone, so the row holds wherever the test runs.
    QTest::newRow("local time") << QByteArray("260704101112")
                                << QDateTime(QDate(2026, 7, 4), QTime(10, 11, 12), Qt::LocalTime).toUTC();
    // Values out of range are refused, not carried over into the next year, month or day.
    QTest::newRow("13th month") << QByteArray("261301000000") << QDateTime();
    QTest::newRow("February 30th") << QByteArray("260230000000 +0000") << QDateTime();
    QTest::newRow("25 o'clock") << QByteArray("260101250000") << QDateTime();
    QTest::newRow("too short") << QByteArray("2601010000") << QDateTime();
    // The length of 12 is right here, so the characters themselves must be checked.
    QTest::newRow("letters") << QByteArray("26010100000a") << QDateTime();
    QTest::newRow("offset past 14 hours") << QByteArray("260101000000 +1500") << QDateTime();
    QTest::newRow("offset minutes 60") << QByteArray("260101000000 +0060") << QDateTime();
    QTest::newRow("offset without sign") << QByteArray("260101000000 0900") << QDateTime();
}

void TestSnppSession::holdUntil() {
    QFETCH(QByteArray, argument);
    QFETCH(QDateTime, utc);
    const std::optional<QDateTime> got = parseHoldUntil(argument);
    // An invalid QDateTime in the row stands for a refusal, so the two flags have to agree before
    // the values are compared.
    QCOMPARE(got.has_value(), utc.isValid());
    if (got)
        QCOMPARE(*got, utc);
}

// Rows without a port expect 444, the default.
void TestSnppSession::listenAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("IPv4 and port") << u8("127.0.0.1:1444") << true << u8("127.0.0.1") << 1444;
    QTest::newRow("IPv6 in brackets") << u8("[::1]:1444") << true << u8("::1") << 1444;
    // Without brackets, text with several colons is one IPv6 address, so the final 1 is not taken
    // for a port.
    QTest::newRow("IPv6 without port") << u8("::1") << true << u8("::1") << 444;
    QTest::newRow("IPv4 without port") << u8("192.168.1.2") << true << u8("192.168.1.2") << 444;
    // Nothing before the colon means every address. The expected text comes from Qt itself, so the
    // row does not fix how Qt spells it.
    QTest::newRow("all addresses") << u8(":2444") << true << QHostAddress(QHostAddress::Any).toString()
                                   << 2444;
    // Only numeric addresses are accepted, so a host name is refused even with a valid port.
    QTest::newRow("host name") << u8("gateway:444") << false << QString() << 0;
    // One past 65535, the largest port there is. Cut to 16 bits it would turn into 0.
    QTest::newRow("port too big") << u8("127.0.0.1:65536") << false << QString() << 0;
    QTest::newRow("bracket not closed") << u8("[::1:444") << false << QString() << 0;
}

void TestSnppSession::listenAddress() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(int, port);
    const Result<ListenAddress> got = parseListenAddress(text);
    QCOMPARE(got.ok(), ok);
    if (!ok)
        return;
    QCOMPARE(got.value().address.toString(), address);
    QCOMPARE(int(got.value().port), port);
}

// Each row gives the --allow entries, the address of a client and whether that client gets in.
void TestSnppSession::allow_data() {
    QTest::addColumn<QStringList>("allow");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("in the network") << QStringList{u8("192.168.1.0/24")} << u8("192.168.1.77") << true;
    QTest::newRow("outside") << QStringList{u8("192.168.1.0/24")} << u8("192.168.2.1") << false;
    QTest::newRow("one address") << QStringList{u8("10.1.2.3")} << u8("10.1.2.3") << true;
    // A socket open to both families shows an IPv4 client as an IPv6 address with the prefix
    // ::ffff:. It must still match an IPv4 network.
    QTest::newRow("IPv4 client on an IPv6 socket")
        << QStringList{u8("127.0.0.0/8")} << u8("::ffff:127.0.0.1") << true;
    // The first 32 bits, 2001:0db8, decide. The next row differs from them in the last bit.
    QTest::newRow("IPv6 network") << QStringList{u8("2001:db8::/32")} << u8("2001:db8:1::5") << true;
    QTest::newRow("IPv6 outside") << QStringList{u8("2001:db8::/32")} << u8("2001:db9::1") << false;
    // One matching entry is enough, wherever it stands in the list.
    QTest::newRow("second entry") << QStringList{u8("10.0.0.0/8"), u8("::1/128")} << u8("::1") << true;
}

void TestSnppSession::allow() {
    QFETCH(QStringList, allow);
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    QList<std::pair<QHostAddress, int>> nets;
    for (const QString& text : allow) {
        const Result<std::pair<QHostAddress, int>> net = parseAllow(text);
        QVERIFY(net.ok());
        nets.append(net.value());
    }
    QCOMPARE(isAllowed(QHostAddress(peer), nets), allowed);
    QVERIFY(!parseAllow(u8("not-a-network")).ok());
}

// Failures are counted for the address and for the account separately, and a login waits for the
// longer of the two. The test walks through the growing delays, the lockout and its end.
void TestSnppSession::loginThrottleDelaysGrowThenLockOut() {
    qint64 now = 0;
    LoginLimits limits;
    limits.firstDelayMs = 1000;
    limits.maxDelayMs = 8000;
    limits.lockoutAfter = 6;
    limits.lockoutMs = 60000;
    // The throttle reads the time through this function, which holds now by reference. Adding to
    // now is therefore all it takes to let time pass.
    LoginThrottle throttle(limits, [&now] { return now; });
    const QString host = u8("192.0.2.7");
    QCOMPARE(throttle.waitBefore(host, "ops"), 0);
    // 1 s, 2 s, 4 s, then 8 s at most, for the address and the account alike.
    for (const qint64 delay : {1000, 2000, 4000, 8000, 8000}) {
        throttle.failed(host, "ops");
        QCOMPARE(throttle.waitBefore(host, "ops"), delay);
        // Each of the two counts must hold on its own: the account from a new address, and the
        // address with a new account. A pair with neither in common does not wait.
        QCOMPARE(throttle.waitBefore(u8("192.0.2.8"), "ops"), delay);
        QCOMPARE(throttle.waitBefore(host, "other"), delay);
        QCOMPARE(throttle.waitBefore(u8("192.0.2.8"), "other"), 0);
        now += delay / 2;
        // Halfway through, the wait is what remains of the delay, not the whole delay again.
        QCOMPARE(throttle.waitBefore(host, "ops"), delay - delay / 2);
        now += delay - delay / 2;
        QCOMPARE(throttle.waitBefore(host, "ops"), 0);
        // At most five failures so far, one short of lockoutAfter.
        QVERIFY(!throttle.lockedOut(host, "ops"));
    }
    // The sixth failure reaches the limit of 6.
    throttle.failed(host, "ops");
    QVERIFY(throttle.lockedOut(host, "ops"));
    QVERIFY(throttle.lockedOut(u8("192.0.2.8"), "ops"));
    QVERIFY(throttle.lockedOut(host, "other"));
    // An accepted login forgets the account's failures, not the address's.
    throttle.accepted("ops");
    QVERIFY(!throttle.lockedOut(u8("192.0.2.8"), "ops"));
    // The address still has its six failures, so a correct login to one account does not clear the
    // way for guesses at others.
    QVERIFY(throttle.lockedOut(host, "ops"));
    // The window over, the address starts afresh.
    now += 59999;
    // The clock has stood still since the sixth failure, so this is the last of the 60000 ms. The
    // account "x" has no failures of its own and leaves the address alone to decide.
    QVERIFY(throttle.lockedOut(host, "x"));
    now += 1;
    QVERIFY(!throttle.lockedOut(host, "x"));
    QCOMPARE(throttle.waitBefore(host, "x"), 0);
    throttle.failed(host, "x");
    // Back at the first delay: the count went with the lockout instead of carrying on from six.
    QCOMPARE(throttle.waitBefore(host, "x"), 1000);
}

void TestSnppSession::logTextEscapesControls() {
    QCOMPARE(logtext::escaped(u8("a\x1b[31mb\x07\x08\x7f\tc\u0085\u202Ed")),
             u8("a\\x1B[31mb\\x07\\x08\\x7F\\x09c\\x85\\u202Ed"));
    QCOMPARE(logtext::escaped(u8("一\n二")), u8("一\\x0A二"));
    // With true as second argument line ends stay as they are, for text that may span lines.
    QCOMPARE(logtext::escaped(u8("一\n二"), true), u8("一\n二"));
    // The mask counts characters, not bytes: the text is five bytes in Shift-JIS but gets four
    // stars.
    QCOMPARE(logtext::masked(sj("12三4")), QByteArray("****"));
}

QTEST_GUILESS_MAIN(TestSnppSession)
#include "tst_snppsession.moc"
