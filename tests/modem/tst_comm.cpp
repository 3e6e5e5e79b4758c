// TComm on pseudo-terminals: the test holds the master side and plays the
// modem; TComm opens the slave device by its path.

#include "modem/comm.h"
#include "modem/commlock.h"
#include "modem/portwriter.h"
#include "modem/serialline.h"
#include "store/settings.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One pseudo-terminal pair. The slave descriptor is kept open as well, like a
// modem that stays connected while the program opens and closes the port.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;

    Pty() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            qFatal("openpty failed: %s", std::strerror(errno));
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // Reads what the port sent, waiting at most timeoutMs for each piece.
    QByteArray read(qsizetype expected, int timeoutMs = 2000) const {
        QByteArray got;
        char buffer[4096];
        while (got.size() < expected) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }
};

double processCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void useDevice(TComm& comm, const QString& path) {
    comm.SetDeviceResolver([path](int) { return path; });
}

// Everything the far end has been sent so far, until it stays quiet.
QByteArray readUntilQuiet(const Pty& pty, int quietMs = 200) {
    QByteArray got;
    for (;;) {
        const QByteArray more = pty.read(1, quietMs);
        if (more.isEmpty())
            return got;
        got += more;
    }
}

// What the far end is sent until it ends with `last`, which is on its way.
QByteArray readThrough(const Pty& pty, const QByteArray& last) {
    QByteArray got;
    while (!got.endsWith(last)) {
        const QByteArray more = pty.read(1, 5000);
        if (more.isEmpty())
            break;
        got += more;
    }
    return got;
}

// Fills what the driver buffers between the port and a far end that does
// not read, so the next write waits. Returns the bytes put in.
QByteArray fillLine(int slave) {
    const int flags = ::fcntl(slave, F_GETFL);
    ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);
    QByteArray filled;
    const QByteArray block(1024, 'F');
    // The driver moves data on to the far end's queue a moment later, which
    // makes room again: full is when a pause brings none.
    for (bool roomAfterPause = true; roomAfterPause;) {
        roomAfterPause = false;
        for (;;) {
            const ssize_t n = ::write(slave, block.constData(), block.size());
            if (n <= 0)
                break;
            filled += block.left(n);
            roomAfterPause = true;
        }
        ::usleep(20000);
    }
    ::fcntl(slave, F_SETFL, flags);
    return filled;
}

} // namespace

class TestComm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaults();
    void setupCommPort_data();
    void setupCommPort();
    void setupCommPortOpensMappedDevice();
    void openConfiguresLine();
    void settersApplyWhileOpen_data();
    void settersApplyWhileOpen();
    void openAndCloseTwice();
    void writeLengthLimit();
    void writeOnClosedPort();
    void secondOpenRefused();
    void lockFiles();
    void lockNeverFollowsPlantedLink();
    void plantedLockFileRefused_data();
    void plantedLockFileRefused();
    void staleLockTakenOverByOne();
    void releaseLeavesAnotherLock();
    void openErrors_data();
    void openErrors();
    void closeJoinsWatchThread();
    void closeDrainsOutput_data();
    void closeDrainsOutput();
    void nestedWriteWaitsForTheLine();
    void stalledWriteClosesPortUntilNextCall();
    void refusedSettingIsOpenError_data();
    void refusedSettingIsOpenError();
    void permissionHintNamesTheDevicesGroup_data();
    void permissionHintNamesTheDevicesGroup();
    void unreadStreamCostsNoCpu_data();
    void unreadStreamCostsNoCpu();
    void handlersAndTheirErrors();
    void farEndClosed();

private:
    QTemporaryDir* m_lockDir = nullptr;
};

void TestComm::init() {
    m_lockDir = new QTemporaryDir;
    qputenv("ZELQA_LOCK_DIR", QFile::encodeName(m_lockDir->path()));
}

void TestComm::cleanup() {
    qunsetenv("ZELQA_LOCK_DIR");
    delete m_lockDir;
    m_lockDir = nullptr;
}

void TestComm::defaults() {
    TComm comm;
    QCOMPARE(comm.Port, 1);
    QCOMPARE(comm.BaudRate(), 9600);
    QCOMPARE(comm.BaudRateUserDefined, 9600);
    QCOMPARE(comm.ParityBits(), cpbNone);
    QCOMPARE(comm.byteSize(), cbs8);
    QCOMPARE(comm.StopBits(), csb1);
    QCOMPARE(comm.FlowControls(), TCommFlowControls(cfcRtsCts));
    QCOMPARE(comm.InQueueSize, 4096);
    QCOMPARE(comm.OutQueueSize, 4096);
    QCOMPARE(comm.ReceiveNotifySize(), 3072);
    QCOMPARE(comm.SendNotifySize(), 1024);
    QCOMPARE(comm.EventMask(), TCommEventMask());
    QVERIFY(!comm.IsOpen());
    // The event set is a 16-bit word with bit i for ordinal i.
    QCOMPARE(TCommEventMask(evRingte).toInt(), 1 << 13);
    QCOMPARE(TCommEventMask(evTxempty).toInt(), 1 << 2);
}

