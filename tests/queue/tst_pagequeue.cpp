// The queue file on its own: what survives closing it, how a page cut off
// mid-call comes back, the order pages come due in, which state changes are
// allowed, and the file's protection.

#include "queue/pagequeue.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The error of a result for a failed check's message; empty when it holds a value.
template <class R> QString why(const R& result) {
    return result ? QString() : result.error().message;
}

const QDateTime kStart(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);

NewPage pageTo(std::initializer_list<const char*> numbers, const QDateTime& due = {}) {
    NewPage page;
    int n = 0;
    for (const char* number : numbers)
        page.recipients.append({sj("山田") + QByteArray::number(++n), number, "1"});
    page.message = sj("至急連絡");
    page.due = due;
    page.client = u8("127.0.0.1:40000 ops");
    page.callerId = "ops@example";
    page.subject = sj("件名");
    return page;
}

} // namespace

class TestPageQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keptAcrossReopenAndPrivate();
    void cutOffCallBecomesMaybeSent();
    void dueOrder();
    void stateChanges_data();
    void stateChanges();
    void unusableFileIsNamed_data();
    void unusableFileIsNamed();

private:
    Result<std::unique_ptr<PageQueue>> open() {
        return PageQueue::open(m_dir->path(), [this] { return m_now; });
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;
};

void TestPageQueue::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_now = kStart;
}

