// The sender on a real port: the virtual modem behind a pseudo-terminal,
// with the line first held by another program's lock, then freed.

#include "modem/clock.h"
#include "modem/commlock.h"
#include "queue/pagequeue.h"
#include "queue/queuesender.h"
#include "store/appstate.h"
#include "modemsim.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

// Runs QueueSender through a DevicePort on the simulator's link while a lock in a temporary
// directory decides whether the line may be taken. Each test points ZELQA_LOCK_DIR at that
// directory and puts the lock in place before the first runDue. It checks that the page waits with
// no modem traffic and no attempt counted, then frees the line and checks that the page goes out
// with one attempt. The pauses run on a real clock, so a send takes real seconds.
class TestQueuePort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void waitsForAnotherProgramsLockThenSendsOnce();
    void waitReasonNamesWhoHoldsTheLine_data();
    void waitReasonNamesWhoHoldsTheLine();
};

void TestQueuePort::waitsForAnotherProgramsLockThenSendsOnce() {
    TempDirs dirs;
    QTemporaryDir lockDir;
    qputenv("ZELQA_LOCK_DIR", QFile::encodeName(lockDir.path()));
    // Runs when a failed check returns early as well, so the next test does not inherit a
    // directory that is already deleted.
    const auto unsetLockDir = qScopeGuard([] { qunsetenv("ZELQA_LOCK_DIR"); });
    ModemSim sim;
    QVERIFY(sim.waitReady());

    AppState state;
    state.programDir = dirs.programDir();
    state.tables.bell.appendRow(
        {"1", sj("数字"), "", "#", "", "12", "-1", "-1", "4", "0", "1", "0", "1", "0", "0", "", "0"});
    for (const char* id : {"0", "1", "2", "3", "4"})
        state.tables.kind.appendRow({id, "K", "0", "1", "1", "1"});
    state.settings.EndAtCommand = "ATZ";

    // Another program (here a sleeper) holds the line by its lock file.
    QProcess other;
    other.start(u8("sleep"), {u8("300")});
    QVERIFY(other.waitForStarted());
    // The name is derived from sim.link, the same path DevicePort is given below; a lock under
    // another name would not hold this line.
    const QString lockPath = QDir(lockDir.path()).filePath(CommLockFile::lockFileName(sim.link));
    // The PID is right-aligned in ten characters: 4242 becomes six spaces, the four digits and a
    // newline, 11 bytes in all.
    const QByteArray lock = QByteArray::number(other.processId()).rightJustified(10, ' ') + '\n';
    {
        // The inner scope closes the file, which flushes the buffered write before the sender
        // looks at the lock.
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lock);
    }

    auto opened = PageQueue::open(dirs.programDir());
    QVERIFY(opened);
    PageQueue& queue = *opened.value();
    NewPage page;
    page.recipients.append({sj("山田"), "0312345678", "1"});
    page.message = "0120";
    const qint64 id = queue.enqueue(page).value();

    DevicePort port(state.settings, sim.link);
    RealClock clock;
    SenderOptions options;
    // Nothing calls runDue after the lock goes stale, so the sender has to look again by itself; a
    // short retry keeps that wait small.
    options.busyRetryMs = 100;
    QueueSender sender(queue, state, port, clock, options);
    QSignalSpy problems(&sender, &QueueSender::problem);

    QCOMPARE(sender.runDue(), 0);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.at(0).at(0).toString().contains(QString::number(other.processId())),
             qPrintable(problems.at(0).at(0).toString()));
    QCOMPARE(queue.find(id).value()->state, PageState::Waiting);
    QCOMPARE(queue.find(id).value()->attempts, 0);
    // The lock is checked before the first modem command, so not even the initialisation line may
    // appear.
    QVERIFY(sim.lines().isEmpty());
    {
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), lock); // left as it was
    }

    // The other program ends without removing its lock: the lock is stale
    // and the next look takes the line.
    other.kill();
    // Also reaps the child. A killed process that is not reaped keeps its PID, and the lock would
    // still seem to have a live owner.
    QVERIFY(other.waitForFinished());
    // Runs the event loop, which the sender's own retry needs; the limit is wide because the
    // call's pauses are real.
    QTRY_COMPARE_WITH_TIMEOUT(queue.find(id).value()->state, PageState::Sent, 60000);
    QCOMPARE(queue.find(id).value()->attempts, 1);

    QStringList lines;
    for (const auto& [t, line] : sim.lines())
        lines.append(line);
    // The whole list is compared, so a repeated dial would show. ATZ at the end is the
    // EndAtCommand set above.
    QCOMPARE(lines, (QStringList{u8("ATQ0V1X3E1\\N2\\J0&C1&D2"), u8("ATDT0312345678;"), u8("ATS8=1"),
                                 u8("ATDT0120,#;"), u8("ATH0"), u8("ATZ")}));
    const QList<QByteArray> log = dirs.readFile(u8("ZELQA.LOG")).split('\n');
    // Two leading lines, one entry and the empty piece after the last newline make four, so the
    // entry is at index 2.
    QCOMPARE(log.size(), 4);
    // Only the end of the entry is compared, since its time comes from the real clock. The number
    // takes 15 bytes: ten digits and five spaces.
    QVERIFY(log.at(2).endsWith(sj("山田").leftJustified(17, ' ') +
                               QByteArray("0312345678").leftJustified(15, ' ') + "0120\r"));
    // The port and its lock are let go after the page.
    QVERIFY(!QFile::exists(lockPath));
}

