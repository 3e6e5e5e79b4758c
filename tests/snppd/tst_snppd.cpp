// The built zelqa-snppd as its users run it: a page through the gateway into
// zelqa-modem-sim with the AT lines and the send log, a page accepted and
// the gateway killed before it went out, the port held by another program,
// a clean end on SIGTERM, and a common SNPP client (Perl's Net::SNPP).

#include "gatewayprocess.h"

#include "modem/comm.h"
#include "queue/pagequeue.h"
#include "store/settings.h"
#include "store/sjis.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <signal.h>

namespace {} // namespace

// Runs the gateway executable on a data directory of its own for each test and checks what can be
// seen from outside: SNPP replies, the AT lines the virtual modem got, queue rows, the send log,
// stderr and exit codes. init() makes the directory and pages() reads the queue in it, so a test
// can look at the queue while a gateway runs, after a kill, or between two gateways sharing the
// directory. Tests that speak SNPP themselves take the 220 greeting before their first command,
// because replies are read in order. Tests that need no call give a device path that does not
// exist.
class TestSnppd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pageThroughTheVirtualModem();
    void killedBeforeSendingIsSentOnce();
    void portHeldByAnotherProgramThenFreed();
    void modemHeldByAnotherProgramThenFreed();
    void sigtermSays421AndEnds();
    void sigtermHangsUpACallInProgress();
    void detachesOnceServing();
    void refusesToStartWhenItCannotServe_data();
    void refusesToStartWhenItCannotServe();
    void commonClientNetSnpp();

private:
    // Callers poll with value(0), which gives a default-constructed page while the list is empty
    // instead of indexing past its end.
    QList<QueuedPage> pages() const { return m_dirs->pages(); }

    std::unique_ptr<GatewayDirs> m_dirs;
};

void TestSnppd::init() {
    m_dirs = std::make_unique<GatewayDirs>();
    QVERIFY(m_dirs->ready());
}

// The gateways and modems are locals of the test functions, so they are gone before the directory
// is dropped here.
void TestSnppd::cleanup() {
    m_dirs.reset();
}

void TestSnppd::pageThroughTheVirtualModem() {
    ModemSim sim;
    QVERIFY(sim.waitReady());
    // Declared after the modem and so destroyed before it: the modem outlives the gateway that has
    // its link open.
    Daemon daemon(m_dirs->programDir(), freePort(),
                  {u8("--device"), sim.link, u8("--log-level"), u8("debug")});
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));

    SnppClient client;
    QVERIFY(client.connectTo(daemon.port()));
    QCOMPARE(client.readLine(), QByteArray("220 SNPP (V3) Gateway Ready"));
    QCOMPARE(client.command("PAGE " + u8("山田").toUtf8()), QByteArray("250 Pager ID Accepted"));
    QCOMPARE(client.command("MESS 0120"), QByteArray("250 Message OK"));
    QCOMPARE(client.command("SEND"), QByteArray("250 Message Sent Successfully"));
    QCOMPARE(client.command("QUIT"), QByteArray("221 OK, Goodbye"));

    // The engine's call, as the desktop program makes it.
    const QStringList expected = {u8("ATQ0V1X3E1\\N2\\J0&C1&D2"),
                                  u8("ATDT0312345678;"),
                                  u8("ATS8=1"),
                                  u8("ATDT0120,#;"),
                                  u8("ATH0"),
                                  u8("ATZ")};
    // The modem hands back its whole list each time, so every poll starts again from an empty one.
    // The wait ends at six lines or more, not exactly six: with a seventh line, the comparison
    // below fails and shows the lines, where an equality would only time out.
    QStringList got;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            got.clear();
            for (const auto& [t, line] : sim.lines())
                got.append(line);
            return got.size() >= expected.size();
        }(),
        30000);
    QCOMPARE(got, expected);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dirs->path(u8("ZELQA.LOG"))), 10000);
    // Three ended lines split into four parts, the last one empty, so at(2) is the third line,
    // with its CR still on it. Waiting for the count avoids reading a log that is only partly
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(m_dirs->readFile(u8("ZELQA.LOG")).split('\n').size() == 4, 10000);
    const QByteArray line = m_dirs->readFile(u8("ZELQA.LOG")).split('\n').at(2);
    // The columns are padded with spaces: the ten digits of the number get five more to fill 15,
    // and the message follows directly, then the CR. leftJustified() does not cut a longer value.
    QVERIFY2(line.endsWith(sj("山田").leftJustified(17, ' ') +
                           QByteArray("0312345678").leftJustified(15, ' ') + "0120\r"),
             line.constData());
    QTRY_VERIFY_WITH_TIMEOUT(pages().value(0).state == PageState::Sent, 10000);
    QVERIFY2(daemon.err().contains(u8("PAGE 山田 -> 250 Pager ID Accepted")), qPrintable(daemon.err()));
}

