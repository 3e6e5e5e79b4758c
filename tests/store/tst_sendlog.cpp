/*
 * Tests for writing the send log and for opening it in a viewer. The writing tests run
 * WriteSendLog in a temporary program folder and compare the file byte for byte: kHeader plus the
 * expected lines is the wanted content, and the fixed clock from at() makes the time stamps
 * predictable. The opening tests mostly hand OpenSendLog a starter that records or refuses the
 * call, and a few use the real one. Failures come from bad names, a directory in the log's place
 * or a file size limit.
 */
#include "filesizelimit.h"
#include "testsupport.h"

#include "store/sendlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace {

// Captures by value, since the returned clock is called after the arguments of at() are gone.
LogClock at(int h, int m, int s) {
    return [=] { return QDateTime(QDate(2026, 12, 20), QTime(h, m, s)); };
}

// The sizes that matter are Shift-JIS bytes, not characters: 65 for the titles and 79 for the
// rule, so with two CRLF pairs the header is 148 bytes. The plus signs stand at the field borders,
// after fields of 8, 8, 16 and 14 bytes.
const QByteArray kHeader =
    sj(" 送信日   送信時      送信相手       ベル番号      送信メッセージ") + "\r\n" +
    "--------+--------+----------------+--------------+-----------------------------\r\n";

struct Started {
    QString program;
    QStringList arguments;
};

} // namespace

class TestSendLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headerLines();
    void lineLayout_data();
    void lineLayout();
    void headerOnFirstWriteOnly();
    void severalWritersAtOnce();
    void logOffWritesNothing();
    void newNameStartsNewFile();
    void badNames_data();
    void badNames();
    void failedWriteLogIsDirectory();
    void failedWriteKeepsFile();
    void failedFirstWriteLeavesNoFile();
    void openSplitsViewerCommand_data();
    void openSplitsViewerCommand();
    void openReportsProblems();
    void openStartsRealProgram();
};

void TestSendLog::headerLines() {
    QCOMPARE(sendLogHeaderLine1().size(), 65);
    QCOMPARE(sendLogHeaderLine2().size(), 79);
    QCOMPARE(sendLogHeaderLine1() + "\r\n" + sendLogHeaderLine2() + "\r\n", kHeader);
}

// After the 18 bytes of date and time, the name is filled with blanks to 17 bytes and the number
// to 15, so the message follows after 50 bytes unless a field is too long. Counting is in
// Shift-JIS bytes: 山田 takes 4 and gets 13 blanks, 0312 gets 11.
void TestSendLog::lineLayout_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("line");
    const QTime t(9, 5, 3);
    QTest::newRow("山田 0312 至急連絡")
        << sj("山田") << QByteArray("0312") << sj("至急連絡") << t
        << "26/12/20 09:05:03 " + sj("山田") + "             " + "0312           " + sj("至急連絡") + "\r\n";
    QTest::newRow("name of 16 bytes")
        << sj("あいうえおかきく") << QByteArray("1") << QByteArray("m") << t
        << "26/12/20 09:05:03 " + sj("あいうえおかきく") + " 1              m\r\n";
    // At 17 bytes the filling is used up and the number follows with no blank between. Longer
    // names are not cut: in the next row 20 bytes push the rest 3 bytes to the right.
    QTest::newRow("name of 17 bytes")
        << sj("あいうえおかきくa") << QByteArray("1") << QByteArray("m") << t
        << "26/12/20 09:05:03 " + sj("あいうえおかきくa") + "1              m\r\n";
    QTest::newRow("name of 20 bytes")
        << QByteArray("ABCDEFGHIJKLMNOPQRST") << QByteArray("1") << QByteArray("m") << t
        << QByteArray("26/12/20 09:05:03 ABCDEFGHIJKLMNOPQRST1              m\r\n");
    QTest::newRow("number of 14 bytes")
        << QByteArray("A") << QByteArray("01234567890123") << QByteArray("m") << t
        << QByteArray("26/12/20 09:05:03 A                01234567890123 m\r\n");
    QTest::newRow("number of 15 bytes")
        << QByteArray("A") << QByteArray("012345678901234") << QByteArray("m") << t
        << QByteArray("26/12/20 09:05:03 A                012345678901234m\r\n");
    QTest::newRow("two-digit hour") << QByteArray("A") << QByteArray("1") << QByteArray("m")
                                    << QTime(23, 59, 59)
                                    << QByteArray("26/12/20 23:59:59 A                1              m\r\n");
    QTest::newRow("midnight") << QByteArray("A") << QByteArray("1") << QByteArray("m") << QTime(0, 0, 0)
                              << QByteArray("26/12/20 00:00:00 A                1              m\r\n");
    // Empty fields still get their full width, 17 + 15 blanks, and the line end; nothing is
    // trimmed.
    QTest::newRow("empty fields") << QByteArray() << QByteArray() << QByteArray() << t
                                  << QByteArray("26/12/20 09:05:03                                 \r\n");
}

