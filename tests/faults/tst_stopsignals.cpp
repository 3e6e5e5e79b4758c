// Stop signals at random moments of a call, to the built programs: zelqa-page
// and the desktop program (on the offscreen platform, its normal-call window
// pressed by a driver built into it). Each trial runs one call to a
// pseudo-terminal the test reads, and sends SIGHUP, SIGINT, SIGQUIT or
// SIGTERM after a random delay counted from the first byte the modem gets.
// Whatever the moment:
// - "ATH0" reaches the modem after the last dial line, so the line is not
//   left off-hook (when no dial went out there is nothing to hang up);
// - the program ends by itself with its stop status (not killed);
// - the port's lock file is gone and the terminal is not left exclusive;
// - nothing but the call's own lines reaches the modem.
// The same with standard error closed, with its reader gone, and with all
// three standard streams closed (a service started with none).
//
// ZELQA_SIGNAL_TRIALS sets the trials per signal for each program and kind
// of standard error (default 1),
// ZELQA_SIGNAL_JOBS how many run at once (default 8), and
// ZELQA_SIGNAL_SEED the random seed (default: a new one, printed).

#include "calldata.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <fcntl.h>
#include "ptyport.h"
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

enum class Program { Page, Desktop };
enum class StandardError { Open, Closed, ReaderGone, AllClosed };

// The pauses of one call (start command 3 s, "ATS8=1" 1 s, hang-up 1 s, end
// command 1 s; the pager type's own waits are 0): the delays reach a little
// past its end.
constexpr int kCallMs = 6500;

// The lines of the call to 山田 with the message 0120.
const QList<QByteArray> kCall = {
    "ATQ0V1X3E1\\N2\\J0&C1&D2\r", "ATDT0312345678;\r", "ATS8=1\r", "ATDT0120,#;\r", "ATH0\r", "ATZ\r"};

int envNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGTERM:
        return "SIGTERM";
    }
    return "?";
}

struct Trial {
    Program program = Program::Page;
    int signalNumber = SIGTERM;
    int delayMs = 0;
    StandardError standardError = StandardError::Open;

    QString describe() const {
        return QStringLiteral("%1 %2 after %3 ms%4")
            .arg(program == Program::Page ? u8("zelqa-page") : u8("zelqa"),
                 QLatin1String(signalName(signalNumber)))
            .arg(delayMs)
            .arg(standardError == StandardError::Closed       ? u8(", standard error closed")
                 : standardError == StandardError::ReaderGone ? u8(", standard error's reader gone")
                 : standardError == StandardError::AllClosed ? u8(", standard input, output and error closed")
                                                             : QString());
    }
};

