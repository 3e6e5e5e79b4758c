// The paging gateway under load and at rest.
//
// BM_GatewayProcess50Clients: the built zelqa-snppd (or $ZELQA_SNPPD_UNDER_TEST)
// in its own process, on a queue in a temporary directory, and 50 clients in
// this process each paging one user in a loop (PAGEr, MESSage, SEND sent
// together, the next page as soon as its 250 came). Every 250 comes only
// after the page's commit is on the disk (SQLite WAL, synchronous=FULL).
// Measured in the same run, on the same file system: how many fdatasyncs a
// second one writer gets, 4 KiB written before each (appended, and over a
// file already written; the faster counts). Reported: pages
// a second, syncs a second and pages per sync; at the end the queue is
// counted, so every page answered 250 is in it. The gateway runs with its
// shipped limits but one: the clients come from 127.0.0.2 to 127.0.0.51, one
// address each (bound before connecting), as 50 hosts of a site would, and
// each connection queues at most its --max-pages (100) before the client
// connects again. --max-waiting is raised, since no modem drains the queue
// here and every address's share would soon be full; where the addresses
// cannot be bound, all clients come from 127.0.0.1 and the per-address
// connection limit is passed as well. The modem is held by "another program"
// (a lock file of this process), so the sender only waits. /0: the queue in
// SQLite; /1: the same load on a queue in a PostgreSQL server started for the
// run in a scratch directory (a Unix socket on this host, commits synced:
// fsync on, as the server ships), skipped when none can start.
//
// BM_PagesInto50Clients: the same load with the server and the clients in
// this process and thread; a round ends when all 50 have their 250.
//
// BM_PagerIdLookup/0 and /1: PAGEr's look-up of one user among 100,000 by
// UserId (0) and by UserName (1). Goal: a name within 20 % of an ID.
//
// BM_LargeGroupPage: "PAGE <group>" of a group of 10,000 members among
// 100,000 users through the server, from the command to its 250 (the
// expansion runs on a worker thread). Goal: under 20 ms. BM_LargeGroupSend:
// the SEND of such a page, its 10,000 recipients checked and written to the
// queue (on the event loop, in the commit).
//
// BM_IdleGateway: the built zelqa-snppd started in the foreground on an empty
// queue and left alone for 10 s: its CPU time over that wall time, and its
// resident memory at the end (from /proc).
//
// Goals: more pages a second than the disk does syncs a second (the commits
// of the SENDs ready together are one transaction); idle CPU under 0.1 % (the
// event loop sleeps, nothing polls) and resident memory of a few tens of MB.

#include "gatewaybench.h"

#include "gatewaybackend.h"
#include "snppserver.h"

#include "queue/pagequeue.h"
#include "pgserver.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/sjis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using gatewaybench::gatewayProgram;
using gatewaybench::writeData;

void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_PagesInto50Clients(benchmark::State& state) {
    QTemporaryDir dir;
    const QString programDir = dir.path() + QLatin1Char('/');
    writeData(programDir);
    Tables tables;
    (void)reloadDataFiles(
        tables, programDir,
        {DataFile::Bell, DataFile::Conv, DataFile::Fix, DataFile::Kind, DataFile::User, DataFile::Group});
    Result<std::unique_ptr<PageQueue>> opened = PageQueue::open(programDir);
    if (!opened) {
        state.SkipWithError(opened.error().message.toUtf8().constData());
        return;
    }
    std::unique_ptr<PageQueue> queue = std::move(opened).value();
    TablesBackend backend(
        tables, [&](const NewPage& page) { return queue->enqueue(page); },
        [&](const QList<NewPage>& pages) {
            const Result<QList<qint64>> ids = queue->enqueueAll(pages);
            QList<Result<qint64>> each;
            for (qsizetype i = 0; i < pages.size(); ++i)
                each.append(ids ? Result<qint64>(ids.value().at(i)) : Result<qint64>(ids.error()));
            return each;
        });
    ServerOptions options;
    options.listen = {ListenAddress{QHostAddress(QHostAddress::LocalHost), 0}};
    options.connections = 64;
    options.commandsPerSecond = 1000000;
    options.limits.pagesPerSession = 1000000;
    SnppServer server(
        backend, [](const QByteArray&, const QByteArray&) { return SnppBackend::Login::NoAccount; }, options,
        [](const QString&) {});
    (void)server.start();

    constexpr int kClients = 50;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<int> answered(kClients, 0);
    int ready = 0;
    for (int i = 0; i < kClients; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* s = socket.get();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, i, &answered, &ready] {
            while (s->canReadLine()) {
                const QByteArray line = s->readLine();
                if (line.startsWith("220"))
                    ++ready;
                else if (line.startsWith("250 Message Sent"))
                    ++answered[i];
                else if (!line.startsWith("250"))
                    qFatal("unexpected reply %s", line.constData());
            }
        });
        s->connectToHost(QHostAddress::LocalHost, server.boundPort(0));
        clients.push_back(std::move(socket));
    }
    waitUntil([&] { return ready == kClients; });

    int round = 0;
    for (auto _ : state) {
        ++round;
        for (auto& client : clients)
            client->write("PAGE 1\r\nMESS 0120\r\nSEND\r\n");
        waitUntil(
            [&] { return std::all_of(answered.begin(), answered.end(), [&](int n) { return n == round; }); });
    }
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(round) * kClients, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PagesInto50Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// ---- the gateway in its own process -------------------------------------------