void TestComm::setupCommPort_data() {
    QTest::addColumn<int>("usesCommPort");
    QTest::addColumn<int>("usesCommSpeed");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("speed");
    // The port starts as Port 3 at 4800, so "unchanged" shows.
    QTest::newRow("COM1 1200") << 0 << 0 << 1 << 1200;
    QTest::newRow("COM2 2400") << 1 << 1 << 2 << 2400;
    QTest::newRow("COM3 9600") << 2 << 2 << 3 << 9600;
    QTest::newRow("COM2 14400") << 1 << 3 << 2 << 14400;
    QTest::newRow("COM4 19200") << 3 << 4 << 4 << 19200;
    QTest::newRow("COM1 38400") << 0 << 5 << 1 << 38400;
    QTest::newRow("speed 6 unchanged") << 0 << 6 << 1 << 4800;
    QTest::newRow("speed -1 unchanged") << 0 << -1 << 1 << 4800;
    QTest::newRow("port 4 unchanged") << 4 << 3 << 3 << 14400;
    QTest::newRow("port -1 unchanged") << -1 << 3 << 3 << 14400;
}

void TestComm::setupCommPort() {
    QFETCH(int, usesCommPort);
    QFETCH(int, usesCommSpeed);
    QFETCH(int, port);
    QFETCH(int, speed);
    TComm comm;
    comm.Port = 3;
    comm.BaudRateUserDefined = 4800;
    Settings settings;
    settings.UsesCommPort = usesCommPort;
    settings.UsesCommSpeed = usesCommSpeed;
    SetupCommPort(comm, settings);
    QCOMPARE(comm.Port, port);
    QCOMPARE(comm.BaudRateUserDefined, speed);
    QVERIFY(!comm.IsOpen());
}

void TestComm::setupCommPortOpensMappedDevice() {
    Pty pty;
    const QByteArray saved = qgetenv("ZELQA_COM2");
    qunsetenv("ZELQA_COM2");
    Settings settings;
    settings.UsesCommPort = 1;
    settings.UsesCommSpeed = 3;
    settings.CommDevice[1] = pty.path;
    TComm comm;
    SetupCommPort(comm, settings);
    QCOMPARE(comm.DevicePath(), pty.path);
    comm.Open();
    QCOMPARE(comm.OpenDevice(), pty.path);
    serialline::LineState state;
    QVERIFY(serialline::readLineState(pty.slave, state));
    QCOMPARE(state.outputSpeed, 14400u);
    comm.Close();
    // The environment wins over the stored map.
    qputenv("ZELQA_COM2", "/dev/zelqa-no-such-port");
    QCOMPARE(comm.DevicePath(), QStringLiteral("/dev/zelqa-no-such-port"));
    if (saved.isNull())
        qunsetenv("ZELQA_COM2");
    else
        qputenv("ZELQA_COM2", saved);
}

void TestComm::openConfiguresLine() {
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    comm.BaudRateUserDefined = 14400;
    comm.Open();
    QVERIFY(comm.IsOpen());
    serialline::LineState state;
    QVERIFY(serialline::readLineState(pty.slave, state));
    QCOMPARE(state.inputSpeed, 14400u);
    QCOMPARE(state.outputSpeed, 14400u);
    QCOMPARE(state.dataBits, 8);
    QCOMPARE(state.parity, serialline::Parity::None);
    QCOMPARE(state.stopBits, serialline::StopBits::One);
    QVERIFY(state.rtsCts);
    QVERIFY(!state.xonXoff);
    QVERIFY(state.raw);
    QVERIFY(state.local);
    QVERIFY(state.hangUpOnClose);

    // Raw: CR and LF go out as they are, nothing is echoed back.
    comm.WriteText(QByteArrayLiteral("ATZ\r\n"));
    QCOMPARE(pty.read(5), QByteArrayLiteral("ATZ\r\n"));
}

void TestComm::settersApplyWhileOpen_data() {
    // A pseudo-terminal always keeps 8 data bits and no parity, whatever it is
    // asked for; the stop bits and the handshakes show.
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flow");
    QTest::addColumn<serialline::StopBits>("lineStopBits");
    QTest::newRow("7E1 xon/xoff") << int(cbs7) << int(cpbEven) << int(csb1) << int(cfcXonXoff)
                                  << serialline::StopBits::One;
    QTest::newRow("8O2 rts/cts") << int(cbs8) << int(cpbOdd) << int(csb2) << int(cfcRtsCts)
                                 << serialline::StopBits::Two;
    QTest::newRow("8N2 both") << int(cbs8) << int(cpbNone) << int(csb2) << int(cfcRtsCts | cfcXonXoff)
                              << serialline::StopBits::Two;
    QTest::newRow("6S1 dtr/dsr only")
        << int(cbs6) << int(cpbSpace) << int(csb1) << int(cfcDtrDsr) << serialline::StopBits::One;
}

void TestComm::settersApplyWhileOpen() {
    QFETCH(int, byteSize);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, flow);
    QFETCH(serialline::StopBits, lineStopBits);
    const TCommFlowControls flows = TCommFlowControls::fromInt(flow);

    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    comm.Open();
    comm.SetbyteSize(TCommByteSize(byteSize));
    comm.SetParityBits(TCommParityBits(parity));
    comm.SetStopBits(TCommStopBits(stopBits));
    comm.SetFlowControls(flows);
    QCOMPARE(comm.byteSize(), TCommByteSize(byteSize));
    QCOMPARE(comm.ParityBits(), TCommParityBits(parity));
    serialline::LineState state;
    QVERIFY(serialline::readLineState(pty.slave, state));
    QCOMPARE(state.stopBits, lineStopBits);
    QCOMPARE(state.rtsCts, flows.testFlag(cfcRtsCts));
    QCOMPARE(state.xonXoff, flows.testFlag(cfcXonXoff));
    if (state.xonXoff) {
        QCOMPARE(state.xonChar, 0x11);
        QCOMPARE(state.xoffChar, 0x13);
    }
    QCOMPARE(state.outputSpeed, 9600u); // untouched by the other items
    QVERIFY(state.raw);

    // Stored while closed, applied by the next Open.
    comm.Close();
    comm.SetStopBits(csb1);
    comm.SetFlowControls(cfcRtsCts);
    comm.Open();
    QVERIFY(serialline::readLineState(pty.slave, state));
    QCOMPARE(state.stopBits, serialline::StopBits::One);
    QVERIFY(state.rtsCts);
    QVERIFY(!state.xonXoff);
}