// HOLD keeps the accepted page off the modem long enough to kill the first gateway; a second one
// on the same directory must then find the page and dial it once.
void TestSnppd::killedBeforeSendingIsSentOnce() {
    ModemSim sim;
    QVERIFY(sim.waitReady());
    const quint16 port = freePort();
    {
        Daemon first(m_dirs->programDir(), port, {u8("--device"), sim.link});
        QVERIFY2(first.waitServing(), qPrintable(first.err()));
        SnppClient client;
        QVERIFY(client.connectTo(port));
        QVERIFY(client.readLine().startsWith("220"));
        // HOLD takes the time with its offset from UTC: at 03:04:05 UTC on 2 January 2025 this
        // gives "250102030409 +0000". The four seconds must cover MESS, SEND and the kill, or the
        // first gateway starts the call itself.
        const QByteArray due =
            QDateTime::currentDateTimeUtc().addSecs(4).toString(u8("yyMMddHHmmss")).toLatin1() + " +0000";
        QVERIFY(client.command("PAGE 1").startsWith("250"));
        QVERIFY(client.command("HOLD " + due).startsWith("250"));
        QVERIFY(client.command("MESS 0120").startsWith("250"));
        // This reply comes while the page is still on hold, so it means accepted, not dialled.
        // From here on the page has to survive the kill.
        QCOMPARE(client.command("SEND"), QByteArray("250 Message Sent Successfully"));
        // Gone at once, as in a power cut: no clean end of any kind.
        first.signal(SIGKILL);
        QCOMPARE(first.waitEnded(), -1);
    }
    // The first gateway sent the modem nothing, so every dial counted at the end belongs to the
    // second.
    QCOMPARE(sim.lines().size(), 0);
    QCOMPARE(pages().size(), 1);

    Daemon second(m_dirs->programDir(), port, {u8("--device"), sim.link});
    QVERIFY2(second.waitServing(), qPrintable(second.err()));
    QTRY_VERIFY_WITH_TIMEOUT(pages().value(0).state == PageState::Sent, 30000);
    QCOMPARE(countLines(sim, u8("ATDT0312345678;")), 1);
    QCOMPARE(m_dirs->readFile(u8("ZELQA.LOG")).count("0120"), 1);
}

void TestSnppd::portHeldByAnotherProgramThenFreed() {
    // Port 0 lets the system pick a free port, and the holder keeps it from that moment, so no
    // other program can take it before the gateway tries.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(holder.serverPort());
    // As shipped it ends, naming the port, and systemd's Restart= tries again.
    {
        Daemon refused(m_dirs->programDir(), holder.serverPort(), {u8("--device"), u8("/nonexistent/tty")});
        QCOMPARE(refused.waitEnded(), 1);
        QVERIFY2(refused.err().contains(
                     u8("127.0.0.1 ポート %1 で待ち受けられません: 他のプログラムが使っています").arg(port)),
                 qPrintable(refused.err()));
        QVERIFY(!refused.err().contains(u8("起動しました")));
    }
    // Told to, it waits for the port instead of giving up, and serves once
    // it is free.
    Daemon daemon(m_dirs->programDir(), holder.serverPort(),
                  {u8("--device"), u8("/nonexistent/tty"), u8("--wait-for-port")});
    // The port is released only after the gateway has reported it taken; closing the holder
    // earlier could let the first attempt succeed and leave the waiting untested.
    QVERIFY2(daemon.waitFor(u8("他のプログラムが使っています")), qPrintable(daemon.err()));
    QVERIFY(!daemon.err().contains(u8("起動しました")));
    holder.close();
    QVERIFY2(daemon.waitFor(u8("空いたので待ち受けます")), qPrintable(daemon.err()));
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    SnppClient client;
    QVERIFY(client.connectTo(daemon.port()));
    QCOMPARE(client.readLine(), QByteArray("220 SNPP (V3) Gateway Ready"));
}

