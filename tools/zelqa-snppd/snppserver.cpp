#include "snppserver.h"

#include "accounts.h"
#include "logtext.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs work on pool and hands its result to finish back on the server's
// thread, in the event loop's turn; nothing is finished once the server is
// gone.
template <class Work, class Finish>
void runOnPool(QThreadPool& pool, SnppServer* server, Work work, Finish finish) {
    QPointer<SnppServer> self(server);
    pool.start([self, work = std::move(work), finish = std::move(finish)]() mutable {
        auto result = work();
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, finish, result = std::move(result)] {
                    if (self)
                        finish(*self, result);
                },
                Qt::QueuedConnection);
    });
}

// A client that does not read its replies is not served more commands until
// it has read most of them.
constexpr qint64 kMaxUnreadReplies = 64 * 1024;
// What is taken from a socket at once, and how many lines read ahead of the
// session are held.
constexpr size_t kReadChunk = 4096;
constexpr qsizetype kMaxPendingLines = 64;
constexpr int kChunksPerRead = 16;
// A closing client gets this long to take its last reply.
constexpr int kCloseGraceMs = 5000;
// The longest rest after accepting failed.
constexpr int kMaxAcceptRestMs = 2000;

QString shownAddress(const QHostAddress& address) {
    return address == QHostAddress(QHostAddress::Any) ? QStringLiteral("*") : address.toString();
}

// The peer's address alone, an IPv4 client on an IPv6 socket as IPv4.
QString sourceOf(const QTcpSocket* socket) {
    const QHostAddress address = socket->peerAddress();
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ipv4).toString() : address.toString();
}

QString peerOf(const QTcpSocket* socket) {
    const QHostAddress address = socket->peerAddress();
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    const QString host =
        v4 ? QHostAddress(ipv4).toString() : QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(socket->peerPort());
}

} // namespace

// The number of colons decides the form when there are no brackets: exactly one splits host from
// port, while none or several mean a bare address. So ::1 is a host with the default port, and an
// IPv6 address with a port needs brackets, as in [::1]:8444.
Result<ListenAddress> parseListenAddress(const QString& text) {
    QString host = text;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Error{Error::Kind::Invalid, QStringLiteral("--listen %1: ] がありません。").arg(text)};
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return Error{Error::Kind::Invalid,
                             QStringLiteral("--listen %1: ] の後は :ポート です。").arg(text)};
            port = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    ListenAddress result;
    if (host.isEmpty() || host == QLatin1String("*"))
        result.address = QHostAddress(QHostAddress::Any);
    else if (!result.address.setAddress(host))
        return Error{Error::Kind::Invalid,
                     QStringLiteral("--listen %1: 「%2」は IP アドレスではありません。").arg(text, host)};
    if (!port.isNull()) {
        bool ok = false;
        // Parsed wider than 16 bits so that 65536 is rejected and not cut down to 0. Port 0 itself
        // passes; the system then picks one, which boundPort() reports.
        const uint number = port.toUInt(&ok);
        if (!ok || number > 65535)
            return Error{Error::Kind::Invalid,
                         QStringLiteral("--listen %1: 「%2」はポート番号ではありません。").arg(text, port)};
        result.port = static_cast<quint16>(number);
    }
    return result;
}

Result<std::pair<QHostAddress, int>> parseAllow(const QString& text) {
    std::pair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
    // parseSubnet() reports failure as a null address. The text then gets a second chance as a
    // single address, which must match in all its bits: 32 for IPv4, 128 for IPv6.
    if (subnet.first.isNull()) {
        QHostAddress one;
        if (!one.setAddress(text))
            return Error{
                Error::Kind::Invalid,
                QStringLiteral("--allow %1: アドレス/プレフィックス長（例 192.168.1.0/24）ではありません。")
                    .arg(text)};
        subnet = {one, one.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
    }
    return subnet;
}

// An empty list matches nobody; the constructor fills in loopback, so accept() does not pass one.
bool isAllowed(const QHostAddress& peer, const QList<std::pair<QHostAddress, int>>& allow) {
    QHostAddress address = peer;
    bool v4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&v4);
    if (v4)
        address = QHostAddress(ipv4);
    return std::any_of(allow.begin(), allow.end(),
                       [&](const std::pair<QHostAddress, int>& net) { return address.isInSubnet(net); });
}

