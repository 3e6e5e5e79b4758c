// The send history window on a send log of 100,000 lines (a year of pages to
// 60 recipients with Japanese names and messages).
//
// Goals (Release build): opening, i.e. reading and parsing the file and
// building the table's model, well under 300 ms; the first keystroke in the
// filter (one character over all rows, the count and the chart following it)
// without a visible pause; the chart redrawn (its counts and its painting)
// as fast. BM_WindowReload is the whole window loading again: the sources
// read, the table reset, the date range, the count and the chart.

#include "history/historychart.h"
#include "history/historymodel.h"
#include "history/tfrmsendhistory.h"
#include "store/sendlog.h"
#include "store/sendloghistory.h"
#include "store/sjis.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kLines = 100000;

QByteArray sj(const char* utf8) {
    return sjis::fromUnicodeLiteral(QString::fromUtf8(utf8));
}

QByteArray padded(QByteArray text, qsizetype width) {
    while (text.size() < width)
        text.append(' ');
    return text;
}

QByteArray makeLog() {
    const char* family[] = {"山田", "鈴木", "佐藤", "田中", "高橋", "伊藤", "渡辺", "中村", "小林", "加藤"};
    const char* given[] = {"太郎", "花子", "一郎", "美咲", "健", "由美"};
    const char* messages[] = {"至急連絡ください", "会議は15時から",         "了解しました",  "ﾃﾞﾝﾜｸﾀﾞｻｲ",
                              "0312345678",       "本日の打合せは中止です", "帰社予定 18:30"};
    QByteArray log = sendLogHeaderLine1() + "\r\n" + sendLogHeaderLine2() + "\r\n";
    log.reserve(kLines * 72);
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < kLines; ++i) {
        const QDateTime when = start.addSecs(qint64(i) * 315);
        const int who = (i * 7) % 60;
        const QByteArray name = sj(family[who % 10]) + sj(given[who / 10]);
        const QByteArray number = "090" + QByteArray::number(10000000 + who * 1237);
        log += when.toString(QStringLiteral("yy/MM/dd HH:mm:ss")).toLatin1() + ' ' + padded(name, 17) +
               padded(number, 15) + sj(messages[i % 7]) + "\r\n";
    }
    return log;
}

struct Fixture {
    Fixture() {
        path = dir.path() + QStringLiteral("/ZELQA.LOG");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeLog()) < 0)
            std::abort();
    }
    QTemporaryDir dir;
    QString path;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

HistoryRows loadRows() {
    Result<HistoryRows> rows = readSendLogHistory(fixture().path);
    if (!rows || rows.value().size() != kLines)
        std::abort();
    return std::move(rows).value();
}

void BM_OpenLog(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        HistoryModel model;
        model.setRows(loadRows());
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming(); // freeing the rows is not part of opening
        model.setRows({});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLog)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadRows().size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// One character typed into an empty filter: the rows filtered, the chart's
// counts taken again and the chart painted.
void BM_FirstFilterKeystroke(benchmark::State& state) {
    HistoryModel model;
    model.setRows(loadRows());
    HistoryChart chart;
    chart.resize(880, 180);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        HistoryFilter filter;
        filter.text = QString::fromUtf8("山");
        model.setFilter(filter);
        chart.setData(historyChartData(model, {}, {}));
        chart.render(&image);
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming();
        model.setFilter({});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFilterKeystroke)->Unit(benchmark::kMillisecond);

// The filter on a word that matches nothing: every row's three texts searched.
void BM_FilterNoMatch(benchmark::State& state) {
    HistoryModel model;
    model.setRows(loadRows());
    for (auto _ : state) {
        HistoryFilter filter;
        filter.text = QStringLiteral("zzz");
        model.setFilter(filter);
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming();
        model.setFilter({});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterNoMatch)->Unit(benchmark::kMillisecond);

// The chart over all 100,000 rows and the year they span.
void BM_ChartRedraw(benchmark::State& state) {
    HistoryModel model;
    model.setRows(loadRows());
    HistoryChart chart;
    chart.resize(880, 180);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.setData(historyChartData(model, model.firstDate(), model.lastDate()));
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChartRedraw)->Unit(benchmark::kMillisecond);

void BM_WindowReload(benchmark::State& state) {
    const QString path = fixture().path;
    TfrmSendHistory window({[path] { return readSendLogHistory(path); }});
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.reload();
        QApplication::processEvents(); // the table and the chart painted
        benchmark::DoNotOptimize(window.model()->rowCount());
    }
}
BENCHMARK(BM_WindowReload)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
