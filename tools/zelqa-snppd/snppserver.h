#pragma once

// The gateway's network side: listening sockets, one SnppSession per client,
// and the limits that keep one client from harming the others.
//
// How it works. Everything runs on the event loop's thread, never blocking
// it for a client: a connection's bytes are split into lines as they come
// and each line goes to its session in turn, at most commandsPerSecond of
// them a second (a faster client is slowed down, not served ahead of the
// others). Three steps leave the loop's turn to the others: a LOGIn's check
// (a small worker pool, the password hash is slow by design), the expansion
// of a large group (another pool, on a copy of the tables), and a SEND,
// whose page waits for the commit that takes every SEND ready in the same
// pass of the event loop (one transaction, one sync); each 250 is written
// only after the commit holding its page. Meanwhile the session takes no
// more lines, so every command is answered, and acted on, in its order.
//
// A connection is served on its own descriptor, so a client that closes its
// sending side (a script's "printf ... | nc") still gets every reply: the
// end of its input ends the session only once every line before it was
// answered. A client that resets the connection or stops reading is
// dropped, and what it sent that was not yet acted on is forgotten: a page
// reaches the queue only whole, at SEND, and only while its client is there.
// The replies to what one read brought are written together, in one send.
//
// A client that says nothing for the idle timeout gets 421 and is closed,
// and so is one past the connection limit or from an address outside the
// allowed networks. The log has one line per page (and per login, refusal
// and connection); with logCommands, one per command.

#include "snppsession.h"

#include "store/result.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <utility>

class QTcpServer;
class QTcpSocket;

struct ListenAddress {
    QHostAddress address;
    quint16 port = 444;
};

struct ServerOptions {
    QList<ListenAddress> listen;
    // Networks served; the others get 421. Empty: loopback only.
    QList<std::pair<QHostAddress, int>> allow;
    SnppLimits limits;
    int commandsPerSecond = 20;
    int connections = 32;       // clients served at once
    int idleTimeoutMs = 120000; // silence before a client is closed
    bool requireLogin = false;
    bool logCommands = false;    // a log line for every command, not only pages
    int rebindIntervalMs = 1000; // between tries while a listening port is taken
};

// "ADDR:PORT", "[v6]:PORT", "ADDR" (port 444) or ":PORT" (all addresses).
Result<ListenAddress> parseListenAddress(const QString& text);
// "10.0.0.0/8", "::1/128", "192.168.1.5" (one address).
Result<std::pair<QHostAddress, int>> parseAllow(const QString& text);
// peer is in one of allow (an IPv4 client on an IPv6 socket counts as IPv4).
bool isAllowed(const QHostAddress& peer, const QList<std::pair<QHostAddress, int>>& allow);

class SnppServer : public QObject {
    Q_OBJECT

public:
    using LoginCheck = std::function<SnppBackend::Login(const QByteArray& name, const QByteArray& password)>;
    // The check against the accounts file of dataDir (accounts.h).
    static LoginCheck accountsCheck(const QString& dataDir);
    using Log = std::function<void(const QString& line)>;

    // loginCheck runs on a worker thread; log gets one line per request.
    SnppServer(SnppBackend& backend, LoginCheck loginCheck, ServerOptions options, Log log,
               QObject* parent = nullptr);
    ~SnppServer() override;

    // Starts listening on every address. A port another program holds is
    // tried again every rebindIntervalMs (listening() tells when all are
    // bound); any other failure is the error.
    Status start();
    bool listening() const;
    // The port actually bound for address i (for ":0" in tests).
    quint16 boundPort(int i) const;
    // Closes the listening sockets and every connection (421 first).
    void stop();
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

Q_SIGNALS:
    void allListening();

private:
    struct Connection;
    void bindPending();
    void accept(QTcpServer* server);
    void readFrom(Connection* c);
    void pump(Connection* c);
    void write(Connection* c, const QList<QByteArray>& lines);
    void flush(Connection* c);
    void logEvent(Connection* c, const QList<QByteArray>& replies);
    void startWaiting(Connection* c);
    void finishLogin(quint64 id, SnppBackend::Login answer);
    void finishLookup(quint64 id, const Result<QList<QueuedRecipient>>& found);
    void commitReady();
    void closeAfterWrite(Connection* c);
    void drop(Connection* c, const QString& why = QString());

    SnppBackend& m_backend;
    LoginCheck m_loginCheck;
    ServerOptions m_options;
    Log m_log;
    QList<QTcpServer*> m_servers; // one per listen address, bound or not yet
    QTimer m_rebind;
    QHash<quint64, Connection*> m_connections;
    QList<Connection*> m_dropped; // ended, deleted on the next pass
    quint64 m_nextId = 1;
    QThreadPool m_loginPool;
    QThreadPool m_lookupPool;
    QList<quint64> m_sendsReady; // connections whose SEND waits for the next commit
    bool m_commitPosted = false;
};
