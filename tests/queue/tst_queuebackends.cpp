// The queue's rules on both of its homes, an SQLite file and a PostgreSQL
// database (a server the test starts itself, skipped where it cannot):
// pages kept and claimed alike, claims from several gateways taking each
// page once, and on PostgreSQL the lease of a claim, the schema created
// once by gateways opening together, and a URL's password kept out of
// every message.

#include "pgserver.h"
#include "queue/pagequeue.h"
#include "testsupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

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
    page.client = u8("[2001:db8::7]:40000 ops");
    page.callerId = "ops@example";
    page.subject = QByteArray("\x00\xff\x81", 3); // bytes, not text
    return page;
}

} // namespace

class TestQueueBackends : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pagesKeptAndClaimedAlike_data();
    void pagesKeptAndClaimedAlike();
    void claimsFromSeveralGatewaysTakeEachPageOnce_data();
    void claimsFromSeveralGatewaysTakeEachPageOnce();
    void expiredLeaseIsACutOffCall_data();
    void expiredLeaseIsACutOffCall();
    void schemaCreatedOnceAndVersioned();
    void passwordNeverShown_data();
    void passwordNeverShown();

private:
    // A new, empty queue of backend ("sqlite" or "postgresql"); empty when
    // the server does not run.
    QString newLocation(const QString& backend);

    std::unique_ptr<PgServer> m_pg;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    QDateTime m_now = kStart;
};

#define SKIP_WITHOUT_SERVER()                                                                                \
    do {                                                                                                     \
        if (!m_pg->running())                                                                                \
            QSKIP(qPrintable(u8("PostgreSQL のサーバーを起動できません: ") + m_pg->error()));                \
    } while (false)

void TestQueueBackends::initTestCase() {
    m_pg = std::make_unique<PgServer>();
    if (!m_pg->running())
        qWarning("%s", qPrintable(u8("PostgreSQL のテストは飛ばします: ") + m_pg->error()));
}

QString TestQueueBackends::newLocation(const QString& backend) {
    if (backend == u8("sqlite")) {
        m_dirs.push_back(std::make_unique<QTemporaryDir>());
        return m_dirs.back()->path();
    }
    if (!m_pg->running())
        return {};
    const QString database = m_pg->newDatabase();
    return database.isEmpty() ? QString() : m_pg->url(database);
}

static void backends() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << u8("sqlite");
    QTest::newRow("postgresql") << u8("postgresql");
}

void TestQueueBackends::pagesKeptAndClaimedAlike_data() {
    backends();
}

