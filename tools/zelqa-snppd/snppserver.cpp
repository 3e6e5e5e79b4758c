#include "snppserver.h"

#include "accounts.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {

// A client that does not read its replies is not served more commands until
// it has read most of them.
constexpr qint64 kMaxUnreadReplies = 64 * 1024;
// What is taken from a socket at once, and what Qt buffers for it.
constexpr qint64 kReadChunk = 4096;
constexpr qint64 kReadBuffer = 16 * 1024;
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
    Connection(quint64 newId, QTcpSocket* newSocket, SnppBackend& backend, const ServerOptions& options)
        : id(newId), socket(newSocket), peer(peerOf(newSocket)), reader(options.limits.lineLength),
          session(backend, options.limits, peer, options.requireLogin), tokens(options.commandsPerSecond) {
        refilled.start();
        idle.setSingleShot(true);
        idle.setInterval(options.idleTimeoutMs);
        throttle.setSingleShot(true);
        grace.setSingleShot(true);
        grace.setInterval(kCloseGraceMs);
    }

    quint64 id;
    QTcpSocket* socket;
    QString peer;
    SnppLineReader reader;
    SnppSession session;
    QList<SnppLineReader::Line> pending;
    double tokens;
    QElapsedTimer refilled;
    QTimer idle;
    QTimer throttle;
    QTimer grace;
    bool closing = false;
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
    m_rebind.setInterval(m_options.rebindIntervalMs);
    connect(&m_rebind, &QTimer::timeout, this, &SnppServer::bindPending);
}

SnppServer::~SnppServer() {
    m_loginPool.waitForDone();
    for (Connection* c : std::as_const(m_connections)) {
        c->socket->abort();
        delete c->socket;
        delete c;
    }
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
    for (Connection* c : std::as_const(m_connections))
        if (!c->closing) {
            write(c, {SnppSession::unavailableReply()});
            closeAfterWrite(c);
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
        socket->setReadBufferSize(kReadBuffer);
        auto* c = new Connection(m_nextId++, socket, m_backend, m_options);
        m_connections.insert(c->id, c);
        m_log(QStringLiteral("%1: 接続しました").arg(c->peer));
        const quint64 id = c->id;
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { pump(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
            if (c->socket->bytesToWrite() < kMaxUnreadReplies / 2)
                pump(c);
        });
        // Queued: a socket can report its end from inside a write, while
        // pump() is still using the connection.
        connect(
            socket, &QTcpSocket::disconnected, this,
            [this, id] {
                if (Connection* gone = m_connections.value(id))
                    drop(gone);
            },
            Qt::QueuedConnection);
        connect(&c->idle, &QTimer::timeout, this, [this, c] {
            m_log(QStringLiteral("%1: 応答がないので切断します").arg(c->peer));
            write(c, {SnppSession::idleTimeoutReply()});
            closeAfterWrite(c);
        });
        connect(&c->throttle, &QTimer::timeout, this, [this, c] { pump(c); });
        connect(&c->grace, &QTimer::timeout, socket, &QTcpSocket::abort);
        write(c, {SnppSession::greeting()});
        c->idle.start();
        pump(c);
    }
}

void SnppServer::write(Connection* c, const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines)
        c->socket->write(line + "\r\n");
}

void SnppServer::pump(Connection* c) {
    while (!c->closing && !c->session.loginPending()) {
        if (c->socket->bytesToWrite() > kMaxUnreadReplies)
            return; // bytesWritten comes back here
        if (c->pending.isEmpty()) {
            const QByteArray bytes = c->socket->read(kReadChunk);
            if (bytes.isEmpty())
                return;
            c->pending = c->reader.append(bytes);
            continue;
        }
        // DATA lines are the message, not commands: only commands are held
        // to the rate.
        if (!c->session.inData()) {
            const double rate = m_options.commandsPerSecond;
            c->tokens = std::min(rate, c->tokens + c->refilled.restart() * rate / 1000.0);
            if (c->tokens < 1.0) {
                c->throttle.start(static_cast<int>((1.0 - c->tokens) * 1000.0 / rate) + 1);
                return;
            }
            c->tokens -= 1.0;
        }
        const SnppLineReader::Line line = c->pending.takeFirst();
        c->idle.start();
        const QList<QByteArray> replies = c->session.feed(line.text, line.tooLong);
        if (!replies.isEmpty())
            m_log(QStringLiteral("%1: %2 -> %3")
                      .arg(c->peer, c->session.lastEvent(), QString::fromUtf8(replies.last())));
        write(c, replies);
        if (c->session.loginPending()) {
            startLogin(c);
            return;
        }
        if (c->session.closed()) {
            closeAfterWrite(c);
            return;
        }
    }
}

void SnppServer::startLogin(Connection* c) {
    const quint64 id = c->id;
    const QByteArray name = c->session.pendingLoginName();
    QByteArray password = c->session.pendingLoginPassword();
    QPointer<SnppServer> self(this);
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
}

void SnppServer::finishLogin(quint64 id, SnppBackend::Login answer) {
    Connection* c = m_connections.value(id);
    if (!c)
        return;
    const QList<QByteArray> replies = c->session.loginResult(answer);
    m_log(QStringLiteral("%1: %2 -> %3")
              .arg(c->peer, c->session.lastEvent(),
                   replies.isEmpty() ? QString() : QString::fromUtf8(replies.last())));
    write(c, replies);
    if (c->session.closed())
        closeAfterWrite(c);
    else
        pump(c);
}

void SnppServer::closeAfterWrite(Connection* c) {
    c->closing = true;
    c->idle.stop();
    c->throttle.stop();
    c->grace.start();
    c->socket->disconnectFromHost();
}

void SnppServer::drop(Connection* c) {
    m_connections.remove(c->id);
    c->socket->disconnect(this);
    QString note;
    if (c->session.inData())
        note = QStringLiteral("（DATA の途中。何もキューに入れていません）");
    m_log(QStringLiteral("%1: 切断しました%2").arg(c->peer, note));
    c->socket->deleteLater();
    delete c;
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
