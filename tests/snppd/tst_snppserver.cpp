// The gateway's server in this process, driven over loopback sockets as a
// client drives it: every command of levels 1 and 2 and its replies, pages
// to users and groups reaching the durable queue, LOGIn, the limits, and
// clients that misbehave.

#include "accounts.h"
#include "gatewaybackend.h"
#include "snppclient.h"
#include "snppserver.h"

#include "queue/pagequeue.h"
#include "store/datasets.h"
#include "store/sjis.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <QSemaphore>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The tables' backend, with a way to hold a large group's expansion (which
// runs on a worker thread) until the test lets it go.
struct FixtureBackend : TablesBackend {
    using TablesBackend::TablesBackend;
    // Called by the server for each PAGEr; the base class decides whether the group is large
    // enough for the worker thread. The result is a callable that the worker runs later, so the
    // hold has to be wrapped into it here; waiting in this method would stop the caller instead.
    Lookup slowLookup(const QByteArray& pagerId) override {
        Lookup work = TablesBackend::slowLookup(pagerId);
        // An empty Lookup tells the caller there is no slow work. It must go back as it is: a
        // wrapper around it would look like work to do and then call an empty function.
        if (!work || !holdExpansion)
            return work;
        // Both functions are captured by value, so the worker runs its own copies and does not
        // read the member holdExpansion while the test's thread may be changing it.
        return [work, hold = holdExpansion] {
            hold();
            return work();
        };
    }
    // Empty unless a test sets it. It is read when a lookup is prepared, not when it runs, so set
    // it before the client sends its PAGEr.
    std::function<void()> holdExpansion;
};

// The server on a port of its own, with the office's tables and a queue in a
// temporary data directory.
struct Gateway {
    // maxWaiting: the share of the queue one address may hold (0: none);
    // loginCheck: the accounts file's check when empty.
    explicit Gateway(ServerOptions options = {}, int maxWaiting = 0, SnppServer::LoginCheck loginCheck = {}) {
        // The data files have to be on disk before the reload below reads them into the tables.
        writeOfficeData(dirs.programDir());
        const ReloadOutcome loaded = reloadDataFiles(
            tables, dirs.programDir(),
            {DataFile::Bell, DataFile::Conv, DataFile::Fix, DataFile::Kind, DataFile::User, DataFile::Group});
        // A constructor has no result to hand back, and QVERIFY here would only leave the
        // constructor, so the test would go on with a half-built gateway. qFatal ends the whole
        // run with the error's text.
        if (!loaded.ok())
            qFatal("%s", qPrintable(loaded.status.error().message));
        Result<std::unique_ptr<PageQueue>> opened = PageQueue::open(dirs.programDir());
        if (!opened)
            qFatal("%s", qPrintable(opened.error().message));
        queue = std::move(opened).value();
        // The backend gets two ways into the queue: one page at a time, or a batch in a single
        // commit. The lambdas capture this, so a Gateway has to stay where it was built and must
        // not be copied or moved.
        backend = std::make_unique<FixtureBackend>(
            tables,
            [this](const NewPage& page) -> Result<qint64> {
                // The flag is read at each call, so a test can make the queue refuse pages and
                // then accept them again within one session.
                if (sinkFails)
                    return Error{Error::Kind::Io, QStringLiteral("ディスクがいっぱいです")};
                return queue->enqueue(page);
            },
            [this](const QList<NewPage>& pages) {
                // Runs before anything of the batch is written, and also when sinkFails is about
                // to refuse it, so a test sees what was attempted and at what moment.
                if (beforeCommit)
                    beforeCommit(pages);
                // The batch has one result: either ids for all its pages or a single error. The
                // loop below spreads it out to one result per page.
                const Result<QList<qint64>> ids =
                    sinkFails ? Result<QList<qint64>>(
                                    Error{Error::Kind::Io, QStringLiteral("ディスクがいっぱいです")})
                              : queue->enqueueAll(pages);
                QList<Result<qint64>> each;
                // The results keep the order of the pages, since that is how an answer finds its
                // page. After a failed commit of three pages, the same error stands three times.
                for (qsizetype i = 0; i < pages.size(); ++i)
                    each.append(ids ? Result<qint64>(ids.value().at(i)) : Result<qint64>(ids.error()));
                return each;
            });
        // The count is asked of the queue itself and not kept per connection, so an address that
        // reconnects finds its earlier pages still counted.
        backend->setFairShare(maxWaiting,
                              [this](const QString& source) { return queue->waitingFrom(source); });
        // Port 0 lets the system pick a free port, so gateways of tests running side by side do
        // not collide; port() reads back the one chosen. A test that names its own addresses keeps
        // them.
        if (options.listen.isEmpty())
            options.listen = {ListenAddress{QHostAddress(QHostAddress::LocalHost), 0}};
        const QString dir = dirs.programDir();
        // The accounts file is looked up in the gateway's own directory. It may be written after
        // this point: login() adds its account once the server is running and is still let in.
        if (!loginCheck)
            loginCheck = SnppServer::accountsCheck(dir);
        // The server keeps using the backend by reference, so the backend has to be complete here
        // and has to outlive the server.
        server = std::make_unique<SnppServer>(*backend, loginCheck, options,
                                              [this](const QString& line) { log.append(line); });
        if (!server->start())
            qFatal("the server does not start");
    }
    // The port really bound for the first listen address, known only after start().
    quint16 port() const { return server->boundPort(0); }
    QList<QueuedPage> pages() const {
        // Reads the queue anew at each call. A listing that fails comes back as an empty list and
        // not as an error.
        const Result<QList<QueuedPage>> listed = queue->list();
        return listed ? listed.value() : QList<QueuedPage>{};
    }
    // A client past the greeting.
    std::unique_ptr<SnppClient> client() {
        auto c = std::make_unique<SnppClient>();
        // A connection the server turns away gets a 421 line in place of the greeting, so the
        // caller receives null. Tests therefore check the pointer first, and some use it just to
        // see that there is room again.
        if (!c->connectTo(port()) || c->readLine() != SnppSession::greeting())
            return nullptr;
        return c;
    }

    // From here to server, each member comes after the ones it uses. C++ destroys them in reverse,
    // so the server goes before the backend it refers to, and the queue before the directories it
    // was opened in. Keep this order when adding one.
    TempDirs dirs;
    Tables tables;
    std::unique_ptr<PageQueue> queue;
    std::unique_ptr<FixtureBackend> backend;
    std::unique_ptr<SnppServer> server;
    bool sinkFails = false;
    std::function<void(const QList<NewPage>&)> beforeCommit; // the pages of each commit
    // The lines the server reported, in order. Tests join them and search the text, so the wording
    // of a log line is part of what they check.
    QStringList log;
};

// A client on a plain socket, for what QTcpSocket does not do: close only its
// sending side, or reset the connection. Waits on the event loop, so the
// server in this process keeps running.
class RawClient {
public:
    // After reset() the descriptor is -1 and there is nothing left to close.
    ~RawClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connectTo(quint16 port) {
        // Non-blocking, because the server lives on this same thread: a call that waited in the
        // kernel would keep the server from ever answering.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS)
            return false;
        // connect() normally returns with EINPROGRESS, and the socket turns writable when the
        // attempt is over. The poll has a zero timeout and so does not block; qWaitFor runs the
        // event loop between tries and gives up after five seconds.
        return QTest::qWaitFor(
            [&] {
                pollfd p{m_fd, POLLOUT, 0};
                return ::poll(&p, 1, 0) == 1;
            },
            5000);
    }
    void send(const QByteArray& bytes) {
        // One call has to take all the bytes. A short count is recorded as a failure and not
        // retried, which suits the short scripts sent here.
        QCOMPARE(::send(m_fd, bytes.constData(), bytes.size(), 0), bytes.size());
    }
    // The server sees the end of the client's input, while the other direction stays open for its
    // replies.
    void halfClose() { ::shutdown(m_fd, SHUT_WR); }
    // Ends the connection with a reset, as a client that crashed or lost its
    // network is seen.
    void reset() {
        // Linger switched on with zero seconds makes close() drop the connection with a reset
        // instead of the usual orderly end.
        const linger abortive{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        ::close(m_fd);
        // Marks the socket as gone, so the destructor does not close a number that may meanwhile
        // belong to another descriptor.
        m_fd = -1;
    }
    // What the server sent until it closed the connection; false when it did
    // not close within waitMs.
    bool readToEnd(QByteArray& got, int waitMs = 10000) {
        // Only an orderly close counts as the end. A reset makes take() return -1, so the wait
        // runs out and the result is false.
        return QTest::qWaitFor([&] { return take(got) == 0; }, waitMs);
    }
    // Waits until what came so far ends with text.
    bool readUntil(QByteArray& got, const QByteArray& text, int waitMs = 5000) {
        return QTest::qWaitFor(
            [&] {
                // What take() returns is ignored here, as only the text matters. Bytes are
                // appended to got, so the match covers earlier calls with the same buffer, and it
                // fails if anything has arrived after the wanted text.
                take(got);
                return got.endsWith(text);
            },
            waitMs);
    }

private:
    // 0 at the end of the connection, else -1.
    int take(QByteArray& got) {
        // Drains what the kernel holds without waiting. The -1 stands both for "nothing more yet"
        // and for a failed socket; the callers simply try again until their time is up.
        char buffer[4096];
        while (true) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                got.append(buffer, n);
            else
                return n == 0 ? 0 : -1;
        }
    }

