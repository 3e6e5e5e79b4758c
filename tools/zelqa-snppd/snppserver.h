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
// Failed logins slow down the next check for the same address or account,
// and too many lock them out (loginthrottle.h); a failure's reply is held
// back for its delay, still in its turn.
//
// A connection is served on its own descriptor, so a client that closes its
// sending side (a script's "printf ... | nc") still gets every reply: the
// end of its input ends the session only once every line before it was
// answered. A client that resets the connection or stops reading is
// dropped, and what it sent that was not yet acted on is forgotten: a page
// reaches the queue only whole, at SEND, and only while its client is there.
// The replies to what one read brought are written together, in one send.
//
// A client that does no work for the idle timeout (only help, RESEt,
// level-3 or unknown commands, errors, or nothing) gets 421 and is closed,
// and so is one past the connection limit, past its address's share of the
// connections, or from an address outside the allowed networks. The log has
// one line per page (and per login, refusal and connection); with
// logCommands, one per command. Every log line has the client's control
// characters escaped.
//
// When accepting fails for want of file descriptors (EMFILE, ENFILE), the
// listening socket rests a moment and tries again, a longer moment each
// time, and the log says so once until a connection is accepted again.

#include "loginthrottle.h"
#include "snppsession.h"

#include "store/result.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <utility>

class QTcpServer;

struct ListenAddress {
    QHostAddress address;
    quint16 port = 444;
};

struct ServerOptions {
    QList<ListenAddress> listen;
    // Networks served; the others get 421. Empty: loopback only.
    QList<std::pair<QHostAddress, int>> allow;
    SnppLimits limits;
    // Commands of one connection a second: keeps one client from taking
    // the event loop from the others, far above what a client paging in a
    // loop sends (a flood of errors ends at limits.errors long before).
    int commandsPerSecond = 1000;
    int connections = 256;          // clients served at once
    int connectionsPerAddress = 64; // of them from one address
    int idleTimeoutMs = 120000;     // without work before a client is closed
    bool requireLogin = false;
    LoginLimits login;
    // A port another program holds: wait for it (true) or fail start().
    bool waitForPort = false;
    bool logCommands = false;    // a log line for every command, not only pages
    int rebindIntervalMs = 1000; // between tries while a listening port is taken
    int acceptRetryMs = 100;     // first rest after accepting failed, doubled up to 2 s
    // Milliseconds on a monotonic scale, for the login throttle; empty: the
    // real one.
    LoginThrottle::Clock clock;
};

// "ADDR:PORT", "[v6]:PORT", "ADDR" (port 444) or ":PORT" (all addresses,
// IPv4 and IPv6).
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
    // the error naming it, or with waitForPort tried again every
    // rebindIntervalMs (listening() tells when all are bound, and
    // allListening() is emitted then); any other failure is the error.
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
    void acceptFailed(QTcpServer* server, QAbstractSocket::SocketError error);
    void restAccepting(QTcpServer* server, const QString& why);
    int connectionsFrom(const QString& source) const;
    void log(const QString& line);
    void readFrom(Connection* c);
    void pump(Connection* c);
    void write(Connection* c, const QList<QByteArray>& lines);
    void flush(Connection* c);
    void logEvent(Connection* c, const QList<QByteArray>& replies);
    void startWaiting(Connection* c);
    void checkLogin(quint64 id);
    void finishLogin(quint64 id, SnppBackend::Login answer);
    void answerLogin(quint64 id, SnppBackend::Login answer);
    void finishLookup(quint64 id, const Result<QList<QueuedRecipient>>& found);
    void commitReady();
    void deliver(Connection* c, const QList<QByteArray>& replies);
    void closeAfterWrite(Connection* c);
    void drop(Connection* c, const QString& why = QString());

    SnppBackend& m_backend;
    LoginCheck m_loginCheck;
    ServerOptions m_options;
    Log m_log;
    QList<QTcpServer*> m_servers; // one per listen address, bound or not yet
    QTimer m_rebind;
    int m_acceptRestMs = 0;       // the next rest after a failed accept
    bool m_acceptFailing = false; // said so, and not accepted since
    LoginThrottle m_throttle;
    QHash<quint64, Connection*> m_connections;
    QList<Connection*> m_dropped; // ended, deleted on the next pass
    quint64 m_nextId = 1;
    QThreadPool m_loginPool;
    QThreadPool m_lookupPool;
    QList<quint64> m_sendsReady; // connections whose SEND waits for the next commit
    bool m_commitPosted = false;
};