// ---- connections -------------------------------------------------------------

struct SnppServer::Connection {
    Connection(quint64 newId, int newFd, QString newPeer, QString newSource, SnppBackend& backend,
               const ServerOptions& options)
        : id(newId), fd(newFd), peer(std::move(newPeer)), source(std::move(newSource)),
          readable(newFd, QSocketNotifier::Read), writable(newFd, QSocketNotifier::Write),
          reader(options.limits.lineLength), session(backend, options.limits, peer, options.requireLogin),
          tokens(options.commandsPerSecond) {
        session.setDeferring(true);
        writable.setEnabled(false);
        refilled.start();
        idle.setSingleShot(true);
        idle.setInterval(options.idleTimeoutMs);
        throttle.setSingleShot(true);
        grace.setSingleShot(true);
        grace.setInterval(kCloseGraceMs);
        loginWait.setSingleShot(true);
    }
    ~Connection() {
        readable.setEnabled(false);
        writable.setEnabled(false);
        ::close(fd);
    }

    quint64 id;
    int fd;
    QString peer;
    QString source; // the address alone: whose share of the connections it takes
    QSocketNotifier readable;
    QSocketNotifier writable;
    SnppLineReader reader;
    SnppSession session;
    QList<SnppLineReader::Line> pending; // read, not yet taken by the session
    QByteArray out;                      // replies not yet sent
    double tokens;
    QElapsedTimer refilled;
    QTimer idle;
    QTimer throttle;
    QTimer grace;
    QTimer loginWait;        // a LOGIn held back after failures, or its failed answer
    bool inputEnded = false; // the client closed its sending side
    bool closing = false;    // no more commands: the replies go out, then the connection ends
    bool shutDown = false;   // our sending side is closed too
};

SnppServer::SnppServer(SnppBackend& backend, LoginCheck loginCheck, ServerOptions options, Log log,
                       QObject* parent)
    : QObject(parent), m_backend(backend), m_loginCheck(std::move(loginCheck)), m_options(std::move(options)),
      m_log(std::move(log)), m_throttle(m_options.login, m_options.clock) {
    if (!m_options.clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_throttle = LoginThrottle(m_options.login, [started] { return started->elapsed(); });
    }
    if (m_options.allow.isEmpty())
        m_options.allow = {QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
                           QHostAddress::parseSubnet(QStringLiteral("::1/128"))};
    if (m_options.listen.isEmpty())
        m_options.listen = {ListenAddress{QHostAddress(QHostAddress::LocalHost), 444}};
    m_options.commandsPerSecond = std::max(1, m_options.commandsPerSecond);
    // Each check holds a memory-hard hash: two at once is plenty.
    m_loginPool.setMaxThreadCount(2);
    m_lookupPool.setMaxThreadCount(2);
    m_rebind.setInterval(m_options.rebindIntervalMs);
    connect(&m_rebind, &QTimer::timeout, this, &SnppServer::bindPending);
}

SnppServer::~SnppServer() {
    m_loginPool.waitForDone();
    m_lookupPool.waitForDone();
    qDeleteAll(m_connections);
    qDeleteAll(m_dropped);
}

Status SnppServer::start() {
    for (qsizetype i = 0; i < m_options.listen.size(); ++i) {
        auto* server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
        connect(server, &QTcpServer::acceptError, this,
                [this, server](QAbstractSocket::SocketError error) { acceptFailed(server, error); });
        m_servers.append(server);
    }
    for (qsizetype i = 0; i < m_servers.size(); ++i) {
        QTcpServer* server = m_servers.at(i);
        const ListenAddress& listen = m_options.listen.at(i);
        if (server->listen(listen.address, listen.port)) {
            log(QStringLiteral("%1 ポート %2 で待ち受けます")
                    .arg(shownAddress(listen.address))
                    .arg(server->serverPort()));
            continue;
        }
        if (server->serverError() != QAbstractSocket::AddressInUseError || !m_options.waitForPort)
            return Error{Error::Kind::Io, QStringLiteral("%1 ポート %2 で待ち受けられません: %3")
                                              .arg(shownAddress(listen.address))
                                              .arg(listen.port)
                                              .arg(server->serverError() == QAbstractSocket::AddressInUseError
                                                       ? QStringLiteral("他のプログラムが使っています")
                                                       : server->errorString())};
        log(QStringLiteral("%1 ポート %2 は他のプログラムが使っています。空くまで待ちます")
                .arg(shownAddress(listen.address))
                .arg(listen.port));
    }
    if (listening())
        Q_EMIT allListening();
    else
        m_rebind.start();
    return {};
}

