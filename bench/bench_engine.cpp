// The transmission engine on the real clock: one whole call whose pauses add
// up to 7 s (3 + 1 + 1 + 0 + 1 + 1), timed for its wall time against the sum
// of the pauses and for the CPU time the process spends meanwhile; and how
// soon a "中断" pressed during a pause ends it.
//
// Goals: wall time over the pauses below 1 % overhead, CPU below 1 % of the
// wall time (the waits sleep in the event loop, they do not poll), a button
// noticed well within 100 ms.

#include "modem/engine.h"
#include "store/appstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double processCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Keeps the time of the last line written.
class TimedPort : public PortWriter {
public:
    explicit TimedPort(const EngineClock& clock) : m_clock(clock) {}
    Status WriteText(const QByteArray& text) override {
        lastWriteAt = m_clock.tickCount();
        lastLine = text;
        return {};
    }
    qint64 lastWriteAt = 0;
    QByteArray lastLine;

private:
    const EngineClock& m_clock;
};

AppState makeState(const QString& dir) {
    AppState state;
    state.programDir = dir + QLatin1Char('/');
    // Digits only; waits: extension 0, number 1, message 0, next process 1.
    state.tables.bell.appendRow(
        {"1", "B", "", "#", "", "12", "-1", "-1", "4", "0", "1", "0", "1", "0", "0", "", "0"});
    state.settings.OutTransmission = false;
    return state;
}

void BM_RealClockCall(benchmark::State& st) {
    QTemporaryDir dir;
    AppState state = makeState(dir.path());
    RealClock clock;
    TimedPort port(clock);
    TransmitEngine engine(state, port, clock);
    constexpr double kPauses = 7.0;
    double wall = 0;
    double cpu = 0;
    for (auto _ : st) {
        QElapsedTimer elapsed;
        elapsed.start();
        const double cpuStart = processCpuSeconds();
        const TransmitOutcome outcome = engine.Transmit({"0120"}, {"1"}, {"0312"}, {"N"}, false);
        cpu += processCpuSeconds() - cpuStart;
        wall += static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        if (!outcome.finished || outcome.failure != TransmitOutcome::Failure::None)
            st.SkipWithError("the call did not finish");
    }
    const double runs = static_cast<double>(st.iterations());
    st.counters["pauses_s"] = kPauses;
    st.counters["wall_s"] = wall / runs;
    st.counters["overhead_pct"] = (wall / runs - kPauses) / kPauses * 100.0;
    st.counters["cpu_ms"] = cpu / runs * 1000.0;
    st.counters["cpu_pct_of_wall"] = cpu / wall * 100.0;
}
BENCHMARK(BM_RealClockCall)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// "中断" pressed 500 ms into the start command's 3-second pause: the time
// from the press to the hang-up written by the wait.
void BM_CancelNoticed(benchmark::State& st) {
    QTemporaryDir dir;
    AppState state = makeState(dir.path());
    RealClock clock;
    TimedPort port(clock);
    TransmitEngine engine(state, port, clock);
    double latency = 0;
    double worst = 0;
    for (auto _ : st) {
        qint64 pressedAt = 0;
        QTimer::singleShot(500, [&] {
            pressedAt = clock.tickCount();
            engine.requestCancel();
        });
        engine.Transmit({"0120"}, {"1"}, {"0312"}, {"N"}, false);
        const double ms = static_cast<double>(port.lastWriteAt - pressedAt);
        if (port.lastLine != "ATH0\r")
            st.SkipWithError("no hang-up after the press");
        latency += ms;
        worst = std::max(worst, ms);
    }
    st.counters["latency_ms"] = latency / static_cast<double>(st.iterations());
    st.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CancelNoticed)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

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