void TestComm::openAndCloseTwice() {
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    comm.BaudRateUserDefined = 14400;
    comm.Open();
    const QString lockFile = m_lockDir->filePath(CommLockFile::lockFileName(pty.path));
    QVERIFY(QFile::exists(lockFile));
    QVERIFY(comm.WatchThreadRunning());

    comm.BaudRateUserDefined = 2400; // a plain field: only the next Open applies it
    comm.Open();
    QVERIFY(comm.IsOpen());
    QVERIFY(comm.WatchThreadRunning());
    serialline::LineState state;
    QVERIFY(serialline::readLineState(pty.slave, state));
    QCOMPARE(state.outputSpeed, 14400u);
    comm.WriteText(QByteArrayLiteral("AT\r"));
    QCOMPARE(pty.read(3), QByteArrayLiteral("AT\r"));

    comm.Close();
    QVERIFY(!comm.IsOpen());
    comm.Close();
    QVERIFY(!comm.IsOpen());
    QVERIFY(!comm.WatchThreadRunning());
    QVERIFY(!QFile::exists(lockFile));
    // Everything is let go: another open of the device may lock it again.
    const int fd = ::open(QFile::encodeName(pty.path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);

    comm.Open();
    QVERIFY(serialline::readLineState(pty.slave, state));
    QCOMPARE(state.outputSpeed, 2400u);
    comm.Close();
}

void TestComm::writeLengthLimit() {
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    comm.Open();
    const QByteArray full(4096, 'A');
    comm.WriteText(full);
    QCOMPARE(pty.read(4096), full);
    try {
        comm.WriteText(QByteArray(4097, 'B'));
        QFAIL("a 4097-byte write was accepted");
    } catch (const ECommError& e) {
        QCOMPARE(e.message(), u8("送信データ長が長すぎる。"));
        QCOMPARE(QByteArray(e.what()), e.message().toUtf8());
    }
    QCOMPARE(pty.read(1, 50), QByteArray()); // nothing of it was sent
    comm.OutQueueSize = 16;
    comm.WriteText(QByteArray(16, 'C'));
    QVERIFY_THROWS_EXCEPTION(ECommError, comm.WriteText(QByteArray(17, 'C')));
}

void TestComm::writeOnClosedPort() {
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    for (int round = 0; round < 2; ++round) {
        try {
            comm.WriteText(QByteArrayLiteral("ATH0\r"));
            QFAIL("a write on a closed port was accepted");
        } catch (const ECommReadWriteError&) {
            QFAIL("a closed port is not an input/output error");
        } catch (const ECommError& e) {
            QCOMPARE(e.message(), u8("通信が開始されていない。"));
        }
        comm.Open();
        comm.Close();
    }
}

void TestComm::secondOpenRefused() {
    Pty pty;
    // Another program holds the device: a child process with its own open and
    // flock, as minicom or picocom would.
    int ready[2];
    int release[2];
    QCOMPARE(::pipe(ready), 0);
    QCOMPARE(::pipe(release), 0);
    const QByteArray path = QFile::encodeName(pty.path);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(release[1]);
        ::close(ready[0]);
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
        char c;
        n = ::read(release[0], &c, 1); // until the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char ok = 0;
    QCOMPARE(::read(ready[0], &ok, 1), 1);
    QCOMPARE(ok, '1');

    TComm comm;
    useDevice(comm, pty.path);
    try {
        comm.Open();
        QFAIL("a port held by another process was opened");
    } catch (const ECommOpenError& e) {
        QCOMPARE(e.ErrorCode, -1);
        QCOMPARE(e.SystemError, EBUSY);
        const QStringList lines = e.message().split(QLatin1Char('\r'));
        QCOMPARE(lines.value(0), u8("オープンエラー ErrorCode = -1"));
        QVERIFY2(lines.value(1).startsWith(pty.path + u8(": ")), qPrintable(e.message()));
        QVERIFY2(lines.value(2).contains(u8("ほかのプログラム")), qPrintable(e.message()));
    }
    QVERIFY(!comm.IsOpen());
    QVERIFY(!QFile::exists(m_lockDir->filePath(CommLockFile::lockFileName(pty.path))));

    ::close(release[1]);
    ::close(ready[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    comm.Open(); // free again
    QVERIFY(comm.IsOpen());

    // A second component of this same program is refused as well.
    TComm other;
    useDevice(other, pty.path);
    QVERIFY_THROWS_EXCEPTION(ECommOpenError, other.Open());
    QVERIFY(!other.IsOpen());
    comm.WriteText(QByteArrayLiteral("AT\r")); // the first one is untouched
    QCOMPARE(pty.read(3), QByteArrayLiteral("AT\r"));
}

void TestComm::lockFiles() {
    Pty pty;
    const QString lockPath = m_lockDir->filePath(CommLockFile::lockFileName(pty.path));
    QVERIFY(CommLockFile::lockFileName(pty.path).startsWith(QStringLiteral("LCK..pts_")));
    QCOMPARE(CommLockFile::lockFileName(QStringLiteral("/dev/ttyUSB7")), QStringLiteral("LCK..ttyUSB7"));
    // A link names the device it points to, so both names share one lock.
    const QString link = m_lockDir->filePath(QStringLiteral("modem-link"));
    QVERIFY(QFile::link(pty.path, link));
    QCOMPARE(CommLockFile::lockFileName(link), CommLockFile::lockFileName(pty.path));

    TComm comm;
    useDevice(comm, link);

    // Held by a running process: refused, and the lock file is left alone.
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::pause();
        ::_exit(0);
    }
    char content[16];
    std::snprintf(content, sizeof content, "%10d\n", int(sleeper));
    QFile held(lockPath);
    QVERIFY(held.open(QIODevice::WriteOnly));
    held.write(content);
    held.close();
    try {
        comm.Open();
        QFAIL("a port locked by a running process was opened");
    } catch (const ECommOpenError& e) {
        QCOMPARE(e.SystemError, EBUSY);
        QVERIFY2(e.message().contains(QString::number(sleeper)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(lockPath), qPrintable(e.message()));
    }
    QVERIFY(!comm.IsOpen());
    QFile check(lockPath);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray(content));
    check.close();

    // Left by a process that is gone: taken over.
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    comm.Open();
    QVERIFY(comm.IsOpen());
    QVERIFY(check.open(QIODevice::ReadOnly));
    const QByteArray ours = check.readAll();
    check.close();
    QCOMPARE(ours.size(), 11);
    QCOMPARE(ours.trimmed().toInt(), int(::getpid()));
    QVERIFY(ours.endsWith('\n'));
    comm.Close();
    QVERIFY(!QFile::exists(lockPath));

    // No writable lock directory: opened without one.
    qputenv("ZELQA_LOCK_DIR", QFile::encodeName(m_lockDir->filePath(QStringLiteral("missing/dir"))));
    comm.Open();
    QVERIFY(comm.IsOpen());
    comm.Close();
}

void TestComm::lockNeverFollowsPlantedLink() {
    // The lock directory is shared by every user (/run/lock is world-writable):
    // a link planted under the name of our temporary file must not make the
    // lock write into the file it points to.
    Pty pty;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me\n");
    file.close();
    const QString planted = m_lockDir->filePath(QStringLiteral("LTMP.%1").arg(::getpid()));
    QVERIFY(QFile::link(victim, planted));

    TComm comm;
    useDevice(comm, pty.path);
    comm.Open();
    QVERIFY(comm.IsOpen());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me\n"));
    file.close();
    // The lock is a file of its own with our PID, not a link to anything.
    const QString lockPath = m_lockDir->filePath(CommLockFile::lockFileName(pty.path));
    QVERIFY(!QFileInfo(lockPath).isSymLink());
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll().trimmed().toInt(), int(::getpid()));
    comm.Close();
}

void TestComm::plantedLockFileRefused_data() {
    // Anything but a plain file under the lock file's name, which any local
    // user may put into the shared lock directory.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named");
    QTest::newRow("fifo") << QStringLiteral("fifo") << u8("FIFO");
    QTest::newRow("link to a stale lock") << QStringLiteral("link") << u8("シンボリックリンク");
    QTest::newRow("directory") << QStringLiteral("dir") << u8("ディレクトリ");
}

void TestComm::plantedLockFileRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, named);
    Pty pty;
    const QString lockPath = m_lockDir->filePath(CommLockFile::lockFileName(pty.path));
    const QByteArray lock = QFile::encodeName(lockPath);
    QTemporaryDir elsewhere;
    if (kind == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(lock.constData(), 0666), 0);
    } else if (kind == QStringLiteral("link")) {
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("         1\n"); // would be "taken over" by writing through the link
        file.close();
        QVERIFY(QFile::link(target, lockPath));
    } else {
        QVERIFY(QDir().mkdir(lockPath));
    }

    TComm comm;
    useDevice(comm, pty.path);
    try {
        comm.Open(); // must not freeze in open() on the FIFO
        QFAIL("a port was opened past a planted lock file");
    } catch (const ECommOpenError& e) {
        QVERIFY2(e.message().startsWith(u8("オープンエラー ErrorCode = -1\r") + pty.path + u8(": ")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(lockPath) && e.message().contains(named), qPrintable(e.message()));
    }
    QVERIFY(!comm.IsOpen());
    // Left as it was: it is not ours to remove.
    QVERIFY(QFileInfo(lockPath).exists() || QFileInfo(lockPath).isSymLink());
    if (kind == QStringLiteral("link")) {
        QFile target(elsewhere.filePath(QStringLiteral("target")));
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("         1\n"));
    }
}

