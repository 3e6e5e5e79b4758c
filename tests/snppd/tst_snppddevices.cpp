// The built zelqa-snppd with several virtual modems on one queue: every
// page queued by several clients is dialled exactly once across the
// devices, the modems dial at the same time, the queue says which device
// sent it, and a device lost in the middle of a call leaves its page to
// another device, still dialled once.

#include "gatewayprocess.h"
#include "loadclients.h"

#include "queue/pagequeue.h"
#include "store/datasets.h"

#include <QSet>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// The number of calls in progress at once at most, across the modems: a
// call runs from its start command to its end command.
int mostCallsAtOnce(const std::vector<std::unique_ptr<ModemSim>>& sims, const QByteArray& startCommand) {
    QList<std::pair<qint64, int>> edges; // +1 at a call's start, -1 at its end
    for (const auto& sim : sims) {
        bool inCall = false;
        for (const auto& [t, line] : sim->lines()) {
            if (!inCall && line == QString::fromLatin1(startCommand)) {
                edges.append({t, +1});
                inCall = true;
            } else if (inCall && line == u8("ATZ")) {
                edges.append({t, -1});
                inCall = false;
            }
        }
    }
    // An end and a start in the same millisecond are not two calls at once.
    std::sort(edges.begin(), edges.end());
    int now = 0;
    int most = 0;
    for (const auto& edge : edges) {
        now += edge.second;
        most = std::max(most, now);
    }
    return most;
}

} // namespace

class TestSnppdDevices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everyPageDialledOnceAcrossDevices_data();
    void everyPageDialledOnceAcrossDevices();
    void lostDeviceLeavesItsPageToAnother();

private:
    std::unique_ptr<GatewayDirs> m_dirs;
};

void TestSnppdDevices::init() {
    m_dirs = std::make_unique<GatewayDirs>();
    QVERIFY(m_dirs->ready());
}

void TestSnppdDevices::cleanup() {
    qunsetenv("ZELQA_SNPPD_PAUSE_DIVISOR");
    m_dirs.reset();
}

// Pager 4 of the office, whose pager type waits 4 s after the number dial:
// a call to it gives a test the time to unplug the modem before the message.
void addSlowPager(const QString& dir) {
    Tables t;
    QVERIFY(reloadDataFiles(t, dir, kCallDataFiles).ok());
    t.bell.appendRow(
        {"3", sj("遅い"), "", "#", "", "12", "-1", "-1", "4", "0", "4", "0", "0", "0", "0", "", "0"});
    t.user.appendRow({"4", sj("高橋"), "0355556666", "3"});
    QVERIFY(saveDataFiles(t, dir, kCallDataFiles).ok());
}

void TestSnppdDevices::everyPageDialledOnceAcrossDevices_data() {
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("unplug");
    QTest::newRow("two modems") << 2 << false;
    QTest::newRow("three modems") << 3 << false;
    QTest::newRow("three modems, one unplugged mid-call") << 3 << true;
}

