// The modem unplugged in the middle of a call: the far end of the port's
// pseudo-terminal goes away in the pause after each line of the call. The
// call window's run stops with the port's error naming the device, the
// recipient is not logged, the window can still be used, and once a device
// is back at the same path the next call goes out whole, without starting
// the program again.

#include "calls/tfrmnormalcall.h"
#include "modem/comm.h"
#include "modem/engine.h"
#include "modem/portwriter.h"
#include "store/appstate.h"
#include "../calls/callfixture.h"
#include "fakewindowhost.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include "ptyport.h"
#include <unistd.h>

using namespace callfixture;

namespace {

// A modem behind a fixed path (a symbolic link, as udev names a USB modem)
// that can be pulled out and plugged in again: each plug-in is a new
// pseudo-terminal, and the link is pointed at it.
class Socket {
public:
    Socket() {
        link = m_dir.filePath(QStringLiteral("modem"));
        plugIn();
    }
    ~Socket() { unplug(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    void plugIn() {
        unplug();
        QString device;
        m_master = openPtyMaster(device, true);
        const QByteArray name = QFile::encodeName(device);
        m_received.clear();
        const QByteArray next = QFile::encodeName(link + QStringLiteral(".new"));
        ::unlink(next.constData());
        if (::symlink(name.constData(), next.constData()) != 0 ||
            ::rename(next.constData(), QFile::encodeName(link).constData()) != 0)
            qFatal("cannot point the link at %s", name.constData());
    }
    // The far end closes: what the port wrote so far has been read.
    void unplug() {
        if (m_master < 0)
            return;
        readPending();
        ::close(m_master);
        m_master = -1;
    }
    bool pluggedIn() const { return m_master >= 0; }

    // The lines the modem got since it was plugged in, each with its "\r".
    QStringList lines() {
        readPending();
        QStringList result;
        QByteArray rest = m_received;
        for (qsizetype end; (end = rest.indexOf('\r')) >= 0; rest = rest.mid(end + 1))
            result.append(QString::fromLatin1(rest.left(end + 1)));
        if (!rest.isEmpty())
            result.append(QString::fromLatin1(rest)); // a line cut short
        return result;
    }

    QString link;

private:
    void readPending() {
        if (m_master < 0)
            return;
        char buffer[512];
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            m_received.append(buffer, n);
    }

    QTemporaryDir m_dir;
    int m_master = -1;
    QByteArray m_received;
};

// The host's Comm1 as the engine's port, as the program wires it; the engine
// is made before the host that owns the port.
class HostPort : public PortWriter {
public:
    Status WriteText(const QByteArray& text) override {
        const Status status = TCommWriter(*comm).WriteText(text);
        if (status && written)
            written(m_count);
        if (status)
            ++m_count;
        return status;
    }
    QList<QByteArray> TakeAnswers() override { return TCommWriter(*comm).TakeAnswers(); }
    Status CheckLine() override { return TCommWriter(*comm).CheckLine(); }
    TComm* comm = nullptr;
    // Called after each line that went out, with its index.
    std::function<void(int index)> written;

private:
    int m_count = 0;
};

// 山田 with the message AB: two calls (pieces 11 and 22) on an extension
// line, every pause at least a second.
const QStringList kCall = {
    u8("ATZX3\r"),  u8("ATS8=2\r"),    u8("ATDT0,0312;\r"), u8("ATS8=1\r"), u8("ATDT11,#;\r"),
    u8("ATH0\r"),   u8("AT&F\r"),      u8("ATZX3\r"),       u8("ATS8=2\r"), u8("ATDT0,0312;\r"),
    u8("ATS8=1\r"), u8("ATDT22,#;\r"), u8("ATH0\r"),        u8("AT&F\r"),
};

struct UnplugFixture {
    UnplugFixture() {
        state.programDir = dirs.programDir();
        fillTables(state.tables);
        BellTable& bell = state.tables.bell;
        bell.BellExtensionWait.set(0, "2");
        bell.BellTelWait.set(0, "3");
        bell.BellMessageWait.set(0, "4");
        bell.BellNextProcessWait.set(0, "5");
        state.settings.StartAtCommand = "ATZ";
        state.settings.EndAtCommand = "AT&F";
        state.settings.UsesExtension = true;
        state.settings.ExtensionNumber = "0";
        state.settings.DetailStatus = 0; // the progress window is shown for every call
        state.settings.AfterDetailStatus = 1;
        state.settings.AfterWindowStatus = 1;
        writer.comm = &host.port;
        engine.setObserver(&host.detail);
        host.port.SetDeviceResolver([this](int) { return socket.link; });
        host.port.Open();
        window.show();
    }
    ~UnplugFixture() {
        host.detail.setParent(nullptr);
        host.port.Close();
    }

    // Chooses 山田 and AB and presses "呼出し"; the run is over when it returns.
    void call() {
        choose(&window, "ComboBox1", 0);
        choose(&window, "ComboBox2", 0);
        QVERIFY(enabled(&window, "CallBtn"));
        click(&window, "CallBtn");
    }
    // Lines of ZELQA.LOG after its two header lines.
    qsizetype logLines() const {
        const QByteArray log = dirs.readFile(QStringLiteral("ZELQA.LOG"));
        return log.isEmpty() ? 0 : log.count('\n') - 2;
    }

    TempDirs dirs;
    BoxRecorder boxes;
    Socket socket;
    AppState state;
    VirtualClock clock;
    HostPort writer;
    TransmitEngine engine{state, writer, clock};
    FakeWindowHost host{state, engine};
    TfrmNormalCall window{host};
};

} // namespace

class TestUnpluggedPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void unpluggedDuringCall_data();
    void unpluggedDuringCall();
    void closeAfterUnplug_data();
    void closeAfterUnplug();
};

void TestUnpluggedPort::initTestCase() {
    // The lock files of the port go to a directory of the test's own.
    static QTemporaryDir lockDir;
    qputenv("ZELQA_LOCK_DIR", QFile::encodeName(lockDir.path()));
    // The call as it goes when nothing is pulled out.
    UnplugFixture f;
    f.call();
    QCOMPARE(f.socket.lines(), kCall);
    QCOMPARE(f.boxes.texts(), QStringList());
    QCOMPARE(f.logLines(), 1);
}

void TestUnpluggedPort::unpluggedDuringCall_data() {
    QTest::addColumn<int>("after");    // the line written last before the modem goes, -1 before the call
    QTest::addColumn<qint64>("delay"); // how far into the pause after it
    for (int line = 0; line < kCall.size(); ++line)
        QTest::addRow("after line %d %s", line, qPrintable(kCall.at(line).trimmed())) << line << qint64(1);
    // The next-process wait between the two calls, after the end command's pause.
    QTest::newRow("in the next-process wait") << 6 << qint64(2500);
    QTest::newRow("before the call") << -1 << qint64(0);
}

void TestUnpluggedPort::unpluggedDuringCall() {
    QFETCH(int, after);
    QFETCH(qint64, delay);
    UnplugFixture f;
    const bool lastPause = after == kCall.size() - 1;
    qint64 unpluggedAt = -1;
    if (after < 0) {
        f.socket.unplug();
        // The port's watch sees the device go.
        QTRY_VERIFY(f.host.port.IsLost());
    } else {
        // Pulled out once the line has gone to the modem, in the pause after it.
        f.writer.written = [&](int index) {
            if (index == after)
                f.clock.at(f.clock.tickCount() + delay, [&] {
                    f.socket.unplug();
                    unpluggedAt = f.clock.tickCount();
                });
        };
    }
    f.call();
    // The modem got every line up to the moment it went.
    if (after >= 0)
        QCOMPARE(f.socket.lines(), kCall.mid(0, after + 1));

    if (lastPause) {
        // Everything was out before the modem went: paged, and logged.
        QCOMPARE(f.boxes.texts(), QStringList());
        QCOMPARE(f.logLines(), 1);
    } else {
        // One box, naming the device.
        const QStringList boxes = f.boxes.texts();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(f.socket.link), qPrintable(boxes.first()));
        QVERIFY2(boxes.first().contains(after < 0 ? u8("オープンエラー") : u8("入出力エラー")),
                 qPrintable(boxes.first()));
        QVERIFY2(boxes.first().contains(u8("モデムの接続")), qPrintable(boxes.first()));
        // In Japanese throughout, whatever language the system words its errors in.
        for (const int error : {EIO, ENOENT})
            QVERIFY2(!boxes.first().contains(QString::fromLocal8Bit(strerror(error))),
                     qPrintable(boxes.first()));
        QVERIFY2(!boxes.first().contains(u8("ディスク")), qPrintable(boxes.first()));
        QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Error);
        QCOMPARE(f.logLines(), 0);
    }
    if (after >= 0 && !lastPause) {
        // Told within about a second, not at the end of a long wait (the end
        // command's pause of a second is sat out: the call is done by then).
        QVERIFY2(f.clock.tickCount() - unpluggedAt < 1500,
                 qPrintable(QString::number(f.clock.tickCount() - unpluggedAt)));
    }
    if (after >= 0) {
        // The progress window tells the run is over and closes on "閉じる".
        QWidget* detail = &f.host.detail;
        QVERIFY(detail->isVisible());
        QVERIFY(!enabled(detail, "CanselBtn"));
        QVERIFY(!enabled(detail, "RetryBtn"));
        QVERIFY(enabled(detail, "CloseBtn"));
        f.boxes.clear();
        click(detail, "CloseBtn");
        QVERIFY(!detail->isVisible());
        QCOMPARE(f.boxes.texts(), QStringList());
    }
    QVERIFY(!f.engine.isRunning());
    QVERIFY(f.window.isVisible());
    QVERIFY(enabled(&f.window, "CallBtn"));

    // Plugged in again: the same window calls again, whole.
    f.writer.written = nullptr;
    f.boxes.clear();
    f.socket.plugIn();
    f.call();
    QVERIFY2(f.boxes.texts().isEmpty(), qPrintable(f.boxes.texts().join(u8("\n"))));
    QCOMPARE(f.socket.lines(), kCall);
    QCOMPARE(f.logLines(), lastPause ? 2 : 1);
    QVERIFY(f.window.isVisible());
}

void TestUnpluggedPort::closeAfterUnplug_data() {
    QTest::addColumn<bool>("pluggedInAgain");
    QTest::newRow("modem still out") << false;
    QTest::newRow("modem back") << true;
}

// The call failed because the modem went; "閉じる" then closes the window, as
// there is no line left to hang up on the port that was lost.
void TestUnpluggedPort::closeAfterUnplug() {
    QFETCH(bool, pluggedInAgain);
    UnplugFixture f;
    f.clock.at(500, [&] { f.socket.unplug(); });
    f.call();
    QCOMPARE(f.boxes.texts().size(), 1);
    f.boxes.clear();
    if (pluggedInAgain)
        f.socket.plugIn();
    click(&f.window, "Button2");
    QCOMPARE(f.boxes.texts(), QStringList());
    QVERIFY(!f.window.isVisible());
    if (pluggedInAgain)
        QCOMPARE(f.socket.lines(), QStringList());
}

QTEST_MAIN(TestUnpluggedPort)
#include "tst_unpluggedport.moc"
