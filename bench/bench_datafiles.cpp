// Loading and saving large data files: a USER.ZDF of 100,000 users and a
// Convert.ZDF of 21 tables with 1,000 pairs each. Goal: each load well
// under 100 ms. A save includes the fsync of the new file, so its time
// depends mostly on the disk.

#include "store/datafiles.h"
#include "store/sjis.h"
#include "store/tables.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QByteArray sj(const char* utf8) {
    return sjis::fromUnicodeLiteral(QString::fromUtf8(utf8));
}

UserTable makeUsers(int rows) {
    UserTable t;
    t.reserve(rows);
    const QByteArray name = sj("山田太郎");
    for (int i = 0; i < rows; ++i)
        t.appendRow({QByteArray::number(i + 1), name + QByteArray::number(i),
                     "0901234" + QByteArray::number(i % 10000), QByteArray::number(i % 7 + 1)});
    return t;
}

ConvTable makeConv(int tables, int pairs) {
    ConvTable t;
    const QByteArray text = sj("ア");
    for (int r = 0; r < tables; ++r) {
        t.appendRow({QByteArray::number(r + 1), sj("標準") + QByteArray::number(r)});
        for (int k = 0; k < pairs; ++k) {
            t.ConvOrg[r].append(QByteArray::number(1000 + k));
            t.ConvDst[r].append(text + QByteArray::number(k));
        }
    }
    return t;
}

struct Fixture {
    QTemporaryDir dir;
    QString programDir;
    Fixture() {
        programDir = dir.path() + QLatin1Char('/');
        if (!SaveUserFile(makeUsers(100000), programDir).ok() ||
            !SaveConvFile(makeConv(21, 1000), programDir).ok())
            std::abort();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadUserFile(benchmark::State& state) {
    const QString dir = fixture().programDir;
    for (auto _ : state) {
        UserTable t;
        if (!LoadUserFile(t, dir).ok() || t.rowCount() != 100000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(t.UserId.count());
    }
}
BENCHMARK(BM_LoadUserFile)->Unit(benchmark::kMillisecond);

void BM_SaveUserFile(benchmark::State& state) {
    const QString dir = fixture().programDir;
    UserTable t;
    if (!LoadUserFile(t, dir).ok())
        state.SkipWithError("load failed");
    for (auto _ : state) {
        if (!SaveUserFile(t, dir).ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveUserFile)->Unit(benchmark::kMillisecond);

void BM_LoadConvFile(benchmark::State& state) {
    const QString dir = fixture().programDir;
    for (auto _ : state) {
        ConvTable t;
        if (!LoadConvFile(t, dir).ok() || t.rowCount() != 21 || t.ConvOrg.at(20).count() != 1000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(t.ConvId.count());
    }
}
BENCHMARK(BM_LoadConvFile)->Unit(benchmark::kMillisecond);

void BM_SaveConvFile(benchmark::State& state) {
    const QString dir = fixture().programDir;
    ConvTable t;
    if (!LoadConvFile(t, dir).ok())
        state.SkipWithError("load failed");
    for (auto _ : state) {
        if (!SaveConvFile(t, dir).ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveConvFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