void TestSendLog::lineLayout() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, message);
    QFETCH(QTime, time);
    QFETCH(QByteArray, line);
    TempDirs dirs;
    const Settings settings;
    const Status st = WriteSendLog(settings, dirs.programDir(), message, number, name,
                                   at(time.hour(), time.minute(), time.second()));
    QVERIFY2(st.ok(), qPrintable(st.ok() ? QString() : st.error().message));
    QCOMPARE(dirs.readFile(QStringLiteral("ZELQA.LOG")), kHeader + line);
}

// The header depends on the log file at the moment of the write, not on a memory of earlier
// writes: the second call adds only its line, and once the file is gone the third begins with the
// header again.
void TestSendLog::headerOnFirstWriteOnly() {
    TempDirs dirs;
    const Settings settings;
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "a", "1", "X", at(9, 0, 0)).ok());
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "b", "2", "Y", at(10, 0, 0)).ok());
    const QByteArray two = kHeader + "26/12/20 09:00:00 X                1              a\r\n" +
                           "26/12/20 10:00:00 Y                2              b\r\n";
    QCOMPARE(dirs.readFile(QStringLiteral("ZELQA.LOG")), two);

    // Deleted by the options window: the next send starts a new file.
    QVERIFY(QFile::remove(dirs.path(QStringLiteral("ZELQA.LOG"))));
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "c", "3", "Z", at(11, 0, 0)).ok());
    QCOMPARE(dirs.readFile(QStringLiteral("ZELQA.LOG")),
             kHeader + "26/12/20 11:00:00 Z                3              c\r\n");
}

// The gateway's senders, one thread per modem, write at the same moments,
// also the first lines of a log that is not there yet: every line is kept
// whole, the header once at the top.
void TestSendLog::severalWritersAtOnce() {
    constexpr int kWriters = 6;
    constexpr int kLines = 20;
    const Settings settings;
    // Each round has an empty folder, so the threads meet ten times at the moment when the file
    // and its header are first made, the step most open to a race.
    for (int round = 0; round < 10; ++round) {
        TempDirs dirs;
        std::atomic<int> ready{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                // A starting gate: each thread counts itself and spins until all six are there.
                // Without it the early threads could finish before the late ones exist, and the
                // writes would hardly overlap.
                ++ready;
                while (ready < kWriters) {
                }
                // Thread w writes the numbers from w * 100 to w * 100 + 19, for instance 300 to
                // 319 for thread 3, so no two messages are equal. Failures are only counted here,
                // as a QVERIFY would merely return from the lambda.
                for (int i = 0; i < kLines; ++i)
                    if (!WriteSendLog(settings, dirs.programDir(), QByteArray::number(w * 100 + i), "1", "X",
                                      at(9, 0, 0)))
                        ++failed;
            });
        // All threads are joined before the first check, because a failing check returns from the
        // test and destroying a joinable std::thread ends the process.
        for (std::thread& writer : writers)
            writer.join();
        QCOMPARE(failed.load(), 0);
        const QByteArray log = dirs.readFile(QStringLiteral("ZELQA.LOG"));
        QVERIFY(log.startsWith(kHeader));
        // Splitting at the line feed leaves the carriage return on each line and one empty piece
        // after the last: 6 * 20 + 1 = 121 pieces.
        const QList<QByteArray> lines = log.mid(kHeader.size()).split('\n');
        QCOMPARE(lines.size(), kWriters * kLines + 1); // after the last line end: nothing
        QSet<QByteArray> messages;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY2(lines.at(i).startsWith("26/12/20 09:00:00 X                1              ") &&
                         lines.at(i).endsWith('\r'),
                     lines.at(i).constData());
            messages.insert(lines.at(i).mid(49).chopped(1));
        }
        QCOMPARE(messages.size(), kWriters * kLines);
    }
}

