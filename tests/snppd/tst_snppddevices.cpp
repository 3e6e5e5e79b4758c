// The built zelqa-snppd with several virtual modems on one queue: every
// page queued by several clients is dialled exactly once across the
// devices, the queue says which device sent it, and a device lost in the
// middle of a call leaves its page to another device, still dialled once.

#include "gatewayprocess.h"

#include "queue/pagequeue.h"

#include <QSet>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The message dial of a page to 山田 (a digits pager) with message `text`.
QString messageDial(const QByteArray& text) {
    return u8("ATDT") + QString::fromLatin1(text) + u8(",#;");
}

// Each client sends `pages` pages, messages first, first+1, ...
bool sendPages(quint16 port, int first, int pages) {
    SnppClient client;
    if (!client.connectTo(port) || !client.readLine().startsWith("220"))
        return false;
    for (int i = 0; i < pages; ++i) {
        if (!client.command("PAGE 1").startsWith("250") ||
            !client.command("MESS " + QByteArray::number(first + i)).startsWith("250") ||
            client.command("SEND") != QByteArray("250 Message Sent Successfully"))
            return false;
    }
    return client.command("QUIT").startsWith("221");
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
    m_dirs.reset();
}

void TestSnppdDevices::everyPageDialledOnceAcrossDevices_data() {
    // A call takes the engine some six seconds: few pages, more than one
    // per device.
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("clients");
    QTest::newRow("two modems, two clients") << 2 << 2;
    QTest::newRow("three modems, three clients") << 3 << 3;
}

void TestSnppdDevices::everyPageDialledOnceAcrossDevices() {
    QFETCH(int, devices);
    QFETCH(int, clients);
    constexpr int kPerClient = 2;
    std::vector<std::unique_ptr<ModemSim>> sims;
    QStringList args;
    for (int i = 0; i < devices; ++i) {
        sims.push_back(std::make_unique<ModemSim>());
        QVERIFY(sims.back()->waitReady());
        args << u8("--device") << sims.back()->link;
    }
    const quint16 port = freePort();
    Daemon daemon(m_dirs->programDir(), port, args);
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    for (int c = 0; c < clients; ++c)
        QVERIFY(sendPages(port, 5000 + c * 100, kPerClient));

    const auto allSent = [&] {
        const QList<QueuedPage> pages = m_dirs->pages();
        if (pages.size() != clients * kPerClient)
            return false;
        for (const QueuedPage& page : pages)
            if (page.state != PageState::Sent)
                return false;
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allSent(), qPrintable(daemon.err()), 60000);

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
    }
    // The devices took turns.
    QCOMPARE(used, links);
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