    // -1 while there is no socket.
    int m_fd = -1;
};

// One command of a script and the start of the last line of its reply.
struct Step {
    // The reply is compared as a prefix, so "250" accepts any success, while a longer text pins
    // down the wording.
    QByteArray line;
    QByteArray reply;
};

} // namespace

// Lets the test tables carry a list of steps through addColumn() and QFETCH. The macro has to
// stand outside any namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(QList<Step>)

class TestSnppServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared; one whose name ends in _data fills the table
    // for the test of the same name. No state passes between them: a test that needs a server
    // builds its own Gateway, with its own directory and port.
    void greeting();
    void severalAddressesAndIpv6();
    void commands_data();
    void commands();
    void helpLines();
    void pagesReachTheQueue();
    void shiftJisAndUtf8();
    void dataWithDotStuffing();
    void holdUntilQueuesForThatTime();
    void queueRefusalAnswers554();
    void login_data();
    void login();
    void accountsFileIsPrivate();
    void lineLimit();
    void messageLimit();
    void pagerAndPageLimits();
    void errorLimitEnds421();
    void connectionLimit();
    void idleTimeout();
    void commandsAreSlowedNotRefused();
    void addressNotAllowed();
    void binaryJunkNeverCrashesOrQueues();
    void clientVanishingMidDataQueuesNothing();
    void halfCloseStillGetsEveryReply_data();
    void halfCloseStillGetsEveryReply();
    void resetWhileLoginIsCheckedQueuesNothingMore();
    void twoClientsAtOnce();
    void defaultsServeFiftyClientsFromOneHost();
    void listenOnAllAddressesIsDualStack();
    void shareOfTheQueuePerAddressAcrossReconnects();
    void connectionsPerAddress();
    void idleWhateverItSendsThatDoesNoWork();
    void failedLoginsAreDelayedThenLockedOut();
    void missingAccountCostsOneHashLikeAWrongPassword();
    void pinAndControlCharactersNeverReachTheLogRaw();
    void acceptResumesAfterRunningOutOfDescriptors();
    void largeGroupExpandsWhileOthersAreServed();
    void sendsReadyTogetherShareOneCommit();
    void shareOfTheQueueCountsTheSameCommit();
    void logLevel();
};

void TestSnppServer::greeting() {
    Gateway gateway;
    SnppClient client;
    QVERIFY(client.connectTo(gateway.port()));
    // The greeting is spelled out here, while Gateway::client() compares with the session's own
    // text. A change of wording is therefore noticed here even though the other tests would go on
    // passing.
    QCOMPARE(client.readLine(), QByteArray("220 SNPP (V3) Gateway Ready"));
    QCOMPARE(client.command("QUIT"), QByteArray("221 OK, Goodbye"));
    QVERIFY(client.waitClosed());
}

void TestSnppServer::severalAddressesAndIpv6() {
    QTcpServer probe;
    // Tries whether this machine can listen on ::1 at all. Without that the gateway would fail to
    // start and end the whole run, so the test is skipped instead.
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback here");
    probe.close();
    ServerOptions options;
    // boundPort(i) follows the order of this list. Each entry asks for a port of its own, so the
    // two numbers will generally differ.
    options.listen = {ListenAddress{QHostAddress(QHostAddress::LocalHost), 0},
                      ListenAddress{QHostAddress(QHostAddress::LocalHostIPv6), 0}};
    Gateway gateway(options);
    QVERIFY(gateway.server->listening());
    for (int i = 0; i < 2; ++i) {
        SnppClient client;
        QVERIFY(client.connectTo(gateway.server->boundPort(i), i == 0 ? u8("127.0.0.1") : u8("::1")));
        QCOMPARE(client.readLine(), QByteArray("220 SNPP (V3) Gateway Ready"));
        QCOMPARE(client.command("PAGE 1"), QByteArray("250 Pager ID Accepted"));
    }
    // An IPv6 address is logged in brackets, which keeps its colons apart from the one before the
    // port.
    QVERIFY2(gateway.log.join(u8("\n")).contains(u8("[::1]:")), qPrintable(gateway.log.join(u8("\n"))));
}

// Each row is a script for a fresh gateway and the number of pages the queue must hold afterwards.
// A row ending in 0 also shows that nothing slipped into the queue despite the replies.
void TestSnppServer::commands_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("queued");

    QTest::newRow("page a user by UserId") << QList<Step>{{"PAGE 1", "250 Pager ID Accepted"},
                                                          {"MESS 0120", "250 Message OK"},
                                                          {"SEND", "250 Message Sent Successfully"}}
                                           << 1;
    QTest::newRow("lower case, long forms") << QList<Step>{{"pager 1", "250 Pager ID Accepted"},
                                                           {"message 0120", "250 Message OK"},
                                                           {"send", "250 Message Sent Successfully"}}
                                            << 1;
    QTest::newRow("mixed case, first four letters")
        << QList<Step>{{"PaGeXYZ 1", "250 Pager ID Accepted"},
                       {"mEsSaGe 0120", "250 Message OK"},
                       {"SeNdIt", "250 Message Sent Successfully"}}
        << 1;
    QTest::newRow("RESEt forgets the page")
        << QList<Step>{{"PAGE 1", "250"},
                       {"MESS 1", "250"},
                       {"RESE", "250 RESET OK"},
                       {"SEND", "503 Error, Pager ID or Message Incomplete"}}
        << 0;
    // SEND needs both a pager and a message; this row and the next leave out one each and get the
    // same 503.
    QTest::newRow("SEND without a message")
        << QList<Step>{{"PAGE 1", "250"}, {"SEND", "503 Error, Pager ID or Message Incomplete"}} << 0;
    QTest::newRow("SEND without a pager")
        << QList<Step>{{"MESS 1", "250"}, {"SEND", "503 Error, Pager ID or Message Incomplete"}} << 0;
    // The first message stands until it is sent or reset. DATA is refused at once with 503 and not
    // answered 354, so the client does not begin to send text that would then be read as commands.
    QTest::newRow("second message") << QList<Step>{{"MESS 1", "250"},
                                                   {"MESS 2", "503 ERROR, Message Already Entered"},
                                                   {"DATA", "503 ERROR, Message Already Entered"}}
                                    << 0;
    QTest::newRow("empty message") << QList<Step>{{"MESS", "550 Error, Invalid Message"}} << 0;
    // The reply repeats the ID that was not found. With no ID given there is nothing to repeat,
    // and the parentheses are left out as well.
    QTest::newRow("unknown pager ID") << QList<Step>{{"PAGE 無い", "550 Error, Invalid Pager ID (無い)"},
                                                     {"PAGE", "550 Error, Invalid Pager ID"}}
                                      << 0;
    // What follows the ID is taken as a PIN and does not take part in the lookup: "1 4321" finds
    // user 1. In a refusal the client gets its own text back, PIN included; the log is treated
    // differently.
    QTest::newRow("pager ID with a PIN")
        << QList<Step>{{"PAGE 1 4321", "250 Pager ID Accepted"},
                       {"PAGE 無い 4321", "550 Error, Invalid Pager ID (無い 4321)"}}
        << 0;
    // The group is refused already at PAGEr, with the same reply as an unknown ID, so a SEND
    // cannot end up with nobody to call.
    QTest::newRow("group of no user")
        << QList<Step>{{"PAGE 空き", "550 Error, Invalid Pager ID (空き)"}} << 0;
    // MESSage is accepted although this pager takes digits only: whether a text converts depends
    // on each recipient's pager type, and that is checked at SEND. The reply names the recipient
    // and the character that failed.
    QTest::newRow("message that does not convert")
        << QList<Step>{{"PAGE 山田", "250"},
                       {"MESS ABC", "250"},
                       {"SEND", "550 Error, failed (山田: 「A」を"}}
        << 0;
    // Sent as the desktop program sends it: a digits-only pager's message
    // is dialled as it is, whatever its length; a converted one is split
    // into calls where the converter put its separators.
    QTest::newRow("digits-only message longer than the pager type's maximum")
        << QList<Step>{{"PAGE 1", "250"},
                       {"MESS 0123456789012", "250"},
                       {"SEND", "250 Message Sent Successfully"}}
        << 1;
    // The reply tells how many calls the message takes: eight letters make two calls in
    // messageLimit(), twelve make three here. It remains one page in the queue, hence the 1.
    QTest::newRow("converted message longer than the pager type's maximum")
        << QList<Step>{{"PAGE 鈴木", "250"},
                       {"MESS AAAAAAAAAAAA", "250"},
                       {"SEND", "250 Message Sent Successfully (3 calls)"}}
        << 1;
    // A page goes to its whole list of recipients or to nobody. Had the members been queued one by
    // one, those who can take "12" would have been paged before the refusal.
    QTest::newRow("one member cannot take it: nothing queued")
        << QList<Step>{{"PAGE 混合", "250"}, {"MESS 12", "250"}, {"SEND", "550 Error, failed (鈴木: 「1」を"}}
        << 0;
    // The parameter is checked as a whole: "12" is refused although it begins with a valid level.
    QTest::newRow("LEVEl") << QList<Step>{{"LEVE 1", "250 OK, Alpha/Numeric Service Level Accepted"},
                                          {"LEVE 12", "550 Error, Invalid Service Level"},
                                          {"LEVE high", "550 Error, Invalid Service Level"}}
                           << 0;
    // Only 0 and 1 are valid, and both get the same reply.
    QTest::newRow("ALERt") << QList<Step>{{"ALER 1", "250 OK, Alert Override Accepted"},
                                          {"ALER 0", "250 OK, Alert Override Accepted"},
                                          {"ALER 2", "550 Error, Invalid Alert Parameter"}}
                           << 0;
    QTest::newRow("COVErage") << QList<Step>{{"COVE 2", "550 Error, Invalid Alternate Region"}} << 0;
    QTest::newRow("CALLerid") << QList<Step>{{"CALL 0311112222", "250 Caller ID Accepted"},
                                             {"CALL", "550 Error, Invalid Caller ID"}}
                              << 0;
    QTest::newRow("SUBJect") << QList<Step>{{"SUBJ 障害", "250 Message Subject Accepted"}} << 0;
    // The digits are year, month, day, hour, minute and second, two each. The first line is 24
    // December 2026 at 18:30 in the given zone; the second has a month 13 and is refused, as is
    // text that is not digits.
    QTest::newRow("HOLDuntil") << QList<Step>{{"HOLD 261224183000 +0900", "250 Delayed Messaging Selected"},
                                              {"HOLD 261324183000", "550 Error, Invalid Delivery Date/Time"},
                                              {"HOLD soon", "550 Error, Invalid Delivery Date/Time"}}
                               << 0;
    // A 500 counts towards the error limit, so a row like this has to stay below the default
    // number of errors for its last command to be answered.
    QTest::newRow("level 3 commands: not implemented, the session goes on")
        << QList<Step>{{"2WAY", "500 Command Not Implemented, Try Again"},
                       {"PING 1", "500 Command Not Implemented, Try Again"},
                       {"MSTA 1 2", "500 Command Not Implemented, Try Again"},
                       {"PAGE 1", "250 Pager ID Accepted"}}
        << 0;
    // An empty line is answered too: a client counting one reply per line it sent does not fall
    // out of step.
    QTest::newRow("unknown commands") << QList<Step>{{"SITE HELP", "500 Command Not Implemented, Try Again"},
                                                     {"XYZZY", "500 Command Not Implemented, Try Again"},
                                                     {"", "500 Command Not Implemented, Try Again"}}
                                      << 0;
    // A successful SEND clears the page, so repeating it gives 503 and not a second copy. The
    // session itself stays usable: the second PAGEr and MESSage start afresh, which makes two
    // pages in all.
    QTest::newRow("two pages in one session")
        << QList<Step>{{"PAGE 1", "250"},
                       {"MESS 1", "250"},
                       {"SEND", "250 Message Sent Successfully"},
                       {"SEND", "503 Error, Pager ID or Message Incomplete"},
                       {"PAGE 3", "250"},
                       {"MESS 2", "250"},
                       {"SEND", "250 Message Sent Successfully"}}
        << 2;
    QTest::newRow("QUIT") << QList<Step>{{"QUIT", "221 OK, Goodbye"}} << 0;
}

