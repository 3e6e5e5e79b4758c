// Loading, freeing and saving large data files: every file of 100,000 rows
// (or, for the three files of at most 21 rows, 21 rows holding 100,000 pairs
// or members between them) and a timed-call list of 100,000 entries.
//
// Goals: each load under 100 ms and each free under 20 ms (Release build).
// A load is timed alone (the table is freed outside the timing), a free alone
// (the load runs outside the timing). A save includes the fsync of the new
// file, so its time depends mostly on the disk.

#include "store/datafiles.h"
#include "store/sjis.h"
#include "store/tables.h"
#include "store/timecallfile.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kRows = 100000;
// The tables of at most 21 rows: 21 x 4762 = 100,002 pairs or members.
constexpr int kSlotRows = 21;
constexpr int kPerSlot = 4762;

QByteArray sj(const char* utf8) {
    return sjis::fromUnicodeLiteral(QString::fromUtf8(utf8));
}

QByteArray num(int n) {
    return QByteArray::number(n);
}

// withPasswords: every pager type uses the Next Service password, which the
// file holds protected and the loader opens row by row.
BellTable makeBell(bool withPasswords) {
    BellTable t;
    t.reserve(kRows);
    const QByteArray name = sj("ポケベル");
    for (int i = 0; i < kRows; ++i)
        t.appendRow({num(i + 1), name + num(i), "*2*2", "##", "*4*4", "20", num(i % 21 + 1), num(i % 21 + 1),
                     num(i % 4), "0", "10", "10", "30", "0", withPasswords ? "1" : "0",
                     withPasswords ? "12" + num(i % 100) : QByteArray(), "0"});
    return t;
}

KindTable makeKind() {
    KindTable t;
    t.reserve(kRows);
    const QByteArray name = sj("数字専用");
    for (int i = 0; i < kRows; ++i)
        t.appendRow({num(i + 1), name + num(i), "0", "10", "10", "30"});
    return t;
}

UserTable makeUsers() {
    UserTable t;
    t.reserve(kRows);
    const QByteArray name = sj("山田太郎");
    for (int i = 0; i < kRows; ++i)
        t.appendRow({num(i + 1), name + num(i), "0901234" + num(i % 10000), num(i % 7 + 1)});
    return t;
}

MessageTable makeMessages() {
    MessageTable t;
    t.reserve(kRows);
    const QByteArray text = sj("至急連絡ください");
    for (int i = 0; i < kRows; ++i)
        t.appendRow({num(i + 1), text + num(i), num(i % 7 + 1)});
    return t;
}

TimeCallTable makeTimeCalls() {
    TimeCallTable t;
    t.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        t.appendRow({num(i + 1), "LIST" + num(i)});
    return t;
}

ConvTable makeConv() {
    ConvTable t;
    const QByteArray text = sj("ア");
    for (int r = 0; r < kSlotRows; ++r) {
        t.appendRow({num(r + 1), sj("標準") + num(r)});
        for (int k = 0; k < kPerSlot; ++k) {
            t.ConvOrg[r].append(num(1000 + k));
            t.ConvDst[r].append(text + num(k));
        }
    }
    return t;
}

FixTable makeFix() {
    FixTable t;
    const QByteArray text = sj("会議中");
    for (int r = 0; r < kSlotRows; ++r) {
        t.appendRow({num(r + 1), sj("定型") + num(r)});
        for (int k = 0; k < kPerSlot; ++k) {
            t.FixOrg[r].append(num(k));
            t.FixDst[r].append(text + num(k));
        }
    }
    return t;
}

GroupTable makeGroups() {
    GroupTable t;
    for (int r = 0; r < kSlotRows; ++r) {
        t.appendRow({num(r + 1), sj("営業") + num(r)});
        for (int k = 0; k < kPerSlot; ++k)
            t.GroupUser[r].append(num((r * kPerSlot + k) % kRows + 1));
    }
    return t;
}

TimeCallList makeList() {
    TimeCallList t;
    t.reserve(kRows);
    const QByteArray text = sj("定例会議");
    for (int i = 0; i < kRows; ++i)
        t.appendRow({"2026/12/20", "09:" + num(i % 60), num(i % 7), num(i % kRows + 1), text + num(i), "0"});
    return t;
}

const QByteArray kListName = "BENCH";

