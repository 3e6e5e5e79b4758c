// zelqa-snppd under systemd's notify protocol (its unit is Type=notify):
// READY=1 only once it listens with its data loaded (not while another
// program holds its port, never from a gateway that cannot serve), and
// STOPPING=1 when it is told to end.

#include "snppclient.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The service manager's end: a datagram socket named by NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : m_path(QFile::encodeName(path)) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || size_t(m_path.size()) >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~NotifySocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }
    QByteArray path() const { return m_path; }

    // Every message received so far, one line each, in order.
    QByteArrayList messages() {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::recv(m_fd, buffer, sizeof(buffer), 0)) > 0)
            m_messages += QByteArray(buffer, got).split('\n');
        m_messages.removeAll(QByteArray());
        return m_messages;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    QByteArrayList m_messages;
};

} // namespace

class TestSnppdNotify : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readyOnceListeningThenStopping();
    void readyOnlyOnceThePortIsFree();
    void noReadyFromASecondGateway();

private:
    void start(QProcess& process, const QString& dir, quint16 port, const QStringList& extra = {});

    std::unique_ptr<TempDirs> m_dirs;
    std::unique_ptr<QTemporaryDir> m_socketDir;
    std::unique_ptr<NotifySocket> m_notify;
};

void TestSnppdNotify::init() {
    m_dirs = std::make_unique<TempDirs>();
    writeOfficeData(m_dirs->programDir());
    m_socketDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_socketDir->isValid());
    m_notify = std::make_unique<NotifySocket>(m_socketDir->filePath(u8("notify")));
    QVERIFY(m_notify->isValid());
}

void TestSnppdNotify::start(QProcess& process, const QString& dir, quint16 port, const QStringList& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u8("NOTIFY_SOCKET"), QFile::decodeName(m_notify->path()));
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(ZELQA_SNPPD),
                  QStringList{u8("--foreground"), u8("--dir"), dir, u8("--listen"),
                              u8("127.0.0.1:") + QString::number(port), u8("--device"),
                              u8("/nonexistent/tty")} +
                      extra);
}

void TestSnppdNotify::readyOnceListeningThenStopping() {
    const quint16 port = freePort();
    QProcess gateway;
    start(gateway, m_dirs->programDir(), port);
    QVERIFY(QTest::qWaitFor(
        [&] { return m_notify->messages().contains("READY=1") || gateway.state() == QProcess::NotRunning; },
        10000));
    QVERIFY2(m_notify->messages().contains("READY=1"), gateway.readAllStandardError().constData());
    // Told it is ready, the service manager starts what depends on it: a
    // client gets its greeting at once.
    SnppClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.readLine().startsWith("220"));
    QVERIFY(!m_notify->messages().contains("STOPPING=1"));

    ::kill(static_cast<pid_t>(gateway.processId()), SIGTERM);
    QVERIFY(gateway.waitForFinished(10000));
    QCOMPARE(gateway.exitCode(), 0);
    const QByteArrayList messages = m_notify->messages();
    QVERIFY2(messages.indexOf("STOPPING=1") > messages.indexOf("READY=1"), messages.join(' ').constData());
}

void TestSnppdNotify::readyOnlyOnceThePortIsFree() {
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    QProcess gateway;
    start(gateway, m_dirs->programDir(), holder.serverPort(), {u8("--wait-for-port")});
    QString err;
    // It has loaded its data and waits for the port: not ready yet.
    QVERIFY(QTest::qWaitFor(
        [&] {
            err += QString::fromUtf8(gateway.readAllStandardError());
            return err.contains(u8("空くまで待ちます")) || gateway.state() == QProcess::NotRunning;
        },
        10000));
    QVERIFY2(err.contains(u8("空くまで待ちます")), qPrintable(err));
    QVERIFY(!m_notify->messages().contains("READY=1"));
    const quint16 port = holder.serverPort();
    holder.close();
    QVERIFY(QTest::qWaitFor([&] { return m_notify->messages().contains("READY=1"); }, 10000));
    SnppClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.readLine().startsWith("220"));
}

void TestSnppdNotify::noReadyFromASecondGateway() {
    // The queue has one sender: a second gateway on the same data ends
    // without ever saying it is ready.
    QProcess first;
    start(first, m_dirs->programDir(), freePort());
    QVERIFY(QTest::qWaitFor([&] { return m_notify->messages().contains("READY=1"); }, 10000));
    QProcess second;
    start(second, m_dirs->programDir(), freePort());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(m_notify->messages().count("READY=1"), 1);
    first.kill();
    first.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestSnppdNotify)
#include "tst_snppdnotify.moc"