void TestQueuePort::waitReasonNamesWhoHoldsTheLine_data() {
    QTest::addColumn<QString>("holder"); // the program holding the lock, or "fifo" at the lock's name
    QTest::addColumn<QString>("reason");
    QTest::newRow("the desktop program") << u8("zelqa") << u8("デスクトップの ZELQA");
    // The expected text stops before the PID, which differs on each run.
    QTest::newRow("another program") << u8("sleep") << u8("ほかのプログラム（sleep、PID ");
    QTest::newRow("a FIFO at the lock's name") << u8("fifo") << u8("FIFO");
}

// While the line is held, or its lock cannot be trusted, the page waits
// with the reason listed and no attempt counted; once freed it goes.
void TestQueuePort::waitReasonNamesWhoHoldsTheLine() {
    QFETCH(QString, holder);
    QFETCH(QString, reason);
    TempDirs dirs;
    QTemporaryDir lockDir;
    qputenv("ZELQA_LOCK_DIR", QFile::encodeName(lockDir.path()));
    const auto unsetLockDir = qScopeGuard([] { qunsetenv("ZELQA_LOCK_DIR"); });
    ModemSim sim;
    QVERIFY(sim.waitReady());

    AppState state;
    state.programDir = dirs.programDir();
    state.tables.bell.appendRow(
        {"1", sj("数字"), "", "#", "", "12", "-1", "-1", "4", "0", "1", "0", "1", "0", "0", "", "0"});
    for (const char* id : {"0", "1", "2", "3", "4"})
        state.tables.kind.appendRow({id, "K", "0", "0", "0", "0"});

    const QString lockPath = QDir(lockDir.path()).filePath(CommLockFile::lockFileName(sim.link));
    QProcess other;
    if (holder == u8("fifo")) {
        // Opening a FIFO to read blocks while it has no writer, so this row would hang if the lock
        // were opened like a plain file.
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0644), 0);
    } else {
        // A program of that name: a copy of sleep.
        const QString program = QDir(lockDir.path()).filePath(holder);
        // The copy keeps the permissions of the original, so it can be started, and its process
        // bears the row's name.
        QVERIFY(QFile::copy(u8("/bin/sleep"), program));
        other.start(program, {u8("300")});
        QVERIFY(other.waitForStarted());
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(other.processId()).rightJustified(10, ' ') + '\n');
    }

    auto opened = PageQueue::open(dirs.programDir());
    QVERIFY(opened);
    PageQueue& queue = *opened.value();
    NewPage page;
    page.recipients.append({sj("山田"), "0312345678", "1"});
    page.message = "0120";
    const qint64 id = queue.enqueue(page).value();

    DevicePort port(state.settings, sim.link);
    RealClock clock;
    SenderOptions options;
    // With a single attempt allowed, one look wrongly counted would use it up; the three looks
    // below must leave it for the real call.
    options.attempts = 1;
    QueueSender sender(queue, state, port, clock, options);
    for (int look = 0; look < 3; ++look)
        QCOMPARE(sender.runDue(), 0);
    const QueuedPage waiting = *queue.find(id).value();
    QCOMPARE(waiting.state, PageState::Waiting);
    QCOMPARE(waiting.attempts, 0);
    QVERIFY2(waiting.waitReason.contains(reason), qPrintable(waiting.waitReason));
    QVERIFY(sim.lines().isEmpty());

    if (holder == u8("fifo")) {
        // A FIFO has no owner that could end, so removing it frees the line. In the other rows the
        // file stays and goes stale with its process.
        QVERIFY(QFile::remove(lockPath));
    } else {
        other.kill();
        QVERIFY(other.waitForFinished());
    }
    // A direct call looks at the line at once, without waiting for the busy retry to come round.
    QCOMPARE(sender.runDue(), 1);
    QCOMPARE(queue.find(id).value()->state, PageState::Sent);
    QCOMPARE(queue.find(id).value()->attempts, 1);
    QVERIFY(queue.find(id).value()->waitReason.isEmpty());
}

QTEST_GUILESS_MAIN(TestQueuePort)
#include "tst_queueport.moc"
