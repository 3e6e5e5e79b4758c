// The built zelqa-snppd and its queue across ends of every kind: a stop by
// each signal or a kill after a page's message dial never pages twice, a
// kill before it leaves the page to be sent, and a queue that a kill and a
// damaged WAL or an emptied file left behind stops the gateway.

#include "gatewayprocess.h"

#include "queue/pagequeue.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <signal.h>

namespace {

// PAGE, MESS and SEND; true when all three were accepted.
bool sendPage(SnppClient& client, const QByteArray& pager, const QByteArray& hold = {}) {
    bool ok = client.command("PAGE " + pager).startsWith("250");
    if (!hold.isEmpty())
        ok = ok && client.command("HOLD " + hold).startsWith("250");
    ok = ok && client.command("MESS 0120").startsWith("250");
    return ok && client.command("SEND") == QByteArray("250 Message Sent Successfully");
}

} // namespace

class TestSnppdQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void stopAfterMessageDialNeverPagesTwice_data();
    void stopAfterMessageDialNeverPagesTwice();
    void untrustedQueueStopsIt_data();
    void untrustedQueueStopsIt();
    void longMessageIsDialledPieceByPiece();

private:
    QList<QueuedPage> pages() const { return m_dirs->pages(); }

    std::unique_ptr<GatewayDirs> m_dirs;
};

void TestSnppdQueue::init() {
    m_dirs = std::make_unique<GatewayDirs>();
    QVERIFY(m_dirs->ready());
}

void TestSnppdQueue::cleanup() {
    m_dirs.reset();
}

// The call: start command, "ATDT0312345678;", "ATS8=1", "ATDT0120,#;" (the
// message, with no wait after it), "ATH0", "ATZ". A stop by any of the
// signals once "ATH0" is out (the message dial before it), or a kill then,
// leaves the page maybe sent: the next start does not page again. A kill
// before the message dial leaves it to be sent by the next start.
void TestSnppdQueue::stopAfterMessageDialNeverPagesTwice_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("after"); // the last line the modem got
    QTest::addColumn<bool>("maybeSent");
    QTest::newRow("SIGTERM after the message dial") << int(SIGTERM) << u8("ATH0") << true;
    QTest::newRow("SIGINT after the message dial") << int(SIGINT) << u8("ATH0") << true;
    QTest::newRow("SIGHUP after the message dial") << int(SIGHUP) << u8("ATH0") << true;
    QTest::newRow("SIGQUIT after the message dial") << int(SIGQUIT) << u8("ATH0") << true;
    QTest::newRow("kill -9 after the message dial") << int(SIGKILL) << u8("ATH0") << true;
    QTest::newRow("kill -9 before the message dial") << int(SIGKILL) << u8("ATS8=1") << false;
}

void TestSnppdQueue::stopAfterMessageDialNeverPagesTwice() {
    QFETCH(int, signalNumber);
    QFETCH(QString, after);
    QFETCH(bool, maybeSent);
    ModemSim sim;
    QVERIFY(sim.waitReady());
    const quint16 port = freePort();
    {
        Daemon first(m_dirs->programDir(), port, {u8("--device"), sim.link});
        QVERIFY2(first.waitServing(), qPrintable(first.err()));
        SnppClient client;
        QVERIFY(client.connectTo(port));
        QVERIFY(client.readLine().startsWith("220"));
        QVERIFY(sendPage(client, "1"));
        QTRY_VERIFY_WITH_TIMEOUT(!sim.lines().isEmpty() && sim.lines().last().second == after, 20000);
        first.signal(signalNumber);
        QCOMPARE(first.waitEnded(), signalNumber == SIGKILL ? -1 : 0);
        if (signalNumber != SIGKILL)
            QCOMPARE(pages().value(0).state, PageState::MaybeSent);
    }
    QCOMPARE(countLines(sim, u8("ATDT0120,#;")), maybeSent ? 1 : 0);

    // The next start, with a second page queued behind the first: once the
    // second is sent, the first has had its chance to be dialled.
    Daemon second(m_dirs->programDir(), port, {u8("--device"), sim.link});
    QVERIFY2(second.waitServing(), qPrintable(second.err()));
    SnppClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.readLine().startsWith("220"));
    QVERIFY(sendPage(client, "3"));
    QTRY_VERIFY_WITH_TIMEOUT(pages().value(1).state == PageState::Sent, 30000);
    QCOMPARE(pages().value(0).state, maybeSent ? PageState::MaybeSent : PageState::Sent);
    QCOMPARE(countLines(sim, u8("ATDT0312345678;")), maybeSent ? 1 : 2);
    QCOMPARE(countLines(sim, u8("ATDT0311112222;")), 1);
    QCOMPARE(countLines(sim, u8("ATDT0120,#;")), 2);
}

