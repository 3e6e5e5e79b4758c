// The desktop program ending on a signal: a call in progress is hung up
// before anything ends, and the program then quits normally, so the port is
// closed and its lock removed. In this process for the call, and as the
// built program for each signal (SIGPIPE must not end it).

#include "modem/comm.h"
#include "modem/engine.h"
#include "modem/signalbridge.h"
#include "shell/signalquit.h"
#include "shell/startup.h"
#include "shell/tfrmmain.h"
#include "store/appstate.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include "ptyport.h"
#include <unistd.h>

namespace {

// A pseudo-terminal named by ZELQA_COM1 whose other side the test reads, and
// a lock directory of its own.
class Modem {
public:
    Modem() {
        m_master = openPtyMaster(path, true);
        qputenv("ZELQA_COM1", QFile::encodeName(path));
        qputenv("ZELQA_LOCK_DIR", QFile::encodeName(lockDir.path()));
    }
    ~Modem() {
        qunsetenv("ZELQA_COM1");
        qunsetenv("ZELQA_LOCK_DIR");
        ::close(m_master);
    }
    Modem(const Modem&) = delete;
    Modem& operator=(const Modem&) = delete;

    // What has reached the modem since the last call.
    QByteArray received() {
        QByteArray bytes;
        char buffer[512];
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }
    QStringList locks() const { return QDir(lockDir.path()).entryList(QDir::Files | QDir::Hidden); }
    int master() const { return m_master; }

    QString path;
    QTemporaryDir lockDir;

private:
    int m_master = -1;
};

} // namespace

class TestSignalQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalDuringCallHangsUpFirst();
    void programEndsOnSignal_data();
    void programEndsOnSignal();
};

void TestSignalQuit::signalDuringCallHangsUpFirst() {
    AppState state;
    TempDirs dirs;
    Modem modem;
    BoxRecorder boxes; // the data files are missing
    std::optional<TransmitOutcome> outcome;
    QByteArray lines;
    {
        Startup startup(state, dirs.programDir(), {.openWindow = 0, .hideSplash = true});
        QVERIFY(startup.run().ok());
        QTRY_VERIFY(startup.launcher()->comm1().IsOpen());
        // A digits-only pager type: the start command's 3-second pause comes first.
        state.tables.bell.appendRow(
            {"2", "PAGER", "88", "#", "77", "8", "1", "1", "4", "2", "5", "6", "7", "0", "0", "", "0"});
        state.tables.kind.appendRow({"4", "K4", "1", "1", "1", "1"});
        state.settings.StartAtCommand = "ATZ";

        StopSignals stopSignals;
        QVERIFY2(stopSignals.isActive(), qPrintable(stopSignals.errorString()));
        SignalQuit quit([&startup] { return startup.engine(); }, [&startup] { startup.launcher()->close(); });
        connect(&stopSignals, &StopSignals::stopRequested, &quit, &SignalQuit::stop);
        QSignalSpy closed(startup.launcher(), &TfrmMain::closed);

        // SIGTERM as soon as the modem has the start command, in its pause.
        modem.received();
        QSocketNotifier modemSide(modem.master(), QSocketNotifier::Read);
        connect(&modemSide, &QSocketNotifier::activated, this, [&] {
            const bool raised = lines.contains("ATZ\r");
            lines += modem.received();
            if (!raised && lines.contains("ATZ\r"))
                ::raise(SIGTERM);
        });
        outcome = startup.engine()->Transmit({"12"}, {"2"}, {"0312"}, {"N1"}, false);
        // Not closed while the run was still returning.
        QCOMPARE(closed.size(), 0);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(quit.signalNumber(), SIGTERM);
        QCOMPARE(quit.exitCode(), 128 + SIGTERM);
        QVERIFY(!startup.launcher()->isVisible());
        lines += modem.received(); // before the port is closed
    }
    QVERIFY(outcome->cancelled);
    QVERIFY2(lines.startsWith("ATZ\r"), lines.constData());
    QVERIFY2(lines.endsWith("ATH0\r"), lines.constData());
    QVERIFY2(!lines.contains("ATD"), lines.constData());
    // The launcher is gone: the port is closed and its lock removed.
    QCOMPARE(modem.locks(), QStringList());
}

void TestSignalQuit::programEndsOnSignal_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("ends");
    QTest::newRow("SIGHUP") << SIGHUP << true;
    QTest::newRow("SIGINT") << SIGINT << true;
    QTest::newRow("SIGQUIT") << SIGQUIT << true;
    QTest::newRow("SIGTERM") << SIGTERM << true;
    QTest::newRow("SIGPIPE") << SIGPIPE << false;
}

void TestSignalQuit::programEndsOnSignal() {
    QFETCH(int, signalNumber);
    QFETCH(bool, ends);
    TempDirs dirs;
    Modem modem;
    // Every data file there: a missing one would wait in a box.
    const QDir shipped(shippedDataDir());
    for (const QString& name : shipped.entryList({QStringLiteral("*.ZDF")}, QDir::Files))
        QVERIFY(QFile::copy(shipped.filePath(name), dirs.path(name)));

    QProcess zelqa;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    zelqa.setProcessEnvironment(env);
    zelqa.start(QStringLiteral(ZELQA_BINARY), {QStringLiteral("--dir"), dirs.programDir()});
    QVERIFY(zelqa.waitForStarted());
    // The launcher has opened the port when its lock is there.
    QTRY_VERIFY_WITH_TIMEOUT(!modem.locks().isEmpty(), 30000);

    ::kill(pid_t(zelqa.processId()), signalNumber);
    if (!ends) {
        QVERIFY(!zelqa.waitForFinished(300));
        QCOMPARE(modem.locks().size(), 1);
        ::kill(pid_t(zelqa.processId()), SIGTERM);
        signalNumber = SIGTERM;
    }
    QVERIFY(zelqa.waitForFinished(30000));
    QVERIFY2(zelqa.exitStatus() == QProcess::NormalExit, zelqa.readAllStandardError().constData());
    QCOMPARE(zelqa.exitCode(), 128 + signalNumber);
    QCOMPARE(modem.locks(), QStringList());
}

QTEST_MAIN(TestSignalQuit)
#include "tst_signalquit.moc"