void TestSnppd::modemHeldByAnotherProgramThenFreed() {
    ModemSim sim;
    QVERIFY(sim.waitReady());
    // This test holds the modem as the desktop program would, lock and all.
    Settings settings;
    // Held by pointer so that it can be closed and destroyed in the middle of the test, while the
    // gateway is still running.
    auto other = std::make_unique<TComm>();
    SetupCommPort(*other, settings);
    const QString link = sim.link;
    // The resolver ignores the port number and answers with the virtual modem's link, so it has to
    // be set before Open().
    other->SetDeviceResolver([link](int) { return link; });
    QVERIFY_THROWS_NO_EXCEPTION(other->Open());

    Daemon daemon(m_dirs->programDir(), freePort(), {u8("--device"), sim.link, u8("--busy-retry"), u8("1")});
    // The gateway serves although the modem is taken: pages are accepted and queued without it.
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    SnppClient client;
    QVERIFY(client.connectTo(daemon.port()));
    QVERIFY(client.readLine().startsWith("220"));
    QVERIFY(client.command("PAGE 1").startsWith("250"));
    QVERIFY(client.command("MESS 0120").startsWith("250"));
    QCOMPARE(client.command("SEND"), QByteArray("250 Message Sent Successfully"));
    // It waits for the port, counting no call, and breaks no lock.
    QVERIFY2(daemon.waitFor(u8("ほかのプログラムが使用中")), qPrintable(daemon.err()));
    // Checked only after the busy message has appeared, so the gateway has already tried the modem
    // once: the page still waits, with no attempt counted against it.
    QCOMPARE(pages().value(0).state, PageState::Waiting);
    QCOMPARE(pages().value(0).attempts, 0);
    QCOMPARE(sim.lines().size(), 0);

    other->Close();
    other.reset();
    QTRY_VERIFY_WITH_TIMEOUT(pages().value(0).state == PageState::Sent, 30000);
    // One dial over the whole test, so the tries made while the modem was held led to no extra
    // call.
    QCOMPARE(countLines(sim, u8("ATDT0312345678;")), 1);
}

void TestSnppd::sigtermSays421AndEnds() {
    Daemon daemon(m_dirs->programDir(), freePort(), {u8("--device"), u8("/nonexistent/tty")});
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    SnppClient client;
    QVERIFY(client.connectTo(daemon.port()));
    QVERIFY(client.readLine().startsWith("220"));
    // Leaves the session half way, with a pager named but no SEND, when the signal arrives.
    QVERIFY(client.command("PAGE 1").startsWith("250"));
    daemon.signal(SIGTERM);
    // The client has sent nothing since PAGE, so this line comes from the gateway unasked, before
    // it closes the connection.
    QCOMPARE(client.readLine(), QByteArray("421 Gateway Service Unavailable"));
    QVERIFY(client.waitClosed());
    QCOMPARE(daemon.waitEnded(), 0);
    // A PAGE without its SEND never reaches the queue, so the next start has nothing to dial.
    QVERIFY(pages().isEmpty());
}

