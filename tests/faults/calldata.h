#pragma once

// The data the fault tests run the built programs on: a digits-only pager
// without waits of its own, 山田 on it, the message 0120 (the first of each
// list, which the desktop program's driver picks), and settings that open
// the normal-call window at start and end each call with "ATZ". Written into
// dirs' program directory and its settings.

#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/tables.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

inline void writeCallData(const TempDirs& dirs) {
    const QString dir = dirs.programDir();
    Tables t;
    t.bell.appendRow(
        {"1", sj("数字"), "", "#", "", "12", "-1", "-1", "4", "0", "0", "0", "0", "0", "0", "", "0"});
    for (const char* id : {"0", "1", "2", "3", "4"})
        t.kind.appendRow({id, "K", "0", "0", "0", "0"});
    t.user.appendRow({"1", sj("山田"), "0312345678", "1"});
    t.message.appendRow({"1", "0120", "1"});
    QVERIFY(saveDataFiles(t, dir, kCallDataFiles));
    QVERIFY(QFile::copy(QDir(shippedDataDir()).filePath(QStringLiteral("TIMECALL.ZDF")),
                        dirs.path(QStringLiteral("TIMECALL.ZDF"))));
    Settings settings;
    settings.EndAtCommand = "ATZ";
    settings.OpenWindow = 2;
    settings.OpenWindowKind = 0;
    settings.SplushWindowShow = true;
    QVERIFY(SaveSettings(settings));
}
