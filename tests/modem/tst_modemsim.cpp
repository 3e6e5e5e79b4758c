// zelqa-modem-sim end to end: the virtual modem is started as a process,
// TComm writes a whole call to it, and its record and display are read back.

#include "convert/converter.h"
#include "modem/comm.h"
#include "store/datafiles.h"
#include "store/paths.h"
#include "store/sjis.h"
#include "modemsim.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads what the modem answers until `expected` has arrived or time runs out.
QByteArray readAnswer(int fd, const QByteArray& expected) {
    QByteArray got;
    char buffer[512];
    // The deadline covers the whole wait, not a single read. When the expected bytes never come,
    // the partial answer goes back after three seconds, and the caller's comparison shows what did
    // arrive.
    QDeadlineTimer deadline(3000);
    // The search runs over everything received so far, so an answer split over several reads still
    // matches. Surplus bytes from the same read are kept, and they make the caller's exact
    // comparison fail.
    while (!got.contains(expected) && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
    }
    return got;
}

} // namespace

class TestModemSim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hayesAnswers_data();
    void hayesAnswers();
    void fullCallIsRecordedAndDecoded();
    void portCollectsTheAnswers();
    void recordIsPrivate_data();
    void recordIsPrivate();

private:
    // Valid only between init() and cleanup(), which Qt Test runs around each test function and
    // each data row.
    QTemporaryDir* m_lockDir = nullptr;
};

// The variable has to be set before a test opens a port or starts the modem, because a child
// process takes its environment as it is at its start.
void TestModemSim::init() {
    m_lockDir = new QTemporaryDir;
    qputenv("ZELQA_LOCK_DIR", QFile::encodeName(m_lockDir->path()));
}

void TestModemSim::cleanup() {
    qunsetenv("ZELQA_LOCK_DIR");
    delete m_lockDir;
}

// The answer column is the exact byte stream expected back, echo included: "AT\r" returns as
// "AT\r" followed by "\r\nOK\r\n". ATE0 is still echoed itself, but the lines after it are not.
void TestModemSim::hayesAnswers_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("echo and OK") << QByteArray("AT\r") << QByteArray("AT\r\r\nOK\r\n") << QStringList();
    QTest::newRow("start command") << QByteArray("ATQ0V1X3E1\\N2\\J0&C1&D2\r")
                                   << QByteArray("ATQ0V1X3E1\\N2\\J0&C1&D2\r\r\nOK\r\n") << QStringList();
    QTest::newRow("lower case") << QByteArray("ats8=1\r") << QByteArray("ats8=1\r\r\nOK\r\n")
                                << QStringList();
    QTest::newRow("not a command") << QByteArray("HELLO\r") << QByteArray("HELLO\r\r\nERROR\r\n")
                                   << QStringList();
    QTest::newRow("echo off") << QByteArray("ATE0\rATH0\r") << QByteArray("ATE0\r\r\nOK\r\n\r\nOK\r\n")
                              << QStringList();
    // V0 already applies to the line that sets it, so both answers are the digit and a bare CR,
    // "0\r", without the line feeds of the word form.
    QTest::newRow("numeric codes") << QByteArray("ATE0V0\rAT\r") << QByteArray("ATE0V0\r0\r0\r")
                                   << QStringList();
    QTest::newRow("dial staying in command mode")
        << QByteArray("ATDT0312345678;\r") << QByteArray("ATDT0312345678;\r\r\nOK\r\n") << QStringList();
    // The commands of one line run from left to right: S8=2 stores the value, S8? prints it as
    // three digits, and a single OK closes the line.
    QTest::newRow("register query") << QByteArray("ATS8=2S8?\r")
                                    << QByteArray("ATS8=2S8?\r\r\n002\r\n\r\nOK\r\n") << QStringList();
    const QStringList busy{u8("--refuse-dial"), u8("BUSY")};
    QTest::newRow("every dial refused")
        << QByteArray("ATE0\rATDT0312;\r") << QByteArray("ATE0\r\r\nOK\r\n\r\nBUSY\r\n") << busy;
    QTest::newRow("refused, numeric")
        << QByteArray("ATE0V0\rATDT0312;\r") << QByteArray("ATE0V0\r0\r7\r") << busy;
    // Q1 silences its own line as well as the refused dial. The one OK belongs to the closing
    // ATQ0, which gives readAnswer() something to wait for.
    QTest::newRow("refused, quiet") << QByteArray("ATE0Q1\rATDT0312;\rATQ0\r")
                                    << QByteArray("ATE0Q1\r\r\nOK\r\n") << busy;
    // The message dial counts: it is the second dial line of a call.
    QTest::newRow("only the second dial")
        << QByteArray("ATE0\rATDT1;\rATDT2;\rATH0\rATDT3;\r")
        << QByteArray("ATE0\r\r\nOK\r\n\r\nOK\r\n\r\nNO DIALTONE\r\n\r\nOK\r\n\r\nOK\r\n")
        << QStringList{u8("--refuse-dial"), u8("NO DIALTONE"), u8("--refuse-nth"), u8("2")};
}