// What a kill -9 can leave of a queue, damaged further: the gateway names
// the file and exits 1 instead of starting on an empty queue; with
// --new-queue it starts afresh and keeps the old files.
void TestSnppdQueue::untrustedQueueStopsIt_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("WAL removed") << u8("remove");
    QTest::newRow("WAL cut short") << u8("truncate");
    QTest::newRow("0-byte queue file") << u8("empty");
}

void TestSnppdQueue::untrustedQueueStopsIt() {
    QFETCH(QString, damage);
    const quint16 port = freePort();
    const QString path = m_dirs->path(PageQueue::fileName());
    const QString wal = path + u8("-wal");
    const QByteArray hold =
        QDateTime::currentDateTimeUtc().addDays(2).toString(u8("yyMMddHHmmss")).toLatin1() + " +0000";
    {
        Daemon first(m_dirs->programDir(), port, {u8("--device"), u8("/nonexistent/tty")});
        QVERIFY2(first.waitServing(), qPrintable(first.err()));
        SnppClient client;
        QVERIFY(client.connectTo(port));
        QVERIFY(client.readLine().startsWith("220"));
        // The gateway copies the WAL into the queue file soon after a
        // burst: the kill comes right after this one's last page.
        for (int i = 0; i < 10; ++i)
            QVERIFY(sendPage(client, "1", hold));
        first.signal(SIGKILL);
        QCOMPARE(first.waitEnded(), -1);
    }
    if (damage == u8("empty")) {
        // A queue file with its pages, emptied, and no WAL beside it.
        for (const QString& name : {wal, path + u8("-shm")})
            QFile::remove(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    } else if (QFileInfo(wal).size() == 0) {
        QSKIP("the checkpoint came before the kill");
    } else if (damage == u8("remove")) {
        QVERIFY(QFile::remove(wal));
    } else {
        QFile file(wal);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 2));
    }

    {
        Daemon refused(m_dirs->programDir(), port, {u8("--device"), u8("/nonexistent/tty")});
        QCOMPARE(refused.waitEnded(), 1);
        QVERIFY2(refused.err().contains(path) && refused.err().contains(u8("--new-queue")),
                 qPrintable(refused.err()));
        QVERIFY(!refused.err().contains(u8("起動しました")));
    }
    // Refused again: nothing was made of it.
    {
        Daemon again(m_dirs->programDir(), port, {u8("--device"), u8("/nonexistent/tty")});
        QCOMPARE(again.waitEnded(), 1);
    }

    Daemon fresh(m_dirs->programDir(), port, {u8("--device"), u8("/nonexistent/tty"), u8("--new-queue")});
    QVERIFY2(fresh.waitServing(), qPrintable(fresh.err()));
    QVERIFY2(fresh.err().contains(u8(".untrusted-")), qPrintable(fresh.err()));
    QVERIFY(pages().isEmpty());
    QVERIFY(!QDir(m_dirs->programDir()).entryList({u8("ZELQAQUEUE.db.untrusted-*")}).isEmpty());
}

// A message longer than the pager type takes at once: one queue row, each
// piece dialled as a call of its own, in order, one send-log line.
void TestSnppdQueue::longMessageIsDialledPieceByPiece() {
    ModemSim sim;
    QVERIFY(sim.waitReady());
    const quint16 port = freePort();
    Daemon daemon(m_dirs->programDir(), port, {u8("--device"), sim.link});
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    SnppClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.readLine().startsWith("220"));
    QVERIFY(client.command("PAGE 鈴木").startsWith("250"));
    QVERIFY(client.command("MESS AAAAAAAA").startsWith("250"));
    QCOMPARE(client.command("SEND"), QByteArray("250 Message Sent Successfully (2 calls)"));
    QTRY_VERIFY_WITH_TIMEOUT(pages().value(0).state == PageState::Sent, 60000);
    QCOMPARE(pages().size(), 1);
    QStringList got;
    for (const auto& [t, line] : sim.lines())
        got.append(line);
    const QStringList call = {u8("ATQ0V1X3E1\\N2\\J0&C1&D2"), u8("ATDT0399;"), u8("ATS8=1")};
    const QStringList expected = call + QStringList{u8("ATDT881111111111,##;"), u8("ATH0"), u8("ATZ")} +
                                 call + QStringList{u8("ATDT88111111,##;"), u8("ATH0"), u8("ATZ")};
    QCOMPARE(got, expected);
    // One line for the recipient, as the desktop program logs it.
    QCOMPARE(m_dirs->readFile(u8("ZELQA.LOG")).count("AAAAAAAA"), 1);
}

QTEST_GUILESS_MAIN(TestSnppdQueue)
#include "tst_snppdqueue.moc"