// Logging that is switched off counts as success, not as an error. It neither creates a file nor
// touches one that is already there.
void TestSendLog::logOffWritesNothing() {
    TempDirs dirs;
    Settings settings;
    settings.OutTransmission = false;
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "a", "1", "X", at(9, 0, 0)).ok());
    QVERIFY(QDir(dirs.programDir()).isEmpty());
    dirs.writeFile(QStringLiteral("ZELQA.LOG"), "old\r\n");
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "a", "1", "X", at(9, 0, 0)).ok());
    QCOMPARE(dirs.readFile(QStringLiteral("ZELQA.LOG")), QByteArray("old\r\n"));
}

// The name is taken from the settings at each write, so a change takes effect with the next line:
// the new file begins with its own header and the old log stays as it was.
void TestSendLog::newNameStartsNewFile() {
    TempDirs dirs;
    Settings settings;
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "a", "1", "X", at(9, 0, 0)).ok());
    const QByteArray old = dirs.readFile(QStringLiteral("ZELQA.LOG"));
    settings.OutTransmissionName = QString::fromUtf8("送信 記録.txt");
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "b", "2", "Y", at(9, 0, 0)).ok());
    QCOMPARE(dirs.readFile(QStringLiteral("ZELQA.LOG")), old);
    QCOMPARE(dirs.readFile(QString::fromUtf8("送信 記録.txt")),
             kHeader + "26/12/20 09:00:00 Y                2              b\r\n");
}

// The setting must be a plain file name, so no name, a directory entry and a path are all refused.
// The backslash form is refused too, although Linux would take it as an ordinary name.
void TestSendLog::badNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("parent") << QStringLiteral("../ZELQA.LOG");
    QTest::newRow("subfolder") << QStringLiteral("logs/ZELQA.LOG");
    QTest::newRow("absolute") << QStringLiteral("/tmp/ZELQA.LOG");
    QTest::newRow("windows folder") << QStringLiteral("C:\\ZELQA.LOG");
}

void TestSendLog::badNames() {
    QFETCH(QString, name);
    TempDirs dirs;
    // With this folder there, logs/ZELQA.LOG could really be written, so the refusal has to come
    // from the name check and not from a missing folder.
    QVERIFY(QDir(dirs.programDir()).mkdir(QStringLiteral("logs")));
    Settings settings;
    settings.OutTransmissionName = name;
    const Status st = WriteSendLog(settings, dirs.programDir(), "a", "1", "X", at(9, 0, 0));
    QVERIFY(!st.ok());
    QCOMPARE(st.error().kind, Error::Kind::Invalid);
    QVERIFY(st.error().message.contains(QString::fromUtf8("送信ログのファイル名")));
    if (!name.isEmpty())
        QVERIFY2(st.error().message.contains(name), qPrintable(st.error().message));
    QCOMPARE(QDir(dirs.programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("logs")});
    QVERIFY(QDir(dirs.programDir() + QStringLiteral("logs")).isEmpty());
    QVERIFY(!QFileInfo::exists(QFileInfo(dirs.programDir() + QStringLiteral("..")).absoluteFilePath() +
                               QStringLiteral("/ZELQA.LOG")));

    // Opening refuses the same names.
    int starts = 0;
    const Status open = OpenSendLog(settings, dirs.programDir(), [&](const QString&, const QStringList&) {
        ++starts;
        return Status();
    });
    QVERIFY(!open.ok());
    QCOMPARE(open.error().kind, Error::Kind::Invalid);
    QCOMPARE(starts, 0);
}

// A directory cannot be opened for writing, not even by root, so the failure is the same for
// whoever runs the test. The error must carry both the path and the system's reason.
void TestSendLog::failedWriteLogIsDirectory() {
    TempDirs dirs;
    QVERIFY(QDir(dirs.programDir()).mkdir(QStringLiteral("ZELQA.LOG")));
    const Status st = WriteSendLog(Settings(), dirs.programDir(), "a", "1", "X", at(9, 0, 0));
    QVERIFY(!st.ok());
    QCOMPARE(st.error().kind, Error::Kind::Io);
    QVERIFY2(st.error().message.contains(dirs.path(QStringLiteral("ZELQA.LOG"))),
             qPrintable(st.error().message));
    QVERIFY2(st.error().message.contains(systemReason(EISDIR)), qPrintable(st.error().message));
}