void TestModemSim::hayesAnswers() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, extra);
    ModemSim sim(extra);
    QVERIFY(sim.waitReady());
    // A terminal program's view: raw line, reading the answers.
    const int fd = ::open(QFile::encodeName(sim.link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    // Raw mode switches off the terminal's own echo and its CR and LF translation. Without it the
    // bytes compared below would not be the ones the modem sent.
    termios raw{};
    QCOMPARE(::tcgetattr(fd, &raw), 0);
    ::cfmakeraw(&raw);
    QCOMPARE(::tcsetattr(fd, TCSANOW, &raw), 0);
    // The row's lines go out in one write without waiting for answers, so the modem has to split
    // them at the CRs itself.
    QCOMPARE(::write(fd, sent.constData(), sent.size()), sent.size());
    const QByteArray got = readAnswer(fd, answer);
    ::close(fd);
    // The descriptor is closed before this check because a failing QCOMPARE returns from the
    // function at once.
    QCOMPARE(got, answer);
    QVERIFY(sim.stop());
}

void TestModemSim::fullCallIsRecordedAndDecoded() {
    // The message as the engine would dial it, converted with the shipped
    // tables for pager type 1 (free-word).
    TempDirs dirs; // the virtual modem reads BELL.ZDF with this configuration too
    Tables tables;
    const QString dataDir = programDirFrom(shippedDataDir());
    QVERIFY(LoadBellFile(tables.bell, dataDir));
    QVERIFY(LoadConvFile(tables.conv, dataDir));
    QVERIFY(LoadFixFile(tables.fix, dataDir));
    const QByteArray message = sj("テスト会議中");
    const QByteArray code = ConvertMessage(tables, "1", message);
    // The message must convert to a single piece. A "/" separates pieces, and each piece would
    // need a message dial of its own, while the call below has just one.
    QVERIFY2(!code.isEmpty() && code != "ERROR" && !code.contains('/'), code.constData());
    const QByteArray end = tables.bell.BellEnd.at(FindBellRow(tables.bell, "1"));

    ModemSim sim({QStringLiteral("--dir"), shippedDataDir()});
    QVERIFY(sim.waitReady());
    TComm comm;
    const QString link = sim.link;
    comm.SetDeviceResolver([link](int) { return link; });
    comm.BaudRateUserDefined = 14400;

    // The last entry is an empty line, sent as a bare CR. The modem records it like the others, so
    // it counts in the totals and in the comparison below.
    const QList<QByteArray> lines = {
        "ATQ0V1X3E1\\N2\\J0&C1&D2", "ATDT0312345678;", "ATS8=1", "ATDT" + code + "," + end + ";", "ATH0", "",
    };
    comm.Open();
    for (const QByteArray& line : lines) {
        comm.WriteText(line + "\r");
        QTest::qWait(20);
    }
    // The program closes and reopens the port (modem settings): the virtual
    // modem stays there for the next call.
    comm.Close();
    comm.Open();
    comm.WriteText("ATH0\r");
    // Eight records are due: the six lines, the ATH0 sent after the reopening, and one record for
    // the decoded call.
    QTRY_COMPARE_WITH_TIMEOUT(sim.records().size(), lines.size() + 2, 3000);
    comm.Close();
    QVERIFY(sim.stop());
    // exists() follows a link and is also false for one whose target is gone, so isSymLink() is
    // needed to show that the link itself was removed.
    QVERIFY(!QFileInfo(sim.link).exists() && !QFileInfo(sim.link).isSymLink());

    const QList<QJsonObject> records = sim.records();
    QList<QByteArray> received;
    qint64 last = 0;
    QJsonObject call;
    // Records come in two kinds, a decoded call and a received line. The call is set aside so that
    // the lines can be compared in order; their times may be equal but must not go back.
    for (const QJsonObject& record : records) {
        const qint64 t = record.value(QStringLiteral("t")).toInteger();
        QVERIFY(t >= last);
        last = t;
        if (record.contains(QStringLiteral("call")))
            call = record.value(QStringLiteral("call")).toObject();
        else
            received.append(record.value(QStringLiteral("line")).toString().toUtf8());
    }
    QCOMPARE(received, lines + QList<QByteArray>{"ATH0"});
    QCOMPARE(call.value(QStringLiteral("number")).toString(), QStringLiteral("0312345678"));
    QCOMPARE(call.value(QStringLiteral("digits")).toString(), QString::fromLatin1(code + "," + end));
    QCOMPARE(call.value(QStringLiteral("text")).toString(), u8("テスト会議中"));
    // One display line for the call, with number, digits and text.
    const QString display = sim.output();
    QCOMPARE(display.count(QLatin1Char('\n')), 1);
    QVERIFY2(display.contains(u8("番号 0312345678")) && display.contains(u8("テスト会議中")),
             qPrintable(display));
}

// The real receive side: the port's watch thread reads the modem's answers
// and drops the echo of each line written.
void TestModemSim::portCollectsTheAnswers() {
    ModemSim sim({u8("--refuse-dial"), u8("ERROR")});
    QVERIFY(sim.waitReady());
    TComm comm;
    comm.SetDeviceResolver([&](int) { return sim.link; });
    comm.Open();
    QList<QByteArray> answers;
    // count is the total wanted so far, not a number of further answers. qWait() keeps the event
    // loop running between the looks, and a timeout returns quietly, leaving the final comparison
    // to show what is absent.
    const auto collect = [&](qsizetype count) {
        QDeadlineTimer deadline(5000);
        while (answers.size() < count && !deadline.hasExpired()) {
            QTest::qWait(10);
            answers += comm.Answers().take();
        }
    };
    comm.WriteText("ATZ\r");
    collect(1);
    comm.WriteText("ATDT0312;\r");
    collect(2);
    // The answer already has the form this command sets, so its OK arrives as "0".
    comm.WriteText("ATV0\r");
    collect(3);
    comm.Close();
    QCOMPARE(answers, (QList<QByteArray>{"OK", "ERROR", "0"}));
    QVERIFY(sim.stop());
}

void TestModemSim::recordIsPrivate_data() {
    // The record holds every line the modem heard, the Next Service password
    // among them: only its owner may read it, whatever was there before.
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::newRow("new file") << -1;
    QTest::newRow("existing 0644") << 0644;
    QTest::newRow("existing 0666") << 0666;
}

void TestModemSim::recordIsPrivate() {
    QFETCH(int, existingMode);
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.jsonl"));
    const QByteArray recordPath = QFile::encodeName(record);
    if (existingMode >= 0) {
        QFile old(record);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{\"line\":\"an older run\"}\n");
        old.close();
        // The mode is set explicitly because the one given to a newly created file depends on the
        // umask.
        QCOMPARE(::chmod(recordPath.constData(), static_cast<mode_t>(existingMode)), 0);
    }
    const QString link = dir.filePath(QStringLiteral("modem"));
    QProcess sim;
    // A failing check returns at once, and this guard then ends the process. Being declared after
    // sim, it runs before sim is destroyed.
    const auto stopSim = qScopeGuard([&] {
        sim.kill();
        sim.waitForFinished(2000);
    });
    sim.start(QString::fromUtf8(ZELQA_MODEM_SIM),
              {QStringLiteral("--link"), link, QStringLiteral("--record"), record});
    QVERIFY(sim.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 5000);
    struct stat st {};
    QCOMPARE(::stat(recordPath.constData(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode has
    // to be exactly 0600. Truncating an existing 0644 file without changing its mode would fail
    // here.
    QCOMPARE(st.st_mode & 07777, 0600u);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QFile written(record);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(!written.readAll().contains("an older run")); // a fresh record, as before
}

QTEST_GUILESS_MAIN(TestModemSim)
#include "tst_modemsim.moc"
