// How fast the built zelqa-snppd drains its queue with one, two and three
// modems.
//
// BM_DrainWithModems/N: N virtual modems (zelqa-modem-sim) behind one built
// zelqa-snppd (or $ZELQA_SNPPD_UNDER_TEST), on a queue in a temporary
// directory. One client queues 20 x N pages to one user, then the clock runs
// from the first SEND until the queue holds every page Sent. Reported:
// pages_per_minute and pages_per_minute_per_modem. Each modem's sender runs
// on a thread of its own, so the pages a minute grow with the modems.
//
// A call is the script's fixed pauses (some 6 s a page). So that a run takes
// seconds, not minutes, the gateway cuts them to 1/10 by default
// (ZELQA_SNPPD_PAUSE_DIVISOR); ZELQA_BENCH_PAUSE_DIVISOR=1 measures the real
// pauses (about 10 pages a minute per modem).

#include "gatewaybench.h"

#include "queue/pagequeue.h"
#include "store/datafiles.h"
#include "store/tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using gatewaybench::builtProgram;
using gatewaybench::writeData;

// One line from the socket, waiting up to 10 s.
QByteArray readLine(QTcpSocket& socket) {
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(10000))
            return {};
    return socket.readLine().trimmed();
}

bool command(QTcpSocket& socket, const QByteArray& line, const char* expect) {
    socket.write(line + "\r\n");
    return readLine(socket).startsWith(expect);
}

int sentPages(const QString& dir) {
    Result<std::unique_ptr<PageQueue>> queue = PageQueue::openShared(dir);
    if (!queue)
        return 0;
    const Result<QList<QueuedPage>> pages = queue.value()->list();
    int sent = 0;
    if (pages)
        for (const QueuedPage& page : pages.value())
            sent += page.state == PageState::Sent ? 1 : 0;
    return sent;
}

void BM_DrainWithModems(benchmark::State& state) {
    const int modems = static_cast<int>(state.range(0));
    const int pages = 20 * modems;
    const QString gateway =
        builtProgram("ZELQA_SNPPD_UNDER_TEST", QStringLiteral("tools/zelqa-snppd/zelqa-snppd"));
    const QString simulator =
        builtProgram("ZELQA_MODEM_SIM_UNDER_TEST", QStringLiteral("tools/zelqa-modem-sim/zelqa-modem-sim"));
    if (!QFileInfo(gateway).isExecutable() || !QFileInfo(simulator).isExecutable()) {
        state.SkipWithError("zelqa-snppd or zelqa-modem-sim is not built");
        return;
    }
    const QByteArray divisor = qEnvironmentVariableIsSet("ZELQA_BENCH_PAUSE_DIVISOR")
                                   ? qgetenv("ZELQA_BENCH_PAUSE_DIVISOR")
                                   : QByteArrayLiteral("10");
    for (auto _ : state) {
        QTemporaryDir dir;
        QTemporaryDir config;
        QTemporaryDir locks;
        QTemporaryDir links;
        writeData(dir.path() + QLatin1Char('/'));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELQA_REGISTRY_DIR"), config.path());
        env.insert(QStringLiteral("ZELQA_LOCK_DIR"), locks.path());
        env.insert(QStringLiteral("ZELQA_SNPPD_PAUSE_DIVISOR"), QString::fromLatin1(divisor));

        std::vector<std::unique_ptr<QProcess>> sims;
        QStringList args{QStringLiteral("--foreground"), QStringLiteral("--dir"), dir.path(),
                         QStringLiteral("--max-waiting"), QStringLiteral("100000")};
        for (int i = 0; i < modems; ++i) {
            const QString link = QDir(links.path()).filePath(QStringLiteral("modem%1").arg(i));
            sims.push_back(std::make_unique<QProcess>());
            sims.back()->setStandardOutputFile(QProcess::nullDevice());
            sims.back()->start(simulator, {QStringLiteral("--link"), link});
            for (int wait = 0; wait < 500 && !QFileInfo(link).isSymLink(); ++wait)
                QThread::msleep(10);
            args << QStringLiteral("--device") << link;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:%1").arg(port);

        QProcess daemon;
        daemon.setProcessEnvironment(env);
        daemon.setReadChannel(QProcess::StandardError);
        daemon.start(gateway, args);
        QByteArray err;
        while (!err.contains("起動しました") && daemon.waitForReadyRead(10000))
            err += daemon.readAllStandardError();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        if (!err.contains("起動しました") || !client.waitForConnected(5000) ||
            !readLine(client).startsWith("220")) {
            state.SkipWithError("the gateway did not start");
            return;
        }

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < pages; ++i)
            if (!command(client, "PAGE 1", "250") ||
                !command(client, "MESS " + QByteArray::number(1000 + i), "250") ||
                !command(client, "SEND", "250")) {
                state.SkipWithError("a page was refused");
                return;
            }
        command(client, "QUIT", "221");
        // Its standard error read meanwhile: a full pipe would hold it still.
        while (sentPages(dir.path()) < pages && daemon.state() == QProcess::Running) {
            daemon.waitForReadyRead(50);
            daemon.readAllStandardError();
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["pages_per_minute"] = pages / seconds * 60.0;
        state.counters["pages_per_minute_per_modem"] = pages / seconds * 60.0 / modems;

        daemon.terminate();
        daemon.waitForFinished(10000);
        for (auto& sim : sims) {
            sim->terminate();
            sim->waitForFinished(5000);
        }
    }
}
BENCHMARK(BM_DrainWithModems)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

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