// One trial: its own pseudo-terminal, data directory, settings and lock
// directory, so trials can run side by side.
class TrialRun : public QObject {
    Q_OBJECT
public:
    TrialRun(const Trial& trial, const QString& dataDir, const QString& configDir) : m_trial(trial) {
        m_master = openPtyMaster(m_device, true);
        copyDir(dataDir, programDir());
        copyDir(configDir, this->configDir());
        QDir().mkpath(lockDir());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZELQA_REGISTRY_DIR"), this->configDir());
        env.insert(QStringLiteral("ZELQA_LOCK_DIR"), lockDir());
        env.insert(QStringLiteral("ZELQA_COM1"), m_device);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path()); // a SIGQUIT's core, should one come
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("out")));
        switch (trial.standardError) {
        case StandardError::Open:
            m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("err")));
            break;
        case StandardError::Closed:
            m_process.setChildProcessModifier([] { ::close(STDERR_FILENO); });
            break;
        case StandardError::AllClosed:
            m_process.setChildProcessModifier([] {
                for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                    ::close(fd);
            });
            break;
        case StandardError::ReaderGone:
            m_process.setChildProcessModifier([] {
                int ends[2];
                if (::pipe(ends) == 0) {
                    ::close(ends[0]);
                    ::dup2(ends[1], STDERR_FILENO);
                    ::close(ends[1]);
                }
            });
            break;
        }

        m_modem = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
        connect(m_modem, &QSocketNotifier::activated, this, &TrialRun::readModem);
        m_signal.setSingleShot(true);
        connect(&m_signal, &QTimer::timeout, this, [this] {
            if (m_process.state() == QProcess::Running)
                ::kill(pid_t(m_process.processId()), m_trial.signalNumber);
        });
        connect(&m_process, &QProcess::finished, this, &TrialRun::judge);
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(u8("did not start: ") + m_process.errorString());
        });
        // A trial that hangs is a failure, not a test that never ends.
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            finish(u8("still running after 60 s"));
            m_process.kill();
        });
    }
    ~TrialRun() override {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    void start() {
        const QString dir = programDir();
        if (m_trial.program == Program::Page)
            m_process.start(QStringLiteral(ZELQA_PAGE),
                            {u8("--dir"), dir, u8("send"), u8("--user"), u8("山田"), u8("--message"),
                             u8("0120"), u8("--device"), m_device});
        else
            m_process.start(QStringLiteral(ZELQA_DRIVEN), {u8("--dir"), dir});
        m_limit.start(60000);
    }

    const Trial& trial() const { return m_trial; }
    // Empty when the trial passed.
    const QString& failure() const { return m_failure; }

Q_SIGNALS:
    void done();

private:
    QString programDir() const { return m_dir.filePath(QStringLiteral("data")); }
    QString configDir() const { return m_dir.filePath(QStringLiteral("config")); }
    QString lockDir() const { return m_dir.filePath(QStringLiteral("lock")); }

    static void copyDir(const QString& from, const QString& to) {
        QDir().mkpath(to);
        const QDir source(from);
        for (const QString& name : source.entryList(QDir::Files | QDir::Hidden))
            if (!QFile::copy(source.filePath(name), QDir(to).filePath(name)))
                qFatal("cannot copy %s", qPrintable(name));
    }

    void readModem() {
        char buffer[512];
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;) {
            if (m_received.isEmpty())
                m_signal.start(m_trial.delayMs);
            m_received.append(buffer, n);
            // The echo a modem gives: without a byte back the programs take
            // the port for one with no modem on it.
            [[maybe_unused]] const ssize_t echoed = ::write(m_master, buffer, size_t(n));
        }
    }

    void judge(int exitCode, QProcess::ExitStatus status) {
        readModem();
        QStringList problems;
        if (m_received.isEmpty())
            problems.append(u8("the modem got nothing"));

        // Line by line: only the call's own lines, and a hang-up after the last dial.
        qsizetype lastDial = -1;
        qsizetype lastHangUp = -1;
        qsizetype index = 0;
        QByteArray rest = m_received;
        for (qsizetype end; (end = rest.indexOf('\r')) >= 0; rest = rest.mid(end + 1), ++index) {
            const QByteArray line = rest.left(end + 1);
            if (!kCall.contains(line))
                problems.append(u8("a stray line reached the modem: ") +
                                QString::fromLatin1(line.toPercentEncoding()));
            if (line.startsWith("ATD"))
                lastDial = index;
            if (line == "ATH0\r")
                lastHangUp = index;
        }
        if (!rest.isEmpty())
            problems.append(u8("a line cut short: ") + QString::fromLatin1(rest.toPercentEncoding()));
        if (lastDial >= 0 && lastHangUp < lastDial)
            problems.append(u8("no ATH0 after the last dial"));

        if (status != QProcess::NormalExit) {
            problems.append(u8("ended by the signal, not by itself"));
        } else {
            const bool dialled = m_received.contains(kCall.at(3));
            const bool allSent = dialled && lastHangUp > lastDial;
            // zelqa-page: 130 when nothing was dialled, 5 (may have been
            // paged) once the message dial went out, and a stop after the
            // last page is no interruption.
            const bool page = m_trial.program == Program::Page;
            const int stopped = page ? (dialled ? 5 : 130) : 128 + m_trial.signalNumber;
            const bool expected = exitCode == stopped || (page && allSent && exitCode == 0);
            if (!expected)
                problems.append(u8("exit status %1").arg(exitCode));
        }

        const QStringList locks =
            QDir(lockDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!locks.isEmpty())
            problems.append(u8("lock left: ") + locks.join(u8(", ")));

        // Another program can have the port: it is not left exclusive. (Root
        // opens an exclusive terminal all the same, so the flag is asked too.)
        const int fd = ::open(QFile::encodeName(m_device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            problems.append(u8("the port cannot be opened again: ") +
                            QString::fromLocal8Bit(strerror(errno)));
        } else {
            int exclusive = 0;
            if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
                problems.append(u8("the port is left exclusive"));
            ::close(fd);
        }

        if (!problems.isEmpty()) {
            QFile err(m_dir.filePath(QStringLiteral("err")));
            QString text = problems.join(u8("; ")) + u8("\n  modem got: ") +
                           QString::fromLatin1(m_received).replace(QLatin1Char('\r'), u8("\\r"));
            if (err.open(QIODevice::ReadOnly))
                text += u8("\n  standard error: ") + QString::fromUtf8(err.readAll().right(2000));
            finish(text);
            return;
        }
        finish(QString());
    }

    void finish(const QString& failure) {
        if (m_finished)
            return;
        m_finished = true;
        m_failure = failure;
        m_limit.stop();
        m_signal.stop();
        Q_EMIT done();
    }

    Trial m_trial;
    QTemporaryDir m_dir;
    int m_master = -1;
    QString m_device;
    QProcess m_process;
    QSocketNotifier* m_modem = nullptr;
    QTimer m_signal;
    QTimer m_limit;
    QByteArray m_received;
    QString m_failure;
    bool m_finished = false;
};

} // namespace

