#include "snppserver.h"

#include "accounts.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

QString peerOf(const QTcpSocket* socket) {
    const QHostAddress address = socket->peerAddress();
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    const QString host =
        v4 ? QHostAddress(ipv4).toString() : QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(socket->peerPort());
}

} // namespace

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
    Connection(quint64 id, int fd, QString peer, SnppBackend& backend, const ServerOptions& options)
        : id(id), fd(fd), peer(std::move(peer)), readable(fd, QSocketNotifier::Read),
          writable(fd, QSocketNotifier::Write), reader(options.limits.lineLength),
          session(backend, options.limits, this->peer, options.requireLogin),
          tokens(options.commandsPerSecond) {
        session.setDeferring(true);
        writable.setEnabled(false);
        refilled.start();
        idle.setSingleShot(true);
        idle.setInterval(options.idleTimeoutMs);
        throttle.setSingleShot(true);
        grace.setSingleShot(true);
        grace.setInterval(kCloseGraceMs);
    }
    ~Connection() {
        readable.setEnabled(false);
        writable.setEnabled(false);
        ::close(fd);
    }

    quint64 id;
    int fd;
    QString peer;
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
    bool inputEnded = false; // the client closed its sending side
    bool closing = false;    // no more commands: the replies go out, then the connection ends
    bool shutDown = false;   // our sending side is closed too
};

SnppServer::SnppServer(SnppBackend& backend, LoginCheck loginCheck, ServerOptions options, Log log,
                       QObject* parent)
    : QObject(parent), m_backend(backend), m_loginCheck(std::move(loginCheck)), m_options(std::move(options)),
      m_log(std::move(log)) {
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
    for (const ListenAddress& listen : std::as_const(m_options.listen)) {
        auto* server = new QTcpServer(this);
        server->setProperty("zelqaPort", listen.port);
        server->setProperty("zelqaAddress", listen.address.toString());
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
        m_servers.append(server);
    }
    for (QTcpServer* server : std::as_const(m_servers)) {
        const QHostAddress address(server->property("zelqaAddress").toString());
        const auto port = static_cast<quint16>(server->property("zelqaPort").toUInt());
        if (server->listen(address, port)) {
            m_log(QStringLiteral("%1 ポート %2 で待ち受けます")
                      .arg(address.toString())
                      .arg(server->serverPort()));
            continue;
        }
        if (server->serverError() != QAbstractSocket::AddressInUseError)
            return Error{Error::Kind::Io, QStringLiteral("%1 ポート %2 で待ち受けられません: %3")
                                              .arg(address.toString())
                                              .arg(port)
                                              .arg(server->errorString())};
        m_log(QStringLiteral("%1 ポート %2 は他のプログラムが使っています。空くまで待ちます")
                  .arg(address.toString())
                  .arg(port));
    }
    if (listening())
        Q_EMIT allListening();
    else
        m_rebind.start();
    return {};
}

void SnppServer::bindPending() {
    for (QTcpServer* server : std::as_const(m_servers)) {
        if (server->isListening())
            continue;
        const QHostAddress address(server->property("zelqaAddress").toString());
        const auto port = static_cast<quint16>(server->property("zelqaPort").toUInt());
        if (server->listen(address, port))
            m_log(QStringLiteral("%1 ポート %2 が空いたので待ち受けます").arg(address.toString()).arg(port));
    }
    if (listening()) {
        m_rebind.stop();
        Q_EMIT allListening();
    }
}

bool SnppServer::listening() const {
    return !m_servers.isEmpty() && std::all_of(m_servers.begin(), m_servers.end(),
                                               [](const QTcpServer* s) { return s->isListening(); });
}