// fdatasyncs a second one writer gets in dir, 4 KiB written before each.
// append: each block at the end, so the file grows (as a new WAL does);
// else over the blocks of a file already written (as a WAL reused after a
// checkpoint is), which spares the sync the file's size.
double syncsPerSecond(const QString& dir, double seconds, bool append) {
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/sync-probe"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const QByteArray block(4096, 'x');
    constexpr off_t kReused = 1024 * 4096;
    if (!append) {
        for (off_t at = 0; at < kReused; at += block.size())
            (void)::pwrite(fd, block.constData(), static_cast<size_t>(block.size()), at);
        ::fsync(fd);
    }
    off_t offset = 0;
    qint64 syncs = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < static_cast<qint64>(seconds * 1e9)) {
        if (::pwrite(fd, block.constData(), static_cast<size_t>(block.size()), offset) != block.size())
            break;
        offset += block.size();
        if (!append && offset >= kReused)
            offset = 0;
        ::fdatasync(fd);
        ++syncs;
    }
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    ::close(fd);
    ::unlink(path.constData());
    return static_cast<double>(syncs) / elapsed;
}

// One client of the load: a plain socket from its own source address.
struct LoadClient {
    int fd = -1;
    quint32 source = INADDR_LOOPBACK; // host order
    QByteArray in;
    qint64 answered = 0;
    qint64 onConnection = 0; // pages queued on this connection
    bool greeted = false;
};

// The pages one connection may queue as shipped (--max-pages).
constexpr qint64 kPagesPerConnection = 100;

// A socket from source (host order) connected to port on 127.0.0.1; -1
// when either fails.
int connectFrom(quint32 source, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether this host takes 127.0.0.2 as a source address.
bool loopbackSourcesWork() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Drives clients for seconds: each sends its next page as soon as the last
// one was answered 250. An error reply stops it (the message says which).
QString runLoad(std::vector<LoadClient>& clients, quint16 port, double seconds, qint64& pages) {
    static const QByteArray request("PAGE 1\r\nMESS 0120\r\nSEND\r\n");
    std::vector<pollfd> fds;
    for (const LoadClient& c : clients)
        fds.push_back(pollfd{c.fd, POLLIN, 0});
    for (LoadClient& c : clients)
        if (c.greeted && !sendAll(c.fd, request))
            return QStringLiteral("send failed");
    pages = 0;
    QElapsedTimer timer;
    timer.start();
    const qint64 until = static_cast<qint64>(seconds * 1e9);
    char buffer[16384];
    while (timer.nsecsElapsed() < until) {
        if (::poll(fds.data(), fds.size(), 100) < 0)
            return QStringLiteral("poll failed");
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            LoadClient& c = clients[i];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return QStringLiteral("the gateway closed a connection");
            c.in.append(buffer, n);
            qsizetype lf = 0;
            while ((lf = c.in.indexOf('\n')) >= 0) {
                const QByteArray line = c.in.left(lf + 1);
                c.in.remove(0, lf + 1);
                if (line.startsWith("220")) {
                    c.greeted = true;
                    if (!sendAll(c.fd, request))
                        return QStringLiteral("send failed");
                } else if (line.startsWith("250 Message Sent")) {
                    ++c.answered;
                    ++pages;
                    if (++c.onConnection >= kPagesPerConnection) {
                        // Its share of this connection is used: a new one,
                        // as a script paging in a loop would open.
                        (void)sendAll(c.fd, "QUIT\r\n");
                        ::close(c.fd);
                        c.fd = connectFrom(c.source, port);
                        if (c.fd < 0)
                            return QStringLiteral("connecting again failed");
                        fds[i].fd = c.fd;
                        c.in.clear();
                        c.onConnection = 0;
                        c.greeted = false;
                        break;
                    }
                    if (!sendAll(c.fd, request))
                        return QStringLiteral("send failed");
                } else if (!line.startsWith("250")) {
                    return QStringLiteral("unexpected reply: ") + QString::fromUtf8(line.trimmed());
                }
            }
        }
    }
    return {};
}