void TestPageQueue::keptAcrossReopenAndPrivate() {
    const NewPage first = pageTo({"0312345678", "0399999999"}, kStart.addSecs(600));
    // Without CALLerid, SUBJect and a client name, as most pages come.
    NewPage second = pageTo({"0120"});
    second.callerId.clear();
    second.subject.clear();
    second.client.clear();
    {
        auto queue = open();
        QVERIFY2(queue, qPrintable(why(queue)));
        const Result<qint64> a = queue.value()->enqueue(first);
        const Result<qint64> b = queue.value()->enqueue(second);
        QVERIFY(a && b);
        QVERIFY(b.value() > a.value());
        QVERIFY(queue.value()->markRecipient(a.value(), 1, true, u8("OK")));
    }
    auto queue = open();
    QVERIFY2(queue, qPrintable(why(queue)));
    const auto pages = queue.value()->list();
    QVERIFY(pages);
    QCOMPARE(pages.value().size(), 2);
    const QueuedPage& p = pages.value().at(0);
    QCOMPARE(p.state, PageState::Waiting);
    QCOMPARE(p.page.message, first.message);
    QCOMPARE(p.page.due, first.due);
    QCOMPARE(p.nextTry, first.due);
    QCOMPARE(p.created, kStart);
    QCOMPARE(p.page.client, first.client);
    QCOMPARE(p.page.callerId, first.callerId);
    QCOMPARE(p.page.subject, first.subject);
    QCOMPARE(p.page.recipients.size(), 2);
    QCOMPARE(p.page.recipients.at(1).name, first.recipients.at(1).name);
    QCOMPARE(p.page.recipients.at(1).number, first.recipients.at(1).number);
    QCOMPARE(p.page.recipients.at(1).bellId, first.recipients.at(1).bellId);
    QCOMPARE(p.progress.size(), 2);
    QVERIFY(!p.progress.at(0).paged);
    QVERIFY(p.progress.at(1).paged);
    QCOMPARE(p.progress.at(1).lastAnswer, u8("OK"));
    // Sent at once: its next try is the moment it was queued.
    QVERIFY(!pages.value().at(1).page.due.isValid());
    QVERIFY(pages.value().at(1).page.callerId.isEmpty());
    QCOMPARE(pages.value().at(1).nextTry, kStart);

    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(queue.value()->path()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    const QString wal = queue.value()->path() + u8("-wal");
    if (QFileInfo::exists(wal)) {
        QCOMPARE(::stat(QFile::encodeName(wal).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0077, 0u);
    }
}

void TestPageQueue::cutOffCallBecomesMaybeSent() {
    auto gateway = open();
    QVERIFY(gateway);
    const qint64 id = gateway.value()->enqueue(pageTo({"0312345678"})).value();
    QVERIFY(gateway.value()->markSending(id));
    // Its message digits were on their way when it ended.
    QVERIFY(gateway.value()->markDialling(id, 0, 0));

    // A listing beside the running gateway sees the call in progress, and a
    // second gateway is kept off the queue.
    auto listing = PageQueue::openShared(m_dir->path());
    QVERIFY2(listing, qPrintable(why(listing)));
    QCOMPARE(listing.value()->find(id).value()->state, PageState::Sending);
    const auto second = open();
    QVERIFY(!second);
    QVERIFY2(second.error().message.contains(u8("zelqa-snppd")), qPrintable(why(second)));

    gateway = Error{}; // the gateway ends mid-call
    auto restarted = open();
    QVERIFY2(restarted, qPrintable(why(restarted)));
    PageQueue& q = *restarted.value();
    QCOMPARE(q.find(id).value()->state, PageState::MaybeSent);
    QCOMPARE(q.find(id).value()->attempts, 1);
    QVERIFY(!q.nextDue(m_now, false).value());
    QVERIFY(!q.nextWake(false).value());
    QCOMPARE(q.nextDue(m_now, true).value()->id, id);
    QCOMPARE(*q.nextWake(true).value(), kStart);
}

void TestPageQueue::dueOrder() {
    auto queue = open();
    QVERIFY(queue);
    PageQueue& q = *queue.value();
    const qint64 later = q.enqueue(pageTo({"1"}, kStart.addSecs(30))).value();
    const qint64 soon = q.enqueue(pageTo({"2"}, kStart.addSecs(10))).value();
    const qint64 now = q.enqueue(pageTo({"3"})).value();
    const qint64 soonToo = q.enqueue(pageTo({"4"}, kStart.addSecs(10))).value();
    // A due time in another zone is the same moment.
    const qint64 zoned = q.enqueue(pageTo({"5"}, kStart.addSecs(20).toOffsetFromUtc(9 * 3600))).value();

    QCOMPARE(*q.nextWake(false).value(), kStart);
    QCOMPARE(q.nextDue(kStart.addSecs(-1), false).value(), std::nullopt);
    QList<qint64> order;
    while (const auto due = q.nextDue(kStart.addSecs(60), false).value()) {
        order.append(due->id);
        QVERIFY(q.markSending(due->id));
        QVERIFY(q.markSent(due->id, QString()));
    }
    QCOMPARE(order, (QList<qint64>{now, soon, soonToo, zoned, later}));
    QVERIFY(!q.nextWake(false).value());
}

void TestPageQueue::stateChanges_data() {
    QTest::addColumn<QString>("state"); // the page's state before
    QTest::addColumn<bool>("claimable");
    QTest::addColumn<bool>("cancellable");
    QTest::newRow("waiting") << u8("waiting") << true << true;
    QTest::newRow("maybe sent") << u8("maybe sent") << true << true;
    QTest::newRow("sending") << u8("sending") << false << false;
    QTest::newRow("sent") << u8("sent") << false << false;
    QTest::newRow("failed") << u8("failed") << false << false;
    QTest::newRow("cancelled") << u8("cancelled") << false << false;
}

void TestPageQueue::stateChanges() {
    QFETCH(QString, state);
    QFETCH(bool, claimable);
    QFETCH(bool, cancellable);
    auto queue = open();
    QVERIFY(queue);
    // One page to claim, one to cancel, both brought to the state.
    const QList<qint64> ids = {queue.value()->enqueue(pageTo({"1"})).value(),
                               queue.value()->enqueue(pageTo({"2"})).value()};
    for (const qint64 id : ids) {
        PageQueue& q = *queue.value();
        if (state != u8("waiting") && state != u8("cancelled"))
            QVERIFY(q.markSending(id));
        if (state == u8("maybe sent"))
            QVERIFY(q.markDialling(id, 0, 0)); // cut off after its message dial
        if (state == u8("sent"))
            QVERIFY(q.markSent(id, QString()));
        else if (state == u8("failed"))
            QVERIFY(q.markRetry(id, m_now, u8("BUSY"), true));
        else if (state == u8("cancelled"))
            QVERIFY(q.cancel(id));
    }
    if (state == u8("maybe sent")) {
        queue = Error{};
        queue = open();
        QVERIFY(queue);
    }
    PageQueue& q = *queue.value();
    for (const qint64 id : ids)
        QCOMPARE(pageStateName(q.find(id).value()->state), state);

    const Status claimed = q.markSending(ids.at(0));
    QCOMPARE(bool(claimed), claimable);
    QCOMPARE(pageStateName(q.find(ids.at(0)).value()->state), claimable ? u8("sending") : state);
    if (!claimable)
        QCOMPARE(claimed.error().kind, Error::Kind::Invalid);

    const Status cancelled = q.cancel(ids.at(1));
    QCOMPARE(bool(cancelled), cancellable);
    QCOMPARE(pageStateName(q.find(ids.at(1)).value()->state), cancellable ? u8("cancelled") : state);

    // An id that was never queued is told apart from a refused change.
    QCOMPARE(q.cancel(100).error().kind, Error::Kind::NotFound);
    QCOMPARE(q.markSending(100).error().kind, Error::Kind::NotFound);
}

void TestPageQueue::unusableFileIsNamed_data() {
    QTest::addColumn<QByteArray>("content"); // the file's bytes, or "later" for a newer layout
    QTest::newRow("not a database") << QByteArray("SQLite format 2\0garbage garbage garbage", 40);
    QTest::newRow("a later layout") << QByteArray("later");
}

void TestPageQueue::unusableFileIsNamed() {
    QFETCH(QByteArray, content);
    const QString path = m_dir->filePath(PageQueue::fileName());
    if (content == "later") {
        {
            auto queue = open();
            QVERIFY(queue);
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u8("QSQLITE"), u8("edit"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(u8("UPDATE schema_version SET version = 99")));
            db.close();
        }
        QSqlDatabase::removeDatabase(u8("edit"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const auto queue = open();
    QVERIFY(!queue);
    QVERIFY2(queue.error().message.contains(path), qPrintable(why(queue)));
}

QTEST_GUILESS_MAIN(TestPageQueue)
#include "tst_pagequeue.moc"