void TestSendLog::failedWriteKeepsFile() {
    TempDirs dirs;
    const Settings settings;
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "a", "1", "X", at(9, 0, 0)).ok());
    const QByteArray before = dirs.readFile(QStringLiteral("ZELQA.LOG"));
    Status st;
    {
        // The log has 148 + 53 = 201 bytes, so the limit is 211. The new line needs 50 + 200 + 2 =
        // 252 bytes, of which 10 fit; that piece must be gone again afterwards.
        FileSizeLimit limit(before.size() + 10); // room for part of the line only
        QVERIFY(limit.active());
        st = WriteSendLog(settings, dirs.programDir(), QByteArray(200, 'm'), "2", "Y", at(9, 1, 0));
    }
    QVERIFY(!st.ok());
    QVERIFY2(st.error().message.contains(dirs.path(QStringLiteral("ZELQA.LOG"))),
             qPrintable(st.error().message));
    QVERIFY2(st.error().message.contains(systemReason(EFBIG)), qPrintable(st.error().message));
    QCOMPARE(dirs.readFile(QStringLiteral("ZELQA.LOG")), before);
    // The next line follows the last whole one.
    QVERIFY(WriteSendLog(settings, dirs.programDir(), "c", "3", "Z", at(9, 2, 0)).ok());
    QCOMPARE(dirs.readFile(QStringLiteral("ZELQA.LOG")),
             before + "26/12/20 09:02:00 Z                3              c\r\n");
}

// A failed first write must take its file away again, as a leftover piece of the header would stay
// at the top of the log.
void TestSendLog::failedFirstWriteLeavesNoFile() {
    TempDirs dirs;
    Status st;
    {
        FileSizeLimit limit(100); // the header alone is 148 bytes
        QVERIFY(limit.active());
        st = WriteSendLog(Settings(), dirs.programDir(), "a", "1", "X", at(9, 0, 0));
    }
    QVERIFY(!st.ok());
    QVERIFY(QDir(dirs.programDir()).isEmpty());
}

// The command is split at blanks, with double quotes respected and no shell involved. In the
// second row a"b c" becomes the one argument ab c, since quotes inside a word only keep the blank.
void TestSendLog::openSplitsViewerCommand_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments"); // the log's path follows them
    QTest::newRow("default") << QStringLiteral("xdg-open") << QStringLiteral("ZELQA.LOG")
                             << QStringLiteral("xdg-open") << QStringList();
    QTest::newRow("options and quotes")
        << QStringLiteral("viewer --mode \"read only\" a\"b c\"") << QStringLiteral("ZELQA.LOG")
        << QStringLiteral("viewer")
        << QStringList{QStringLiteral("--mode"), QStringLiteral("read only"), QStringLiteral("ab c")};
    QTest::newRow("shell characters in the log name")
        << QStringLiteral("xdg-open") << QStringLiteral("a b;$(rm -rf x)|`y` &.log")
        << QStringLiteral("xdg-open") << QStringList();
    QTest::newRow("shell characters in the viewer are plain words")
        << QStringLiteral("cat ; rm -rf x") << QStringLiteral("ZELQA.LOG") << QStringLiteral("cat")
        << QStringList{QStringLiteral(";"), QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("x")};
    // NotePad.exe is replaced by xdg-open, in either spelling tested here, and options written for
    // it are dropped, as the next row shows.
    QTest::newRow("NotePad.exe of old settings")
        << QStringLiteral("NotePad.exe") << QStringLiteral("ZELQA.LOG") << QStringLiteral("xdg-open")
        << QStringList();
    QTest::newRow("notepad.exe with options")
        << QStringLiteral("notepad.exe /p") << QStringLiteral("ZELQA.LOG") << QStringLiteral("xdg-open")
        << QStringList();
}