void TestSnppServer::commands() {
    QFETCH(QList<Step>, steps);
    QFETCH(int, queued);
    Gateway gateway;
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    for (const Step& step : steps) {
        const QByteArray got = client->command(step.line);
        // The failure text shows both the command and the reply, as a row's name alone would not
        // tell which step went wrong.
        QVERIFY2(got.startsWith(step.reply), (step.line + " -> " + got).constData());
    }
    // No waiting is needed: the 250 for a SEND is given only after the page is in the queue.
    QCOMPARE(gateway.pages().size(), queued);
}

void TestSnppServer::helpLines() {
    Gateway gateway;
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    client->send("HELP");
    const QList<QByteArray> lines = client->reply();
    QVERIFY(lines.size() > 2);
    // The bound leaves out the last line, which has the code 250 and not 214 and marks the end of
    // the help for the client.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith("214 "), lines.at(i).constData());
    QCOMPARE(lines.last(), QByteArray("250 End of Help Information"));
}

// Tries three pages in one session. The first two each have a recipient who cannot take the
// message and must leave the queue empty; only the third is queued, and its stored fields are then
// compared one by one.
void TestSnppServer::pagesReachTheQueue() {
    Gateway gateway;
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    // A group's members that are users, then another user by name; caller
    // ID and subject ride along.
    for (const QByteArray& line : {QByteArray("PAGE 当番"), QByteArray("PAGE 鈴木"), QByteArray("CALL 0399"),
                                   QByteArray("SUBJ 障害"), QByteArray("MESS A")})
        QVERIFY2(client->command(line).startsWith("250"), line.constData());
    // 山田 and 佐藤 (digits only) cannot take "A": nothing is queued.
    QVERIFY(client->command("SEND").startsWith("550 Error, failed (山田"));
    QVERIFY(gateway.pages().isEmpty());
    // Starts the next attempt from nothing, so no pager or message of the refused page is carried
    // into it.
    QCOMPARE(client->command("RESE"), QByteArray("250 RESET OK"));
    // The group takes digits, but user 2 does not, and that one recipient is enough to refuse the
    // page for the others.
    for (const QByteArray& line : {QByteArray("PAGE 当番"), QByteArray("PAGE 2"), QByteArray("MESS 0120")})
        QVERIFY(client->command(line).startsWith("250"));
    // 鈴木's pager type converts digits? No: it knows only "A" and ".".
    QVERIFY(client->command("SEND").startsWith("550 Error, failed (鈴木"));
    QCOMPARE(client->command("RESE"), QByteArray("250 RESET OK"));
    for (const QByteArray& line :
         {QByteArray("PAGE 当番"), QByteArray("CALL 0399"), QByteArray("SUBJ 障害"), QByteArray("MESS 0120")})
        QVERIFY(client->command(line).startsWith("250"));
    QCOMPARE(client->command("SEND"), QByteArray("250 Message Sent Successfully"));

    const QList<QueuedPage> pages = gateway.pages();
    QCOMPARE(pages.size(), 1);
    const NewPage& page = pages.first().page;
    QCOMPARE(page.recipients.size(), 2); // member 9 names no user and is left out
    // Recipients stand in the group's member order. The client wrote in UTF-8, yet names and
    // subject are stored in Shift_JIS, as the tables are, hence sj() in the comparisons.
    QCOMPARE(page.recipients.at(0).name, sj("山田"));
    QCOMPARE(page.recipients.at(0).number, QByteArray("0312345678"));
    QCOMPARE(page.recipients.at(0).bellId, QByteArray("1"));
    QCOMPARE(page.recipients.at(1).name, sj("佐藤"));
    QCOMPARE(page.message, QByteArray("0120"));
    QCOMPARE(page.callerId, QByteArray("0399"));
    QCOMPARE(page.subject, sj("障害"));
    // Without a HOLDuntil the page may have no due time or one that has already come; either way
    // it can be called at once.
    QVERIFY(!page.due.isValid() || page.due <= QDateTime::currentDateTimeUtc());
    // The client is kept as address and port. After a LOGIn with an account its name follows,
    // which login() checks.
    QVERIFY2(page.client.startsWith(u8("127.0.0.1:")), qPrintable(page.client));
}

void TestSnppServer::shiftJisAndUtf8() {
    Gateway gateway;
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    // The same kind of name is found whether its bytes are Shift_JIS or UTF-8; no command
    // announces the encoding, so it has to be told from the bytes.
    QVERIFY(client->command("PAGE " + sj("山田")).startsWith("250 Pager ID Accepted"));
    QVERIFY(client->command("PAGE " + u8("佐藤").toUtf8()).startsWith("250 Pager ID Accepted"));
    // Valid in neither encoding: 0x81 begins a two-byte Shift_JIS character but 0x20 cannot end
    // one, and 0xff does not occur in UTF-8.
    QVERIFY(client->command("PAGE \x81\x20\xff").startsWith("550 Error, Invalid Pager ID"));
    // 山田 again, by UserId and in his group: still paged once.
    QVERIFY(client->command("PAGE 1").startsWith("250 Pager ID Accepted"));
    QVERIFY(client->command("PAGE " + u8("当番").toUtf8()).startsWith("250 Pager ID Accepted"));
    // This character has no Shift_JIS form, so the text is refused when it is entered. The refused
    // text does not count as a message, so the next MESSage is accepted and does not get 503.
    QVERIFY(client->command("MESS " + u8("😀").toUtf8()).startsWith("550 Error, Invalid Message"));
    QCOMPARE(client->command("MESS 0120"), QByteArray("250 Message OK"));
    QCOMPARE(client->command("SEND"), QByteArray("250 Message Sent Successfully"));
    QCOMPARE(gateway.pages().size(), 1);
    // Four PAGEr commands were accepted, and with the group's two members they name five
    // recipients; without the repeats two are left, 山田 and 佐藤.
    QCOMPARE(gateway.pages().first().page.recipients.size(), 2);
}