void SnppServer::bindPending() {
    for (qsizetype i = 0; i < m_servers.size(); ++i) {
        QTcpServer* server = m_servers.at(i);
        const ListenAddress& listen = m_options.listen.at(i);
        if (!server->isListening() && server->listen(listen.address, listen.port))
            log(QStringLiteral("%1 ポート %2 が空いたので待ち受けます")
                    .arg(shownAddress(listen.address))
                    .arg(listen.port));
    }
    if (listening()) {
        m_rebind.stop();
        Q_EMIT allListening();
    }
}

bool SnppServer::listening() const {
    // all_of() is true for an empty list, so without the first test the server would count as
    // listening before start().
    return !m_servers.isEmpty() && std::all_of(m_servers.begin(), m_servers.end(),
                                               [](const QTcpServer* s) { return s->isListening(); });
}

quint16 SnppServer::boundPort(int i) const {
    // Gives 0 for an index out of range and for a socket not bound yet.
    return i >= 0 && i < m_servers.size() ? m_servers.at(i)->serverPort() : 0;
}

void SnppServer::stop() {
    m_rebind.stop();
    for (QTcpServer* server : std::as_const(m_servers))
        server->close();
    for (Connection* c : m_connections.values())
        if (!c->closing) {
            write(c, {SnppSession::unavailableReply()});
            closeAfterWrite(c);
            flush(c);
        }
}

void SnppServer::log(const QString& line) {
    m_log(logtext::escaped(line));
}

int SnppServer::connectionsFrom(const QString& source) const {
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
                                          [&](const Connection* c) { return c->source == source; }));
}

void SnppServer::acceptFailed(QTcpServer* server, QAbstractSocket::SocketError error) {
    // Qt stops accepting on such an error and leaves it to us to resume.
    restAccepting(server, error == QAbstractSocket::SocketResourceError
                              ? QStringLiteral("ファイル記述子が足りません")
                              : server->errorString());
}

void SnppServer::restAccepting(QTcpServer* server, const QString& why) {
    if (!m_acceptFailing)
        log(QStringLiteral("接続を受け付けられません（%1）。少し待ってから受け付けを再開します").arg(why));
    m_acceptFailing = true;
    server->pauseAccepting();
    m_acceptRestMs = m_acceptRestMs <= 0 ? std::max(1, m_options.acceptRetryMs)
                                         : std::min(kMaxAcceptRestMs, m_acceptRestMs * 2);
    QTimer::singleShot(m_acceptRestMs, server, [server] { server->resumeAccepting(); });
}

