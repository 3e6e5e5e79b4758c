// A crash hangs up: the programs' crash handler (crashhangup.h) writes
// "ATH0\r" on the open port and the process still dies of its signal.
// - A small program that opens a pseudo-terminal with TComm, dials and dies
//   of each crash signal, raised or real: the modem's end reads the hang-up
//   last, after the dial (or, with the port closed before the crash, nothing
//   after the dial).
// - The desktop program itself, sent SIGSEGV during a call: its start-up
//   installs the handler, the modem gets ATH0 after the dial.

#include "calldata.h"
#include "ptyport.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A sanitizer's own handler takes a crash over after ours: the process then
// ends through its report (an abort), not of the first signal.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the modem's end has to read, until the writer has gone and for at
// most a few seconds.
QByteArray readAll(int master, QProcess& process) {
    QByteArray received;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        if (process.state() == QProcess::NotRunning || waited.elapsed() > 10000)
            return received;
        process.waitForFinished(20);
    }
}

void noCoreFiles(QProcess& process) {
    process.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
}

} // namespace

class TestCrashHangUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void crashSignals_data();
    void crashSignals();
    void desktopProgramCrashDuringACall();
};

void TestCrashHangUp::crashSignals_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("hangsUp");
    QTest::newRow("SIGSEGV raised") << u8("segv") << SIGSEGV << true;
    QTest::newRow("SIGBUS raised") << u8("bus") << SIGBUS << true;
    QTest::newRow("SIGFPE raised") << u8("fpe") << SIGFPE << true;
    QTest::newRow("SIGILL raised") << u8("ill") << SIGILL << true;
    QTest::newRow("abort") << u8("abort") << SIGABRT << true;
    // The sanitizers catch these themselves, before any signal.
    if (!kSanitized) {
        QTest::newRow("null pointer written") << u8("null") << SIGSEGV << true;
        QTest::newRow("stack overflow") << u8("overflow") << SIGSEGV << true;
        QTest::newRow("stack overflow on another thread") << u8("threadoverflow") << SIGSEGV << true;
    }
    // Closed, the port is out of the handler's table: nothing is written to
    // a descriptor that may be another file by now.
    QTest::newRow("port closed before") << u8("closed") << SIGSEGV << false;
    // A line on its way: "ATH0\r" after its start would make one line of the
    // two, so only DTR is dropped.
    QTest::newRow("crash in the middle of a line") << u8("midline") << SIGSEGV << false;
}

void TestCrashHangUp::crashSignals() {
    QFETCH(QString, how);
    QFETCH(int, signalNumber);
    QFETCH(bool, hangsUp);
    QString device;
    const int master = openPtyMaster(device, true);
    QTemporaryDir locks;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u8("ZELQA_LOCK_DIR"), locks.path());
    process.setProcessEnvironment(env);
    noCoreFiles(process);
    process.start(QStringLiteral(CRASH_AFTER_OPEN), {device, how});
    QVERIFY(process.waitForStarted());
    const QByteArray received = readAll(master, process);
    ::close(master);
    QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(10000));
    const QString got = QString::fromLatin1(received).replace(QLatin1Char('\r'), u8("\\r"));
    QVERIFY2(process.exitStatus() == QProcess::CrashExit,
             qPrintable(u8("exit status %1: ").arg(process.exitCode()) +
                        QString::fromLocal8Bit(process.readAllStandardError())));
    if (!kSanitized)
        QCOMPARE(process.exitCode(), signalNumber);
    // The dial may be taken back (output still queued is dropped); the
    // hang-up comes once, last.
    if (hangsUp)
        QVERIFY2(received.endsWith("ATH0\r") && received.count("ATH0\r") == 1, qPrintable(got));
    else
        QVERIFY2(!received.contains("ATH0"), qPrintable(got));
}

void TestCrashHangUp::desktopProgramCrashDuringACall() {
    TempDirs dirs;
    writeCallData(dirs);
    if (QTest::currentTestFailed())
        return;
    QString device;
    const int master = openPtyMaster(device, true);
    QTemporaryDir locks;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u8("QT_QPA_PLATFORM"), u8("offscreen"));
    env.insert(u8("ZELQA_REGISTRY_DIR"), dirs.configDir());
    env.insert(u8("ZELQA_LOCK_DIR"), locks.path());
    env.insert(u8("ZELQA_COM1"), device);
    process.setProcessEnvironment(env);
    noCoreFiles(process);
    process.start(QStringLiteral(ZELQA_DRIVEN), {u8("--dir"), dirs.programDir()});
    QVERIFY(process.waitForStarted());

    // The crash comes once the pager's number is dialled: the line is off-hook.
    QByteArray received;
    QElapsedTimer waited;
    waited.start();
    while (!received.contains("ATDT0312345678;\r") && waited.elapsed() < 30000) {
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
            // A modem's echo: a port that never answers has no modem on it.
            [[maybe_unused]] const ssize_t echoed = ::write(master, buffer, size_t(n));
        } else
            process.waitForFinished(10);
        QVERIFY2(process.state() == QProcess::Running, "the program ended before it dialled");
    }
    QVERIFY2(received.contains("ATDT0312345678;\r"), "the program did not dial");
    ::kill(pid_t(process.processId()), SIGSEGV);
    received += readAll(master, process);
    ::close(master);
    QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(10000));
    const QString got = QString::fromLatin1(received).replace(QLatin1Char('\r'), u8("\\r"));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    if (!kSanitized)
        QCOMPARE(process.exitCode(), SIGSEGV);
    QVERIFY2(received.lastIndexOf("ATH0\r") > received.lastIndexOf("ATDT"), qPrintable(got));
}

QTEST_GUILESS_MAIN(TestCrashHangUp)
#include "tst_crashhangup.moc"