// What a page holds comes back as it went in, from another connection; a
// claim records the device and the host; the state changes and their
// refusals are the same on both.
void TestQueueBackends::pagesKeptAndClaimedAlike() {
    QFETCH(QString, backend);
    const QString location = newLocation(backend);
    if (location.isEmpty())
        SKIP_WITHOUT_SERVER();
    auto opened = PageQueue::open(location, [this] { return m_now; });
    QVERIFY2(opened, qPrintable(why(opened)));
    PageQueue& q = *opened.value();

    NewPage later = pageTo({"0312345678", "0399"}, kStart.addSecs(600));
    NewPage now = pageTo({"0120"});
    now.callerId.clear();
    const qint64 first = q.enqueue(later).value();
    const auto batch = q.enqueueAll({now, pageTo({"0130"})});
    QVERIFY2(batch, qPrintable(why(batch)));
    QCOMPARE(batch.value().size(), 2);
    QVERIFY(batch.value().at(0) > first && batch.value().at(1) > batch.value().at(0));

    auto shared = PageQueue::openShared(location);
    QVERIFY2(shared, qPrintable(why(shared)));
    PageQueue& other = *shared.value();
    const QList<QueuedPage> pages = other.list().value();
    QCOMPARE(pages.size(), 3);
    const QueuedPage& p = pages.at(0);
    QCOMPARE(p.state, PageState::Waiting);
    QCOMPARE(p.page.message, later.message);
    QCOMPARE(p.page.subject, later.subject);
    QCOMPARE(p.page.callerId, later.callerId);
    QCOMPARE(p.page.due, later.due);
    QCOMPARE(p.created, kStart);
    QCOMPARE(p.page.source, u8("2001:db8::7"));
    QCOMPARE(p.page.recipients.size(), 2);
    QCOMPARE(p.page.recipients.at(1).number, QByteArray("0399"));
    QCOMPARE(p.page.recipients.at(1).name, later.recipients.at(1).name);
    QVERIFY(!pages.at(1).page.due.isValid());
    QVERIFY(pages.at(1).page.callerId.isEmpty());
    QCOMPARE(other.waitingFrom(u8("[2001:db8::7]")).value(), 3);

    // Due now first, in id order; the held one after its time.
    QCOMPARE(q.nextDue(m_now, false).value()->id, batch.value().at(0));
    QCOMPARE(*q.nextWake(false).value(), kStart);
    const auto claimed = q.claimNext(m_now, false, u8("/dev/ttyA"));
    QVERIFY2(claimed, qPrintable(why(claimed)));
    QCOMPARE(claimed.value()->id, batch.value().at(0));
    QCOMPARE(claimed.value()->state, PageState::Sending);
    QCOMPARE(claimed.value()->attempts, 1);
    QCOMPARE(claimed.value()->device, u8("/dev/ttyA"));
    QCOMPARE(claimed.value()->host, QSysInfo::machineHostName());
    const qint64 id = claimed.value()->id;
    QVERIFY(!other.cancel(id)); // in a call
    QVERIFY(!other.markSending(id, u8("/dev/ttyB")));

    // Its device failed: back with the tries it had, then sent by another.
    QVERIFY(q.markReturned(id, u8("gone")));
    QCOMPARE(other.find(id).value()->attempts, 0);
    QCOMPARE(other.find(id).value()->state, PageState::Waiting);
    QVERIFY(other.markSending(id, u8("/dev/ttyB")));
    QVERIFY(other.markDialling(id, 0, 0));
    QCOMPARE(q.find(id).value()->progress.at(0).dialled, 1);
    QVERIFY(other.markRecipient(id, 0, true, u8("OK")));
    QVERIFY(other.markSent(id, u8("OK")));
    const QueuedPage sent = *q.find(id).value();
    QCOMPARE(sent.state, PageState::Sent);
    QCOMPARE(sent.device, u8("/dev/ttyB"));
    QVERIFY(sent.progress.at(0).paged);
    QVERIFY(sent.ended.isValid());

    // A failed call waits for its retry; a cancelled page is cancelled once.
    const qint64 last = batch.value().at(1);
    QVERIFY(q.markSending(last, u8("/dev/ttyA")));
    QVERIFY(q.markRetry(last, kStart.addSecs(60), u8("BUSY"), false));
    QCOMPARE(*q.nextWake(false).value(), kStart.addSecs(60));
    QVERIFY(q.markHeld(kStart.addSecs(60), u8("held")));
    QCOMPARE(q.find(last).value()->waitReason, u8("held"));
    QVERIFY(other.cancel(last));
    QVERIFY(!other.cancel(last));
    QVERIFY(!q.cancel(9999));
    QCOMPARE(q.cancel(9999).error().kind, Error::Kind::NotFound);
    // Ended by the listing's clock, the system's.
    QCOMPARE(q.purgeEnded(QDateTime::currentDateTimeUtc().addSecs(60)).value(), 2);
    QCOMPARE(other.list().value().size(), 1);
}

void TestQueueBackends::claimsFromSeveralGatewaysTakeEachPageOnce_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("gateways"); // SQLite: one gateway per queue (its worker lock)
    QTest::addColumn<int>("pages");
    QTest::newRow("sqlite, one gateway, four senders") << u8("sqlite") << 1 << 200;
    QTest::newRow("postgresql, two gateways, four senders") << u8("postgresql") << 2 << 500;
}