void TestSnppServer::dataWithDotStuffing() {
    Gateway gateway;
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    QCOMPARE(client->command("PAGE 鈴木"), QByteArray("250 Pager ID Accepted"));
    QCOMPARE(client->command("DATA"), QByteArray("354 Begin Input; End with <CRLF>'.'<CRLF>"));
    // No reply until the "." line; a leading "." was doubled by the client.
    client->sendRaw("A\r\n..A\r\n...\r\n.\r\n");
    // The whole text gets a single reply. One more for any of its lines would shift each later
    // reply by one.
    QCOMPARE(client->reply(), QList<QByteArray>{"250 Message OK"});
    QCOMPARE(client->command("SEND"), QByteArray("250 Message Sent Successfully"));
    QCOMPARE(gateway.pages().size(), 1);
    // One leading "." is taken off where it was doubled, and the lines are joined with nothing
    // between them: "A", ".A" and ".." become "A.A..".
    QCOMPARE(gateway.pages().first().page.message, QByteArray("A.A.."));

    // A DATA ended at once is no message.
    QCOMPARE(client->command("PAGE 鈴木"), QByteArray("250 Pager ID Accepted"));
    QVERIFY(client->command("DATA").startsWith("354"));
    QVERIFY(client->command(".").startsWith("550 Error, Invalid Message"));
}

void TestSnppServer::holdUntilQueuesForThatTime() {
    Gateway gateway;
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    for (const QByteArray& line :
         {QByteArray("PAGE 1"), QByteArray("HOLD 271224183000 +0900"), QByteArray("MESS 0120")})
        QVERIFY(client->command(line).startsWith("250"));
    QCOMPARE(client->command("SEND"), QByteArray("250 Message Sent Successfully"));
    QCOMPARE(gateway.pages().size(), 1);
    const QDateTime due = gateway.pages().first().page.due;
    // 18:30 at +0900 is 09:30 in UTC on the same day.
    QCOMPARE(due.toUTC(), QDateTime(QDate(2027, 12, 24), QTime(9, 30), Qt::UTC));
    // The first try is set to the due time itself, so the queue does not offer the page for
    // calling before then.
    QCOMPARE(gateway.pages().first().nextTry.toUTC(), due.toUTC());
}

void TestSnppServer::queueRefusalAnswers554() {
    Gateway gateway;
    gateway.sinkFails = true;
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    QVERIFY(client->command("PAGE 1").startsWith("250"));
    QVERIFY(client->command("MESS 0120").startsWith("250"));
    // The queue's own error text is passed on to the client in parentheses.
    QCOMPARE(client->command("SEND"), QByteArray("554 Error, failed (ディスクがいっぱいです)"));
    // The page is still there for another SEND once the queue takes it.
    gateway.sinkFails = false;
    QCOMPARE(client->command("SEND"), QByteArray("250 Message Sent Successfully"));
    QCOMPARE(gateway.pages().size(), 1);
}

void TestSnppServer::login_data() {
    QTest::addColumn<bool>("requireLogin");
    QTest::addColumn<QList<Step>>("steps");
    // The test tells a null string from an empty one: QString() means no page is expected, while
    // u8("") means one page whose client has no account name. Do not exchange the two in a row.
    QTest::addColumn<QString>("client"); // the end of the queued page's client, empty: nothing queued

    // The common end of most rows: one whole page. Each step asks only for a 250.
    const QList<Step> page = {{"PAGE 1", "250"}, {"MESS 0120", "250"}, {"SEND", "250"}};
    // The password contains a space: after the account name, the rest of the line is the password.
    QTest::newRow("right password") << false
                                    << QList<Step>{{"LOGI ops s3cret pass", "250 Login Accepted"}} + page
                                    << u8(" ops");
    // Where a login is not required, a refused one does not bar the session from paging, but the
    // page must not carry the name that was tried.
    QTest::newRow("wrong password") << false
                                    << QList<Step>{{"LOGI ops secret", "550 Error, Invalid Login"}} + page
                                    << u8("");
    QTest::newRow("account without a password given")
        << false << QList<Step>{{"LOGI ops", "550 Error, Invalid Login"}} << QString();
    QTest::newRow("no such account: anonymous")
        << false << QList<Step>{{"LOGI alice", "250 Login Accepted"}} + page << u8("");
    // With a login required, an unknown name gets the same reply as a wrong password, so the
    // answer does not tell whether the account exists.
    QTest::newRow("no such account, login required")
        << true
        << QList<Step>{{"LOGI alice", "550 Error, Invalid Login"}, {"PAGE 1", "550 Error, Login Required"}}
        << QString();
    QTest::newRow("login required, not given")
        << true << QList<Step>{{"PAGE 1", "550 Error, Login Required"}} << QString();
    QTest::newRow("login required, given")
        << true << QList<Step>{{"login ops s3cret pass", "250 Login Accepted"}} + page << u8(" ops");
}

void TestSnppServer::login() {
    QFETCH(bool, requireLogin);
    QFETCH(QList<Step>, steps);
    QFETCH(QString, client);
    ServerOptions options;
    options.requireLogin = requireLogin;
    Gateway gateway(options);
    // Written while the server is already running, so the check has to read the file at the LOGIn
    // and not at the start.
    QVERIFY(accounts::setPassword(gateway.dirs.programDir(), "ops", "s3cret pass"));
    const std::unique_ptr<SnppClient> c = gateway.client();
    QVERIFY(c);
    for (const Step& step : steps) {
        const QByteArray got = c->command(step.line);
        QVERIFY2(got.startsWith(step.reply), (step.line + " -> " + got).constData());
    }
    const QList<QueuedPage> pages = gateway.pages();
    QCOMPARE(pages.size(), client.isNull() ? 0 : 1);
    if (!client.isNull()) {
        QVERIFY2(pages.first().page.client.endsWith(client), qPrintable(pages.first().page.client));
        // The space comes only with an account name after the address, so an anonymous client must
        // have none.
        QCOMPARE(pages.first().page.client.contains(u8(" ")), !client.isEmpty());
    }
    // Nothing of a password in the log.
    const QString log = gateway.log.join(u8("\n"));
    // One of these words belongs to the right password and the other to the wrong one; neither
    // attempt may leave its text behind.
    QVERIFY2(!log.contains(u8("s3cret")) && !log.contains(u8("secret")), qPrintable(log));
}

void TestSnppServer::accountsFileIsPrivate() {
    TempDirs dirs;
    QVERIFY(accounts::setPassword(dirs.programDir(), "ops", "one"));
    QVERIFY(accounts::setPassword(dirs.programDir(), "dev", "two"));
    // Setting a password again replaces the account's line. Two accounts after three calls make
    // the two line ends counted below, and the old password "one" no longer works.
    QVERIFY(accounts::setPassword(dirs.programDir(), "ops", "three"));
    QFile file(dirs.path(accounts::fileName()));
    // Masks out the bits for group and others and expects none of them to be set; the owner's own
    // bits do not matter here.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                   QFileDevice::WriteOther),
             QFileDevice::Permissions());
    const QByteArray content = dirs.readFile(accounts::fileName());
    QCOMPARE(content.count('\n'), 2);
    QVERIFY(!content.contains("three") && !content.contains("two"));
    QCOMPARE(accounts::check(dirs.programDir(), "ops", "three"), accounts::Check::Accepted);
    QCOMPARE(accounts::check(dirs.programDir(), "ops", "one"), accounts::Check::Refused);
    QCOMPARE(accounts::check(dirs.programDir(), "dev", "two"), accounts::Check::Accepted);
    // An unknown name has a result of its own and is not simply refused: the server needs the
    // difference to let such a client go on as anonymous.
    QCOMPARE(accounts::check(dirs.programDir(), "nobody", ""), accounts::Check::NoAccount);
    // LOGIn ends the name at the first space, so an account named like this could not be entered.
    // An empty password is refused as well.
    QVERIFY(!accounts::setPassword(dirs.programDir(), "two words", "x"));
    QVERIFY(!accounts::setPassword(dirs.programDir(), "ops", ""));
}

void TestSnppServer::lineLimit() {
    ServerOptions options;
    // The command below is 205 bytes long, more than six times this limit, so it is found too long
    // well before its line end.
    options.limits.lineLength = 32;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    QVERIFY(client->command("MESS " + QByteArray(200, '1'))
                .startsWith("550 Error, Line Too Long (limit 32 bytes)"));
    // The rest of the long line was thrown away, not read as a command.
    QCOMPARE(client->command("PAGE 1"), QByteArray("250 Pager ID Accepted"));
    QCOMPARE(client->command("MESS 0120"), QByteArray("250 Message OK"));
    QCOMPARE(client->command("SEND"), QByteArray("250 Message Sent Successfully"));
    // Exactly the later text: none of the 200 ones found its way into the message.
    QCOMPARE(gateway.pages().first().page.message, QByteArray("0120"));
}

