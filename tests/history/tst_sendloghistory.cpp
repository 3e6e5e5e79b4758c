// Reading the send log back as history rows: the log as this program writes
// it, cut short, and as other programs and editors leave it.

#include "store/sendlog.h"
#include "store/sendloghistory.h"
#include "store/settings.h"

#include "testsupport.h"

#include <QFile>
#include <QTest>

// Feeds byte arrays laid out like a send log to the parser and compares the resulting history rows
// with rows built by hand. The helpers make both sides from the same literals: one builds the
// bytes of a log line, the other the row expected from it, and both lists are turned into text for
// the comparison. A table of inputs drives the parser test. Two further tests go through real
// files, one reading back what the log writer produced and one covering a path with no file or
// with a directory.
Q_DECLARE_METATYPE(HistoryRows)

namespace {

const QByteArray kHeader = sendLogHeaderLine1() + "\r\n" + sendLogHeaderLine2() + "\r\n";

// One line in the log's own columns.
QByteArray logLine(const char* date, const char* time, const char* name, const char* number,
                   const char* message) {
    // Padding is counted in encoded bytes, not characters: 山田太郎 takes 8 bytes and gets 9 spaces. A
    // longer name is not cut and pushes the later columns right.
    QByteArray n = sj(name);
    QByteArray p = number;
    while (n.size() < 17)
        n.append(' ');
    while (p.size() < 15)
        p.append(' ');
    // Date and time with their spaces take 18 bytes, so the name starts at offset 18, the number
    // at 35 and the message at 50. The cut tests below rely on these offsets.
    return QByteArray(date) + ' ' + time + ' ' + n + p + sj(message);
}

// The line argument is the 1-based line in the file, with headers and empty lines counted, because
// the key is made from it.
HistoryRow row(int line, const QDateTime& when, const char* name, const char* number, const char* message) {
    HistoryRow r;
    r.when = when;
    r.recipient = u8(name);
    r.number = QString::fromLatin1(number);
    r.message = u8(message);
    r.key = QStringLiteral("log:%1").arg(line);
    return r;
}

QDateTime at(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Outcome, origin and reason are not part of this text, so a test that cares about them must check
// them itself.
QString describe(const HistoryRows& rows) {
    QStringList out;
    // The milliseconds show differences the formatted time hides, such as a fraction of a second.
    // An invalid time gives an empty string and -1.
    for (const HistoryRow& r : rows)
        out.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(r.key, r.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            QString::number(r.when.isValid() ? r.when.toMSecsSinceEpoch() : -1), r.recipient,
                            r.number, r.message));
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestSendLogHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheLog_data();
    void readsTheLog();
    void readsWhatTheWriterWrote();
    void missingAndUnreadableLogs();
};

void TestSendLogHistory::readsTheLog_data() {
    QTest::addColumn<QByteArray>("bytes");
    // A column type must be known to the meta-type system, hence the declaration at the top of the
    // file.
    QTest::addColumn<HistoryRows>("expected");

    const QByteArray yamada = logLine("27/01/03", "09:15:02", "山田太郎", "0312345678", "至急連絡ください");
    const QByteArray suzuki = logLine("99/12/31", "23:59:59", "鈴木", "09012345678", "ABC, 123");
    const HistoryRow yamadaRow =
        row(3, at(2027, 1, 3, 9, 15, 2), "山田太郎", "0312345678", "至急連絡ください");
    // Two-digit years fall in both centuries: 99 is read as 1999 and 27 as 2027.
    const HistoryRow suzukiRow = row(4, at(1999, 12, 31, 23, 59, 59), "鈴木", "09012345678", "ABC, 123");

    QTest::newRow("own format") << kHeader + yamada + "\r\n" + suzuki + "\r\n"
                                << HistoryRows{yamadaRow, suzukiRow};
    QTest::newRow("no line end after the last line")
        << kHeader + yamada + "\r\n" + suzuki << HistoryRows{yamadaRow, suzukiRow};
    QTest::newRow("empty message") << kHeader + logLine("27/01/03", "09:15:02", "山田", "0312345678", "") +
                                          "\r\n"
                                   << HistoryRows{row(3, at(2027, 1, 3, 9, 15, 2), "山田", "0312345678", "")};
    // A number exactly as wide as its column, the message right after it.
    QTest::newRow("full number column")
        << kHeader + logLine("27/01/03", "09:15:02", "A", "123456789012345", "99") + "\r\n"
        << HistoryRows{row(3, at(2027, 1, 3, 9, 15, 2), "A", "123456789012345", "99")};

    // Cut short at the end of the file, at each column.
    QTest::newRow("cut in the message")
        << kHeader + yamada + "\r\n" + suzuki.left(suzuki.size() - 3)
        << HistoryRows{yamadaRow, row(4, at(1999, 12, 31, 23, 59, 59), "鈴木", "09012345678", "ABC,")};
    {
        // Half of a double-byte character is left: shown as U+FFFD.
        const QByteArray cut = yamada.left(yamada.size() - 1);
        HistoryRow r = yamadaRow;
        // The last character loses its second byte; the seven whole characters before it must
        // survive.
        r.message = u8("至急連絡くださ\xEF\xBF\xBD");
        QTest::newRow("cut inside a character") << kHeader + cut << HistoryRows{r};
    }
    // Five bytes into the number column leaves 03123, which is kept as the number with an empty
    // message.
    QTest::newRow("cut in the number")
        << kHeader + yamada.left(18 + 17 + 5)
        << HistoryRows{row(3, at(2027, 1, 3, 9, 15, 2), "山田太郎", "03123", "")};
    QTest::newRow("cut in the recipient")
        << kHeader + yamada.left(18 + 4) << HistoryRows{row(3, at(2027, 1, 3, 9, 15, 2), "山田", "", "")};
    // Thirteen bytes leave "27/01/03 09:1". The date still counts, at midnight, and the unfinished
    // time is kept as the message.
    QTest::newRow("cut in the time") << kHeader + yamada.left(13)
                                     << HistoryRows{row(3, at(2027, 1, 3, 0, 0, 0), "", "", "09:1")};
    // With no complete date the time stays invalid and the whole text becomes the message.
    QTest::newRow("cut in the date") << kHeader + yamada.left(5) << HistoryRows{row(3, {}, "", "", "27/01")};
    QTest::newRow("cut in the header") << kHeader.left(20) << HistoryRows{};

    // Another user's log: LF line ends, columns moved by extra spaces, a
    // recipient wider than its column, tabs, a name with a space in it.
    const QByteArray other = "27/01/03  9:15:02   " + sj("山田太郎") + "    0312345678   " + sj("至急") +
                             "\n" + "27/01/04 10:00:00 " + sj("営業部第二課長代理殿") + " 09011112222 " +
                             sj("会議は 3 時から") + "\n" + "27/01/05\t11:30:00\t" + sj("佐藤 花子") +
                             "\t0120-00-1111\tOK\n\n" + "27/01/06 12:00:00 " + sj("田中") + "\n";
    QTest::newRow("other format") << sendLogHeaderLine1() + "\n" + sendLogHeaderLine2() + "\n" + other
                                  << HistoryRows{
                                         row(3, at(2027, 1, 3, 9, 15, 2), "山田太郎", "0312345678", "至急"),
                                         row(4, at(2027, 1, 4, 10, 0, 0), "営業部第二課長代理殿",
                                             "09011112222", "会議は 3 時から"),
                                         row(5, at(2027, 1, 5, 11, 30, 0), "佐藤 花子", "0120-00-1111", "OK"),
                                         row(7, at(2027, 1, 6, 12, 0, 0), "田中", "", "")};

    // Lines that read as no row keep their text; a header inside the file
    // (two logs joined) and empty lines are skipped, lines still counted.
    QTest::newRow("unreadable lines kept")
        << kHeader + yamada + "\r\n\r\n" + kHeader + sj("メモ: 月曜から新番号") + "\r\n" +
               "27/02/30 10:00:00 X\r\n"
        << HistoryRows{yamadaRow, row(7, {}, "", "", "メモ: 月曜から新番号"),
                       row(8, {}, "", "", "27/02/30 10:00:00 X")};
    // The header is copied first because replace() changes the array it is called on.
    QTest::newRow("CR line ends") << QByteArray(kHeader).replace("\r\n", "\r") + yamada + "\r" + suzuki + "\r"
                                  << HistoryRows{yamadaRow, suzukiRow};
    // Byte 0x1A is the old DOS end-of-file mark: the complete entry after it must not become a
    // row.
    QTest::newRow("end mark") << kHeader + yamada + "\r\n\x1A" + suzuki << HistoryRows{yamadaRow};
}

void TestSendLogHistory::readsTheLog() {
    QFETCH(QByteArray, bytes);
    QFETCH(HistoryRows, expected);
    const HistoryRows rows = parseSendLogHistory(bytes);
    QCOMPARE(describe(rows), describe(expected));
    // These fields are the same for every row read from a log, including the ones kept as
    // unreadable text.
    for (const HistoryRow& r : rows) {
        QCOMPARE(r.outcome, HistoryRow::Outcome::Paged);
        QCOMPARE(r.origin, HistoryRow::Origin::SendLog);
        QVERIFY(r.reason.isEmpty());
    }
}

void TestSendLogHistory::readsWhatTheWriterWrote() {
    TempDirs dirs;
    Settings settings;
    settings.OutTransmission = true;
    settings.OutTransmissionName = QStringLiteral("ZELQA.LOG");
    const QDateTime when = at(2027, 3, 4, 5, 6, 7);
    // The writer takes message, number, then name, unlike logLine. The lambda supplies the clock,
    // so the expected time is exact.
    QVERIFY(WriteSendLog(settings, dirs.programDir(), sj("ﾃｽﾄです"), "0312345678", sj("山田"), [&] {
                return when;
            }).ok());
    // This name takes 28 bytes, more than its 17-byte column, and must still come back whole.
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "x", "1", sj("とても長い名前の送信相手さん"), [&] {
                return when.addSecs(1);
            }).ok());
    const Result<HistoryRows> rows = readSendLogHistory(dirs.path(QStringLiteral("ZELQA.LOG")));
    QVERIFY(rows.ok());
    // Keys 3 and 4 show that the second call appended its line without writing the header again.
    QCOMPARE(describe(rows.value()),
             describe({row(3, when, "山田", "0312345678", "ﾃｽﾄです"),
                       row(4, when.addSecs(1), "とても長い名前の送信相手さん", "1", "x")}));
}

void TestSendLogHistory::missingAndUnreadableLogs() {
    TempDirs dirs;
    const Result<HistoryRows> missing = readSendLogHistory(dirs.path(QStringLiteral("ZELQA.LOG")));
    // A log that does not exist is a success with no rows, unlike the directory below, which is an
    // error.
    QVERIFY(missing.ok());
    QVERIFY(missing.value().isEmpty());
    // A directory where the log should be: the error names it.
    const Result<HistoryRows> folder = readSendLogHistory(dirs.programDir());
    QVERIFY(!folder.ok());
    QVERIFY(!folder.error().message.isEmpty());
}

QTEST_GUILESS_MAIN(TestSendLogHistory)
#include "tst_sendloghistory.moc"