class TestStopSignals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void stopAtRandomMoments();

private:
    // Runs the trials, jobs at a time; the failures as "trial: what".
    QStringList runTrials(const QList<Trial>& trials);

    TempDirs* m_dirs = nullptr;
    QRandomGenerator m_random;
    // (program, signal) -> (trials, failures)
    std::map<std::pair<int, int>, std::pair<int, int>> m_tally;
};

void TestStopSignals::initTestCase() {
    m_dirs = new TempDirs;
    writeCallData(*m_dirs);
    const quint32 seed =
        quint32(envNumber("ZELQA_SIGNAL_SEED", int(QRandomGenerator::global()->bounded(1 << 30))));
    qInfo("ZELQA_SIGNAL_SEED=%u", seed);
    m_random.seed(seed);
}

void TestStopSignals::cleanupTestCase() {
    delete m_dirs;
}

void TestStopSignals::stopAtRandomMoments() {
    const int perSignal = envNumber("ZELQA_SIGNAL_TRIALS", 1);
    const QList<std::pair<Program, StandardError>> kinds = {
        {Program::Page, StandardError::Open},         {Program::Page, StandardError::Closed},
        {Program::Page, StandardError::ReaderGone},   {Program::Desktop, StandardError::Open},
        {Program::Desktop, StandardError::Closed},    {Program::Page, StandardError::AllClosed},
        {Program::Desktop, StandardError::AllClosed},
    };
    QList<Trial> trials;
    for (int n = 0; n < perSignal; ++n)
        for (const auto& [program, standardError] : kinds)
            for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
                trials.append({program, signalNumber, int(m_random.bounded(kCallMs)), standardError});
    const QStringList failures = runTrials(trials);
    qInfo("%lld trials, %lld failures", qlonglong(trials.size()), qlonglong(failures.size()));
    for (const auto& [key, tally] : m_tally)
        qInfo("%s %s: %d trials, %d failures", key.first == int(Program::Page) ? "zelqa-page" : "zelqa",
              signalName(key.second), tally.first, tally.second);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u8("\n"))));
}

QStringList TestStopSignals::runTrials(const QList<Trial>& trials) {
    const int jobs = envNumber("ZELQA_SIGNAL_JOBS", 8);
    QStringList failures;
    qsizetype next = 0;
    int running = 0;
    QEventLoop loop;
    std::function<void()> startMore = [&] {
        while (running < jobs && next < trials.size()) {
            auto* run = new TrialRun(trials.at(next++), m_dirs->programDir(), m_dirs->configDir());
            ++running;
            connect(
                run, &TrialRun::done, &loop,
                [&, run] {
                    const Trial& trial = run->trial();
                    std::pair<int, int>& tally = m_tally[{int(trial.program), trial.signalNumber}];
                    ++tally.first;
                    if (!run->failure().isEmpty()) {
                        ++tally.second;
                        failures.append(trial.describe() + u8(": ") + run->failure());
                        // Each in full as it comes: the summary below is cut short.
                        qWarning("%s", qPrintable(failures.last()));
                    }
                    run->deleteLater();
                    --running;
                    startMore();
                    if (running == 0)
                        loop.quit();
                },
                Qt::QueuedConnection);
            run->start();
        }
    };
    startMore();
    if (running > 0)
        loop.exec();
    return failures;
}

QTEST_GUILESS_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