void TestSnppServer::messageLimit() {
    ServerOptions options;
    // Eight bytes are still accepted further down and nine are refused, so the limit itself is
    // allowed.
    options.limits.messageBytes = 8;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    QVERIFY(client->command("PAGE 鈴木").startsWith("250"));
    QVERIFY(client->command("MESS AAAAAAAAA").startsWith("550 Error, Message Too Long (limit 8 bytes)"));
    QVERIFY(client->command("DATA").startsWith("354"));
    // No single line is too long; their sum of 9 bytes is. The refusal comes only after the
    // closing ".", as the client reads no reply before then and the remaining lines must not be
    // taken for commands.
    client->sendRaw("AAAA\r\nAAAA\r\nA\r\n.\r\n");
    QVERIFY(client->reply().value(0).startsWith("550 Error, Message Too Long (limit 8 bytes)"));
    // The part that did fit is not kept as a shortened message, so there is none to send.
    QVERIFY(client->command("SEND").startsWith("503"));
    QVERIFY(client->command("MESS AAAAAAAA").startsWith("250"));
    // 16 digits, more than the pager type's 12: two calls, one page.
    QCOMPARE(client->command("SEND"), QByteArray("250 Message Sent Successfully (2 calls)"));
    QCOMPARE(gateway.pages().size(), 1);
}

void TestSnppServer::pagerAndPageLimits() {
    ServerOptions options;
    options.limits.pagersPerPage = 2;
    options.limits.pagesPerSession = 1;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    QVERIFY(client->command("PAGE 1").startsWith("250"));
    QVERIFY(client->command("PAGE 3").startsWith("250"));
    // The limit counts what was entered: user 1 is already on the page, but the third PAGEr is
    // refused all the same. The first two remain and the page can be sent.
    QCOMPARE(client->command("PAGE 1"), QByteArray("552 Maximum Entries Exceeded"));
    QVERIFY(client->command("MESS 1").startsWith("250"));
    QVERIFY(client->command("SEND").startsWith("250"));
    // The session's limit is applied at SEND: a second page can be put together as usual and is
    // refused only there, without being queued.
    QVERIFY(client->command("PAGE 1").startsWith("250"));
    QVERIFY(client->command("MESS 2").startsWith("250"));
    QVERIFY(client->command("SEND").startsWith("554 Error, failed (at most 1 pages per connection)"));
    QCOMPARE(gateway.pages().size(), 1);
}

void TestSnppServer::errorLimitEnds421() {
    ServerOptions options;
    options.limits.errors = 3;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    // Unknown commands and refused parameters go into one count.
    QVERIFY(client->command("XX").startsWith("500"));
    QVERIFY(client->command("PAGE 無い").startsWith("550"));
    // The third error still gets its own reply. The 421 follows as a line of its own, so it is
    // read without sending another command.
    QVERIFY(client->command("XX").startsWith("500"));
    QCOMPARE(client->readLine(), QByteArray("421 Too Many Errors, Goodbye"));
    QVERIFY(client->waitClosed());
}

void TestSnppServer::connectionLimit() {
    ServerOptions options;
    options.connections = 1;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> first = gateway.client();
    QVERIFY(first);
    SnppClient second;
    QVERIFY(second.connectTo(gateway.port()));
    // The server accepts the connection and then says why it will not serve it, in place of the
    // greeting, so the client sees more than a silent close.
    QCOMPARE(second.readLine(), QByteArray("421 Gateway Service Unavailable"));
    QVERIFY(second.waitClosed());
    // The first is served on, and once it leaves there is room again.
    QCOMPARE(first->command("PAGE 1"), QByteArray("250 Pager ID Accepted"));
    QCOMPARE(first->command("QUIT"), QByteArray("221 OK, Goodbye"));
    QVERIFY(first->waitClosed());
    // The client can see the end of the connection before the server has taken it off its count,
    // so the test waits for the count before it connects again.
    QTRY_COMPARE(gateway.server->connectionCount(), 0);
    QVERIFY(gateway.client());
}

void TestSnppServer::idleTimeout() {
    ServerOptions options;
    options.idleTimeoutMs = 200;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    // In the middle of a DATA, too: nothing is queued.
    QVERIFY(client->command("PAGE 1").startsWith("250"));
    QVERIFY(client->command("DATA").startsWith("354"));
    // Only sent, with no reply awaited: a line of DATA gets none. The next line to arrive is
    // therefore the timeout's.
    client->send("0120");
    QCOMPARE(client->readLine(), QByteArray("421 Timeout, Goodbye"));
    QVERIFY(client->waitClosed());
    QVERIFY(gateway.pages().isEmpty());
}

void TestSnppServer::commandsAreSlowedNotRefused() {
    ServerOptions options;
    options.commandsPerSecond = 4;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    QElapsedTimer timer;
    timer.start();
    QByteArray burst;
    for (int i = 0; i < 10; ++i)
        burst += "LEVE 1\r\n";
    // All ten commands go out in one write, so the pace of the replies is the server's and not the
    // client's.
    client->sendRaw(burst);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(client->readLine(), QByteArray("250 OK, Alpha/Numeric Service Level Accepted"));
    // Four at once, the other six at four a second: never sooner than that.
    QVERIFY2(timer.elapsed() >= 1400, qPrintable(QString::number(timer.elapsed())));
}

void TestSnppServer::addressNotAllowed() {
    ServerOptions options;
    options.allow = {QHostAddress::parseSubnet(u8("10.0.0.0/8"))};
    Gateway gateway(options);
    SnppClient client;
    QVERIFY(client.connectTo(gateway.port()));
    QCOMPARE(client.readLine(), QByteArray("421 Gateway Service Unavailable"));
    QVERIFY(client.waitClosed());
    QCOMPARE(gateway.server->connectionCount(), 0);
}

void TestSnppServer::binaryJunkNeverCrashesOrQueues() {
    Gateway gateway;
    const std::unique_ptr<SnppClient> junk = gateway.client();
    QVERIFY(junk);
    QByteArray bytes(64 * 1024, '\0');
    // A fixed seed gives the same bytes at each run, so a failure can be repeated.
    QRandomGenerator generator(1861);
    for (char& b : bytes)
        b = static_cast<char>(generator.bounded(256));
    // Spoken like commands, but no page can come of it whole.
    junk->sendRaw("PAGE 1\r\nDATA\r\n" + bytes + "\r\n.\r\n" + bytes);
    // The server ends it for its errors sooner or later; meanwhile another
    // client is served as ever.
    const std::unique_ptr<SnppClient> other = gateway.client();
    QVERIFY(other);
    QCOMPARE(other->command("PAGE 1"), QByteArray("250 Pager ID Accepted"));
    // Longer than usual, as the server first has to work through up to 128 KB of noise and count
    // its errors.
    QVERIFY(junk->waitClosed(10000));
    QVERIFY(gateway.pages().isEmpty());
}

void TestSnppServer::clientVanishingMidDataQueuesNothing() {
    Gateway gateway;
    {
        const std::unique_ptr<SnppClient> client = gateway.client();
        QVERIFY(client);
        QVERIFY(client->command("PAGE 1").startsWith("250"));
        QVERIFY(client->command("DATA").startsWith("354"));
        client->sendRaw("0120\r\n01");
        // Drops the connection at once, without finishing the message or saying QUIT.
        client->socket().abort();
    }
    // The test waits until the server has noticed the loss; looking at the queue earlier would
    // prove nothing.
    QTRY_COMPARE(gateway.server->connectionCount(), 0);
    QVERIFY(gateway.pages().isEmpty());
    QVERIFY(gateway.log.join(u8("\n")).contains(u8("DATA の途中")));
}

void TestSnppServer::halfCloseStillGetsEveryReply_data() {
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<int>("hashMs");      // added to the check's own time
    QTest::addColumn<QByteArray>("tail"); // sent after the SEND
    QTest::addColumn<QByteArray>("loginReply");
    QTest::newRow("right password") << QByteArray("LOGI ops s3cret pass") << 0 << QByteArray("QUIT\r\n")
                                    << QByteArray("250 Login Accepted");
    QTest::newRow("wrong password") << QByteArray("LOGI ops secret") << 0 << QByteArray("QUIT\r\n")
                                    << QByteArray("550 Error, Invalid Login");
    QTest::newRow("slow hash") << QByteArray("LOGI ops s3cret pass") << 400 << QByteArray("QUIT\r\n")
                               << QByteArray("250 Login Accepted");
    // Nobody asks the server to close here: once the last reply is out it has to end the
    // connection by itself, and without a 221.
    QTest::newRow("slow hash, no QUIT")
        << QByteArray("LOGI ops s3cret pass") << 400 << QByteArray() << QByteArray("250 Login Accepted");
    // The last command has no line end, only the end of the input after it. It still has to be
    // answered.
    QTest::newRow("QUIT without its line end")
        << QByteArray("LOGI ops s3cret pass") << 0 << QByteArray("QUIT") << QByteArray("250 Login Accepted");
}

