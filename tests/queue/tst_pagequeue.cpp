// The queue file on its own: what survives closing it, how a page cut off
// mid-call comes back, the order pages come due in, which state changes are
// allowed, and the file's protection.

#include "queue/pagequeue.h"
#include "queue/queueupkeep.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The error of a result for a failed check's message; empty when it holds a value.
template <class R> QString why(const R& result) {
    return result ? QString() : result.error().message;
}

// A fixed moment in UTC, so the times the queue stores can be compared exactly, whatever the
// machine's clock and time zone.
const QDateTime kStart(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);

// Builds a page with one recipient for each number, named with a running count from 1. Without a
// due time the page is meant to go at once. The source field is left alone, so a test that needs
// one sets it itself.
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

// Whether another process finds path locked by this one. SQLite's locks are
// POSIX record locks, which belong to the process: a close() of any other
// descriptor of the file in this process drops them all, and another
// process's connection may then take itself for the last one and remove the
// WAL under this one's feet.
bool lockedForOthers(const QString& path) {
    // Encoded before the fork, so the child has little left to do but make system calls.
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDWR);
        // F_GETLK doesn't report locks held by the asking process, which is why a child has to
        // ask. A write lock conflicts with read and write locks alike, and the zeroed start and
        // length cover the whole file. When nothing conflicts, the kernel sets l_type to F_UNLCK.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool locked = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::_exit(locked ? 0 : 1);
    }
    // The child leaves through _exit, so the test's own cleanup doesn't run a second time in it.
    // Exit status 0 means locked; a file that couldn't be opened counts as not locked.
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Each test gets an empty directory and the clock set back to kStart. A gateway that stops is
// played by destroying its PageQueue, either at the end of a block or by assigning Error{} to the
// result that holds it, and a restart by calling open() again.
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
    void firstLayoutGainsTheSourceAddress();
    void cutOffBeforeMessageDialWaitsAgain_data();
    void cutOffBeforeMessageDialWaitsAgain();
    void untrustedQueueIsRefused_data();
    void untrustedQueueIsRefused();
    void endedPagesArePurgedAndSpaceFreed();
    void earlierLayoutIsMigrated();
    void waitingPagesCountedByAddress();
    void upkeepCheckpointsAndPurges();
    void batchTellsItsWriteOnceCommitted();
    void oneClaimPerPageAndReturnKeepsTries();
    void anotherOpeningKeepsTheLocksOfTheFirst();

private:
    // The clock function reads m_now at each call, so a test that moves m_now also moves the time
    // for a queue that is already open. It holds a pointer to this object, so the queue must not
    // outlive it.
    Result<std::unique_ptr<PageQueue>> open() {
        return PageQueue::open(m_dir->path(), [this] { return m_now; });
    }
    // Held by pointer so that init can replace it, which also removes the previous test's
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;
};

// QtTest calls this before each test function and before each row of a test with data, so no queue
// file is carried over.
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
        // The block closes this queue before the next open(), which would otherwise be refused
        // while the first one holds the file.
        auto queue = open();
        QVERIFY2(queue, qPrintable(why(queue)));
        const Result<qint64> a = queue.value()->enqueue(first);
        const Result<qint64> b = queue.value()->enqueue(second);
        QVERIFY(a && b);
        // Ids grow in the order pages are queued, which dueOrder relies on to settle equal times.
        QVERIFY(b.value() > a.value());
        // Positions count from 0, so this marks the second recipient. The checks below expect the
        // first still unpaged, which shows that progress is kept for each recipient.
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
    // For a page with a due time, the first try is that time: queued at 9:00 and due 600 seconds
    // later, it has created at 9:00 and nextTry at 9:10.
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

    // Checked while the queue is open, since SQLite normally removes the WAL when the last
    // connection closes. The queue file must be exactly 0600, because the pages hold names,
    // numbers and messages.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(queue.value()->path()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    const QString wal = queue.value()->path() + u8("-wal");
    // The WAL holds the same pages as the queue file, so it must give nothing to group or others.
    // There may be none at this point, and then there is nothing to check.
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
    // openShared leaves the state as it finds it. If a listing treated the page as cut off, the
    // way a restart does, it would disturb a call that is still going on.
    QCOMPARE(listing.value()->find(id).value()->state, PageState::Sending);
    const auto second = open();
    QVERIFY(!second);
    // The message has to name the program that holds the queue, so the user knows what to stop.
    QVERIFY2(second.error().message.contains(u8("zelqa-snppd")), qPrintable(why(second)));

    // Destroys the gateway's PageQueue without a markSent or markRetry, so the page stays stored
    // as sending. The listing is still open and must not keep the restart from succeeding.
    gateway = Error{}; // the gateway ends mid-call
    auto restarted = open();
    QVERIFY2(restarted, qPrintable(why(restarted)));
    PageQueue& q = *restarted.value();
    QCOMPARE(q.find(id).value()->state, PageState::MaybeSent);
    // The cut-off call counts as a try.
    QCOMPARE(q.find(id).value()->attempts, 1);
    // The flag says whether pages that may already have been sent are to be offered again. With
    // false the page stays out of both nextDue and nextWake, so nobody is paged twice without that
    // being asked for.
    QVERIFY(!q.nextDue(m_now, false).value());
    QVERIFY(!q.nextWake(false).value());
    QCOMPARE(q.nextDue(m_now, true).value()->id, id);
    QCOMPARE(*q.nextWake(true).value(), kStart);
}