void TestSnppd::sigtermHangsUpACallInProgress() {
    ModemSim sim;
    QVERIFY(sim.waitReady());
    Daemon daemon(m_dirs->programDir(), freePort(), {u8("--device"), sim.link});
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    SnppClient client;
    QVERIFY(client.connectTo(daemon.port()));
    QVERIFY(client.readLine().startsWith("220"));
    QVERIFY(client.command("PAGE 1").startsWith("250"));
    QVERIFY(client.command("MESS 0120").startsWith("250"));
    QCOMPARE(client.command("SEND"), QByteArray("250 Message Sent Successfully"));
    // In the pause after the start command.
    QTRY_VERIFY_WITH_TIMEOUT(sim.lines().size() == 1, 10000);
    // The modem has only the start command so far; the recipient's number has not been dialled.
    daemon.signal(SIGTERM);
    QCOMPARE(daemon.waitEnded(), 0);
    QStringList got;
    for (const auto& [t, line] : sim.lines())
        got.append(line);
    // After the signal comes only the hang-up: no number, no message, and no closing ATZ.
    QCOMPARE(got, (QStringList{u8("ATQ0V1X3E1\\N2\\J0&C1&D2"), u8("ATH0")}));
    // Not sent, not logged: it waits for the next start.
    QVERIFY(!QFile::exists(m_dirs->path(u8("ZELQA.LOG"))));
    // Waiting and not MaybeSent, because the message dial never went out.
    QCOMPARE(pages().value(0).state, PageState::Waiting);
    QVERIFY(QDir(m_dirs->lockDir()).isEmpty());
}

void TestSnppd::detachesOnceServing() {
    const quint16 port = freePort();
    QProcess starter;
    starter.start(QString::fromUtf8(ZELQA_SNPPD),
                  {u8("--dir"), m_dirs->programDir(), u8("--listen"),
                   u8("127.0.0.1:") + QString::number(port), u8("--device"), u8("/nonexistent/tty")});
    // Without --foreground the started process ends while the gateway runs on in another one. Its
    // exit code 0 must mean that the port is already open, since the client connects without any
    // further wait.
    QVERIFY(starter.waitForFinished(10000));
    QCOMPARE(starter.exitCode(), 0);
    SnppClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.readLine().startsWith("220"));
    // A second gateway on the same data directory is refused: the queue has
    // one sender.
    QProcess second;
    // Port 0 rules out a clash over the port, so the data directory is what the two gateways
    // share. --foreground makes the exit code the gateway's own.
    second.start(QString::fromUtf8(ZELQA_SNPPD),
                 {u8("--foreground"), u8("--dir"), m_dirs->programDir(), u8("--listen"), u8("127.0.0.1:0")});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(client.command("QUIT"), QByteArray("221 OK, Goodbye"));
    // Ended by its pid, read from /proc: the one zelqa-snppd on this data
    // directory.
    const QDir proc(u8("/proc"));
    int ended = 0;
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(proc.filePath(pid + u8("/cmdline")));
        // Entries that are not processes, and processes that have ended since the listing, have no
        // cmdline to open and are passed over.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray args = cmdline.readAll();
        if (args.contains("zelqa-snppd") && args.contains(QFile::encodeName(m_dirs->programDir())) &&
            args.contains("127.0.0.1:" + QByteArray::number(port))) {
            ended = pid.toInt();
            ::kill(ended, SIGTERM);
        }
    }
    // Still 0 if no process matched all three strings.
    QVERIFY(ended > 0);
    // The detached gateway is not a QProcess of this test, so its end is seen by its /proc entry
    // going away.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(u8("/proc/%1/cmdline").arg(ended)), 10000);

    // A start-up error reaches the command that started it.
    QProcess failing;
    // Also started without --foreground: the message and exit code 2 have to come back through the
    // starting command. A directory that is missing gives 2, a directory that cannot be served
    // from gives 1.
    failing.start(QString::fromUtf8(ZELQA_SNPPD), {u8("--dir"), m_dirs->path(u8("missing"))});
    QVERIFY(failing.waitForFinished(10000));
    QCOMPARE(failing.exitCode(), 2);
    QVERIFY(QString::fromUtf8(failing.readAllStandardError()).contains(u8("がありません")));
}

void TestSnppd::refusesToStartWhenItCannotServe_data() {
    QTest::addColumn<QStringList>("removed"); // data files taken away
    QTest::addColumn<bool>("unreadableAccounts");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<QString>("said"); // what the message names besides the directory

    const QStringList all = {u8("BELL.ZDF"), u8("CONVERT.ZDF"), u8("FIX.ZDF"),
                             u8("KIND.ZDF"), u8("USER.ZDF"),    u8("Group.ZDF")};
    // With all six files gone, the message still has to name USER.ZDF. This is the one detached
    // row, so it also checks that the error reaches the starting command.
    QTest::newRow("empty data directory, detached") << all << false << true << u8("USER.ZDF");
    QTest::newRow("no user file") << QStringList{u8("USER.ZDF")} << false << false << u8("USER.ZDF");
    QTest::newRow("no group file") << QStringList{u8("Group.ZDF")} << false << false << u8("Group.ZDF");
    QTest::newRow("unreadable accounts file") << QStringList{} << true << false << u8("zelqa-snppd.accounts");
}