void TestSnppServer::halfCloseStillGetsEveryReply() {
    // "printf 'LOGI ...\nPAGE ...\n...' | nc": the client closes its sending
    // side at once and reads what comes back.
    QFETCH(QByteArray, login);
    QFETCH(int, hashMs);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, loginReply);
    TempDirs accountsDir;
    QVERIFY(accounts::setPassword(accountsDir.programDir(), "ops", "s3cret pass"));
    const SnppServer::LoginCheck accountsCheck = SnppServer::accountsCheck(accountsDir.programDir());
    // Adds a delay to the real check. The lambda refers to hashMs and accountsCheck, which are
    // declared before the gateway and so outlive it. The check runs off the server's thread, so
    // sleeping in it does not stop the server.
    Gateway gateway({}, 0, [&](const QByteArray& name, const QByteArray& password) {
        QThread::msleep(static_cast<unsigned long>(hashMs));
        return accountsCheck(name, password);
    });
    RawClient client;
    QVERIFY(client.connectTo(gateway.port()));
    // The whole conversation is sent before the first reply is read, so the commands after the
    // LOGIn are already there while its password is being checked.
    client.send(login + "\r\nPAGE 1\r\nMESS 0120\r\nSEND\r\n" + tail);
    client.halfClose();
    QByteArray got;
    QVERIFY2(client.readToEnd(got), got.constData());
    // Compares all the output at once, so a lost, repeated or reordered reply fails. PAGEr is
    // answered after the LOGIn even when the check takes 400 ms.
    QCOMPARE(got, "220 SNPP (V3) Gateway Ready\r\n" + loginReply +
                      "\r\n250 Pager ID Accepted\r\n250 Message OK\r\n250 Message Sent Successfully\r\n" +
                      (tail.isEmpty() ? "" : "221 OK, Goodbye\r\n"));
    QCOMPARE(gateway.pages().size(), 1);
    QTRY_COMPARE(gateway.server->connectionCount(), 0);
}

void TestSnppServer::resetWhileLoginIsCheckedQueuesNothingMore() {
    // The check holds until the client is gone.
    QSemaphore release;
    // Set on the thread that runs the check and read by the test, hence atomic. Like the semaphore
    // it is declared before the gateway, whose check uses both.
    std::atomic<bool> checking{false};
    Gateway gateway({}, 0, [&](const QByteArray&, const QByteArray&) {
        checking = true;
        // Bounded, so that a test that fails before the release does not leave the check waiting
        // for good.
        release.tryAcquire(1, 10000);
        return SnppBackend::Login::Accepted;
    });
    RawClient client;
    QVERIFY(client.connectTo(gateway.port()));
    QByteArray got;
    client.send("PAGE 1\r\nMESS 0120\r\nSEND\r\n");
    QVERIFY2(client.readUntil(got, "250 Message Sent Successfully\r\n"), got.constData());
    // The LOGIn holds up the three commands behind it. Were they acted on after the reset, a
    // second page with the message "99" would appear.
    client.send("LOGI ops pass\r\nPAGE 3\r\nMESS 99\r\nSEND\r\n");
    QTRY_VERIFY(checking.load());
    QTest::qWait(50); // the lines after the LOGIn reach the server
    client.reset();
    // The count falls while the check is still held: the server lets go of the connection without
    // waiting for the result.
    QTRY_COMPARE(gateway.server->connectionCount(), 0);
    release.release();
    // The result now arrives for a client that is gone. The pause gives the server time to act on
    // it wrongly, if it would.
    QTest::qWait(200);
    // What was answered 250 is queued once; the commands read but not yet in
    // their turn when the client went are never acted on.
    const QList<QueuedPage> pages = gateway.pages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().page.message, QByteArray("0120"));
}

void TestSnppServer::twoClientsAtOnce() {
    Gateway gateway;
    const std::unique_ptr<SnppClient> a = gateway.client();
    const std::unique_ptr<SnppClient> b = gateway.client();
    QVERIFY(a && b);
    QVERIFY(a->command("PAGE 1").startsWith("250"));
    QVERIFY(a->command("DATA").startsWith("354"));
    a->send("01");
    // b pages while a is in the middle of its message.
    QVERIFY(b->command("PAGE 3").startsWith("250"));
    QVERIFY(b->command("MESS 99").startsWith("250"));
    QCOMPARE(b->command("SEND"), QByteArray("250 Message Sent Successfully"));
    a->send("20");
    // The pieces "01" and "20" were sent around the other client's page and still join to "0120":
    // each session keeps its own text.
    QCOMPARE(a->command("."), QByteArray("250 Message OK"));
    QCOMPARE(a->command("SEND"), QByteArray("250 Message Sent Successfully"));
    const QList<QueuedPage> pages = gateway.pages();
    QCOMPARE(pages.size(), 2);
    // Pages stand in the order they were sent, not in the order the clients began.
    QCOMPARE(pages.at(0).page.message, QByteArray("99"));
    QCOMPARE(pages.at(1).page.message, QByteArray("0120"));
}

void TestSnppServer::defaultsServeFiftyClientsFromOneHost() {
    // As shipped, a busy monitoring host's 50 scripts are all served, each
    // paging in a loop without being slowed.
    Gateway gateway;
    std::vector<std::unique_ptr<SnppClient>> clients;
    // The clients stay connected together, as the vector keeps them all; i is shown on failure to
    // tell at which one the server stopped accepting.
    for (int i = 0; i < 50; ++i) {
        clients.push_back(gateway.client());
        QVERIFY2(clients.back(), qPrintable(QString::number(i)));
    }
    QByteArray script;
    for (int i = 0; i < 40; ++i)
        script += "PAGE 1\r\nMESS 0120\r\nSEND\r\nRESE\r\n";
    QElapsedTimer timer;
    timer.start();
    clients.front()->sendRaw(script);
    // 40 rounds of four commands give 160 replies. Each must be a 250, so neither a limit on pages
    // nor one on commands steps in.
    for (int i = 0; i < 160; ++i)
        QVERIFY(clients.front()->readLine().startsWith("250"));
    QCOMPARE(gateway.pages().size(), 40);
}

void TestSnppServer::listenOnAllAddressesIsDualStack() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback here");
    probe.close();
    // An address with no host means all addresses, and the 0 again asks for a free port.
    const Result<ListenAddress> all = parseListenAddress(u8(":0"));
    QVERIFY(all);
    ServerOptions options;
    options.listen = {all.value()};
    Gateway gateway(options);
    // One listening entry has to serve both families, which is why the same port is used for the
    // two hosts.
    for (const QString& host : {u8("127.0.0.1"), u8("::1")}) {
        SnppClient client;
        QVERIFY2(client.connectTo(gateway.port(), host), qPrintable(host));
        QCOMPARE(client.readLine(), QByteArray("220 SNPP (V3) Gateway Ready"));
    }
}

void TestSnppServer::shareOfTheQueuePerAddressAcrossReconnects() {
    Gateway gateway({}, 2);
    // Only the reply to SEND is returned: the share is checked there, while PAGEr and MESSage are
    // accepted even when it is full.
    const auto page = [](SnppClient& client) {
        client.command("PAGE 1");
        client.command("MESS 0120");
        return client.command("SEND");
    };
    {
        const std::unique_ptr<SnppClient> client = gateway.client();
        QVERIFY(client);
        QCOMPARE(page(*client), QByteArray("250 Message Sent Successfully"));
        QCOMPARE(page(*client), QByteArray("250 Message Sent Successfully"));
        QVERIFY(page(*client).startsWith("554 Error, failed (127.0.0.1 からの送信待ちが上限の 2 件"));
    }
    // A new connection from the same address finds its share as full.
    const std::unique_ptr<SnppClient> again = gateway.client();
    QVERIFY(again);
    QVERIFY(page(*again).startsWith("554"));
    QCOMPARE(gateway.pages().size(), 2);
    // The source is the address without its port, unlike the client field. With the port in it,
    // each new connection would count as a new source.
    QCOMPARE(gateway.pages().first().page.source, u8("127.0.0.1"));
    // Once one is sent there is room for one more.
    const qint64 first = gateway.pages().first().id;
    // Takes the page through the states a real call would, first sending and then sent. A sent
    // page no longer waits and so leaves its address's share.
    QVERIFY(gateway.queue->markSending(first));
    QVERIFY(gateway.queue->markSent(first, u8("OK")));
    QCOMPARE(page(*again), QByteArray("250 Message Sent Successfully"));
    QVERIFY(page(*again).startsWith("554"));
    // The listing includes the page already sent, so three are seen although only two are waiting.
    QCOMPARE(gateway.pages().size(), 3);
}

void TestSnppServer::connectionsPerAddress() {
    ServerOptions options;
    options.connectionsPerAddress = 2;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> a = gateway.client();
    const std::unique_ptr<SnppClient> b = gateway.client();
    QVERIFY(a && b);
    SnppClient third;
    QVERIFY(third.connectTo(gateway.port()));
    QCOMPARE(third.readLine(), QByteArray("421 Gateway Service Unavailable"));
    QVERIFY(third.waitClosed());
    // The client is told only that the service is unavailable; the reason, with the limit of 2,
    // stands in the log.
    QVERIFY(gateway.log.join(u8("\n")).contains(u8("1 アドレスからの同時接続数の上限 2")));
    QCOMPARE(a->command("QUIT"), QByteArray("221 OK, Goodbye"));
    QTRY_COMPARE(gateway.server->connectionCount(), 1);
    QVERIFY(gateway.client());
}