void TestComm::staleLockTakenOverByOne() {
    // Several programs find the same stale lock at once; exactly one of them
    // may end up holding the device. Each contender keeps what it got until
    // all have tried, so a lock taken over from one that has already let go
    // does not count twice.
    Pty pty;
    const QString lockPath = m_lockDir->filePath(CommLockFile::lockFileName(pty.path));
    constexpr int kRounds = 150;
    constexpr int kContenders = 4;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        QCOMPARE(::waitpid(gone, nullptr, 0), gone);
        QFile stale(lockPath);
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        char content[16];
        std::snprintf(content, sizeof content, "%10d\n", int(gone));
        stale.write(content);
        stale.close();

        int start[2];
        int report[2];
        int finish[2];
        QCOMPARE(::pipe(start), 0);
        QCOMPARE(::pipe(report), 0);
        QCOMPARE(::pipe(finish), 0);
        pid_t children[kContenders];
        for (pid_t& child : children) {
            child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(start[1]);
                ::close(report[0]);
                ::close(finish[1]);
                char c;
                [[maybe_unused]] ssize_t n = ::read(start[0], &c, 1); // all start together
                CommLockFile lock;
                const CommLockFile::Outcome outcome = lock.acquire(pty.path);
                const char got = outcome == CommLockFile::Outcome::Locked ? 'L'
                                 : outcome == CommLockFile::Outcome::Held ? 'H'
                                                                          : '?';
                n = ::write(report[1], &got, 1);
                n = ::read(finish[0], &c, 1); // hold it until every contender has tried
                lock.release();
                ::_exit(0);
            }
        }
        ::close(start[0]);
        ::close(report[1]);
        ::close(finish[0]);
        ::close(start[1]); // go
        QByteArray outcomes;
        char c;
        // Each contender keeps the report pipe open until it ends: read one
        // answer from each, not up to the end of the pipe.
        while (outcomes.size() < kContenders && ::read(report[0], &c, 1) == 1)
            outcomes.append(c);
        QFile now(lockPath);
        const bool readable = now.open(QIODevice::ReadOnly);
        const int holder = readable ? now.readAll().trimmed().toInt() : 0;
        now.close();
        ::close(finish[1]);
        ::close(report[0]);
        for (pid_t child : children)
            QCOMPARE(::waitpid(child, nullptr, 0), child);

        QVERIFY2(outcomes.count('L') == 1 && outcomes.count('H') == kContenders - 1,
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(outcomes))));
        bool holderIsContender = false;
        for (pid_t child : children)
            holderIsContender = holderIsContender || child == holder;
        QVERIFY2(holderIsContender,
                 qPrintable(QStringLiteral("round %1: lock names %2").arg(round).arg(holder)));
        QVERIFY(!QFile::exists(lockPath)); // the winner let it go again
    }
}