// Pages are queued out of order and taken out one by one. The tries fall at +30, +10, 0, +10 and
// +20 seconds, so the order must be now, soon, soonToo, zoned, later, with the lower id first
// where the times are equal.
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
    // One second before the earliest page nothing is due yet.
    QCOMPARE(q.nextDue(kStart.addSecs(-1), false).value(), std::nullopt);
    QList<qint64> order;
    // Marking each page sent takes it out of the running. Without that, nextDue would give the
    // same page again and the loop would not end.
    while (const auto due = q.nextDue(kStart.addSecs(60), false).value()) {
        order.append(due->id);
        QVERIFY(q.markSending(due->id));
        QVERIFY(q.markSent(due->id, QString()));
    }
    QCOMPARE(order, (QList<qint64>{now, soon, soonToo, zoned, later}));
    QVERIFY(!q.nextWake(false).value());
}

// A page can be claimed and cancelled in the same two states, waiting and maybe sent. One being
// sent can't be cancelled under the call, and the three ended states are final.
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
        // Each state except waiting and cancelled is reached through a claim.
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
        // The old queue has to go first. In a plain queue = open() the new opening would run while
        // the old one still held the file, and be refused.
        queue = Error{};
        queue = open();
        QVERIFY(queue);
    }
    PageQueue& q = *queue.value();
    for (const qint64 id : ids)
        QCOMPARE(pageStateName(q.find(id).value()->state), state);

    const Status claimed = q.markSending(ids.at(0));
    QCOMPARE(bool(claimed), claimable);
    // A refused claim must leave the state as it was, not just report an error.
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
    // The length is given because the text has a zero byte inside: 16 bytes up to and including
    // it, 23 for the words and 1 for the closing zero make 40. A real SQLite file starts with
    // "SQLite format 3", so this one is close but wrong.
    QTest::newRow("not a database") << QByteArray("SQLite format 2\0garbage garbage garbage", 40);
    QTest::newRow("a later layout") << QByteArray("later");
}