// Arg 0: the queue in SQLite in the data directory; 1: in a PostgreSQL
// server of its own on this host (a Unix socket, commits synced).
void BM_GatewayProcess50Clients(benchmark::State& state) {
    const QString program = gatewayProgram();
    if (!QFile::exists(program)) {
        state.SkipWithError("zelqa-snppd is not built");
        return;
    }
    const bool onServer = state.range(0) == 1;
    std::unique_ptr<PgServer> server;
    QString queueUrl;
    if (onServer) {
        server = std::make_unique<PgServer>(PgServer::Sync::Durable);
        const QString database = server->running() ? server->newDatabase() : QString();
        if (database.isEmpty()) {
            state.SkipWithError(
                (QStringLiteral("no PostgreSQL server: ") + server->error()).toUtf8().constData());
            return;
        }
        queueUrl = server->url(database);
    }
    state.SetLabel(onServer ? "PostgreSQL" : "SQLite");
    QTemporaryDir dir;
    QTemporaryDir config;
    QTemporaryDir locks;
    writeData(dir.path() + QLatin1Char('/'));
    // The modem (a pseudo-terminal) is held by this process, lock file and
    // all: the sender waits and leaves the queue to the clients.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const QString tty = QString::fromLocal8Bit(::ptsname(master));
    {
        QString name = tty.mid(5); // after "/dev/"
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        QFile lock(locks.path() + QStringLiteral("/LCK..") + name);
        (void)lock.open(QIODevice::WriteOnly);
        lock.write(QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n');
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    constexpr int kClients = 50;
    for (auto _ : state) {
        // The disk first, on the file system the queue is on; the faster
        // of the two ways is the one the pages are held to.
        const double appendSyncs = syncsPerSecond(dir.path(), 1.5, true);
        const double syncs = std::max(appendSyncs, syncsPerSecond(dir.path(), 1.5, false));

        QProcess gateway;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELQA_REGISTRY_DIR"), config.path());
        env.insert(QStringLiteral("ZELQA_LOCK_DIR"), locks.path());
        gateway.setProcessEnvironment(env);
        // Its log goes to a file, as to a journal.
        gateway.setStandardErrorFile(dir.path() + QStringLiteral("/gateway.log"));
        // The shipped limits, but for the share of the queue (no modem
        // drains it here) and, with one source address only, the
        // connections from one address.
        const bool spread = loopbackSourcesWork();
        QStringList arguments = {QStringLiteral("--foreground"),
                                 QStringLiteral("--dir"),
                                 dir.path(),
                                 QStringLiteral("--listen"),
                                 QStringLiteral("127.0.0.1:%1").arg(port),
                                 QStringLiteral("--device"),
                                 tty,
                                 QStringLiteral("--busy-retry"),
                                 QStringLiteral("3600"),
                                 QStringLiteral("--max-waiting"),
                                 QStringLiteral("1000000")};
        if (!spread)
            arguments << QStringLiteral("--max-connections-per-address") << QString::number(kClients);
        if (onServer)
            arguments << QStringLiteral("--queue") << queueUrl;
        state.counters["source_addresses"] = spread ? kClients : 1;
        gateway.start(program, arguments);
        std::vector<LoadClient> clients(kClients);
        for (int i = 0; i < kClients; ++i)
            clients[static_cast<size_t>(i)].source =
                spread ? INADDR_LOOPBACK + 1 + static_cast<quint32>(i) : INADDR_LOOPBACK;
        QElapsedTimer waited;
        waited.start();
        for (LoadClient& c : clients) {
            while (true) {
                c.fd = connectFrom(c.source, port);
                if (c.fd >= 0)
                    break;
                if (waited.elapsed() > 10000) {
                    ::close(master);
                    state.SkipWithError("the gateway does not listen");
                    return;
                }
                QThread::msleep(20);
            }
        }
        qint64 warmup = 0;
        qint64 pages = 0;
        QString failed = runLoad(clients, port, 1.0, warmup);
        if (failed.isEmpty())
            failed = runLoad(clients, port, 5.0, pages);
        // The requests still in flight are answered or not; every page
        // answered must be in the queue once the gateway has stopped.
        qint64 answered = 0;
        for (LoadClient& c : clients) {
            ::shutdown(c.fd, SHUT_WR);
            c.in.clear();
        }
        QThread::msleep(500);
        char buffer[16384];
        for (LoadClient& c : clients) {
            ssize_t n = 0;
            while ((n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                c.in.append(buffer, n);
            answered += c.answered + c.in.count("250 Message Sent");
            ::close(c.fd);
        }
        gateway.terminate();
        gateway.waitForFinished(10000);
        if (!failed.isEmpty()) {
            ::close(master);
            state.SkipWithError(failed.toUtf8().constData());
            return;
        }
        qint64 queued = -1;
        if (Result<std::unique_ptr<PageQueue>> shared =
                PageQueue::openShared(onServer ? queueUrl : dir.path());
            shared)
            if (const Result<QList<QueuedPage>> listed = shared.value()->list(); listed)
                queued = listed.value().size();
        ::close(master);
        state.counters["pages_per_s"] = static_cast<double>(pages) / 5.0;
        state.counters["fdatasync_per_s"] = syncs;
        state.counters["fdatasync_append_per_s"] = appendSyncs;
        state.counters["pages_per_sync"] = static_cast<double>(pages) / 5.0 / syncs;
        state.counters["answered_not_queued"] = static_cast<double>(answered - queued);
        QFile log(dir.path() + QStringLiteral("/gateway.log"));
        (void)log.open(QIODevice::ReadOnly);
        const QByteArray logged = log.readAll();
        state.counters["log_lines_per_page"] =
            static_cast<double>(logged.count('\n')) / static_cast<double>(queued);
        if (qEnvironmentVariableIsSet("ZELQA_BENCH_SHOW_LOG"))
            std::fprintf(stderr, "%s\n", (logged.left(1500) + "\n...\n" + logged.right(1500)).constData());
    }
}
BENCHMARK(BM_GatewayProcess50Clients)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- look-ups among 100,000 users ----------------------------------------------

constexpr int kUsers = 100000;

const Tables& largeTables() {
    static const Tables tables = [] {
        Tables t;
        t.bell.appendRow(
            {"1", "D", "", "#", "", "12", "-1", "-1", "4", "0", "0", "0", "0", "0", "0", "", "0"});
        t.user.reserve(kUsers);
        for (int i = 0; i < kUsers; ++i)
            t.user.appendRow({QByteArray::number(i + 1),
                              sjis::fromUnicodeLiteral(QStringLiteral("山田太郎")) + QByteArray::number(i),
                              "0901234" + QByteArray::number(i % 10000), "1"});
        // 10,000 members spread over the table, in no particular order.
        std::mt19937 random(1861);
        ColumnList members;
        for (int k = 0; k < 10000; ++k)
            members.append(QByteArray::number(static_cast<int>(random() % kUsers) + 1));
        t.group.appendRow({"1", "large"});
        t.group.GroupUser.last() = members;
        return t;
    }();
    return tables;
}

void BM_PagerIdLookup(benchmark::State& state) {
    const Tables& tables = largeTables();
    TablesBackend backend(tables, [](const NewPage&) { return Result<qint64>(1); });
    const bool byName = state.range(0) == 1;
    std::mt19937 random(444);
    QList<QByteArray> ids;
    for (int i = 0; i < 1024; ++i) {
        const int row = static_cast<int>(random() % kUsers);
        ids.append(byName ? tables.user.UserName.at(row) : tables.user.UserId.at(row));
    }
    qsizetype i = 0;
    for (auto _ : state) {
        Result<QList<QueuedRecipient>> found = backend.recipientsOf(ids.at(i++ & 1023));
        if (!found)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(byName ? "by UserName" : "by UserId");
}
BENCHMARK(BM_PagerIdLookup)->Arg(0)->Arg(1);

void BM_LargeGroupPage(benchmark::State& state) {
    const Tables& tables = largeTables();
    TablesBackend backend(tables, [](const NewPage&) { return Result<qint64>(1); });
    ServerOptions options;
    options.listen = {ListenAddress{QHostAddress(QHostAddress::LocalHost), 0}};
    options.commandsPerSecond = 1000000;
    SnppServer server(
        backend, [](const QByteArray&, const QByteArray&) { return SnppBackend::Login::NoAccount; }, options,
        [](const QString&) {});
    (void)server.start();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.boundPort(0));
    const auto line = [&] {
        waitUntil([&] { return client.canReadLine(); });
        return client.readLine();
    };
    (void)line(); // 220
    for (auto _ : state) {
        client.write("PAGE large\r\n");
        if (!line().startsWith("250 Pager ID Accepted"))
            state.SkipWithError("no 250");
        state.PauseTiming();
        client.write("RESE\r\n");
        (void)line();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargeGroupPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// SEND of a page to that group: the checks of 10,000 recipients and their
// rows in the queue, from the command to its 250.
void BM_LargeGroupSend(benchmark::State& state) {
    const Tables& tables = largeTables();
    QTemporaryDir dir;
    Result<std::unique_ptr<PageQueue>> opened = PageQueue::open(dir.path());
    if (!opened) {
        state.SkipWithError(opened.error().message.toUtf8().constData());
        return;
    }
    std::unique_ptr<PageQueue> queue = std::move(opened).value();
    TablesBackend backend(tables, [&](const NewPage& page) { return queue->enqueue(page); });
    ServerOptions options;
    options.listen = {ListenAddress{QHostAddress(QHostAddress::LocalHost), 0}};
    options.commandsPerSecond = 1000000;
    options.limits.pagesPerSession = 1000000;
    SnppServer server(
        backend, [](const QByteArray&, const QByteArray&) { return SnppBackend::Login::NoAccount; }, options,
        [](const QString&) {});
    (void)server.start();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.boundPort(0));
    const auto line = [&] {
        waitUntil([&] { return client.canReadLine(); });
        return client.readLine();
    };
    (void)line(); // 220
    for (auto _ : state) {
        state.PauseTiming();
        client.write("PAGE large\r\nMESS 0120\r\n");
        (void)line();
        (void)line();
        state.ResumeTiming();
        client.write("SEND\r\n");
        if (!line().startsWith("250 Message Sent"))
            state.SkipWithError("no 250");
    }
}
BENCHMARK(BM_LargeGroupSend)->Unit(benchmark::kMillisecond)->UseRealTime();

// utime + stime of pid in seconds, and its resident memory in kB.
std::pair<double, long> cpuAndRss(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray text = stat.readAll();
    // Fields after the command name in parentheses; utime and stime are the
    // 14th and 15th of the whole line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double cpu = (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
    long rss = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed().split(' ').value(0).toLong();
    return {cpu, rss};
}

void BM_IdleGateway(benchmark::State& state) {
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/zelqa-snppd/zelqa-snppd");
    if (!QFile::exists(program)) {
        state.SkipWithError("zelqa-snppd is not built");
        return;
    }
    QTemporaryDir dir;
    QTemporaryDir config;
    writeData(dir.path() + QLatin1Char('/'));
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    for (auto _ : state) {
        QProcess gateway;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELQA_REGISTRY_DIR"), config.path());
        gateway.setProcessEnvironment(env);
        QElapsedTimer started;
        started.start();
        gateway.start(program, {QStringLiteral("--foreground"), QStringLiteral("--dir"), dir.path(),
                                QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                                QStringLiteral("--device"), QStringLiteral("/nonexistent/tty")});
        gateway.setReadChannel(QProcess::StandardError);
        QByteArray err;
        while (!err.contains("起動しました") && gateway.waitForReadyRead(5000))
            err += gateway.readAllStandardError();
        const double startup = static_cast<double>(started.nsecsElapsed()) / 1e6;
        const auto [cpuBefore, rssBefore] = cpuAndRss(gateway.processId());
        QThread::sleep(10);
        const auto [cpuAfter, rssAfter] = cpuAndRss(gateway.processId());
        gateway.terminate();
        gateway.waitForFinished(5000);
        state.counters["startup_ms"] = startup;
        state.counters["idle_cpu_percent"] = (cpuAfter - cpuBefore) / 10.0 * 100.0;
        state.counters["rss_kB"] = static_cast<double>(rssAfter);
        (void)rssBefore;
    }
}
BENCHMARK(BM_IdleGateway)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