void TestSnppServer::idleWhateverItSendsThatDoesNoWork() {
    ServerOptions options;
    options.idleTimeoutMs = 300;
    // Replies come quickly enough that the errors among these commands
    // would end the conversation before the idle timeout does.
    options.limits.errors = 1000;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    // Commands that change nothing, sent well within the timeout each time:
    // the slot is given back all the same.
    const QList<QByteArray> noWork = {"HELP", "2WAY", "LEVE 1", "RESE", "XYZZY", "PAGE 無い"};
    bool timedOut = false;
    // The bound keeps the test from running on if the timeout did not come. The turns end as soon
    // as the 421 is seen or the connection is down.
    for (int i = 0; i < 60 && !timedOut; ++i) {
        client->send(noWork.at(i % noWork.size()));
        // The 421 may arrive together with an ordinary reply, so each line of what came is looked
        // at.
        for (const QByteArray& line : client->reply(100))
            timedOut = timedOut || line == "421 Timeout, Goodbye";
        if (client->socket().state() != QAbstractSocket::ConnectedState)
            break;
    }
    // The loop may have stopped because the socket was down while the 421 was still unread in its
    // buffer, so one more line is tried.
    QVERIFY(timedOut || client->readLine(1000) == "421 Timeout, Goodbye");
    QVERIFY(client->waitClosed());
    // Building a page is work: a client doing it keeps its connection.
    const std::unique_ptr<SnppClient> working = gateway.client();
    QVERIFY(working);
    // Six turns of 100 ms add up to 600 ms, twice the timeout, so the connection survives only
    // because the work puts the deadline off.
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(100);
        QCOMPARE(working->command(i % 3 == 0   ? "PAGE 1"
                                  : i % 3 == 1 ? "MESS 0120"
                                               : "SEND")
                     .left(3),
                 QByteArray("250"));
    }
}

void TestSnppServer::failedLoginsAreDelayedThenLockedOut() {
    ServerOptions options;
    // With the first and the longest delay equal, each failure waits the same 400 ms however many
    // came before, which keeps the test's timing simple.
    options.login.firstDelayMs = 400;
    options.login.maxDelayMs = 400;
    // The three failures here are the three wrong passwords for ops. The login of "nobody" in
    // between is accepted as anonymous and does not add to them.
    options.login.lockoutAfter = 3;
    Gateway gateway(options);
    QVERIFY(accounts::setPassword(gateway.dirs.programDir(), "ops", "right"));
    {
        const std::unique_ptr<SnppClient> client = gateway.client();
        QVERIFY(client);
        // A failure's answer waits for its delay.
        client->send("LOGI ops wrong");
        // A quarter of the delay has passed at most, so there must be nothing to read yet.
        QVERIFY(client->readLine(100).isNull());
        QCOMPARE(client->readLine(), QByteArray("550 Error, Invalid Login"));
    }
    // Reconnecting does not start the count again; a name with no account
    // counts as well (the account's failures and the address's).
    for (const QByteArray& guess : {QByteArray("LOGI ops wrong2"), QByteArray("LOGI nobody x")}) {
        // A new connection for each guess, so a count kept in the session would start again and
        // the lockout below would not come.
        const std::unique_ptr<SnppClient> client = gateway.client();
        QVERIFY(client);
        QCOMPARE(client->command(guess), guess.contains("nobody") ? QByteArray("250 Login Accepted")
                                                                  : QByteArray("550 Error, Invalid Login"));
    }
    // (Without --require-login the missing account is anonymous, not a
    // failure.) One more wrong password locks the address and the account.
    {
        const std::unique_ptr<SnppClient> client = gateway.client();
        QVERIFY(client);
        QCOMPARE(client->command("LOGI ops wrong3"), QByteArray("550 Error, Invalid Login"));
    }
    const std::unique_ptr<SnppClient> locked = gateway.client();
    QVERIFY(locked);
    // Even the right password is not looked at now.
    QCOMPARE(locked->command("LOGI ops right"), QByteArray("421 Too Many Login Failures, Try Again Later"));
    QVERIFY(locked->waitClosed());
    QVERIFY(gateway.log.join(u8("\n")).contains(u8("締め出し中")));
}

void TestSnppServer::missingAccountCostsOneHashLikeAWrongPassword() {
    TempDirs dirs;
    QVERIFY(accounts::setPassword(dirs.programDir(), "ops", "right"));
    QList<QByteArray> hashes;
    // Notes the hash it is given and then leaves the work to the real verifier, so the results
    // stay true while the calls are counted.
    const accounts::Verifier counting = [&](const QByteArray& hash, const QByteArray& password) {
        hashes.append(hash);
        return accounts::sodiumVerifier()(hash, password);
    };
    QCOMPARE(accounts::check(dirs.programDir(), "ops", "wrong", counting), accounts::Check::Refused);
    QCOMPARE(hashes.size(), 1);
    // The missing account costs one verification as well. Otherwise its quicker answer would tell
    // a client which names exist.
    QCOMPARE(accounts::check(dirs.programDir(), "nobody", "wrong", counting), accounts::Check::NoAccount);
    QCOMPARE(hashes.size(), 2);
    // A made-up hash of the same kind (same algorithm and costs), not an
    // account's.
    QVERIFY(hashes.at(1) != hashes.at(0));
    // The hash is a text of fields parted by "$", the last two being the salt and the digest.
    // Cutting at the second "$" from the end leaves the algorithm and its costs, which have to
    // agree for the two checks to take equally long.
    QCOMPARE(hashes.at(1).left(hashes.at(1).lastIndexOf('$', hashes.at(1).lastIndexOf('$') - 1)),
             hashes.at(0).left(hashes.at(0).lastIndexOf('$', hashes.at(0).lastIndexOf('$') - 1)));
    QCOMPARE(accounts::check(dirs.programDir(), "ops", "right", counting), accounts::Check::Accepted);
    QCOMPARE(hashes.size(), 3);
}

void TestSnppServer::pinAndControlCharactersNeverReachTheLogRaw() {
    // Every command logged (--log-level debug), so each line a client's
    // text reaches is checked.
    ServerOptions options;
    options.logCommands = true;
    Gateway gateway(options);
    const std::unique_ptr<SnppClient> client = gateway.client();
    QVERIFY(client);
    // The PIN's seven characters become seven asterisks in the log, and the "4321" of the next
    // command four.
    QCOMPARE(client->command("PAGEr 1 1234PIN"), QByteArray("250 Pager ID Accepted"));
    QVERIFY(client->command("PAGE 無い 4321").startsWith("550 Error, Invalid Pager ID (無い 4321)"));
    QCOMPARE(client->command("MESS 0120"), QByteArray("250 Message OK"));
    QCOMPARE(client->command("SEND"), QByteArray("250 Message Sent Successfully"));
    // A terminal escape (clear the screen), BEL, backspaces and a
    // right-to-left override.
    QVERIFY(client->command("PAGE \x1b[2J\x07ok\x08\x08").startsWith("550"));
    // The literal is split because a hex escape takes all the hex digits that follow: written
    // together, the "e" of "evil" would be read as part of \xae. The three bytes are U+202E in
    // UTF-8.
    QVERIFY(client
                ->command("PAGE \xe2\x80\xae"
                          "evil")
                .startsWith("550"));
    const QString log = gateway.log.join(u8("\n"));
    QVERIFY2(!log.contains(u8("1234PIN")) && !log.contains(u8("4321")), qPrintable(log));
    QVERIFY2(log.contains(u8("PAGE 1 *******")) && log.contains(u8("宛先 1 *******")), qPrintable(log));
    QVERIFY2(log.contains(u8("(無い ****)")), qPrintable(log));
    for (const QChar raw : {QChar(0x1b), QChar(0x07), QChar(0x08), QChar(0x202e)})
        QVERIFY2(!log.contains(raw), qPrintable(log));
    // Control characters are written as a backslash, "x" and two hex digits, so the line stays
    // readable and tells exactly what was sent.
    QVERIFY2(log.contains(u8("PAGE \\x1B[2J\\x07ok\\x08\\x08 -> 550")), qPrintable(log));
    QVERIFY2(log.contains(u8("「\\u202E」")), qPrintable(log));
}

