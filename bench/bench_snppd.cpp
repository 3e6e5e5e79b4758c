// The paging gateway under load and at rest.
//
// BM_PagesInto50Clients: 50 clients connected at once each page one user per
// round (PAGEr, MESSage, SEND sent together); a round ends when all 50 have
// their "250 Message Sent Successfully", and each of those came only after
// the page's transaction was committed to the SQLite queue in WAL mode. The
// server and the clients share this thread, so the figure is a floor for a
// real server. Reported: pages per second.
//
// BM_IdleGateway: the built zelqa-snppd started in the foreground on an empty
// queue and left alone for 10 s: its CPU time over that wall time, and its
// resident memory at the end (from /proc).
//
// Goals: well over 100 pages per second (a modem sends a few a minute, so the
// queue is never what holds a burst up); idle CPU under 0.1 % (the event loop
// sleeps, nothing polls) and resident memory of a few tens of MB.

#include "gatewaybackend.h"
#include "snppserver.h"

#include "queue/pagequeue.h"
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

#include <memory>

#include <unistd.h>

namespace {

void writeData(const QString& dir) {
    BellTable bell;
    bell.appendRow({"1", "D", "", "#", "", "12", "-1", "-1", "4", "0", "0", "0", "0", "0", "0", "", "0"});
    KindTable kind;
    for (const char* id : {"0", "1", "2", "3", "4"})
        kind.appendRow({id, "K", "0", "0", "0", "0"});
    UserTable user;
    user.appendRow({"1", "ops", "0312345678", "1"});
    (void)SaveBellFile(bell, dir);
    (void)SaveConvFile(ConvTable(), dir);
    (void)SaveFixFile(FixTable(), dir);
    (void)SaveKindFile(kind, dir);
    (void)SaveUserFile(user, dir);
    (void)SaveGroupFile(GroupTable(), dir);
}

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
    TablesBackend backend(tables, [&](const NewPage& page) { return queue->enqueue(page); });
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
