// The record of attempts: what goes in comes back (texts with tabs, line
// ends and backslashes too), paged attempts are left out of the history, and
// a line cut short by a killed writer is skipped, now and after the next
// append.

#include "store/attemptlog.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

namespace {

Attempt attempt(const char* name, HistoryRow::Outcome outcome, const QString& reason = {}) {
    Attempt a;
    a.when = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15, 250));
    a.name = sj(name);
    a.number = "0312";
    a.message = sj("至急");
    a.outcome = outcome;
    a.reason = reason;
    a.reasonCode = reason.isEmpty() ? QString() : u8("busy");
    return a;
}

} // namespace

class TestAttemptLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void cutLastLine();
    void missingAndUnreadable();
};

void TestAttemptLog::roundTrip() {
    TempDirs dirs;
    const QString odd = u8("話し中\t(BUSY)\r\n\\ 再試行");
    const Result<QStringList> keys = appendAttempts(
        dirs.programDir(),
        {attempt("山田", HistoryRow::Outcome::Paged), attempt("佐藤", HistoryRow::Outcome::NotPaged, odd),
         attempt("鈴木", HistoryRow::Outcome::Unconfirmed, u8("確認なし")),
         attempt("田中", HistoryRow::Outcome::MaybePaged, u8("途中"))},
        u8("zelqa"));
    QVERIFY(keys);
    QCOMPARE(keys.value().size(), 4);
    QCOMPARE(QSet<QString>(keys.value().cbegin(), keys.value().cend()).size(), 4);
    // One line per attempt, whatever the texts hold.
    QCOMPARE(dirs.readFile(attemptLogFileName()).count('\n'), 4);

    QString error;
    const HistoryRows rows = readAttemptHistory(dirs.programDir(), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).recipient, u8("佐藤"));
    QCOMPARE(rows.at(0).reason, odd);
    QCOMPARE(rows.at(0).message, u8("至急"));
    QCOMPARE(rows.at(0).number, u8("0312"));
    QCOMPARE(rows.at(0).when, QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15, 250)));
    QCOMPARE(rows.at(0).key, keys.value().at(1));
    QCOMPARE(rows.at(1).outcome, HistoryRow::Outcome::Unconfirmed);
    QCOMPARE(rows.at(2).outcome, HistoryRow::Outcome::MaybePaged);
    for (const HistoryRow& row : rows)
        QCOMPARE(row.origin, HistoryRow::Origin::Attempts);
}

void TestAttemptLog::cutLastLine() {
    TempDirs dirs;
    QVERIFY(appendAttempts(dirs.programDir(), {attempt("佐藤", HistoryRow::Outcome::NotPaged, u8("話し中"))},
                           u8("zelqa")));
    const QByteArray whole = dirs.readFile(attemptLogFileName());
    // A second line cut at every length short of its end: never read, never
    // taken for a whole one.
    QVERIFY(appendAttempts(dirs.programDir(),
                           {attempt("鈴木", HistoryRow::Outcome::NotPaged, u8("応答なし"))}, u8("zelqa")));
    const QByteArray second = dirs.readFile(attemptLogFileName()).mid(whole.size());
    for (qsizetype cut = 1; cut < second.size(); ++cut) {
        dirs.writeFile(attemptLogFileName(), whole + second.left(cut));
        const HistoryRows rows = readAttemptHistory(dirs.programDir());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).recipient, u8("佐藤"));
    }
    // The next writer starts on a line of its own: its attempt is read, the
    // cut one still is not.
    dirs.writeFile(attemptLogFileName(), whole + second.left(second.size() - 3));
    QVERIFY(appendAttempts(dirs.programDir(), {attempt("田中", HistoryRow::Outcome::NotPaged, u8("拒否"))},
                           u8("zelqa-page")));
    const HistoryRows rows = readAttemptHistory(dirs.programDir());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).recipient, u8("佐藤"));
    QCOMPARE(rows.at(1).recipient, u8("田中"));
}

void TestAttemptLog::missingAndUnreadable() {
    TempDirs dirs;
    QString error;
    QVERIFY(readAttemptHistory(dirs.programDir(), &error).isEmpty());
    QVERIFY(error.isEmpty());
    // Nothing to record writes no file.
    QVERIFY(appendAttempts(dirs.programDir(), {}, u8("zelqa")));
    QVERIFY(!QFile::exists(dirs.path(attemptLogFileName())));
    QVERIFY(QDir().mkpath(dirs.path(attemptLogFileName())));
    QVERIFY(readAttemptHistory(dirs.programDir(), &error).isEmpty());
    QVERIFY2(error.contains(attemptLogFileName()), qPrintable(error));
}

QTEST_MAIN(TestAttemptLog)
#include "tst_attemptlog.moc"