// 300 pages from 20 clients at once (40 under ThreadSanitizer), with the
// script's pauses cut to a thirtieth (a call then takes some 0.2 s, not 6 s).
void TestSnppdDevices::everyPageDialledOnceAcrossDevices() {
    QFETCH(int, devices);
    QFETCH(bool, unplug);
    constexpr int kClients = 20;
    constexpr int kPerClient = kPagesPerClient;
    constexpr int kSlowAt = kPerClient / 2;
    qputenv("ZELQA_SNPPD_PAUSE_DIVISOR", kPauseDivisor);
    if (unplug)
        addSlowPager(m_dirs->programDir());
    std::vector<std::unique_ptr<ModemSim>> sims;
    // Every client is on 127.0.0.1: its fair share must hold them all.
    QStringList args{u8("--max-waiting"), u8("1000")};
    for (int i = 0; i < devices; ++i) {
        sims.push_back(std::make_unique<ModemSim>());
        QVERIFY(sims.back()->waitReady());
        args << u8("--device") << sims.back()->link;
    }
    const quint16 port = freePort();
    Daemon daemon(m_dirs->programDir(), port, args);
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    // With unplug, one page of client 10 goes to the slow pager.
    QVERIFY2(sendFromClients(port, kClients, kPerClient, unplug ? 10 : -1, kSlowAt),
             qPrintable(daemon.err()));
    const int pageCount = kClients * kPerClient;
    const QByteArray slowMessage = QByteArray::number(10000 + 10 * 100 + kSlowAt);

    QString lost;
    if (unplug) {
        // The modem that dialled the slow pager's number is unplugged while
        // the call waits, before the message.
        const QString slowDial = u8("ATDT0355556666;");
        const auto dialling = [&]() -> ModemSim* {
            for (const auto& sim : sims) {
                const auto lines = sim->lines();
                const qsizetype n = lines.size();
                if (n > 0 &&
                    (lines.at(n - 1).second == slowDial ||
                     (n > 1 && lines.at(n - 1).second == u8("ATS8=1") && lines.at(n - 2).second == slowDial)))
                    return sim.get();
            }
            return nullptr;
        };
        ModemSim* sim = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sim = dialling()) != nullptr; }, 60000));
        sim->stop();
        lost = sim->link;
        QVERIFY2(countLines(*sim, messageDial(slowMessage)) == 0, "unplugged too late: the message went out");
    }

    const auto allSent = [&] {
        const QList<QueuedPage> pages = m_dirs->pages();
        if (pages.size() != pageCount)
            return false;
        for (const QueuedPage& page : pages)
            if (page.state != PageState::Sent)
                return false;
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allSent(), qPrintable(daemon.err()), 120000);

    QSet<QString> links;
    for (const auto& sim : sims)
        links.insert(sim->link);
    QSet<QString> used;
    for (const QueuedPage& page : m_dirs->pages()) {
        int dialled = 0;
        QString at;
        for (const auto& sim : sims) {
            const int here = countLines(*sim, messageDial(page.page.message));
            dialled += here;
            if (here > 0)
                at = sim->link;
        }
        QVERIFY2(dialled == 1,
                 qPrintable(u8("%1: %2").arg(QString::fromLatin1(page.page.message)).arg(dialled)));
        // The queue names the device that dialled it.
        QCOMPARE(page.device, at);
        used.insert(at);
        if (page.page.message == slowMessage) {
            // Another device sent it; the lost one's call did not count.
            QVERIFY(at != lost);
            QCOMPARE(page.attempts, 1);
        }
    }
    // Every device took pages, and they dialled at the same time: all of
    // them were in a call at once.
    QCOMPARE(used, links);
    QCOMPARE(mostCallsAtOnce(sims, Settings().StartAtCommand), devices);
}

// The first device is lost after it dialled the recipient and before the
// message: its page waits again (its try not counted) and the other device
// sends it; the lost device is taken out of rotation with one line.
void TestSnppdDevices::lostDeviceLeavesItsPageToAnother() {
    ModemSim first;
    ModemSim second;
    QVERIFY(first.waitReady());
    QVERIFY(second.waitReady());
    const quint16 port = freePort();
    Daemon daemon(m_dirs->programDir(), port,
                  {u8("--device"), first.link, u8("--device"), second.link, u8("--busy-retry"), u8("1")});
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    QVERIFY(sendPages(port, 7000, 3));
    QTRY_VERIFY_WITH_TIMEOUT(!first.lines().isEmpty() && first.lines().last().second == u8("ATS8=1"), 20000);
    first.stop();
    const qsizetype before = first.lines().size();

    const auto allSent = [&] {
        const QList<QueuedPage> pages = m_dirs->pages();
        for (const QueuedPage& page : pages)
            if (page.state != PageState::Sent)
                return false;
        return pages.size() == 3;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allSent(), qPrintable(daemon.err()), 30000);
    QCOMPARE(first.lines().size(), before);
    for (const QueuedPage& page : m_dirs->pages()) {
        const int dialled = countLines(first, messageDial(page.page.message)) +
                            countLines(second, messageDial(page.page.message));
        QVERIFY2(dialled == 1,
                 qPrintable(u8("%1: %2").arg(QString::fromLatin1(page.page.message)).arg(dialled)));
        // The lost device's call did not count against its page.
        QCOMPARE(page.attempts, 1);
    }
    QVERIFY2(daemon.waitFor(u8("装置 %1 を").arg(first.link), 15000), qPrintable(daemon.err()));
    QCOMPARE(daemon.err().count(u8("秒間使いません")), 1);
}

QTEST_GUILESS_MAIN(TestSnppdDevices)
#include "tst_snppddevices.moc"
