// Two built zelqa-snppd, each with its own virtual modem, on one queue in a
// PostgreSQL database (a server the test starts itself; skipped where it
// cannot): every page queued through either is dialled exactly once across
// the modems, and a gateway killed in a call leaves its page "maybe sent"
// once its lease runs out, not dialled again by the other.

#include "gatewayprocess.h"
#include "loadclients.h"
#include "pgserver.h"

#include "queue/pagequeue.h"

#include <QSysInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

QList<QueuedPage> pagesOf(const QString& url) {
    Result<std::unique_ptr<PageQueue>> queue = PageQueue::openShared(url);
    if (!queue)
        return {};
    const Result<QList<QueuedPage>> listed = queue.value()->list();
    return listed ? listed.value() : QList<QueuedPage>{};
}

} // namespace

class TestSnppdServerQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyPageDialledOnceAcrossGateways();
    void killedGatewaysPageBecomesMaybeSent();

private:
    std::unique_ptr<PgServer> m_pg;
    std::unique_ptr<GatewayDirs> m_dirs;
    QString m_url;
};

void TestSnppdServerQueue::initTestCase() {
    m_pg = std::make_unique<PgServer>();
}

void TestSnppdServerQueue::init() {
    if (!m_pg->running())
        QSKIP(qPrintable(u8("PostgreSQL のサーバーを起動できません: ") + m_pg->error()));
    const QString database = m_pg->newDatabase();
    QVERIFY2(!database.isEmpty(), qPrintable(m_pg->error()));
    m_url = m_pg->url(database);
    m_dirs = std::make_unique<GatewayDirs>();
    QVERIFY(m_dirs->ready());
}

void TestSnppdServerQueue::cleanup() {
    qunsetenv("ZELQA_SNPPD_PAUSE_DIVISOR");
    m_dirs.reset();
}

// 500 pages queued through both gateways at once, by ten clients each,
// while both call (the script's pauses cut short); a lease shorter than a
// call, so a claim lasts only by its renewals.
void TestSnppdServerQueue::everyPageDialledOnceAcrossGateways() {
#ifdef ZELQA_TSAN
    constexpr int kPerClient = 2;
#else
    constexpr int kPerClient = 25;
#endif
    constexpr int kClients = 10;
    constexpr int kPerGateway = kClients * kPerClient;
    qputenv("ZELQA_SNPPD_PAUSE_DIVISOR", kPauseDivisor);
    ModemSim simA;
    ModemSim simB;
    QVERIFY(simA.waitReady() && simB.waitReady());
    const quint16 portA = freePort();
    const quint16 portB = freePort();
    // Every client is on 127.0.0.1, and the share of the queue per address
    // counts both gateways' pages.
    const QStringList common{u8("--queue"), m_url, u8("--lease"), u8("2"), u8("--max-waiting"), u8("1000")};
    Daemon a(m_dirs->programDir(), portA, QStringList{u8("--device"), simA.link} + common);
    Daemon b(m_dirs->programDir(), portB, QStringList{u8("--device"), simB.link} + common);
    QVERIFY2(a.waitServing(), qPrintable(a.err()));
    QVERIFY2(b.waitServing(), qPrintable(b.err()));
    std::atomic<bool> sentB{false};
    std::unique_ptr<QThread> throughB(
        QThread::create([&] { sentB = sendFromClients(portB, kClients, kPerClient, -1, -1, 20000); }));
    throughB->start();
    QVERIFY2(sendFromClients(portA, kClients, kPerClient, -1, -1, 10000), qPrintable(a.err()));
    QTRY_VERIFY_WITH_TIMEOUT(throughB->isFinished(), 120000);
    QVERIFY2(sentB, qPrintable(b.err()));

    const auto allSent = [&] {
        const QList<QueuedPage> pages = pagesOf(m_url);
        if (pages.size() != 2 * kPerGateway)
            return false;
        for (const QueuedPage& page : pages)
            if (page.state != PageState::Sent)
                return false;
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allSent(), qPrintable(a.err() + b.err()), 240000);

    int onA = 0;
    for (const QueuedPage& page : pagesOf(m_url)) {
        const int hereA = countLines(simA, messageDial(page.page.message));
        const int hereB = countLines(simB, messageDial(page.page.message));
        QVERIFY2(
            hereA + hereB == 1,
            qPrintable(u8("%1: %2 + %3").arg(QString::fromLatin1(page.page.message)).arg(hereA).arg(hereB)));
        // One claim each: no lease ran out during a call.
        QCOMPARE(page.attempts, 1);
        QCOMPARE(page.device, hereA ? simA.link : simB.link);
        QCOMPARE(page.host, QSysInfo::machineHostName());
        onA += hereA;
    }
    // Both gateways called.
    QVERIFY2(onA > 0 && onA < 2 * kPerGateway, qPrintable(QString::number(onA)));
}

// The first gateway dies by SIGKILL right after its message dial: its page
// stays "sending" while the lease runs, then the other gateway makes it
// "maybe sent" and never dials it.
void TestSnppdServerQueue::killedGatewaysPageBecomesMaybeSent() {
    ModemSim simA;
    ModemSim simB;
    QVERIFY(simA.waitReady() && simB.waitReady());
    const quint16 portA = freePort();
    auto a = std::make_unique<Daemon>(
        m_dirs->programDir(), portA,
        QStringList{u8("--device"), simA.link, u8("--queue"), m_url, u8("--lease"), u8("3")});
    QVERIFY2(a->waitServing(), qPrintable(a->err()));
    QVERIFY(sendPages(portA, 3000, 1));
    QTRY_VERIFY_WITH_TIMEOUT(countLines(simA, messageDial("3000")) == 1, 20000);
    a->signal(SIGKILL);
    QCOMPARE(a->waitEnded(), -1);

    const quint16 portB = freePort();
    Daemon b(m_dirs->programDir(), portB,
             {u8("--device"), simB.link, u8("--queue"), m_url, u8("--lease"), u8("3")});
    QVERIFY2(b.waitServing(), qPrintable(b.err()));
    QCOMPARE(pagesOf(m_url).value(0).state, PageState::Sending); // its lease still runs
    QTRY_COMPARE_WITH_TIMEOUT(pagesOf(m_url).value(0).state, PageState::MaybeSent, 15000);
    // A page the other gateway takes after it is sent; the dead one's is not.
    QVERIFY(sendPages(portB, 3001, 1));
    QTRY_COMPARE_WITH_TIMEOUT(pagesOf(m_url).value(1).state, PageState::Sent, 20000);
    QCOMPARE(countLines(simB, messageDial("3000")), 0);
    QCOMPARE(countLines(simB, messageDial("3001")), 1);
    QCOMPARE(pagesOf(m_url).value(0).state, PageState::MaybeSent);
}

QTEST_GUILESS_MAIN(TestSnppdServerQueue)
#include "tst_snppdserverqueue.moc"