struct Fixture {
    QTemporaryDir dir;
    QString programDir;
    QString passwordDir; // holds a BELL.ZDF whose rows have passwords
    Fixture() {
        // The password key and any settings go here, not to the user's own.
        qputenv("ZELQA_REGISTRY_DIR", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        programDir = dir.path() + QStringLiteral("/plain/");
        passwordDir = dir.path() + QStringLiteral("/passwords/");
        if (!QDir().mkpath(programDir) || !QDir().mkpath(passwordDir))
            std::abort();
        if (!SaveBellFile(makeBell(false), programDir).ok() ||
            !SaveBellFile(makeBell(true), passwordDir).ok() || !SaveKindFile(makeKind(), programDir).ok() ||
            !SaveUserFile(makeUsers(), programDir).ok() ||
            !SaveMessageFile(makeMessages(), programDir).ok() ||
            !SaveTimeCallFile(makeTimeCalls(), programDir).ok() ||
            !SaveConvFile(makeConv(), programDir).ok() || !SaveFixFile(makeFix(), programDir).ok() ||
            !SaveGroupFile(makeGroups(), programDir).ok() ||
            !SaveTimeCallList(makeList(), programDir, kListName).ok())
            std::abort();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The loaders, with one signature.
Status loadBell(BellTable& t, const QString& d) {
    return LoadBellFile(t, d);
}
Status loadBellWithPasswords(BellTable& t, const QString&) {
    return LoadBellFile(t, fixture().passwordDir);
}
Status loadKind(KindTable& t, const QString& d) {
    return LoadKindFile(t, d);
}
Status loadUser(UserTable& t, const QString& d) {
    return LoadUserFile(t, d);
}
Status loadMessage(MessageTable& t, const QString& d) {
    return LoadMessageFile(t, d);
}
Status loadTimeCall(TimeCallTable& t, const QString& d) {
    return LoadTimeCallFile(t, d);
}
Status loadConv(ConvTable& t, const QString& d) {
    return LoadConvFile(t, d);
}
Status loadFix(FixTable& t, const QString& d) {
    return LoadFixFile(t, d);
}
Status loadGroup(GroupTable& t, const QString& d) {
    return LoadGroupFile(t, d);
}
Status loadList(TimeCallList& t, const QString& d) {
    return LoadTimeCallList(t, d, kListName);
}

template <class Table> int expectedRows() {
    return kRows;
}
template <> int expectedRows<ConvTable>() {
    return kSlotRows;
}
template <> int expectedRows<FixTable>() {
    return kSlotRows;
}
template <> int expectedRows<GroupTable>() {
    return kSlotRows;
}

template <class Table, Status (*Load)(Table&, const QString&)> void BM_Load(benchmark::State& state) {
    const QString dir = fixture().programDir;
    for (auto _ : state) {
        auto t = std::make_unique<Table>();
        const bool ok = Load(*t, dir).ok();
        state.PauseTiming();
        if (!ok || t->rowCount() != expectedRows<Table>())
            state.SkipWithError("load failed");
        t.reset();
        state.ResumeTiming();
    }
}

// A free can take microseconds while its untimed load takes milliseconds:
// left to itself the library would run it until the frees add up to its
// minimum time, loading the file tens of thousands of times.
constexpr int kFreeIterations = 30;

template <class Table, Status (*Load)(Table&, const QString&)> void BM_Free(benchmark::State& state) {
    const QString dir = fixture().programDir;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Table>();
        if (!Load(*t, dir).ok() || t->rowCount() != expectedRows<Table>())
            state.SkipWithError("load failed");
        state.ResumeTiming();
        t.reset();
    }
}

#define ZELQA_LOAD_AND_FREE(name, Table, load)                                                               \
    BENCHMARK(BM_Load<Table, load>)->Name("BM_Load/" name)->Unit(benchmark::kMillisecond)->UseRealTime();    \
    BENCHMARK(BM_Free<Table, load>)                                                                          \
        ->Name("BM_Free/" name)                                                                              \
        ->Unit(benchmark::kMicrosecond)                                                                      \
        ->UseRealTime()                                                                                      \
        ->Iterations(kFreeIterations)

ZELQA_LOAD_AND_FREE("BellTable", BellTable, loadBell);
ZELQA_LOAD_AND_FREE("BellTableWithPasswords", BellTable, loadBellWithPasswords);
ZELQA_LOAD_AND_FREE("KindTable", KindTable, loadKind);
ZELQA_LOAD_AND_FREE("UserTable", UserTable, loadUser);
ZELQA_LOAD_AND_FREE("MessageTable", MessageTable, loadMessage);
ZELQA_LOAD_AND_FREE("TimeCallTable", TimeCallTable, loadTimeCall);
ZELQA_LOAD_AND_FREE("ConvTable", ConvTable, loadConv);
ZELQA_LOAD_AND_FREE("FixTable", FixTable, loadFix);
ZELQA_LOAD_AND_FREE("GroupTable", GroupTable, loadGroup);
ZELQA_LOAD_AND_FREE("TimeCallList", TimeCallList, loadList);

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
BENCHMARK(BM_SaveUserFile)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_SaveConvFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