// Senders on threads of their own, each on its own connection of its
// gateway's opening, claim as fast as they can while pages are still being
// queued: each page is claimed by exactly one of them.
void TestQueueBackends::claimsFromSeveralGatewaysTakeEachPageOnce() {
    QFETCH(QString, backend);
    QFETCH(int, gateways);
    QFETCH(int, pages);
    const QString location = newLocation(backend);
    if (location.isEmpty())
        SKIP_WITHOUT_SERVER();
    std::vector<std::unique_ptr<PageQueue>> opened;
    for (int g = 0; g < gateways; ++g) {
        auto queue = PageQueue::open(location, [this] { return m_now; });
        QVERIFY2(queue, qPrintable(why(queue)));
        opened.push_back(std::move(queue).value());
    }
    PageQueue& q = *opened.front();
    for (int i = 0; i < pages / 2; ++i)
        QVERIFY(q.enqueue(pageTo({"0312345678", "0312345679"})));

    constexpr int kSenders = 4;
    std::atomic<bool> queued{false};
    QList<QList<qint64>> claims(kSenders);
    QStringList errors(kSenders);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            auto another = opened.at(size_t(s % gateways))->openAnother();
            if (!another) {
                errors[s] = another.error().message;
                return;
            }
            const QString device = QStringLiteral("/dev/tty%1").arg(s);
            for (;;) {
                const bool last = queued.load();
                const auto next = another.value()->claimNext(m_now, false, device);
                if (!next) {
                    errors[s] = next.error().message;
                    return;
                }
                if (!next.value()) {
                    if (last)
                        return;
                    continue;
                }
                const QueuedPage& page = *next.value();
                if (page.state != PageState::Sending || page.device != device || page.attempts != 1) {
                    errors[s] = QStringLiteral("page %1 came back unclaimed").arg(page.id);
                    return;
                }
                claims[s].append(page.id);
            }
        });
    }
    for (int i = pages / 2; i < pages; ++i)
        QVERIFY(opened.back()->enqueue(pageTo({"0312345678"})));
    queued = true;
    for (std::thread& sender : senders)
        sender.join();

    QList<qint64> all;
    for (int s = 0; s < kSenders; ++s) {
        QVERIFY2(errors[s].isEmpty(), qPrintable(errors[s]));
        all += claims[s];
    }
    std::sort(all.begin(), all.end());
    QCOMPARE(all.size(), pages);
    QVERIFY(std::adjacent_find(all.begin(), all.end()) == all.end());
    QVERIFY(!q.nextDue(m_now, false).value());
}

void TestQueueBackends::expiredLeaseIsACutOffCall_data() {
    QTest::addColumn<bool>("messageDialled");
    QTest::addColumn<PageState>("after");
    QTest::newRow("after its message dial") << true << PageState::MaybeSent;
    QTest::newRow("before its message dial") << false << PageState::Waiting;
}

// A gateway stops renewing its claim (it died, or lost the server): once
// the lease runs out another gateway's next look makes the page what a cut
// off call leaves, and the first gateway can neither dial its message nor
// undo what the other did since. A lease still running is left alone.
void TestQueueBackends::expiredLeaseIsACutOffCall() {
    QFETCH(bool, messageDialled);
    QFETCH(PageState, after);
    SKIP_WITHOUT_SERVER();
    const QString location = newLocation(u8("postgresql"));
    QVERIFY2(!location.isEmpty(), qPrintable(m_pg->error()));
    auto dying = PageQueue::open(location, [this] { return m_now; });
    auto alive = PageQueue::open(location, [this] { return m_now; });
    QVERIFY2(dying && alive, qPrintable(why(dying) + why(alive)));
    PageQueue& a = *dying.value();
    PageQueue& b = *alive.value();
    QCOMPARE(a.leaseMs(), PageQueue::kDefaultLeaseMs);
    const qint64 id = a.enqueue(pageTo({"0312345678", "0399"})).value();
    QVERIFY(a.claimNext(m_now, false, u8("/dev/ttyA")).value());
    QVERIFY(a.markRecipient(id, 0, true, u8("OK")));
    if (messageDialled)
        QVERIFY(a.markDialling(id, 1, 0));

    // Still leased: the other gateway leaves it in its call.
    QVERIFY(!b.nextDue(m_now, true).value());
    QVERIFY(!b.claimNext(m_now, true, u8("/dev/ttyB")).value());
    QCOMPARE(b.find(id).value()->state, PageState::Sending);

    a.setLeaseMs(0);
    QVERIFY(a.renewLease(id)); // the last renewal: it runs out at once
    QVERIFY(!a.renewLease(id));

    // The other gateway's next look recovers it, and a wake-up was due.
    QVERIFY(b.nextWake(true).value());
    const auto due = b.nextDue(m_now, false).value();
    const QueuedPage recovered = *b.find(id).value();
    QCOMPARE(recovered.state, after);
    QCOMPARE(recovered.attempts, 1);
    QVERIFY2(recovered.lastAnswer.contains(QSysInfo::machineHostName()), qPrintable(recovered.lastAnswer));
    QVERIFY(recovered.progress.at(0).paged); // what was done stays done
    QCOMPARE(bool(due), !messageDialled);
    QVERIFY(!a.markDialling(id, 1, 0)); // never dialled under a lost lease
    if (messageDialled) {
        // Not called again unless asked for.
        QVERIFY(!b.claimNext(m_now, false, u8("/dev/ttyB")).value());
        QCOMPARE(b.claimNext(m_now, true, u8("/dev/ttyB")).value()->id, id);
    } else {
        QCOMPARE(b.claimNext(m_now, false, u8("/dev/ttyB")).value()->id, id);
    }
    // Now the other's: the first gateway's late word changes nothing.
    QVERIFY(!a.markRetry(id, m_now, u8("BUSY"), false));
    QVERIFY(!a.markSent(id, u8("OK")));
    const QueuedPage taken = *b.find(id).value();
    QCOMPARE(taken.state, PageState::Sending);
    QCOMPARE(taken.device, u8("/dev/ttyB"));
    QVERIFY(b.markDialling(id, 1, 0));
}

