#pragma once

// What the gateway's benchmarks share: the built programs they start and
// the data directory of one digits pager user they page.

#include "store/datafiles.h"
#include "store/tables.h"

#include <QCoreApplication>
#include <QString>

namespace gatewaybench {

// The program at `relative` to the build tree's root, or the one the
// environment variable names (to measure another build).
inline QString builtProgram(const char* environment, const QString& relative) {
    const QString chosen = qEnvironmentVariable(environment);
    if (!chosen.isEmpty())
        return chosen;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") + relative;
}

// The built zelqa-snppd, or $ZELQA_SNPPD_UNDER_TEST.
inline QString gatewayProgram() {
    return builtProgram("ZELQA_SNPPD_UNDER_TEST", QStringLiteral("tools/zelqa-snppd/zelqa-snppd"));
}

// User 1 "ops" (0312345678) on a digits pager without waits.
inline void writeData(const QString& dir) {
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

} // namespace gatewaybench