void TestComm::releaseLeavesAnotherLock() {
    // Our lock file was replaced meanwhile (another program thought us gone):
    // letting go removes only what is still ours.
    Pty pty;
    const QString lockPath = m_lockDir->filePath(CommLockFile::lockFileName(pty.path));
    CommLockFile lock;
    QCOMPARE(lock.acquire(pty.path), CommLockFile::Outcome::Locked);
    const pid_t other = ::fork();
    if (other == 0) {
        ::pause();
        ::_exit(0);
    }
    char content[16];
    std::snprintf(content, sizeof content, "%10d\n", int(other));
    const QString replacement = m_lockDir->filePath(QStringLiteral("replacement"));
    QFile file(replacement);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(lockPath).constData()),
             0);
    lock.release();
    QFile check(lockPath);
    const bool kept = check.open(QIODevice::ReadOnly);
    const QByteArray now = kept ? check.readAll() : QByteArray();
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    QVERIFY(kept);
    QCOMPARE(now, QByteArray(content));
}

void TestComm::openErrors_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("hint");
    QTest::newRow("no such device") << QStringLiteral("/dev/zelqa-no-such-port") << int(ENOENT)
                                    << u8("この装置はありません");
    QTest::newRow("not a terminal") << QStringLiteral("plain-file") << int(ENOTTY) << u8("シリアルポート");
    QTest::newRow("no permission") << QStringLiteral("pty-0000") << int(EACCES) << u8("モード 0000");
}

void TestComm::openErrors() {
    QFETCH(QString, device);
    QFETCH(int, systemError);
    QFETCH(QString, hint);
    Pty pty;
    if (device == QStringLiteral("plain-file")) {
        device = m_lockDir->filePath(device);
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (device == QStringLiteral("pty-0000")) {
        if (::geteuid() == 0)
            QSKIP("root may open any device");
        device = pty.path;
        QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0), 0);
    }
    TComm comm;
    useDevice(comm, device);
    try {
        comm.Open();
        QFAIL("the open succeeded");
    } catch (const ECommOpenError& e) {
        QCOMPARE(e.ErrorCode, -1);
        QCOMPARE(e.SystemError, systemError);
        QCOMPARE(e.Device, device);
        QVERIFY(e.message().startsWith(u8("オープンエラー ErrorCode = -1\r") + device + u8(": ")));
        QVERIFY2(e.message().contains(hint), qPrintable(e.message()));
    }
    QVERIFY(!comm.IsOpen());
    QVERIFY_THROWS_EXCEPTION(ECommError, comm.WriteText(QByteArrayLiteral("AT\r")));
}

void TestComm::closeJoinsWatchThread() {
    // The port's own watch thread is looked at, not the process's threads,
    // which Qt and earlier test functions may add to at any time.
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    std::atomic<int> calls = 0;
    comm.SetOnCommReceive([&](TComm*, quint16) { ++calls; });
    QVERIFY(!comm.WatchThreadRunning());
    for (int round = 0; round < 3; ++round) {
        comm.Open();
        QVERIFY(comm.WatchThreadRunning());
        // The watch thread is asleep in poll() with nothing to do: Close must
        // wake it, not wait for a time-out.
        comm.Close();
        QVERIFY(!comm.WatchThreadRunning());
    }
    // And with the thread busy on incoming data.
    comm.Open();
    QByteArray chunk(512, 'x');
    for (int i = 0; i < 8; ++i)
        [[maybe_unused]] ssize_t n = ::write(pty.master, chunk.constData(), chunk.size());
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 2000);
    comm.Close();
    QVERIFY(!comm.WatchThreadRunning());
    // The destructor closes an open port too: the device is free again.
    {
        TComm scoped;
        useDevice(scoped, pty.path);
        scoped.Open();
        QVERIFY(scoped.WatchThreadRunning());
    }
    comm.Open();
    QVERIFY(comm.WatchThreadRunning());
    comm.Close();
}

