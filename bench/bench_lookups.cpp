// Looking rows up by ID in large tables: expanding a group of 1,000 or
// 10,000 members among 100,000 users into the lists a call is made from
// (pager type, number and name of every member), as a group call does
// before it dials; and single look-ups right after the table changed.
//
// Goal: expanding 10,000 members among 100,000 users under 50 ms, the first
// look-up after loading or editing included.

#include "store/sjis.h"
#include "store/tables.h"

#include <QList>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

constexpr int kUsers = 100000;

UserTable makeUsers() {
    UserTable t;
    t.reserve(kUsers);
    const QByteArray name = sjis::fromUnicodeLiteral(QString::fromUtf8("山田太郎"));
    for (int i = 0; i < kUsers; ++i)
        t.appendRow({QByteArray::number(i + 1), name + QByteArray::number(i),
                     "0901234" + QByteArray::number(i % 10000), QByteArray::number(i % 7 + 1)});
    return t;
}

const UserTable& users() {
    static const UserTable t = makeUsers();
    return t;
}

// Members spread over the whole table, in no particular order, with one ID
// in a hundred naming no user.
ColumnList makeMembers(int count) {
    ColumnList members;
    for (int k = 0; k < count; ++k) {
        const int id = k % 100 == 99 ? kUsers + k + 1 : (k * 7919) % kUsers + 1;
        members.append(QByteArray::number(id));
    }
    return members;
}

// A copy of the users whose look-ups start from nothing, as after a load or
// an edit.
UserTable freshUsers() {
    UserTable t = users();
    t.UserId.set(0, t.UserId.at(0));
    return t;
}

void BM_ExpandGroup(benchmark::State& state) {
    const ColumnList members = makeMembers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const UserTable t = freshUsers();
        state.ResumeTiming();
        QList<QByteArray> bellIds, numbers, names, missing;
        for (const QByteArray& id : members) {
            const qsizetype u = FindUserRow(t, id);
            if (u < 0) {
                missing.append(id);
                continue;
            }
            bellIds.append(t.UserBell.at(u));
            numbers.append(t.UserTel.at(u));
            names.append(t.UserName.at(u));
        }
        benchmark::DoNotOptimize(bellIds.size() + missing.size());
    }
}
BENCHMARK(BM_ExpandGroup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One look-up right after a change, as an editor does after each edit: the
// cost of a look-up that cannot rely on anything built before the change.
void BM_FindUserAfterEdit(benchmark::State& state) {
    UserTable t = users();
    int n = 0;
    for (auto _ : state) {
        const int row = n % kUsers;
        t.UserId.set(row, t.UserId.at(row));
        benchmark::DoNotOptimize(FindUserRow(t, QByteArray::number(kUsers - n % 1000)));
        ++n;
    }
}
BENCHMARK(BM_FindUserAfterEdit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Look-ups with no change between them.
void BM_FindUser(benchmark::State& state) {
    const UserTable t = freshUsers();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindUserRow(t, QByteArray::number(n % kUsers + 1)));
        ++n;
    }
}
BENCHMARK(BM_FindUser)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
