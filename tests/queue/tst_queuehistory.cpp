// The gateway's attempts for the send history, read from its queue: the
// recipients not paged of failed, maybe-sent and retried pages, nothing of a
// page sent in full or not yet tried, and no rows with an error for a queue
// that cannot be trusted. Reading never leaves a queue file behind.

#include "queue/queuehistory.h"

#include "queue/pagequeue.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

NewPage pageTo(std::initializer_list<const char*> names) {
    NewPage page;
    int n = 0;
    for (const char* name : names)
        page.recipients.append({sj(name), "031" + QByteArray::number(++n), "1"});
    page.message = sj("至急連絡");
    page.client = QStringLiteral("127.0.0.1:40000");
    return page;
}

} // namespace

class TestQueueHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void attemptsNotPaged();
    void missingAndUntrustedQueue();
};

void TestQueueHistory::attemptsNotPaged() {
    QTemporaryDir dir;
    const QDateTime now(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);
    qint64 failed = 0, retried = 0, maybe = 0;
    {
        auto opened = PageQueue::open(dir.path(), [now] { return now; });
        QVERIFY(opened);
        PageQueue& q = *opened.value();
        // Failed after its retries: 山田 was paged, 佐藤 never.
        failed = q.enqueue(pageTo({"山田", "佐藤"})).value();
        QVERIFY(q.markSending(failed));
        QVERIFY(q.markRecipient(failed, 0, true, QStringLiteral("OK")));
        QVERIFY(q.markRecipient(failed, 1, false, QStringLiteral("BUSY")));
        QVERIFY(q.markRetry(failed, now, QStringLiteral("BUSY"), true));
        // Waiting again after a failed call, with the page's answer only.
        retried = q.enqueue(pageTo({"鈴木"})).value();
        QVERIFY(q.markSending(retried));
        QVERIFY(q.markRetry(retried, now.addSecs(60), QStringLiteral("NO CARRIER"), false));
        // Cut off after 田中's message dial went out.
        maybe = q.enqueue(pageTo({"田中"})).value();
        QVERIFY(q.markSending(maybe));
        QVERIFY(q.markDialling(maybe, 0, 0));
        QVERIFY(q.markMaybeSent(maybe, QStringLiteral("cut off")));
        // Sent in full, and not yet tried: nothing to show.
        const qint64 sent = q.enqueue(pageTo({"高橋"})).value();
        QVERIFY(q.markSending(sent));
        QVERIFY(q.markRecipient(sent, 0, true, QStringLiteral("OK")));
        QVERIFY(q.markSent(sent, QStringLiteral("OK")));
        QVERIFY(q.enqueue(pageTo({"伊藤"})));
    }

    QString error;
    const HistoryRows rows = readQueueHistory(dir.path(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).recipient, QString::fromUtf8("佐藤"));
    QCOMPARE(rows.at(0).number, QStringLiteral("0312"));
    QCOMPARE(rows.at(0).message, QString::fromUtf8("至急連絡"));
    QCOMPARE(rows.at(0).outcome, HistoryRow::Outcome::NotPaged);
    QVERIFY2(rows.at(0).reason.contains(QStringLiteral("BUSY")), qPrintable(rows.at(0).reason));
    QCOMPARE(rows.at(0).key, QStringLiteral("queue:%1:1").arg(failed));
    QCOMPARE(rows.at(0).when, now.toLocalTime());
    QCOMPARE(rows.at(1).recipient, QString::fromUtf8("鈴木"));
    QCOMPARE(rows.at(1).outcome, HistoryRow::Outcome::NotPaged);
    QVERIFY2(rows.at(1).reason.contains(QStringLiteral("NO CARRIER")), qPrintable(rows.at(1).reason));
    QCOMPARE(rows.at(1).key, QStringLiteral("queue:%1:0").arg(retried));
    QCOMPARE(rows.at(2).recipient, QString::fromUtf8("田中"));
    QCOMPARE(rows.at(2).outcome, HistoryRow::Outcome::MaybePaged);
    QCOMPARE(rows.at(2).key, QStringLiteral("queue:%1:0").arg(maybe));
    for (const HistoryRow& row : rows)
        QCOMPARE(row.origin, HistoryRow::Origin::Gateway);
}

void TestQueueHistory::missingAndUntrustedQueue() {
    QTemporaryDir dir;
    QString error;
    QVERIFY(readQueueHistory(dir.path(), &error).isEmpty());
    QVERIFY(error.isEmpty());
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    const QString path = QDir(dir.path()).filePath(PageQueue::fileName());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray garbage("SQLite format 2\0garbage garbage garbage", 40);
    file.write(garbage);
    file.close();
    QVERIFY(readQueueHistory(dir.path(), &error).isEmpty());
    QVERIFY2(error.contains(path), qPrintable(error));
    // Refused, never taken over or rewritten.
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), garbage);
}

QTEST_MAIN(TestQueueHistory)
#include "tst_queuehistory.moc"