void TestComm::closeDrainsOutput_data() {
    // A socket's send queue stands in for a UART's output queue: a
    // pseudo-terminal hands every byte to its far end at once and so never
    // has anything to drain.
    QTest::addColumn<bool>("farEndReads");
    QTest::newRow("far end reads") << true;
    QTest::newRow("line held for ever") << false;
}

void TestComm::closeDrainsOutput() {
    QFETCH(bool, farEndReads);
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const QByteArray line(2000, 'H');
    QCOMPARE(::write(pair[0], line.constData(), line.size()), line.size());
    int queued = 0;
    QCOMPARE(::ioctl(pair[0], TIOCOUTQ, &queued), 0);
    QVERIFY(queued > 0);
    QByteArray received;
    std::thread farEnd;
    if (farEndReads)
        farEnd = std::thread([&] {
            ::usleep(30000);
            char buffer[4096];
            while (received.size() < line.size()) {
                const ssize_t n = ::read(pair[1], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                received.append(buffer, n);
            }
        });
    // Waits until the queue is empty, or gives up: never blocks for good.
    const bool drained = serialline::drainOutput(pair[0], farEndReads ? 10000 : 100, 14400);
    if (farEnd.joinable())
        farEnd.join();
    QCOMPARE(drained, farEndReads);
    QCOMPARE(::ioctl(pair[0], TIOCOUTQ, &queued), 0);
    QCOMPARE(queued == 0, farEndReads);
    if (farEndReads)
        QCOMPARE(received, line);
    ::close(pair[0]);
    ::close(pair[1]);

    // The hang-up written last reaches the modem: on a pseudo-terminal a
    // purge of the output would take it back from the far end's queue.
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    for (int round = 0; round < 100; ++round) {
        comm.Open();
        comm.WriteText(QByteArrayLiteral("ATH0\r"));
        comm.Close();
        QCOMPARE(pty.read(5), QByteArrayLiteral("ATH0\r"));
    }
}

void TestComm::nestedWriteWaitsForTheLine() {
    // A hang-up asked for while a long line waits for room (the button's
    // handler runs inside Write) goes out after that line, never inside it.
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    comm.Open();
    const QByteArray filler = fillLine(pty.slave);
    QVERIFY(!filler.isEmpty());

    QByteArray received;
    const auto take = [&](qsizetype most) {
        char buffer[4096];
        while (most > 0) {
            const ssize_t n = ::read(pty.master, buffer, std::min<qsizetype>(most, sizeof buffer));
            if (n <= 0)
                break;
            received.append(buffer, n);
            most -= n;
        }
    };
    QObject scope; // no timer of this test outlives it
    QTimer reader;
    reader.setInterval(5);
    connect(&reader, &QTimer::timeout, &scope, [&] { take(1 << 20); });
    bool hungUp = false;
    // The line waits for room; meanwhile the user asks for the hang-up, the
    // far end starts reading, and room for a short line is there at once.
    QTimer::singleShot(10, &scope, [&] {
        take(8192);
        comm.WriteText(QByteArrayLiteral("ATH0\r"));
        hungUp = true;
        reader.start();
    });
    const QByteArray line = QByteArray(4000, 'L') + '\r';
    comm.WriteText(line);
    reader.stop();
    QVERIFY(hungUp);
    received += pty.read(filler.size() + line.size() + 5 - received.size(), 5000);
    QCOMPARE(received.size(), filler.size() + line.size() + 5);
    QCOMPARE(received.mid(filler.size(), line.size()), line);
    QCOMPARE(received.right(5), QByteArrayLiteral("ATH0\r"));
    comm.Close();
}

void TestComm::stalledWriteClosesPortUntilNextCall() {
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    TCommWriter writer(comm);
    comm.Open();
    fillLine(pty.slave); // the modem takes nothing more
    // While a write waits, the user interface's events are handled.
    QObject scope;
    bool timerFired = false;
    QTimer::singleShot(100, &scope, [&] { timerFired = true; });
    try {
        comm.WriteText(QByteArrayLiteral("ATDT0312345678;\r"));
        QFAIL("a write that could not get out was reported as sent");
    } catch (const ECommReadWriteError& e) {
        QCOMPARE(e.ErrorCode, ETIMEDOUT);
        QVERIFY2(
            e.message().startsWith(u8("入出力エラー ErrorCode = %1\r").arg(ETIMEDOUT) + pty.path + u8(": ")),
            qPrintable(e.message()));
    }
    QVERIFY(timerFired);
    // Closed, so DTR dropped and the modem is on-hook; everything let go.
    QVERIFY(!comm.IsOpen());
    QVERIFY(comm.ClosedAfterStall());
    QVERIFY(!comm.WatchThreadRunning());
    QVERIFY(!QFile::exists(m_lockDir->filePath(CommLockFile::lockFileName(pty.path))));
    QVERIFY_THROWS_EXCEPTION(ECommError, comm.WriteText(QByteArrayLiteral("AT\r")));

    // The hang-up after the failed call needs no port: DTR has done it.
    QVERIFY(writer.WriteText(QByteArrayLiteral("ATH0\r")));
    QVERIFY(!comm.IsOpen());
    // The next call opens the port again.
    readUntilQuiet(pty); // the modem is back and takes what was waiting
    const Status written = writer.WriteText(QByteArrayLiteral("ATZ\r"));
    QVERIFY2(written, written ? "" : qPrintable(written.error().message));
    QVERIFY(comm.IsOpen());
    QVERIFY(!comm.ClosedAfterStall());
    // After whatever of the old line the modem still had to take.
    const QByteArray rest = readThrough(pty, QByteArrayLiteral("ATZ\r"));
    QVERIFY2(rest.endsWith("ATZ\r"), rest.right(32).constData());

    // A port the program closed on purpose stays closed.
    comm.Close();
    const Status refused = writer.WriteText(QByteArrayLiteral("ATZ\r"));
    QVERIFY(!refused);
    QCOMPARE(refused.error().message, u8("通信が開始されていない。"));
    QVERIFY(!comm.IsOpen());
}

void TestComm::refusedSettingIsOpenError_data() {
    // The pseudo-terminal's settings are locked (TIOCSLCKTRMIOS), so the
    // driver quietly keeps them as a serial driver without the feature does.
    QTest::addColumn<uint>("locked");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flow");
    QTest::addColumn<QString>("refused"); // empty: the port opens
    QTest::newRow("speed kept") << uint(CBAUD) << 14400 << int(cbs8) << int(cpbNone) << int(csb1)
                                << int(cfcRtsCts) << u8("通信速度 14400 bps");
    QTest::newRow("RTS/CTS cleared") << uint(CRTSCTS) << 9600 << int(cbs8) << int(cpbNone) << int(csb1)
                                     << int(cfcRtsCts) << u8("フロー制御 RTS/CTS");
    QTest::newRow("two stop bits") << uint(CSTOPB) << 9600 << int(cbs8) << int(cpbNone) << int(csb2)
                                   << int(cfcRtsCts) << u8("ストップビット 2");
    QTest::newRow("locked but not asked for")
        << uint(CSTOPB) << 9600 << int(cbs8) << int(cpbNone) << int(csb1) << int(cfcRtsCts) << QString();
    // A pseudo-terminal always runs 8N: not held against it.
    QTest::newRow("pty keeps 8N") << 0u << 14400 << int(cbs7) << int(cpbEven) << int(csb1) << int(cfcRtsCts)
                                  << QString();
}

void TestComm::refusedSettingIsOpenError() {
    QFETCH(uint, locked);
    QFETCH(int, speed);
    QFETCH(int, byteSize);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, flow);
    QFETCH(QString, refused);
    Pty pty;
    if (locked) {
        termios lock{};
        lock.c_cflag = locked;
        if (::ioctl(pty.slave, TIOCSLCKTRMIOS, &lock) != 0)
            QSKIP("locking a terminal's settings needs CAP_SYS_ADMIN");
    }
    TComm comm;
    useDevice(comm, pty.path);
    comm.BaudRateUserDefined = static_cast<quint16>(speed);
    comm.SetbyteSize(TCommByteSize(byteSize));
    comm.SetParityBits(TCommParityBits(parity));
    comm.SetStopBits(TCommStopBits(stopBits));
    comm.SetFlowControls(TCommFlowControls::fromInt(flow));
    if (refused.isEmpty()) {
        comm.Open();
        QVERIFY(comm.IsOpen());
        return;
    }
    try {
        comm.Open();
        QFAIL("a setting the device refused went unnoticed");
    } catch (const ECommOpenError& e) {
        QCOMPARE(e.ErrorCode, -1);
        QVERIFY2(
            e.message().startsWith(u8("オープンエラー ErrorCode = -1\r") + pty.path + u8(": ") + refused),
            qPrintable(e.message()));
    }
    QVERIFY(!comm.IsOpen());
    QVERIFY(!comm.WatchThreadRunning());
    QVERIFY(!QFile::exists(m_lockDir->filePath(CommLockFile::lockFileName(pty.path))));
}