void SnppServer::accept(QTcpServer* server) {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        const QString peer = peerOf(socket);
        const QString source = sourceOf(socket);
        const auto refuse = [&](const QString& why) {
            if (!why.isEmpty())
                log(QStringLiteral("%1: %2").arg(peer, why));
            socket->write(SnppSession::unavailableReply() + "\r\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // A peer that never reads is cut off all the same.
            QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
        };
        if (!isAllowed(socket->peerAddress(), m_options.allow)) {
            refuse(QStringLiteral("許可していないアドレスなので断りました"));
            continue;
        }
        if (m_connections.size() >= m_options.connections) {
            refuse(QStringLiteral("同時接続数の上限 %1 なので断りました").arg(m_options.connections));
            continue;
        }
        if (connectionsFrom(source) >= m_options.connectionsPerAddress) {
            refuse(QStringLiteral("1 アドレスからの同時接続数の上限 %1 なので断りました")
                       .arg(m_options.connectionsPerAddress));
            continue;
        }
        // QTcpSocket ends a connection at the client's end of input, before
        // its replies are written: the session is served on a descriptor of
        // its own. Nothing was read from the socket yet.
        const int fd = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            const int error = errno;
            if (error == EMFILE || error == ENFILE) {
                // As short of descriptors as a failed accept: rest, then go on.
                refuse(QString());
                restAccepting(server, QStringLiteral("ファイル記述子が足りません"));
                return;
            }
            refuse(QStringLiteral("接続を受け付けられません: %1").arg(systemReason(error)));
            continue;
        }
        socket->abort();
        socket->deleteLater();
        if (m_acceptFailing) {
            m_acceptFailing = false;
            m_acceptRestMs = 0;
            log(QStringLiteral("接続の受け付けを再開しました"));
        }
        auto* c = new Connection(m_nextId++, fd, peer, source, m_backend, m_options);
        m_connections.insert(c->id, c);
        log(QStringLiteral("%1: 接続しました").arg(c->peer));
        connect(&c->readable, &QSocketNotifier::activated, this, [this, c] { readFrom(c); });
        connect(&c->writable, &QSocketNotifier::activated, this, [this, c] {
            flush(c);
            if (m_connections.contains(c->id) && c->out.size() < kMaxUnreadReplies / 2)
                pump(c);
        });
        connect(&c->idle, &QTimer::timeout, this, [this, c] {
            if (c->closing)
                return;
            log(QStringLiteral("%1: 何もしないまま時間が過ぎたので切断します").arg(c->peer));
            write(c, {SnppSession::idleTimeoutReply()});
            closeAfterWrite(c);
            flush(c);
        });
        connect(&c->throttle, &QTimer::timeout, this, [this, c] { pump(c); });
        connect(&c->grace, &QTimer::timeout, this, [this, c] { drop(c); });
        write(c, {SnppSession::greeting()});
        c->idle.start();
        flush(c);
    }
}

void SnppServer::write(Connection* c, const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines)
        c->out.append(line).append("\r\n");
}

// Sends what is waiting, in one call when the socket takes it all. A client
// gone is dropped here (c is then deleted).
void SnppServer::flush(Connection* c) {
    while (!c->out.isEmpty()) {
        const ssize_t sent = ::send(c->fd, c->out.constData(), static_cast<size_t>(c->out.size()),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            c->out.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            c->writable.setEnabled(true); // comes back here when there is room
            return;
        }
        drop(c, QStringLiteral("（応答を送れません: %1）").arg(systemReason(errno)));
        return;
    }
    c->writable.setEnabled(false);
    if (c->closing && !c->shutDown) {
        // Our end closes; what the client still sends is read and thrown
        // away until it closes too, so its last replies are not reset away.
        c->shutDown = true;
        ::shutdown(c->fd, SHUT_WR);
        c->idle.stop();
        c->throttle.stop();
        if (c->inputEnded) {
            drop(c);
            return;
        }
        c->readable.setEnabled(true);
        c->grace.start();
    }
}