void TestSnppd::refusesToStartWhenItCannotServe() {
    QFETCH(QStringList, removed);
    QFETCH(bool, unreadableAccounts);
    QFETCH(bool, detached);
    QFETCH(QString, said);
    const QDir dir(m_dirs->programDir());
    // Goes by the names on disk and compares without case, so a file stored as "user.zdf" is
    // removed for "USER.ZDF", and a listed name that is not there is no error.
    for (const QString& name : dir.entryList(QDir::Files))
        if (removed.contains(name, Qt::CaseInsensitive))
            QVERIFY(QFile::remove(dir.filePath(name)));
    // A directory where the file should be: unreadable, even for root.
    if (unreadableAccounts)
        QVERIFY(dir.mkdir(u8("zelqa-snppd.accounts")));
    const quint16 port = freePort();
    QProcess gateway;
    gateway.start(QString::fromUtf8(ZELQA_SNPPD),
                  QStringList{u8("--dir"), m_dirs->programDir(), u8("--listen"),
                              u8("127.0.0.1:") + QString::number(port), u8("--device"),
                              u8("/nonexistent/tty")} +
                      (detached ? QStringList{} : QStringList{u8("--foreground")}));
    QVERIFY(gateway.waitForFinished(10000));
    QCOMPARE(gateway.exitCode(), 1);
    const QString err = QString::fromUtf8(gateway.readAllStandardError());
    QVERIFY2(err.contains(said) && err.contains(QDir::cleanPath(m_dirs->programDir())), qPrintable(err));
    QVERIFY2(!err.contains(u8("起動しました")), qPrintable(err));
    // Nothing was left behind serving.
    QTcpSocket probe;
    // The exit code alone cannot show this for the detached row, where the process that ended is
    // only the one that started the gateway.
    probe.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!probe.waitForConnected(2000));
}

void TestSnppd::commonClientNetSnpp() {
    // Loads the module and runs an empty program. The result is also non-zero when perl itself
    // cannot be started, so both cases skip the test.
    if (QProcess::execute(u8("perl"), {u8("-MNet::SNPP"), u8("-e"), u8("1")}) != 0)
        QSKIP("Perl's Net::SNPP is not installed");
    Daemon daemon(m_dirs->programDir(), freePort(),
                  {u8("--device"), u8("/nonexistent/tty"), u8("--retry-delay"), u8("3600")});
    QVERIFY2(daemon.waitServing(), qPrintable(daemon.err()));
    // As a monitoring script sends it: LOGIn with the local user's name and
    // no password, then PAGEr, MESSage, SEND.
    QProcess perl;
    perl.start(
        u8("perl"),
        {u8("-MNet::SNPP"), u8("-e"),
         u8("my $s = Net::SNPP->new('127.0.0.1', Port => $ARGV[0], Timeout => 10) or die 'no connection';"
            "$s->login('nagios') or die $s->message;"
            "$s->send(Pager => ['1', '3'], Message => '0120') or die $s->message;"
            "$s->quit; print 'sent';"),
         QString::number(daemon.port())});
    // Longer than the script's own 10 s timeout, so a gateway that does not answer normally shows
    // up as the script's error rather than as a timeout here.
    QVERIFY(perl.waitForFinished(20000));
    // Each step of the script dies with the server's message on failure, which gives a non-zero
    // exit code and the text shown here.
    QVERIFY2(perl.exitCode() == 0, perl.readAllStandardError().constData());
    QCOMPARE(perl.readAllStandardOutput(), QByteArray("sent"));
    const QList<QueuedPage> queued = pages();
    // Two pagers in one SEND make one queue row with two recipients, not two rows.
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().page.recipients.size(), 2);
    QCOMPARE(queued.first().page.message, QByteArray("0120"));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSnppd)
#include "tst_snppd.moc"