void TestComm::permissionHintNamesTheDevicesGroup_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("hint");
    QTest::newRow("dialout 0660") << u8("dialout") << 0660 << u8("ユーザーを dialout グループに加えて");
    QTest::newRow("uucp 0660") << u8("uucp") << 0660 << u8("ユーザーを uucp グループに加えて");
    QTest::newRow("root root 0600") << u8("root") << 0600 << u8("root だけが開けます");
    QTest::newRow("root root 0660") << u8("root") << 0660 << u8("root だけが開けます");
    QTest::newRow("root dialout 0600") << u8("dialout") << 0600 << u8("root だけが開けます");
}

void TestComm::permissionHintNamesTheDevicesGroup() {
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, hint);
    if (::geteuid() != 0)
        QSKIP("giving the device to another owner and group needs root");
    const ::group* entry = ::getgrnam(group.toLocal8Bit().constData());
    if (!entry)
        QSKIP("no such group on this system");
    Pty pty;
    const QByteArray path = QFile::encodeName(pty.path);
    QCOMPARE(::chown(path.constData(), 0, entry->gr_gid), 0);
    QCOMPARE(::chmod(path.constData(), static_cast<mode_t>(mode)), 0);

    // The open itself, by a user of no group.
    int report[2];
    QCOMPARE(::pipe(report), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(report[0]);
        QByteArray message = "opened";
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
            try {
                TComm comm;
                useDevice(comm, pty.path);
                comm.Open();
            } catch (const ECommOpenError& e) {
                message = QByteArray::number(e.SystemError) + ' ' + e.message().toUtf8();
            }
        } else {
            message = "no unprivileged user";
        }
        [[maybe_unused]] ssize_t n = ::write(report[1], message.constData(), message.size());
        ::_exit(0);
    }
    ::close(report[1]);
    QByteArray got;
    char buffer[1024];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    ::close(report[0]);
    QCOMPARE(::waitpid(child, nullptr, 0), child);
    const QString message = QString::fromUtf8(got);
    QVERIFY2(message.startsWith(QString::number(EACCES) + u8(" オープンエラー ErrorCode = -1\r")),
             qPrintable(message));
    QVERIFY2(message.contains(hint), qPrintable(message));
    const QString state = u8("所有者 root、グループ %1、モード 0%2").arg(group).arg(mode, 0, 8);
    QVERIFY2(message.contains(state), qPrintable(message));
}