quint16 SnppServer::boundPort(int i) const {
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

void SnppServer::accept(QTcpServer* server) {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        const QString peer = peerOf(socket);
        const auto refuse = [&](const QString& why) {
            m_log(QStringLiteral("%1: %2").arg(peer, why));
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
        // QTcpSocket ends a connection at the client's end of input, before
        // its replies are written: the session is served on a descriptor of
        // its own. Nothing was read from the socket yet.
        const int fd = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        socket->abort();
        socket->deleteLater();
        if (fd < 0) {
            m_log(QStringLiteral("%1: 接続を受け付けられません: %2").arg(peer, systemReason(errno)));
            continue;
        }
        auto* c = new Connection(m_nextId++, fd, peer, m_backend, m_options);
        m_connections.insert(c->id, c);
        m_log(QStringLiteral("%1: 接続しました").arg(c->peer));
        connect(&c->readable, &QSocketNotifier::activated, this, [this, c] { readFrom(c); });
        connect(&c->writable, &QSocketNotifier::activated, this, [this, c] {
            flush(c);
            if (m_connections.contains(c->id) && c->out.size() < kMaxUnreadReplies / 2)
                pump(c);
        });
        connect(&c->idle, &QTimer::timeout, this, [this, c] {
            if (c->closing)
                return;
            m_log(QStringLiteral("%1: 応答がないので切断します").arg(c->peer));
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
    m_log(QStringLiteral("%1: %2 -> %3")
              .arg(c->peer, c->session.lastEvent(),
                   replies.isEmpty() ? QString() : QString::fromUtf8(replies.last())));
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
        c->idle.start();
        const QList<QByteArray> replies = c->session.feed(line.text, line.tooLong);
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
    QPointer<SnppServer> self(this);
    switch (c->session.waiting()) {
    case SnppSession::Waiting::Nothing:
        return;
    case SnppSession::Waiting::Login: {
        const QByteArray name = c->session.pendingLoginName();
        QByteArray password = c->session.pendingLoginPassword();
        m_loginPool.start([self, check = m_loginCheck, id, name, password]() mutable {
            const SnppBackend::Login answer = check(name, password);
            password.fill('\0');
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, id, answer] {
                        if (self)
                            self->finishLogin(id, answer);
                    },
                    Qt::QueuedConnection);
        });
        return;
    }
    case SnppSession::Waiting::Lookup:
        m_lookupPool.start([self, id, work = c->session.pendingLookup()] {
            const Result<QList<QueuedRecipient>> found = work();
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, id, found] {
                        if (self)
                            self->finishLookup(id, found);
                    },
                    Qt::QueuedConnection);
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

void SnppServer::finishLogin(quint64 id, SnppBackend::Login answer) {
    Connection* c = m_connections.value(id);
    if (!c || c->closing)
        return; // gone or ended meanwhile: nothing it sent after the LOGIn is acted on
    const QList<QByteArray> replies = c->session.loginResult(answer);
    logEvent(c, replies);
    write(c, replies);
    if (c->session.closed())
        closeAfterWrite(c);
    pump(c);
}

void SnppServer::finishLookup(quint64 id, const Result<QList<QueuedRecipient>>& found) {
    Connection* c = m_connections.value(id);
    if (!c || c->closing)
        return;
    const QList<QByteArray> replies = c->session.lookupResult(found);
    logEvent(c, replies);
    write(c, replies);
    if (c->session.closed())
        closeAfterWrite(c);
    else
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
        const QList<QByteArray> replies = c->session.sendResult(
            i < ids.size() ? ids.at(i)
                           : Result<qint64>(Error{Error::Kind::Io, QStringLiteral("キューが答えません")}));
        logEvent(c, replies);
        write(c, replies);
        if (c->session.closed())
            closeAfterWrite(c);
        pump(c);
    }
}

void SnppServer::closeAfterWrite(Connection* c) {
    c->closing = true;
    c->pending.clear();
}

void SnppServer::drop(Connection* c, const QString& why) {
    if (!m_connections.remove(c->id))
        return;
    QString note = why;
    if (c->session.inData())
        note += QStringLiteral("（DATA の途中。何もキューに入れていません）");
    else if (c->session.waiting() != SnppSession::Waiting::Nothing || !c->pending.isEmpty())
        note += QStringLiteral("（答える前のコマンドは実行していません）");
    m_log(QStringLiteral("%1: 切断しました%2").arg(c->peer, note));
    c->readable.setEnabled(false);
    c->writable.setEnabled(false);
    c->idle.stop();
    c->throttle.stop();
    c->grace.stop();
    // Deleted once the notifier or timer that got here has returned.
    m_dropped.append(c);
    if (m_dropped.size() == 1)
        QMetaObject::invokeMethod(
            this, [this] { qDeleteAll(std::exchange(m_dropped, {})); }, Qt::QueuedConnection);
}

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
        return SnppBackend::Login::Refused;
    };
}
