// Reloading and saving a set of data files: what is emptied, what a reload
// says it could not load, and where a reload or a save stops.

#include "store/datafiles.h"
#include "store/datasets.h"

#include "testsupport.h"

#include <QDir>
#include <QTest>

class TestDataSets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reloadReplacesRowsAndListsMissingFiles();
    void unreadableFileEndsTheReloadWithEmptyTables();
    void missingFileAsErrorForTheCommandLine();
    void saveStopsAtTheFirstFailure();
};

void TestDataSets::reloadReplacesRowsAndListsMissingFiles() {
    TempDirs dirs;
    dirs.writeFile(QStringLiteral("BELL.ZDF"), sj("1\tA\t\t\t\t20\t-1\t-1\t0\t0\t10\t10\t30\t0\t0\t\t0\r\n"));
    Tables t;
    t.bell.appendRow({"9", "stale"});
    t.conv.appendRow({"9", "stale"});
    t.conv.ConvOrg[0].append("1");
    QStringList progress;
    ReloadReport report;
    report.progress = [&](const QString& text) { progress.append(text); };
    report.missing = [&](const Error& missing) { progress.append(u8("missing ") + missing.message); };

    const ReloadOutcome outcome =
        reloadDataFiles(t, dirs.programDir(), {DataFile::Bell, DataFile::Conv}, report);
    QVERIFY(outcome.ok());
    QCOMPARE(t.bell.rowCount(), 1);
    QCOMPARE(t.bell.BellId.at(0), QByteArray("1"));
    // A missing file leaves its table empty, its per-row lists included.
    QCOMPARE(t.conv.rowCount(), 0);
    QCOMPARE(t.conv.ConvOrg.size(), 0);
    const QString missing = u8("[CONVERT.ZDF] ファイルが見つかりませんでした。");
    // Told as the reload goes past the file, and listed in the outcome.
    QCOMPARE(progress, (QStringList{u8("Loading Bell.ZDF..."), u8("Loading Convert.ZDF..."),
                                    u8("missing ") + missing}));
    QCOMPARE(outcome.missing.size(), 1);
    QCOMPARE(outcome.missing.at(0).kind, Error::Kind::NotFound);
    QCOMPARE(outcome.missing.at(0).message, missing);
    QCOMPARE(outcome.passwordWarning, QString());
}

void TestDataSets::unreadableFileEndsTheReloadWithEmptyTables() {
    // A directory in place of the file is unreadable even for root.
    TempDirs dirs;
    QVERIFY(QDir(dirs.programDir()).mkdir(QStringLiteral("Convert.ZDF")));
    dirs.writeFile(QStringLiteral("Fixed.ZDF"), sj("1\tF\t0\t\r\n"));
    Tables t;
    t.fix.appendRow({"7", "stale"});
    QStringList progress;
    ReloadReport report;
    report.progress = [&](const QString& text) { progress.append(text); };

    const ReloadOutcome outcome =
        reloadDataFiles(t, dirs.programDir(), {DataFile::Bell, DataFile::Conv, DataFile::Fix}, report);
    const Status& s = outcome.status;
    QVERIFY(!s);
    QCOMPARE(s.error().kind, Error::Kind::Io);
    QVERIFY2(s.error().message.contains(u8("Convert.ZDF")), qPrintable(s.error().message));
    // Nothing after the unreadable file is loaded, and nothing of before stays.
    QCOMPARE(progress.size(), 2);
    QCOMPARE(t.fix.rowCount(), 0);
    // The missing BELL.ZDF is still listed; the unreadable file is the
    // outcome's error, not one of the missing.
    QCOMPARE(outcome.missing.size(), 1);
    QCOMPARE(outcome.missing.at(0).message, u8("[BELL.ZDF] ファイルが見つかりませんでした。"));
}

void TestDataSets::missingFileAsErrorForTheCommandLine() {
    TempDirs dirs;
    Tables t;
    ReloadReport report;
    report.goOnWhenMissing = false;
    bool told = false;
    report.missing = [&](const Error&) { told = true; };
    const ReloadOutcome outcome = reloadDataFiles(t, dirs.programDir(), {DataFile::User}, report);
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.status.error().kind, Error::Kind::NotFound);
    QVERIFY(outcome.missing.isEmpty());
    QVERIFY(!told);
}

void TestDataSets::saveStopsAtTheFirstFailure() {
    TempDirs dirs;
    Tables t;
    t.bell.appendRow({"1", "A"});
    t.conv.appendRow({"1", "bad\tname"});
    t.fix.appendRow({"1", "F"});
    const Status s = saveDataFiles(t, dirs.programDir(), {DataFile::Bell, DataFile::Conv, DataFile::Fix});
    QVERIFY(!s);
    QCOMPARE(s.error().kind, Error::Kind::Invalid);
    QVERIFY(QFile::exists(dirs.path(QStringLiteral("BELL.ZDF"))));
    QVERIFY(!QFile::exists(dirs.path(QStringLiteral("Convert.ZDF"))));
    QVERIFY(!QFile::exists(dirs.path(QStringLiteral("Fixed.ZDF"))));
}

QTEST_GUILESS_MAIN(TestDataSets)
#include "tst_datasets.moc"