void TestSendLog::openSplitsViewerCommand() {
    QFETCH(QString, exec);
    QFETCH(QString, logName);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    TempDirs dirs;
    dirs.writeFile(logName, "log");
    Settings settings;
    settings.OutTransmissionExec = exec;
    settings.OutTransmissionName = logName;
    QList<Started> started;
    const Status st = OpenSendLog(settings, dirs.programDir(), [&](const QString& p, const QStringList& a) {
        started.append({p, a});
        return Status();
    });
    QVERIFY(st.ok());
    QCOMPARE(started.size(), 1);
    QCOMPARE(started[0].program, program);
    QCOMPARE(started[0].arguments, arguments + QStringList{dirs.path(logName)});
}

void TestSendLog::openReportsProblems() {
    TempDirs dirs;
    Settings settings;
    // QFAIL contains a return without a value, which does not fit a lambda returning Status, so
    // qFail is called directly. It records the failure and goes on.
    auto never = [](const QString&, const QStringList&) {
        QTest::qFail("no program may be started", __FILE__, __LINE__);
        return Status();
    };

    // No log written yet.
    Status st = OpenSendLog(settings, dirs.programDir(), never);
    QVERIFY(!st.ok());
    QCOMPARE(st.error().kind, Error::Kind::NotFound);
    QVERIFY(st.error().message.contains(QStringLiteral("ZELQA.LOG")));

    dirs.writeFile(QStringLiteral("ZELQA.LOG"), "log");
    settings.OutTransmissionExec = QStringLiteral("   ");
    st = OpenSendLog(settings, dirs.programDir(), never);
    QVERIFY(!st.ok());
    QCOMPARE(st.error().kind, Error::Kind::Invalid);

    // A starter's failure reaches the caller, who shows it in a box.
    settings.OutTransmissionExec = QStringLiteral("viewer");
    st = OpenSendLog(settings, dirs.programDir(), [](const QString&, const QStringList&) {
        return Status(Error{Error::Kind::Io, QStringLiteral("cannot start")});
    });
    QVERIFY(!st.ok());
    QCOMPARE(st.error().message, QStringLiteral("cannot start"));

    // The real starter: a program that does not exist.
    settings.OutTransmissionExec = QStringLiteral("zelqa-no-such-viewer --x");
    st = OpenSendLog(settings, dirs.programDir());
    QVERIFY(!st.ok());
    QVERIFY2(st.error().message.contains(QStringLiteral("zelqa-no-such-viewer")),
             qPrintable(st.error().message));
    settings.OutTransmissionExec = dirs.path(QStringLiteral("ZELQA.LOG")); // a path, not executable
    st = OpenSendLog(settings, dirs.programDir());
    QVERIFY(!st.ok());
}

// Runs the real starter from end to end. The viewer's path holds a blank and so is quoted in the
// setting; the log's name holds a blank and a $( ) that a shell would act on, and must arrive as
// one unchanged argument.
void TestSendLog::openStartsRealProgram() {
    // A viewer that writes down the arguments it was given, one per line.
    TempDirs dirs;
    QTemporaryDir bin;
    const QString viewer = bin.filePath(QStringLiteral("view log"));
    const QString out = bin.filePath(QStringLiteral("argv.txt"));
    {
        // The block closes the file before the script is run: closing writes out the buffer, and
        // Linux refuses to execute a file that is still open for writing.
        QFile f(viewer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script writes to a temporary name and then renames it, so argv.txt appears only when
        // it is complete and the wait below cannot catch half of it.
        f.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"" +
            QFile::encodeName(out) + "\"\n");
    }
    QVERIFY(QFile::setPermissions(viewer,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    Settings settings;
    settings.OutTransmissionName = QStringLiteral("a b;$(touch pwned).log");
    dirs.writeFile(settings.OutTransmissionName, "log");
    settings.OutTransmissionExec = QLatin1Char('"') + viewer + QStringLiteral("\" -x");
    const Status st = OpenSendLog(settings, dirs.programDir());
    QVERIFY2(st.ok(), qPrintable(st.ok() ? QString() : st.error().message));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QStringLiteral("-x\n") + dirs.path(settings.OutTransmissionName) + QLatin1Char('\n'));
    QVERIFY(!QFileInfo::exists(dirs.path(QStringLiteral("pwned"))));
}

// No window is needed, so a QCoreApplication is enough. The moc file is included after the class
// because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestSendLog)
#include "tst_sendlog.moc"