// Gateways opening a new database at once create its tables once; a layout
// this build does not know is refused; the pages stay across openings.
void TestQueueBackends::schemaCreatedOnceAndVersioned() {
    SKIP_WITHOUT_SERVER();
    const QString location = newLocation(u8("postgresql"));
    QVERIFY2(!location.isEmpty(), qPrintable(m_pg->error()));
    constexpr int kGateways = 4;
    QStringList errors(kGateways);
    std::vector<std::thread> gateways;
    for (int g = 0; g < kGateways; ++g)
        gateways.emplace_back([&, g] {
            auto queue = PageQueue::open(location);
            if (!queue)
                errors[g] = queue.error().message;
            else if (!queue.value()->enqueue(pageTo({"0120"})))
                errors[g] = u8("not kept");
        });
    for (std::thread& gateway : gateways)
        gateway.join();
    for (const QString& error : errors)
        QVERIFY2(error.isEmpty(), qPrintable(error));

    auto queue = PageQueue::openShared(location);
    QVERIFY2(queue, qPrintable(why(queue)));
    QCOMPARE(queue.value()->list().value().size(), kGateways);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u8("QPSQL"), u8("look"));
        db.setHostName(m_pg->socketDir());
        db.setPort(m_pg->port());
        db.setUserName(u8("zelqa"));
        db.setDatabaseName(QUrl(location).path().mid(1));
        QVERIFY(db.open());
        QSqlQuery sql(db);
        QVERIFY(sql.exec(u8("SELECT count(*), max(version) FROM schema_version")) && sql.next());
        QCOMPARE(sql.value(0).toInt(), 1);
        QCOMPARE(sql.value(1).toInt(), 4);
        QVERIFY(sql.exec(u8("UPDATE schema_version SET version = 99")));
        db.close();
    }
    QSqlDatabase::removeDatabase(u8("look"));
    const auto later = PageQueue::open(location);
    QVERIFY(!later);
    QVERIFY2(later.error().message.contains(u8("版 99")), qPrintable(why(later)));
}

void TestQueueBackends::passwordNeverShown_data() {
    QTest::addColumn<QString>("query"); // after the database's name
    QTest::addColumn<bool>("opens");
    QTest::newRow("no server on that port") << u8("?host=%1&port=1") << false;
    QTest::newRow("an option libpq does not take from us") << u8("?host=%1&options=-c%20x") << false;
    QTest::newRow("a ';' in a value") << u8("?host=%1&application_name=a;b") << false;
    QTest::newRow("served") << u8("?host=%1&port=%2&connect_timeout=5&sslmode=disable") << true;
}

// The password of a URL is in no message, whatever goes wrong; the queue
// is named without it.
void TestQueueBackends::passwordNeverShown() {
    QFETCH(QString, query);
    QFETCH(bool, opens);
    SKIP_WITHOUT_SERVER();
    const QString database = m_pg->newDatabase();
    QVERIFY2(!database.isEmpty(), qPrintable(m_pg->error()));
    const QString port = QString::number(m_pg->port());
    const QString location =
        u8("postgres://zelqa:s3cr%40t@/") + database +
        QString(query)
            .replace(u8("%2"), port)
            .replace(u8("%1"), QString::fromLatin1(QUrl::toPercentEncoding(m_pg->socketDir())));
    const auto queue = PageQueue::openShared(location);
    QVERIFY2(bool(queue) == opens, qPrintable(why(queue)));
    const QString shown = queue ? queue.value()->path() : queue.error().message;
    QVERIFY2(!shown.contains(u8("s3cr")), qPrintable(shown));
    QVERIFY2(shown.contains(u8("postgres://zelqa@")), qPrintable(shown));
}

QTEST_GUILESS_MAIN(TestQueueBackends)
#include "tst_queuebackends.moc"