void SnppServer::readFrom(Connection* c) {
    char buffer[kReadChunk];
    // Lines waiting for their turn are held up to a bound: past it reading
    // stops until the session has taken them. A few chunks at a time, so a
    // client sending without pause leaves the loop to the others.
    for (int chunk = 0; chunk < kChunksPerRead && c->pending.size() < kMaxPendingLines; ++chunk) {
        const ssize_t got = ::recv(c->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            if (!c->closing)
                c->pending.append(c->reader.append(QByteArray(buffer, got)));
            continue;
        }
        if (got == 0) {
            // A last command without its line end still counts.
            if (const std::optional<SnppLineReader::Line> last = c->reader.finish(); last && !c->closing)
                c->pending.append(*last);
            c->inputEnded = true;
            c->readable.setEnabled(false);
            if (c->shutDown) {
                drop(c);
                return;
            }
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        drop(c, QStringLiteral("（%1）").arg(systemReason(errno)));
        return;
    }
    if (c->pending.size() >= kMaxPendingLines)
        c->readable.setEnabled(false);
    pump(c);
}

void SnppServer::logEvent(Connection* c, const QList<QByteArray>& replies) {
    if (c->session.lastEvent().isEmpty() || (!m_options.logCommands && !c->session.lastEventNotable()))
        return;
    log(QStringLiteral("%1: %2 -> %3")
            .arg(c->peer, c->session.lastEvent(),
                 replies.isEmpty() ? QString() : c->session.loggedReply(replies.last())));
}

void SnppServer::pump(Connection* c) {
    if (!m_connections.contains(c->id))
        return;
    while (!c->closing && c->session.waiting() == SnppSession::Waiting::Nothing) {
        if (c->out.size() > kMaxUnreadReplies)
            break; // the write notifier comes back here
        if (c->pending.isEmpty()) {
            // Every line before the end of the input has been answered.
            if (c->inputEnded)
                closeAfterWrite(c);
            break;
        }
        // DATA lines are the message, not commands: only commands are held
        // to the rate.
        if (!c->session.inData()) {
            const double rate = m_options.commandsPerSecond;
            c->tokens = std::min(rate, c->tokens + c->refilled.restart() * rate / 1000.0);
            if (c->tokens < 1.0) {
                c->throttle.start(static_cast<int>((1.0 - c->tokens) * 1000.0 / rate) + 1);
                break;
            }
            c->tokens -= 1.0;
        }
        const SnppLineReader::Line line = c->pending.takeFirst();
        const QList<QByteArray> replies = c->session.feed(line.text, line.tooLong);
        // Only work keeps a connection: a client that sends just enough to
        // seem alive still gives its slot back at the idle timeout.
        if (c->session.lastDidWork())
            c->idle.start();
        if (c->session.waiting() == SnppSession::Waiting::Nothing)
            logEvent(c, replies);
        write(c, replies);
        if (c->session.closed())
            closeAfterWrite(c);
        else
            startWaiting(c);
    }
    if (!c->inputEnded && !c->shutDown && c->pending.size() < kMaxPendingLines)
        c->readable.setEnabled(true);
    // A SEND's page waits for the commit: the replies before it go out with
    // its 250.
    if (c->session.waiting() != SnppSession::Waiting::Send)
        flush(c);
}

void SnppServer::startWaiting(Connection* c) {
    const quint64 id = c->id;
    switch (c->session.waiting()) {
    case SnppSession::Waiting::Nothing:
        return;
    case SnppSession::Waiting::Login:
        checkLogin(id);
        return;
    case SnppSession::Waiting::Lookup:
        runOnPool(m_lookupPool, this, c->session.pendingLookup(),
                  [id](SnppServer& server, const Result<QList<QueuedRecipient>>& found) {
                      server.finishLookup(id, found);
                  });
        return;
    case SnppSession::Waiting::Send:
        m_sendsReady.append(id);
        if (!m_commitPosted) {
            // After the rest of this pass: the SENDs of every connection
            // read meanwhile share the commit.
            m_commitPosted = true;
            QMetaObject::invokeMethod(this, &SnppServer::commitReady, Qt::QueuedConnection);
        }
        return;
    }
}

// The check waits out the delay its address or account earned by failing;
// a locked-out one is answered at once, and its password never looked at.
void SnppServer::checkLogin(quint64 id) {
    Connection* c = m_connections.value(id);
    if (!c || !c->session.loginPending())
        return;
    const QByteArray name = c->session.pendingLoginName();
    if (m_throttle.lockedOut(c->source, name)) {
        answerLogin(id, SnppBackend::Login::LockedOut);
        return;
    }
    if (const qint64 wait = m_throttle.waitBefore(c->source, name); wait > 0) {
        c->loginWait.disconnect(this);
        connect(&c->loginWait, &QTimer::timeout, this, [this, id] { checkLogin(id); });
        c->loginWait.start(static_cast<int>(std::min<qint64>(wait, 24 * 3600 * 1000)));
        return;
    }
    runOnPool(
        m_loginPool, this,
        [check = m_loginCheck, name, password = c->session.pendingLoginPassword()]() mutable {
            const SnppBackend::Login answer = check(name, password);
            password.fill('\0');
            return answer;
        },
        [id](SnppServer& server, SnppBackend::Login answer) { server.finishLogin(id, answer); });
}

void SnppServer::finishLogin(quint64 id, SnppBackend::Login answer) {
    Connection* c = m_connections.value(id);
    if (!c || c->closing)
        return; // gone or ended meanwhile: nothing it sent after the LOGIn is acted on
    const QByteArray name = c->session.pendingLoginName();
    const bool failed = answer == SnppBackend::Login::Refused ||
                        (answer == SnppBackend::Login::NoAccount && m_options.requireLogin);
    if (!failed) {
        if (answer == SnppBackend::Login::Accepted)
            m_throttle.accepted(name);
        answerLogin(id, answer);
        return;
    }
    // A failure is answered only after the delay it earned, so a guesser
    // on one connection waits as long as one on many.
    m_throttle.failed(c->source, name);
    const qint64 wait = m_throttle.waitBefore(c->source, name);
    if (wait <= 0) {
        answerLogin(id, answer);
        return;
    }
    c->loginWait.disconnect(this);
    connect(&c->loginWait, &QTimer::timeout, this, [this, id, answer] { answerLogin(id, answer); });
    c->loginWait.start(static_cast<int>(std::min<qint64>(wait, 24 * 3600 * 1000)));
}

void SnppServer::answerLogin(quint64 id, SnppBackend::Login answer) {
    Connection* c = m_connections.value(id);
    if (!c || c->closing)
        return;
    // The answer, even one held back after failures, comes in its turn: the
    // session has taken no line since the LOGIn.
    deliver(c, c->session.loginResult(answer));
    pump(c);
}

void SnppServer::finishLookup(quint64 id, const Result<QList<QueuedRecipient>>& found) {
    Connection* c = m_connections.value(id);
    if (!c || c->closing)
        return;
    deliver(c, c->session.lookupResult(found));
    if (!c->session.closed())
        startWaiting(c); // the first word of a PAGEr argument may be a large group too
    pump(c);
}

void SnppServer::commitReady() {
    m_commitPosted = false;
    QList<Connection*> senders;
    QList<NewPage> pages;
    for (const quint64 id : std::exchange(m_sendsReady, {}))
        // A client gone (or timed out) since its SEND queues nothing.
        if (Connection* c = m_connections.value(id);
            c && !c->closing && c->session.waiting() == SnppSession::Waiting::Send) {
            senders.append(c);
            pages.append(c->session.pendingPage());
        }
    if (pages.isEmpty())
        return;
    const QList<Result<qint64>> ids = m_backend.enqueueAll(pages);
    for (qsizetype i = 0; i < senders.size(); ++i) {
        Connection* c = senders.at(i);
        if (!m_connections.contains(c->id))
            continue;
        deliver(c, c->session.sendResult(
                       i < ids.size()
                           ? ids.at(i)
                           : Result<qint64>(Error{Error::Kind::Io, QStringLiteral("キューが答えません")})));
        pump(c);
    }
}

// The replies of a step that finished off the session, in its turn: logged,
// the idle timer restarted when the step did work, and the connection closed
// after them when the session ended.
void SnppServer::deliver(Connection* c, const QList<QByteArray>& replies) {
    logEvent(c, replies);
    if (c->session.lastDidWork())
        c->idle.start();
    write(c, replies);
    if (c->session.closed())
        closeAfterWrite(c);
}

void SnppServer::closeAfterWrite(Connection* c) {
    c->closing = true;
    c->pending.clear();
    c->loginWait.stop();
}

void SnppServer::drop(Connection* c, const QString& why) {
    if (!m_connections.remove(c->id))
        return;
    QString note = why;
    if (c->session.inData())
        note += QStringLiteral("（DATA の途中。何もキューに入れていません）");
    else if (c->session.waiting() != SnppSession::Waiting::Nothing || !c->pending.isEmpty())
        note += QStringLiteral("（答える前のコマンドは実行していません）");
    log(QStringLiteral("%1: 切断しました%2").arg(c->peer, note));
    c->readable.setEnabled(false);
    c->writable.setEnabled(false);
    c->idle.stop();
    c->throttle.stop();
    c->grace.stop();
    c->loginWait.stop();
    // Deleted once the notifier or timer that got here has returned.
    m_dropped.append(c);
    if (m_dropped.size() == 1)
        QMetaObject::invokeMethod(
            this, [this] { qDeleteAll(std::exchange(m_dropped, {})); }, Qt::QueuedConnection);
}

// The returned function keeps its own copy of dataDir and may run on two workers at once.
SnppServer::LoginCheck SnppServer::accountsCheck(const QString& dataDir) {
    return [dataDir](const QByteArray& name, const QByteArray& password) {
        switch (accounts::check(dataDir, name, password)) {
        case accounts::Check::Accepted:
            return SnppBackend::Login::Accepted;
        case accounts::Check::NoAccount:
            return SnppBackend::Login::NoAccount;
        case accounts::Check::Refused:
            break;
        }
        // Placed after the switch so that a result without a case of its own is refused as well.
        return SnppBackend::Login::Refused;
    };
}