void TestSnppServer::acceptResumesAfterRunningOutOfDescriptors() {
    ServerOptions options;
    // A short wait between tries, so that several fit into the 200 ms pause below.
    options.acceptRetryMs = 20;
    Gateway gateway(options);
    // Every descriptor taken but one, for the client's socket: the server's
    // accept then fails with EMFILE. Given back however the test ends.
    struct Starved {
        // The limit as it was, put back by end() or by the destructor. The object is declared
        // after the gateway and so destroyed before it, which returns the descriptors before the
        // server shuts down.
        rlimit saved{};
        std::vector<int> fillers;
        ~Starved() {
            for (const int fd : fillers)
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }
        void end() {
            // Empties the list while closing, so the destructor does not close the same numbers
            // again after others may have taken them.
            for (const int fd : std::exchange(fillers, {}))
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }
    } starved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &starved.saved), 0);
    // open() returns the lowest free number, which shows about how many descriptors are in use. It
    // is closed again at once; only the number is needed.
    const int highest = ::open("/dev/null", O_RDONLY);
    QVERIFY(highest >= 0);
    ::close(highest);
    rlimit low = starved.saved;
    // The limit is one more than the highest number allowed. Lowering it close to those in use
    // means that a few fillers suffice, however high the system's own limit is.
    low.rlim_cur = static_cast<rlim_t>(highest + 16);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Takes descriptors until open() fails, that is, until none is left under the lowered limit.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
        starved.fillers.push_back(fd);
    QVERIFY(!starved.fillers.empty());
    ::close(starved.fillers.back());
    // Its descriptor was just closed to make room for the client, so it must not be closed a
    // second time later.
    starved.fillers.pop_back();
    SnppClient client;
    // The kernel completes the connection from the listening socket's backlog, so the client can
    // connect although the server cannot accept it yet.
    client.socket().connectToHost(QHostAddress::LocalHost, gateway.port());
    QTRY_VERIFY(gateway.log.join(u8("\n")).contains(u8("接続を受け付けられません")));
    QTest::qWait(200); // several tries, all failing, said once
    const QString failing = gateway.log.join(u8("\n"));
    QCOMPARE(failing.count(u8("接続を受け付けられません")), 1);
    starved.end();
    // The greeting comes on the connection made during the shortage: the waiting client was not
    // lost and need not connect again.
    QCOMPARE(client.readLine(), QByteArray("220 SNPP (V3) Gateway Ready"));
    QVERIFY(gateway.log.join(u8("\n")).contains(u8("接続の受け付けを再開しました")));
    QCOMPARE(client.command("PAGE 1"), QByteArray("250 Pager ID Accepted"));
}

void TestSnppServer::largeGroupExpandsWhileOthersAreServed() {
    Gateway gateway;
    // 200 more users, all in the group 全員.
    ColumnList members;
    // The new users have the IDs 100 to 299 and the names u100 to u299, apart from the office's
    // own low numbers.
    for (int i = 0; i < 200; ++i) {
        const QByteArray id = QByteArray::number(100 + i);
        gateway.tables.user.appendRow({id, "u" + id, "0312" + id, "1"});
        members.append(id);
    }
    gateway.tables.group.appendRow({"9", sj("全員")});
    // The member list goes to the row just appended, so this line has to follow the appendRow().
    gateway.tables.group.GroupUser.last() = members;
    QSemaphore release;
    std::atomic<bool> expanding{false};
    gateway.backend->holdExpansion = [&] {
        expanding = true;
        // The worker waits here, at most ten seconds, so a failed check before the release does
        // not block it for good.
        release.tryAcquire(1, 10000);
    };
    const std::unique_ptr<SnppClient> big = gateway.client();
    const std::unique_ptr<SnppClient> other = gateway.client();
    QVERIFY(big && other);
    big->sendRaw("PAGE 全員\r\nMESS 0120\r\nSEND\r\n");
    QTRY_VERIFY(expanding.load());
    // Another client is served, its page queued, while the group expands.
    QCOMPARE(other->command("PAGE 1"), QByteArray("250 Pager ID Accepted"));
    QCOMPARE(other->command("MESS 99"), QByteArray("250 Message OK"));
    QCOMPARE(other->command("SEND"), QByteArray("250 Message Sent Successfully"));
    // The lines after the group's PAGEr wait for its turn.
    QCOMPARE(big->readLine(100), QByteArray());
    QCOMPARE(gateway.pages().size(), 1);
    release.release();
    QCOMPARE(big->readLine(), QByteArray("250 Pager ID Accepted"));
    QCOMPARE(big->readLine(), QByteArray("250 Message OK"));
    QCOMPARE(big->readLine(), QByteArray("250 Message Sent Successfully"));
    const QList<QueuedPage> pages = gateway.pages();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0).page.message, QByteArray("99"));
    QCOMPARE(pages.at(1).page.recipients.size(), 200);
    // The last ID, 299, is the last recipient: the worker kept the members' order, as an expansion
    // done at once does.
    QCOMPARE(pages.at(1).page.recipients.last().name, QByteArray("u299"));
}

void TestSnppServer::sendsReadyTogetherShareOneCommit() {
    Gateway gateway;
    QList<qsizetype> commits;
    std::vector<std::unique_ptr<SnppClient>> clients;
    // No 250 for a page has reached its client when the commit begins.
    gateway.beforeCommit = [&](const QList<NewPage>& pages) {
        commits.append(pages.size());
        for (const auto& client : std::as_const(clients)) {
            // A reply may lie in the kernel's buffer or already in Qt's, so both are looked into.
            // Both looks only peek and leave the bytes for the readLine() calls further down.
            char peek[4096];
            const ssize_t n = ::recv(static_cast<int>(client->socket().socketDescriptor()), peek, sizeof peek,
                                     MSG_PEEK | MSG_DONTWAIT);
            QVERIFY(n <= 0 || !QByteArray(peek, n).contains("Message Sent"));
            QVERIFY(!client->socket().peek(4096).contains("Message Sent"));
        }
    };
    for (int i = 0; i < 3; ++i) {
        clients.push_back(gateway.client());
        QVERIFY(clients.back());
    }
    // All three pages arrive before the server looks: one pass, one commit.
    for (const auto& client : std::as_const(clients))
        client->sendRaw("PAGE 1\r\nMESS 0120\r\nSEND\r\n");
    for (const auto& client : std::as_const(clients)) {
        QCOMPARE(client->readLine(), QByteArray("250 Pager ID Accepted"));
        QCOMPARE(client->readLine(), QByteArray("250 Message OK"));
        QCOMPARE(client->readLine(), QByteArray("250 Message Sent Successfully"));
    }
    // A single commit with three pages. Three commits of one page would give {1, 1, 1} and the
    // same replies, so only this list shows the difference.
    QCOMPARE(commits, QList<qsizetype>{3});
    QCOMPARE(gateway.pages().size(), 3);
}

void TestSnppServer::logLevel() {
    // By default one line per page; every command only when asked for.
    for (const bool commands : {false, true}) {
        ServerOptions options;
        options.logCommands = commands;
        Gateway gateway(options);
        const std::unique_ptr<SnppClient> client = gateway.client();
        QVERIFY(client);
        client->sendRaw("PAGE 1\r\nMESS 0120\r\nSEND\r\n");
        QCOMPARE(client->readLine(), QByteArray("250 Pager ID Accepted"));
        QCOMPARE(client->readLine(), QByteArray("250 Message OK"));
        QCOMPARE(client->readLine(), QByteArray("250 Message Sent Successfully"));
        const QString log = gateway.log.join(u8("\n"));
        // The line for the page is there exactly once at either level: logging commands adds lines
        // and does not repeat this one.
        QCOMPARE(gateway.log.filter(u8("SEND: キューの 1 番")).size(), 1);
        // Compared with the flag, so the line has to be present in one round and absent in the
        // other.
        QVERIFY2(log.contains(u8("PAGE 1 -> 250 Pager ID Accepted")) == commands, qPrintable(log));
        // The command is logged without the message's text, even at the detailed level.
        QVERIFY2(log.contains(u8("MESS -> 250 Message OK")) == commands, qPrintable(log));
    }
}

void TestSnppServer::shareOfTheQueueCountsTheSameCommit() {
    // Three SENDs from one address in one commit, with room for two: the
    // pages ahead of each in the batch count as its address's.
    Gateway gateway({}, 2);
    QList<qsizetype> commits;
    // Notes the size of each batch as it reaches the queue, after the share has been applied.
    gateway.beforeCommit = [&](const QList<NewPage>& pages) { commits.append(pages.size()); };
    std::vector<std::unique_ptr<SnppClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(gateway.client());
        QVERIFY(clients.back());
    }
    for (const auto& client : std::as_const(clients))
        client->sendRaw("PAGE 1\r\nMESS 0120\r\nSEND\r\n");
    // Which of the three clients is refused depends on the order the server reads them in, so the
    // outcomes are counted and not tied to a client.
    int sent = 0;
    int refused = 0;
    for (const auto& client : std::as_const(clients)) {
        QCOMPARE(client->readLine(), QByteArray("250 Pager ID Accepted"));
        QCOMPARE(client->readLine(), QByteArray("250 Message OK"));
        const QByteArray last = client->readLine();
        sent += last == "250 Message Sent Successfully";
        refused += last.startsWith("554 Error, failed (127.0.0.1 からの送信待ちが上限の 2 件");
    }
    QCOMPARE(sent, 2);
    QCOMPARE(refused, 1);
    // The refused page is taken out before the commit, and the other two still go in together.
    // Counting only what the queue held, 0 at that moment, would have let all three through.
    QCOMPARE(commits, QList<qsizetype>{2});
    QCOMPARE(gateway.pages().size(), 2);
}

// Gives the program a main() with an event loop but no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSnppServer)
#include "tst_snppserver.moc"