void TestPageQueue::unusableFileIsNamed() {
    QFETCH(QByteArray, content);
    const QString path = m_dir->filePath(PageQueue::fileName());
    if (content == "later") {
        {
            // Lets PageQueue make a proper file first, so that the version number is the one thing
            // wrong with it.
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
        // Has to come after the block, because Qt warns and leaves queries unusable if a
        // QSqlDatabase object for the connection still exists when it is removed.
        QSqlDatabase::removeDatabase(u8("edit"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const auto queue = open();
    QVERIFY(!queue);
    // The path must be in the message, so the user can tell which file to look at.
    QVERIFY2(queue.error().message.contains(path), qPrintable(why(queue)));
}

void TestPageQueue::firstLayoutGainsTheSourceAddress() {
    // A queue as the first layout left it, with pages from an IPv4 client
    // that logged in and an IPv6 one.
    {
        // Writes the old tables with plain SQL, since PageQueue itself creates the current layout.
        // They have no source column, so the address can come from nothing but the client text.
        QSqlDatabase db = QSqlDatabase::addDatabase(u8("QSQLITE"), u8("old"));
        db.setDatabaseName(m_dir->filePath(PageQueue::fileName()));
        QVERIFY(db.open());
        // Run one at a time, because Qt's SQLite driver takes a single statement for each exec.
        for (const char* sql :
             {"CREATE TABLE schema_version (version INTEGER NOT NULL)",
              "INSERT INTO schema_version VALUES (1)",
              "CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT, message BLOB NOT NULL, due INTEGER,"
              " client TEXT NOT NULL, caller_id BLOB NOT NULL, subject BLOB NOT NULL, state TEXT NOT NULL,"
              " created INTEGER NOT NULL, next_try INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
              " last_answer TEXT NOT NULL DEFAULT '')",
              "CREATE TABLE recipients (page_id INTEGER NOT NULL REFERENCES pages(id) ON DELETE CASCADE,"
              " position INTEGER NOT NULL, name BLOB NOT NULL, number BLOB NOT NULL, bell_id BLOB NOT NULL,"
              " paged INTEGER NOT NULL DEFAULT 0, last_answer TEXT NOT NULL DEFAULT '',"
              " PRIMARY KEY (page_id, position))",
              "CREATE INDEX pages_due ON pages (state, next_try, id)",
              "INSERT INTO pages (message, client, caller_id, subject, state, created, next_try) VALUES"
              " ('1', '192.0.2.7:5000 ops', '', '', 'waiting', 0, 0),"
              " ('2', '[2001:db8::1]:4444', '', '', 'waiting', 0, 0)",
              "INSERT INTO recipients (page_id, position, name, number, bell_id) VALUES"
              " (1, 0, 'a', '1', '1'), (2, 0, 'b', '2', '1')"})
            QVERIFY2(QSqlQuery(db).exec(QString::fromLatin1(sql)), sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(u8("old"));
    auto queue = open();
    QVERIFY2(queue, qPrintable(why(queue)));
    const Result<QList<QueuedPage>> pages = queue.value()->list();
    QVERIFY(pages);
    QCOMPARE(pages.value().size(), 2);
    // The source is the client text without its port and without the user name after it. For an
    // IPv6 client the square brackets go as well.
    QCOMPARE(pages.value().at(0).page.source, u8("192.0.2.7"));
    QCOMPARE(pages.value().at(1).page.source, u8("2001:db8::1"));
    QCOMPARE(queue.value()->waitingFrom(u8("192.0.2.7")).value(), 1);
    NewPage page = pageTo({"0311112222"});
    // The client text from pageTo names a different address, so the count of 2 below shows that a
    // source given with the page is the one that counts.
    page.source = u8("192.0.2.7");
    QVERIFY(queue.value()->enqueue(page));
    QCOMPARE(queue.value()->waitingFrom(u8("192.0.2.7")).value(), 2);
    // An address that differs in its last digit has no pages, so the counts above are not simply
    // all waiting pages.
    QCOMPARE(queue.value()->waitingFrom(u8("192.0.2.8")).value(), 0);
}

// What the recipients had got to when the process ended mid-call decides
// the page's state on the next start.
void TestPageQueue::cutOffBeforeMessageDialWaitsAgain_data() {
    // Three ways the second call can be cut off. Being uncertain about one recipient's message is
    // enough to make the whole page maybe sent, while a recipient already confirmed as paged is
    // not a doubt.
    QTest::addColumn<bool>("firstPaged");
    QTest::addColumn<bool>("secondDialling");
    QTest::addColumn<QString>("state");
    QTest::newRow("nothing dialled") << false << false << u8("waiting");
    QTest::newRow("first paged, second before its message") << true << false << u8("waiting");
    QTest::newRow("second's message on its way") << true << true << u8("maybe sent");
}

// Brings the page through a first call that ends with BUSY, then into a second one that is cut off
// by closing the queue. What is left in the file from the first call must not influence the state
// after the restart.
void TestPageQueue::cutOffBeforeMessageDialWaitsAgain() {
    QFETCH(bool, firstPaged);
    QFETCH(bool, secondDialling);
    QFETCH(QString, state);
    qint64 id = 0;
    {
        auto gateway = open();
        QVERIFY(gateway);
        PageQueue& q = *gateway.value();
        id = q.enqueue(pageTo({"0311111111", "0322222222"})).value();
        // An earlier call had started the first recipient's message: no
        // longer this call's worry once the page is claimed again.
        QVERIFY(q.markSending(id));
        QVERIFY(q.markDialling(id, 0, 0));
        // With false the page waits again, and m_now as the next try lets it be claimed straight
        // away.
        QVERIFY(q.markRetry(id, m_now, u8("BUSY"), false));
        QVERIFY(q.markSending(id));
        // The first recipient's message was dialled and answered with OK, so a restart has nothing
        // to doubt about it and need not page it again.
        if (firstPaged) {
            QVERIFY(q.markDialling(id, 0, 0));
            QVERIFY(q.markRecipient(id, 0, true, u8("OK")));
        }
        if (secondDialling)
            QVERIFY(q.markDialling(id, 1, 1));
    }
    auto restarted = open();
    QVERIFY2(restarted, qPrintable(why(restarted)));
    const QueuedPage page = *restarted.value()->find(id).value();
    QCOMPARE(pageStateName(page.state), state);
    QCOMPARE(page.progress.at(0).paged, firstPaged);
    // The mark made with markDialling(id, 1, 1) reads back as 2, so 0 is left to mean that nothing
    // was dialled.
    QCOMPARE(page.progress.at(1).dialled, secondDialling ? 2 : 0);
    // nextDue without the maybe-sent pages offers this one again just when it went back to
    // waiting.
    QCOMPARE(bool(restarted.value()->nextDue(m_now, false).value()), state == u8("waiting"));
}

namespace {

// A copy of a queue's files while the process still has them open: what a
// kill -9 (or a power cut with the disk caught up) leaves behind, pages
// still only in the WAL.
void snapshot(const QString& from, const QString& to) {
    // The three files belong together, the empty suffix being the queue file itself. QFile::copy
    // doesn't overwrite, so an older copy is removed first. Opening and closing the files here
    // drops this process's locks on them, so a snapshot should be the last thing done with an open
    // queue.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString name = PageQueue::fileName() + QString::fromLatin1(suffix);
        QFile::remove(QDir(to).filePath(name));
        QVERIFY2(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)), qPrintable(name));
    }
}

} // namespace

void TestPageQueue::untrustedQueueIsRefused_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("refused");
    // An unharmed copy must open with all its pages, so a WAL left over from a crash is no reason
    // for refusal in itself.
    QTest::newRow("intact") << u8("none") << false;
    QTest::newRow("WAL removed") << u8("remove wal") << true;
    QTest::newRow("WAL cut short") << u8("truncate wal") << true;
    QTest::newRow("WAL damaged") << u8("damage wal") << true;
    QTest::newRow("0-byte queue file, no WAL") << u8("empty") << true;
    QTest::newRow("no header, no WAL") << u8("headerless") << true;
    QTest::newRow("WAL without its queue file") << u8("remove db") << true;
    QTest::newRow("damaged page") << u8("damage db") << true;
}

// A gateway queues 30 pages in a directory of its own, and its files are copied to m_dir while it
// is still open. The copy is then damaged as the row says and opened like a queue after a crash.
// Closing the gateway normally can't tidy up the copy.
void TestPageQueue::untrustedQueueIsRefused() {
    QFETCH(QString, damage);
    QFETCH(bool, refused);
    QTemporaryDir running;
    const QString path = m_dir->filePath(PageQueue::fileName());
    const QString wal = path + u8("-wal");
    {
        auto gateway = PageQueue::open(running.path());
        QVERIFY(gateway);
        for (int i = 0; i < 30; ++i)
            QVERIFY(gateway.value()->enqueue(pageTo({"0312345678"})));
        if (damage == u8("damage db")) {
            // Everything in the queue file, then a page of it spoilt.
            QVERIFY(gateway.value()->checkpoint());
        }
        snapshot(running.path(), m_dir->path());
    }
    // ReadWrite keeps the content that is there, so resize cuts off the end and leaves the rest as
    // it was. WriteOnly would empty the file on opening.
    const auto cut = [](const QString& name, qint64 size) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(size));
    };
    if (damage == u8("remove wal")) {
        // The queue file that remains can still look like a sound database, just without the pages
        // that were in the WAL.
        QVERIFY(QFile::remove(wal));
    } else if (damage == u8("truncate wal")) {
        cut(wal, QFileInfo(wal).size() / 2);
    } else if (damage == u8("damage wal")) {
        // Overwrites 64 bytes in the middle of the WAL. SQLite by itself stops reading a WAL at
        // the first frame whose checksum is wrong and goes on without the rest, so accepted pages
        // would vanish without an error.
        QFile file(wal);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(QFileInfo(wal).size() / 2));
        file.write(QByteArray(64, '\x5a'));
    } else if (damage == u8("empty")) {
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(path + QString::fromLatin1(suffix));
        // SQLite takes an empty file for a new database, so without a check of its own the queue
        // would start with no pages and no complaint.
        cut(path, 0);
    } else if (damage == u8("headerless")) {
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(path + QString::fromLatin1(suffix));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites the 16 bytes of SQLite's header text and leaves the rest of the file in
        // place.
        file.write(QByteArray(16, '\0'));
    } else if (damage == u8("remove db")) {
        // The WAL and its index stay behind, the sign that there was a queue here and that this is
        // not a first start.
        QVERIFY(QFile::remove(path));
    } else if (damage == u8("damage db")) {
        // With these gone the spoilt page has to be read from the queue file itself.
        QFile::remove(wal);
        QFile::remove(path + u8("-shm"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Makes sure the 4096 bytes written at offset 4096 replace a page that exists, rather than
        // making the file longer.
        QVERIFY(file.size() > 3 * 4096);
        QVERIFY(file.seek(4096)); // the second page: a table's root
        file.write(QByteArray(4096, '\x5a'));
    }

    auto queue = open();
    if (!refused) {
        QVERIFY2(queue, qPrintable(why(queue)));
        QCOMPARE(queue.value()->list().value().size(), 30);
        return;
    }
    QVERIFY(!queue);
    QVERIFY2(queue.error().message.contains(path), qPrintable(why(queue)));
    // The message also has to name the option that starts a new queue, as that is the way out for
    // the user.
    QVERIFY2(queue.error().message.contains(u8("--new-queue")), qPrintable(why(queue)));
    // Nothing was made of it: refused again the same way.
    QVERIFY(!open());

    // On purpose: a new queue, the old files kept under another name.
    auto fresh = PageQueue::open(
        m_dir->path(), [this] { return m_now; }, QueueStart::New);
    // With QueueStart::New the same directory that was just refused twice must open.
    QVERIFY2(fresh, qPrintable(why(fresh)));
    QVERIFY(fresh.value()->list().value().isEmpty());
    // movedAside gives the new paths of the old files. At least one is expected in each refused
    // row, as some file is left behind in all of them.
    QVERIFY(!fresh.value()->movedAside().isEmpty());
    for (const QString& kept : fresh.value()->movedAside())
        QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
}

void TestPageQueue::endedPagesArePurgedAndSpaceFreed() {
    auto opened = open();
    QVERIFY(opened);
    PageQueue& q = *opened.value();
    NewPage big = pageTo({"0312345678"});
    // With 3000 bytes for each of 200 pages the messages make up most of the file, about 600,000
    // bytes, so the space freed by the purge shows clearly in its size.
    big.message = QByteArray(3000, '1');
    QList<qint64> ids;
    for (int i = 0; i < 200; ++i)
        ids.append(q.enqueue(big).value());
    // Ended long ago: 100 sent, 50 cancelled; 50 failed or still waiting.
    for (int i = 0; i < 100; ++i) {
        QVERIFY(q.markSending(ids.at(i)));
        QVERIFY(q.markSent(ids.at(i), u8("OK")));
    }
    for (int i = 100; i < 150; ++i)
        QVERIFY(q.cancel(ids.at(i)));
    // Page 150 ends as failed and must outlive the purge, however old it is.
    QVERIFY(q.markSending(ids.at(150)));
    QVERIFY(q.markRetry(ids.at(150), m_now, u8("BUSY"), true));
    // The size of the queue file says little while pages are still in the WAL, so they are moved
    // over before measuring.
    QVERIFY(q.checkpoint());
    const qint64 before = QFileInfo(q.path()).size();

    // Pages ended so far are now 31 days old, one day past the limit of 30 used below.
    m_now = m_now.addDays(31);
    // One sent recently: kept.
    QVERIFY(q.markSending(ids.at(199)));
    QVERIFY(q.markSent(ids.at(199), u8("OK")));

    const Result<int> purged = q.purgeEnded(m_now.addDays(-30));
    QVERIFY2(purged, qPrintable(why(purged)));
    // 100 sent and 50 cancelled pages go. Left are 150 as failed, 151 to 198 still waiting and 199
    // sent just now: 1 + 48 + 1 = 50.
    QCOMPARE(purged.value(), 150);
    const QList<QueuedPage> left = q.list().value();
    QCOMPARE(left.size(), 50);
    QCOMPARE(left.first().id, ids.at(150));
    QCOMPARE(left.first().state, PageState::Failed);
    QCOMPARE(left.last().state, PageState::Sent);
    // A second purge with the same limit finds nothing, so the first one was complete.
    QCOMPARE(q.purgeEnded(m_now.addDays(-30)).value(), 0);
    // The purge is itself written to the WAL first, so the file can shrink only after another
    // checkpoint. A quarter of the pages is left, well under the half that is asked for.
    QVERIFY(q.checkpoint());
    QVERIFY2(QFileInfo(q.path()).size() < before / 2,
             qPrintable(u8("%1 -> %2").arg(before).arg(QFileInfo(q.path()).size())));
}

// A queue written by the first layout (no dial progress, no source, no
// incremental vacuum) is brought up to date with its pages.
void TestPageQueue::earlierLayoutIsMigrated() {
    const QString path = m_dir->filePath(PageQueue::fileName());
    {
        // The old tables are written by hand, with one page waiting and one sent, since the two
        // need different treatment when the new columns are filled.
        QSqlDatabase db = QSqlDatabase::addDatabase(u8("QSQLITE"), u8("v1"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery sql(db);
        for (const char* statement : {
                 "PRAGMA journal_mode=WAL",
                 "CREATE TABLE schema_version (version INTEGER NOT NULL)",
                 "CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT, message BLOB NOT NULL, due "
                 "INTEGER,"
                 " client TEXT NOT NULL, caller_id BLOB NOT NULL, subject BLOB NOT NULL, state TEXT NOT NULL,"
                 " created INTEGER NOT NULL, next_try INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
                 " last_answer TEXT NOT NULL DEFAULT '')",
                 "CREATE TABLE recipients (page_id INTEGER NOT NULL REFERENCES pages(id) ON DELETE CASCADE,"
                 " position INTEGER NOT NULL, name BLOB NOT NULL, number BLOB NOT NULL, bell_id BLOB NOT "
                 "NULL,"
                 " paged INTEGER NOT NULL DEFAULT 0, last_answer TEXT NOT NULL DEFAULT '',"
                 " PRIMARY KEY (page_id, position))",
                 "CREATE INDEX pages_due ON pages (state, next_try, id)",
                 "INSERT INTO schema_version (version) VALUES (1)",
                 "INSERT INTO pages (message, client, caller_id, subject, state, created, next_try) VALUES "
                 "('0120', '192.0.2.7:4000', '', '', 'waiting', 1, 1)",
                 "INSERT INTO pages (message, client, caller_id, subject, state, created, next_try) VALUES "
                 "('0120', '192.0.2.7:4000', '', '', 'sent', 1, 5000)",
                 "INSERT INTO recipients (page_id, position, name, number, bell_id) VALUES (1, 0, 'a', '03', "
                 "'1')",
             })
            QVERIFY2(sql.exec(QString::fromLatin1(statement)), qPrintable(sql.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(u8("v1"));

    auto queue = open();
    QVERIFY2(queue, qPrintable(why(queue)));
    const QList<QueuedPage> pages = queue.value()->list().value();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0).page.recipients.size(), 1);
    QCOMPARE(pages.at(0).progress.at(0).dialled, 0);
    // The first layout had no end time, so for the sent page it is taken from next_try, 5000
    // milliseconds here and not the 1 in created.
    QCOMPARE(pages.at(1).ended, QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC));
    QCOMPARE(pages.at(0).device, QString());
    QCOMPARE(pages.at(0).host, QString());
    QVERIFY(queue.value()->enqueue(pageTo({"0312345678"})));
    // Closes the queue before the file is opened directly below, so that everything has been
    // written and nothing holds it.
    queue = Error{};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u8("QSQLITE"), u8("look"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery sql(db);
        // SQLite changes this setting of an existing database when it is rebuilt with VACUUM, so
        // reading it back from the file shows that this was done.
        QVERIFY(sql.exec(u8("PRAGMA auto_vacuum")) && sql.next());
        QCOMPARE(sql.value(0).toInt(), 2); // incremental
        QVERIFY(sql.exec(u8("SELECT max(version) FROM schema_version")) && sql.next());
        // The number of the current layout. A new layout needs this value raised along with its
        // own migration step.
        QCOMPARE(sql.value(0).toInt(), 4);
        db.close();
    }
    QSqlDatabase::removeDatabase(u8("look"));
}

void TestPageQueue::waitingPagesCountedByAddress() {
    auto opened = open();
    QVERIFY(opened);
    PageQueue& q = *opened.value();
    // Sets the client text alone and no source, so the address that is counted has to be worked
    // out from the client when the page is queued.
    const auto from = [&](const QString& client) {
        NewPage page = pageTo({"0312345678"});
        page.client = client;
        return q.enqueue(page).value();
    };
    from(u8("192.0.2.1:4000"));
    from(u8("192.0.2.1:4001 ops"));
    const qint64 sent = from(u8("192.0.2.1:4002"));
    from(u8("[2001:db8::1]:4000"));
    from(u8("192.0.2.10:4000"));
    QVERIFY(q.markSending(sent));
    QVERIFY(q.markSent(sent, QString()));
    // Three pages came from this address, over different ports and one with a user name. The sent
    // one no longer counts, which leaves 2. The address that merely begins with the same
    // characters is not counted, so the comparison is on the whole address.
    QCOMPARE(q.waitingFrom(u8("192.0.2.1")).value(), 2);
    QCOMPARE(q.waitingFrom(u8("2001:db8::1")).value(), 1);
    // The address may be asked for with or without its brackets.
    QCOMPARE(q.waitingFrom(u8("[2001:db8::1]")).value(), 1);
    QCOMPARE(q.waitingFrom(u8("192.0.2.99")).value(), 0);
}

// Accepted pages reach the queue file itself soon after a burst (not only
// the WAL), and old ended pages go at start.
void TestPageQueue::upkeepCheckpointsAndPurges() {
    auto opened = open();
    QVERIFY(opened);
    PageQueue& q = *opened.value();
    const qint64 old = q.enqueue(pageTo({"0312345678"})).value();
    // Cancelled at kStart, so after the clock moves 31 days on it is past the 30 days given to the
    // upkeep.
    QVERIFY(q.cancel(old));
    m_now = m_now.addDays(31);
    // Declared after the queue it works on, so it is destroyed first.
    QueueUpkeep upkeep(q, 30, 0);
    // The clock and the spy have to be in place before start(), which purges at once: the signal
    // is expected without the event loop having run.
    upkeep.setWallClock([this] { return m_now; });
    QSignalSpy purged(&upkeep, &QueueUpkeep::purged);
    upkeep.start();
    QCOMPARE(purged.size(), 1);
    QCOMPARE(purged.at(0).at(0).toInt(), 1);

    for (int i = 0; i < 30; ++i)
        QVERIFY(q.enqueue(pageTo({"0312345678"})));
    const QString wal = q.path() + u8("-wal");
    QVERIFY(QFileInfo(wal).size() > 0);
    // The checkpoint is done from the event loop, which QTRY_COMPARE keeps running while it waits.
    // Asking for a size of 0 means that the WAL was emptied, not just copied over. QFileInfo is
    // made anew at each try because it remembers the size it has read.
    QTRY_COMPARE(QFileInfo(wal).size(), 0);
    // The queue file alone holds them all.
    QTemporaryDir copy;
    // Copies the queue file without its WAL, so a page not yet moved over would be missing from
    // the 30. The purged page must not come back either.
    QVERIFY(QFile::copy(q.path(), QDir(copy.path()).filePath(PageQueue::fileName())));
    auto alone = PageQueue::open(copy.path());
    QVERIFY2(alone, qPrintable(why(alone)));
    QCOMPARE(alone.value()->list().value().size(), 30);
}

void TestPageQueue::batchTellsItsWriteOnceCommitted() {
    auto opened = open();
    QVERIFY(opened);
    PageQueue& q = *opened.value();
    // The hook (the quick checkpoint) is told after the commit, once for
    // the batch, and another connection then sees every page of it.
    QList<qsizetype> seen;
    // Replaces the hook that runs after a write with one that counts the pages another connection
    // can see at that moment. A failed opening is recorded as -1, so it fails the comparison at
    // the end.
    q.setAfterWrite([&] {
        const auto other = PageQueue::openShared(QFileInfo(q.path()).path());
        seen.append(other ? other.value()->list().value().size() : -1);
    });
    const auto ids = q.enqueueAll({pageTo({"0312345678"}), pageTo({"0312345679"}), pageTo({"0312345670"})});
    QVERIFY2(ids, qPrintable(why(ids)));
    QCOMPARE(ids.value().size(), 3);
    // One call that sees 3 pages. A commit for each page would give three entries, and a call
    // before the commit would give a 0.
    QCOMPARE(seen, QList<qsizetype>{3});
}

// Two senders that both saw a page due (here on two connections to the
// file): only the first claim takes it, with its device; a page its device
// gave back waits again with the tries it had before that claim.
void TestPageQueue::oneClaimPerPageAndReturnKeepsTries() {
    auto opened = open();
    QVERIFY(opened);
    PageQueue& q = *opened.value();
    // A second connection to the same file, which can claim pages as well as read them.
    auto shared = PageQueue::openShared(m_dir->path());
    QVERIFY2(shared, qPrintable(why(shared)));
    PageQueue& other = *shared.value();
    const qint64 id = q.enqueue(pageTo({"0312345678"})).value();
    QVERIFY(q.markSending(id, u8("/dev/ttyA")));
    // Back to waiting with one try counted and due at once, so that the later return has an
    // earlier count to go back to.
    QVERIFY(q.markRetry(id, m_now, u8("BUSY"), false)); // one failed call counted

    // Both connections look before either claims, so both are offered the same page. What decides
    // is the claim, not the look.
    const auto due = q.nextDue(m_now, false).value();
    const auto dueThere = other.nextDue(m_now, false).value();
    QVERIFY(due && dueThere);
    QCOMPARE(due->id, dueThere->id);
    QVERIFY(other.markSending(id, u8("/dev/ttyB")));
    const Status second = q.markSending(id, u8("/dev/ttyA"));
    QVERIFY(!second);
    // The late claim is refused as a change the state doesn't allow, and the page keeps the device
    // of the first one.
    QCOMPARE(second.error().kind, Error::Kind::Invalid);
    QCOMPARE(q.find(id).value()->device, u8("/dev/ttyB"));
    // Each claim adds a try: 1 from the failed call and 1 from this claim.
    QCOMPARE(q.find(id).value()->attempts, 2);

    // Giving the page back takes off the try its claim had added, from 2 to 1, and makes it due
    // now. A device that has gone away so doesn't use up the page's tries.
    QVERIFY(other.markReturned(id, u8("装置 /dev/ttyB: port gone")));
    const QueuedPage back = *q.find(id).value();
    QCOMPARE(back.state, PageState::Waiting);
    QCOMPARE(back.attempts, 1);
    QCOMPARE(back.nextTry, m_now);
    // Only a page being sent can be given back.
    QVERIFY(!q.markReturned(id, QString()));
}

// The opening of another connection in the same process must not open and
// close the queue file itself: that would drop the first connection's locks.
void TestPageQueue::anotherOpeningKeepsTheLocksOfTheFirst() {
    auto opened = open();
    QVERIFY2(opened, qPrintable(why(opened)));
    QVERIFY(opened.value()->enqueue(pageTo({"0312345678"})));
    const QString path = opened.value()->path();
    // Shows that there is a lock to lose in the first place; without it the later checks would
    // prove nothing.
    QVERIFY(lockedForOthers(path));
    auto another = opened.value()->openAnother();
    QVERIFY2(another, qPrintable(why(another)));
    // Reads through the new connection, so it has really used the file before the locks are looked
    // at again.
    QVERIFY(another.value()->nextDue(m_now, false));
    QVERIFY(lockedForOthers(path));
    // Closing the second connection is the other moment at which the locks could be lost, so they
    // are checked once more after it.
    another.value().reset();
    QVERIFY(lockedForOthers(path));
}

// A QCoreApplication is enough: the upkeep test needs an event loop but no display.
QTEST_GUILESS_MAIN(TestPageQueue)
#include "tst_pagequeue.moc"