void TestComm::unreadStreamCostsNoCpu_data() {
    QTest::addColumn<bool>("withHandler");
    QTest::newRow("no receive handler") << false;
    QTest::newRow("receive handler") << true;
}

void TestComm::unreadStreamCostsNoCpu() {
    QFETCH(bool, withHandler);
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    std::atomic<int> calls = 0;
    if (withHandler)
        comm.SetOnCommReceive([&](TComm*, quint16) { ++calls; });
    comm.Open();

    // The far end, in a process of its own so its CPU time is not ours: 64
    // bytes every millisecond for 600 ms. Meanwhile this thread sleeps in
    // waitpid(), so the process's CPU time is the watch thread's.
    const double before = processCpuMs();
    const pid_t sender = ::fork();
    QVERIFY(sender >= 0);
    if (sender == 0) {
        char chunk[64];
        std::memset(chunk, 'U', sizeof chunk);
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > 600)
                break;
            [[maybe_unused]] ssize_t n = ::write(pty.master, chunk, sizeof chunk);
            ::usleep(1000);
        }
        ::_exit(0);
    }
    ::waitpid(sender, nullptr, 0);
    // What is still in the queue is taken too; then the thread sleeps.
    QTest::qWait(50);
    const double spent = processCpuMs() - before;
    // A thread that spins on the readable port burns the whole 600 ms.
    QVERIFY2(spent < 200.0, qPrintable(QStringLiteral("watch thread used %1 ms of CPU").arg(spent)));
    int waiting = -1;
    QVERIFY(serialline::inputQueued(pty.slave, waiting));
    QCOMPARE(waiting, 0);
    if (withHandler)
        QVERIFY(calls > 0);
    comm.Close();
}

void TestComm::handlersAndTheirErrors() {
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    std::atomic<int> received = 0;
    std::atomic<int> receivedSize = 0;
    std::atomic<bool> onWatchThread = false;
    std::atomic<bool> senderIsComm = false;
    std::atomic<int> transmitted = -1;
    const auto uiThread = std::this_thread::get_id();
    comm.SetOnCommReceive([&](TComm* sender, quint16 size) {
        senderIsComm = sender == &comm;
        onWatchThread = std::this_thread::get_id() != uiThread;
        receivedSize = size;
        if (++received == 1)
            throw ECommError(u8("受信処理の失敗"));
    });
    comm.SetOnCommTransmit([&](TComm*, quint16 size) { transmitted = size; });
    QStringList errors;
    bool errorOnUiThread = false;
    connect(&comm, &TComm::errorOccurred, this, [&](const QString& message) {
        errors.append(message);
        errorOnUiThread = std::this_thread::get_id() == uiThread;
    });
    comm.Open();

    [[maybe_unused]] ssize_t n = ::write(pty.master, "OK\r\n", 4);
    QTRY_COMPARE_WITH_TIMEOUT(received.load(), 1, 2000);
    QVERIFY(onWatchThread);
    QVERIFY(senderIsComm);
    QVERIFY(receivedSize >= 1 && receivedSize <= 4);
    // The handler's exception reaches the user-interface thread as the
    // port's errorOccurred, and the watch loop goes on.
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 2000);
    QCOMPARE(errors.first(), u8("受信処理の失敗"));
    QVERIFY(errorOnUiThread);
    n = ::write(pty.master, "OK\r\n", 4);
    QTRY_COMPARE_WITH_TIMEOUT(received.load(), 2, 2000);

    // Output queue empty is reported when asked for.
    QCOMPARE(transmitted.load(), -1);
    comm.SetEventMask(evTxempty | evRxchar);
    comm.WriteText(QByteArrayLiteral("ATH0\r"));
    QTRY_COMPARE_WITH_TIMEOUT(transmitted.load(), 0, 2000);
    comm.Close();
}

void TestComm::farEndClosed() {
    Pty pty;
    TComm comm;
    useDevice(comm, pty.path);
    comm.Open();
    pty.closeMaster();                                          // the modem is unplugged
    QTRY_VERIFY_WITH_TIMEOUT(!comm.WatchThreadRunning(), 2000); // the watch loop has ended
    for (int round = 0; round < 2; ++round) {
        try {
            comm.WriteText(QByteArrayLiteral("ATH0\r"));
            QFAIL("a write to a vanished device was accepted");
        } catch (const ECommReadWriteError& e) {
            QCOMPARE(e.ErrorCode, EIO);
            QVERIFY2(
                e.message().startsWith(u8("入出力エラー ErrorCode = %1\r").arg(EIO) + pty.path + u8(": ")),
                qPrintable(e.message()));
            QVERIFY2(e.message().contains(u8("接続が切れました")), qPrintable(e.message()));
        }
    }
    comm.Close();
    QVERIFY(!comm.IsOpen());
}

QTEST_GUILESS_MAIN(TestComm)
#include "tst_comm.moc"
