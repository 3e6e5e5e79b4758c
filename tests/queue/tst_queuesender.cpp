// The sender on a recording port, a fixed wall clock and a virtual engine
// clock: what it dials and logs, when it dials (HOLD times, retries), what
// a refusal, a port error, a busy port, an undialable page and a stop make of
// a page, and that a page is never paged twice.

#include "queue/pagequeue.h"
#include "queue/queuesender.h"
#include "store/appstate.h"
#include "store/sjis.h"
#include "recordingport.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// Drives QueueSender over a real queue in a temporary directory, with a port that records what is
// written instead of a modem. Two clocks are kept apart: the fixture's now is the wall clock of
// queue and sender, moved by hand to reach hold times and retries, while the virtual clock times
// the lines within a call. A test scripts the port's opens or the modem's answers, enqueues pages
// and lets the sender run. It then reads the outcome from the queue, the recorded lines and the
// send log.
const QDateTime kStart(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);

// Checks the result before touching error(), so it can also be evaluated for a success, where it
// gives an empty string.
template <class R> QString why(const R& result) {
    return result ? QString() : result.error().message;
}

// The recording port behind the sender's open and close; opens answer from
// a script (then Ok).
class ScriptedPort : public QueuePort {
public:
    explicit ScriptedPort(const EngineClock& clock) : recorder(clock) {}
    OpenResult open() override {
        // Refused opens are counted too, so opens and closes may differ: five Busy answers and
        // then a sent page give 6 and 1.
        ++opens;
        return script.isEmpty() ? OpenResult{} : script.takeFirst();
    }
    void close() override { ++closes; }
    PortWriter& writer() override { return recorder; }

    RecordingPort recorder;
    QList<OpenResult> script;
    int opens = 0;
    int closes = 0;
};

// Members are destroyed in reverse order, so the sender goes before the queue, port, clock and
// state it was given; keep it declared last. The callbacks capture this, so a Fixture must stay
// where it was built.
struct Fixture {
    explicit Fixture(SenderOptions options = {}) {
        state.programDir = dirs.programDir();
        Tables& t = state.tables;
        // A digits-only pager: number wait 1 s, next process 1 s.
        t.bell.appendRow(
            {"1", sj("数字"), "", "#", "", "12", "-1", "-1", "4", "0", "1", "0", "1", "0", "0", "", "0"});
        for (const char* id : {"0", "1", "2", "3", "4"})
            t.kind.appendRow({id, "K", "0", "1", "1", "1"});
        // The modem answers BUSY to a dial of a number in busy.
        port.recorder.onWrite = [this](qsizetype, const QByteArray& text) {
            // The whole dial is compared, so a message dial such as ATDT0120,#; is not answered
            // BUSY. The list is read at each write, so a test can clear it between two runs.
            for (const QByteArray& number : busy)
                if (text == "ATDT" + number + ";\r")
                    port.recorder.answers.feed("\r\nBUSY\r\n");
            if (deadLine && text.startsWith("ATDT"))
                port.recorder.answers.feed("\r\nNO DIALTONE\r\n");
        };
        openQueue();
        makeSender(options);
    }

    // Also plays a restart of the gateway: the old queue is let go before the same directory is
    // opened again, and the sender before the queue it works on. It leaves sender null, so
    // makeSender has to follow.
    void openQueue() {
        sender.reset();
        queue.reset();
        auto opened = PageQueue::open(dirs.programDir(), [this] { return now; });
        QVERIFY2(opened, qPrintable(why(opened)));
        queue = std::move(opened).value();
    }
    void makeSender(SenderOptions options) {
        // Replaces the sender but keeps the queue, which lets a test change options midway. A
        // signal spy on the former sender hears nothing from the new one.
        sender = std::make_unique<QueueSender>(*queue, state, port, clock, options);
        // Reads now at each call, so assigning f.now is enough to move the time for the sender.
        sender->setWallClock([this] { return now; });
        // Fixed and independent of now, so log entries carry 26/12/20 18:05:03 whenever the call
        // was made.
        sender->setLogClock([] { return QDateTime(QDate(2026, 12, 20), QTime(18, 5, 3)); });
    }

    // Without a due time the page may go at once. The result is -1 when the queue refuses the
    // page.
    qint64 enqueue(const QList<QByteArray>& numbers, const QByteArray& message = "0120",
                   const QDateTime& due = {}, const QByteArray& bellId = "1") {
        NewPage page;
        // The last digit of the number ends the name, so 0312345678 belongs to 山田8 and log entries
        // can be told apart.
        for (const QByteArray& number : numbers)
            page.recipients.append({sj("山田") + number.right(1), number, bellId});
        page.message = message;
        page.due = due;
        const Result<qint64> id = queue->enqueue(page);
        return id ? id.value() : -1;
    }
    // Returns a copy, so a test has to ask again after another run. An id with no page gives a
    // default QueuedPage rather than an error.
    QueuedPage page(qint64 id) const { return queue->find(id).value().value_or(QueuedPage{}); }

    // The pager numbers dialled, in order.
    QList<QByteArray> dialled() const {
        QList<QByteArray> numbers;
        // Message dials are left out by the 03 prefix, so a test message must not begin with 03.
        // For ATDT0312345678; and its carriage return the size is 16: skipping 4 and taking 16 - 6
        // = 10 leaves the digits.
        for (const auto& [t, text] : port.recorder.writes)
            if (text.startsWith("ATDT03") && text.endsWith(";\r"))
                numbers.append(text.mid(4, text.size() - 6));
        return numbers;
    }
    QList<QByteArray> logLines() const {
        // A log that was not created counts as no entries, so tests can check that nothing was
        // logged.
        if (!QFile::exists(dirs.path(QStringLiteral("ZELQA.LOG"))))
            return {};
        QList<QByteArray> lines = dirs.readFile(QStringLiteral("ZELQA.LOG")).split('\n');
        // The text ends with a newline, so the split leaves an empty last piece. The two leading
        // lines are then skipped as well.
        lines.removeLast();
        return lines.mid(2);
    }

    TempDirs dirs;
    AppState state;
    // Has to stand before port, whose initialiser takes it.
    VirtualClock clock;
    ScriptedPort port{clock};
    QList<QByteArray> busy;
    bool deadLine = false; // every dial is answered NO DIALTONE
    QDateTime now = kStart;
    std::unique_ptr<PageQueue> queue;
    std::unique_ptr<QueueSender> sender;
};

} // namespace

class TestQueueSender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsOncePerPage();
    void holdTimeIsKept();
    void retriesWithGrowingDelayThenFails_data();
    void retriesWithGrowingDelayThenFails();
    void retryCallsOnlyWhoWasNotPaged();
    void cutOffPageIsNotCalledAgainUnlessAsked();
    void undialablePageFailsAtOnce_data();
    void undialablePageFailsAtOnce();
    void sendLogFailureIsStillSent();
    void unconfirmedPageIsNotCalledAgain();
    void busyPortIsNoAttempt();
    void stopDuringCallLeavesPageWaiting();
    void stopAfterMessageDialIsMaybeSent_data();
    void stopAfterMessageDialIsMaybeSent();
    void busyPortReasonIsListed();
    void pokeSendsAtOnce();
    void failedDeviceRestsAndLeavesPageToAnother();
    void deadLineIsTheDevicesFault();
};

void TestQueueSender::sendsOncePerPage() {
    Fixture f;
    const qint64 first = f.enqueue({"0312345678"});
    const qint64 second = f.enqueue({"0399999999"}, "4649");
    QSignalSpy ended(f.sender.get(), &QueueSender::pageEnded);

    QCOMPARE(f.sender->runDue(), 2);
    // Each line starts with the virtual time in milliseconds. The first call ends at 6000 with a
    // blank end command; the second begins at 7000, and its lines fall 7000 after their
    // counterparts.
    QCOMPARE(f.port.recorder.lines(), (QStringList{
                                          u8("0 ATQ0V1X3E1\\N2\\J0&C1&D2"),
                                          u8("3000 ATDT0312345678;"),
                                          u8("4000 ATS8=1"),
                                          u8("5000 ATDT0120,#;"),
                                          u8("5000 ATH0"),
                                          u8("6000 "),
                                          u8("7000 ATQ0V1X3E1\\N2\\J0&C1&D2"),
                                          u8("10000 ATDT0399999999;"),
                                          u8("11000 ATS8=1"),
                                          u8("12000 ATDT4649,#;"),
                                          u8("12000 ATH0"),
                                          u8("13000 "),
                                      }));
    QCOMPARE(f.logLines(), (QList<QByteArray>{
                               "26/12/20 18:05:03 " + (sj("山田") + "8").leftJustified(17, ' ') +
                                   QByteArray("0312345678").leftJustified(15, ' ') + "0120\r",
                               "26/12/20 18:05:03 " + (sj("山田") + "9").leftJustified(17, ' ') +
                                   QByteArray("0399999999").leftJustified(15, ' ') + "4649\r",
                           }));
    for (const qint64 id : {first, second}) {
        QCOMPARE(f.page(id).state, PageState::Sent);
        QCOMPARE(f.page(id).attempts, 1);
        QVERIFY(f.page(id).progress.at(0).paged);
    }
    QCOMPARE(ended.size(), 2);
    QCOMPARE(ended.at(0).at(1).value<PageState>(), PageState::Sent);
    // The port is let go after each page, so other programs get the line.
    QCOMPARE(f.port.opens, 2);
    QCOMPARE(f.port.closes, 2);

    // An hour is far beyond any retry delay, so a page wrongly left waiting would be dialled again
    // here.
    f.now = f.now.addSecs(3600);
    QCOMPARE(f.sender->runDue(), 0);
    // Still six writes for each of the two pages.
    QCOMPARE(f.port.recorder.writes.size(), 12);
    // With no page waiting there is no time to wake for, and the optional is empty.
    QVERIFY(!f.sender->nextWake());
}

void TestQueueSender::holdTimeIsKept() {
    Fixture f;
    const QDateTime hold = kStart.addSecs(600);
    const qint64 id = f.enqueue({"0312345678"}, "0120", hold);
    QCOMPARE(f.sender->runDue(), 0);
    QCOMPARE(f.sender->nextWake(), hold);
    // The hold time itself counts as due: one millisecond before it nothing goes, at the exact
    // time the page is sent.
    f.now = hold.addMSecs(-1);
    QCOMPARE(f.sender->runDue(), 0);
    QVERIFY(f.port.recorder.writes.isEmpty());
    // The port is not even opened for a page that is not due, so other programs keep the line.
    QCOMPARE(f.port.opens, 0);
    f.now = hold;
    QCOMPARE(f.sender->runDue(), 1);
    QCOMPARE(f.page(id).state, PageState::Sent);
}

void TestQueueSender::retriesWithGrowingDelayThenFails_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason"); // a part of the page's reason
    QTest::newRow("modem BUSY") << u8("busy") << u8("BUSY");
    QTest::newRow("port write fails") << u8("write") << u8("入出力エラー");
    // With the default options a failed open costs the page an attempt.
    // failedDeviceRestsAndLeavesPageToAnother shows the case where the device is blamed instead.
    QTest::newRow("port does not open") << u8("open") << u8("オープンエラー");
}

void TestQueueSender::retriesWithGrowingDelayThenFails() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    Fixture f; // 3 attempts, 60 s first, doubling
    // Each fault outlasts all three attempts: busy is not cleared, and the script holds one failed
    // open for each.
    if (fault == u8("busy"))
        f.busy = {"0312345678"};
    else if (fault == u8("write"))
        f.port.recorder.failFrom = 0;
    else
        for (int i = 0; i < 3; ++i)
            f.port.script.append({QueuePort::Opened::Failed, u8("オープンエラー ErrorCode = -1")});
    const qint64 id = f.enqueue({"0312345678"});

    QList<QDateTime> tries;
    // The tries fall at 9:00, 9:01 and 9:03. The first two leave the page waiting, 60 s and then
    // 120 s; the third, after the loop, fails it for good.
    for (const qint64 delay : {60, 120}) {
        // The result counts pages tried, not pages sent, so a failed call gives 1 as well.
        QCOMPARE(f.sender->runDue(), 1);
        const QueuedPage page = f.page(id);
        QCOMPARE(page.state, PageState::Waiting);
        QCOMPARE(page.nextTry, f.now.addSecs(delay));
        QVERIFY2(page.lastAnswer.contains(reason), qPrintable(page.lastAnswer));
        QCOMPARE(f.sender->nextWake(), page.nextTry);
        // One millisecond early must do nothing, or the delay would not be kept exactly.
        f.now = page.nextTry.addMSecs(-1);
        QCOMPARE(f.sender->runDue(), 0);
        f.now = page.nextTry;
    }
    QCOMPARE(f.sender->runDue(), 1);
    const QueuedPage page = f.page(id);
    QCOMPARE(page.state, PageState::Failed);
    QCOMPARE(page.attempts, 3);
    QVERIFY2(page.lastAnswer.contains(reason), qPrintable(page.lastAnswer));
    QVERIFY(!f.sender->nextWake());
    // The log holds only recipients who were paged, and here nobody was.
    QVERIFY(f.logLines().isEmpty());
    if (fault == u8("busy"))
        QCOMPARE(f.dialled().size(), 3);
    if (fault == u8("open"))
        QVERIFY(f.port.recorder.writes.isEmpty());
}

void TestQueueSender::retryCallsOnlyWhoWasNotPaged() {
    Fixture f;
    f.busy = {"0322222222"};
    const qint64 id = f.enqueue({"0311111111", "0322222222", "0333333333"});
    QCOMPARE(f.sender->runDue(), 1);
    QueuedPage page = f.page(id);
    // One recipient missed keeps the whole page waiting, while progress remembers who was reached.
    // The BUSY of the second did not stop the call to the third.
    QCOMPARE(page.state, PageState::Waiting);
    QCOMPARE(page.progress.at(0).paged, true);
    QCOMPARE(page.progress.at(1).paged, false);
    QCOMPARE(page.progress.at(2).paged, true);
    // The answer names the number that was missed, so the operator can tell which of the three it
    // concerns.
    QVERIFY2(page.lastAnswer.contains(u8("0322222222")), qPrintable(page.lastAnswer));

    f.busy.clear();
    f.now = page.nextTry;
    QCOMPARE(f.sender->runDue(), 1);
    QCOMPARE(f.page(id).state, PageState::Sent);
    // Only the last dial belongs to the retry. Dialling 0311111111 or 0333333333 again would page
    // them twice.
    QCOMPARE(f.dialled(), (QList<QByteArray>{"0311111111", "0322222222", "0333333333", "0322222222"}));
    // Two entries come from the first run and one from the retry.
    QCOMPARE(f.logLines().size(), 3);
}

void TestQueueSender::cutOffPageIsNotCalledAgainUnlessAsked() {
    Fixture f;
    const qint64 id = f.enqueue({"0311111111", "0322222222"});
    // The gateway got as far as the first recipient, then the power went
    // while the second one's message was being dialled.
    QVERIFY(f.queue->markSending(id));
    QVERIFY(f.queue->markRecipient(id, 0, true, QString()));
    // This mark is what makes the second recipient doubtful: it says that the message dial was
    // begun, with no result recorded after it.
    QVERIFY(f.queue->markDialling(id, 1, 0));
    f.openQueue();
    f.makeSender({});
    // Opening the queue has already turned Sending into MaybeSent; no sender has run yet.
    QCOMPARE(f.page(id).state, PageState::MaybeSent);
    QCOMPARE(f.sender->runDue(), 0);
    QVERIFY(f.port.recorder.writes.isEmpty());

    SenderOptions resend;
    resend.resendUnsure = true;
    f.makeSender(resend);
    QCOMPARE(f.sender->runDue(), 1);
    // Even when a resend is asked for, the first recipient is left out, as progress has that one
    // as paged.
    QCOMPARE(f.dialled(), (QList<QByteArray>{"0322222222"}));
    QCOMPARE(f.page(id).state, PageState::Sent);
    // The interrupted call counts as the first attempt, the resend as the second.
    QCOMPARE(f.page(id).attempts, 2);
}

void TestQueueSender::undialablePageFailsAtOnce_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("bellId");
    QTest::newRow("letters for a digits-only pager") << sj("至急") << QByteArray("1");
    // The fixture's table has a single pager type, with id 1, so 7 finds nothing.
    QTest::newRow("pager type deleted since") << QByteArray("0120") << QByteArray("7");
}

void TestQueueSender::undialablePageFailsAtOnce() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, bellId);
    Fixture f;
    const qint64 id = f.enqueue({"0311111111"}, message, {}, bellId);
    QSignalSpy ended(f.sender.get(), &QueueSender::pageEnded);
    QCOMPARE(f.sender->runDue(), 1);
    const QueuedPage page = f.page(id);
    QCOMPARE(page.state, PageState::Failed);
    // Three attempts are allowed, but another try would meet the same message and pager type, so
    // the page fails on the first.
    QCOMPARE(page.attempts, 1);
    QVERIFY(!page.lastAnswer.isEmpty());
    // Looks at pager dials only and says nothing about other lines the modem may have been sent.
    QVERIFY(f.dialled().isEmpty());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(1).value<PageState>(), PageState::Failed);
}

void TestQueueSender::sendLogFailureIsStillSent() {
    Fixture f;
    // A directory where the log file should be: its line cannot be written.
    QVERIFY(QDir(f.dirs.programDir()).mkdir(u8("ZELQA.LOG")));
    const qint64 id = f.enqueue({"0311111111", "0322222222"});
    QCOMPARE(f.sender->runDue(), 1);
    const QueuedPage page = f.page(id);
    // Failing the page for its log would bring a retry and page both recipients a second time.
    QCOMPARE(page.state, PageState::Sent);
    QVERIFY(page.progress.at(0).paged && page.progress.at(1).paged);
    // The log trouble is still told, in the answer kept with the sent page.
    QVERIFY2(page.lastAnswer.contains(u8("送信ログ")), qPrintable(page.lastAnswer));
    f.now = f.now.addSecs(3600);
    QCOMPARE(f.sender->runDue(), 0);
    QCOMPARE(f.dialled(), (QList<QByteArray>{"0311111111", "0322222222"}));
}

// With the refusal rule off, a modem that never answers still got the page:
// calling it again would page twice.
void TestQueueSender::unconfirmedPageIsNotCalledAgain() {
    Fixture f;
    f.state.settings.StopOnModemRefusal = false;
    f.port.recorder.receives = true; // and nothing ever comes back
    const qint64 id = f.enqueue({"0311111111"});
    QCOMPARE(f.sender->runDue(), 1);
    const QueuedPage page = f.page(id);
    QCOMPARE(page.state, PageState::Sent);
    QVERIFY(page.progress.at(0).paged);
    QVERIFY2(page.lastAnswer.contains(u8("確認できません")), qPrintable(page.lastAnswer));
    f.now = f.now.addSecs(3600);
    QCOMPARE(f.sender->runDue(), 0);
    QCOMPARE(f.dialled(), QList<QByteArray>{"0311111111"});
    // The page is logged like a confirmed one; the doubt is kept in lastAnswer only.
    QCOMPARE(f.logLines().size(), 1);
}

void TestQueueSender::busyPortIsNoAttempt() {
    SenderOptions options;
    // If a busy port cost an attempt, the first of the five looks would already use up the page.
    options.attempts = 1;
    options.busyRetryMs = 5000;
    Fixture f(options);
    for (int i = 0; i < 5; ++i)
        f.port.script.append({QueuePort::Opened::Busy, u8("ほかのプログラム（PID 4242）が使用中です")});
    const qint64 id = f.enqueue({"0311111111"});
    QSignalSpy problems(f.sender.get(), &QueueSender::problem);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(f.sender->runDue(), 0);
        // Each refusal sets the next look 5 s after the current time, so the five looks carry the
        // clock from 9:00:00 to 9:00:25.
        QCOMPARE(f.sender->nextWake(), f.now.addMSecs(5000));
        f.now = f.now.addMSecs(5000);
    }
    QCOMPARE(f.page(id).state, PageState::Waiting);
    QCOMPARE(f.page(id).attempts, 0);
    QCOMPARE(problems.size(), 1); // once for the whole wait
    QVERIFY2(problems.at(0).at(0).toString().contains(u8("4242")),
             qPrintable(problems.at(0).at(0).toString()));
    QCOMPARE(f.port.closes, 0); // never had it, so never closed it
    // Freed: the one attempt allowed is still there.
    QCOMPARE(f.sender->runDue(), 1);
    QCOMPARE(f.page(id).state, PageState::Sent);
}

void TestQueueSender::stopDuringCallLeavesPageWaiting() {
    Fixture f;
    const qint64 id = f.enqueue({"0311111111"});
    const qint64 next = f.enqueue({"0322222222"});
    QSignalSpy stopped(f.sender.get(), &QueueSender::stopped);
    // Starts with a value the check below does not accept, so a callback that never ran is
    // noticed.
    PageState during = PageState::Waiting;
    // At 3500 the number has been dialled (3000) and the message has not (5000), so nobody can
    // have been paged. The state is read here because Sending is over by the time runDue returns.
    f.clock.at(3500, [&] { // in the dial's pause
        during = f.page(id).state;
        f.sender->stop();
    });
    // The page was taken and its call begun, so it counts although it was not sent.
    QCOMPARE(f.sender->runDue(), 1);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(during, PageState::Sending);
    QCOMPARE(f.page(id).state, PageState::Waiting);
    // The stop also ends the run: the second page was due but is not taken.
    QCOMPARE(f.page(next).state, PageState::Waiting);
    QVERIFY(!f.page(id).progress.at(0).paged);
    QVERIFY(f.logLines().isEmpty());
    // The line is hung up at the very moment of the stop, without sitting out the rest of the
    // pause.
    QVERIFY(f.port.recorder.lines().contains(u8("3500 ATH0")));
    QCOMPARE(f.port.closes, 1);
    QCOMPARE(f.sender->runDue(), 0); // stopped for good
}

// The call's lines: start 0, number dial 3000, "ATS8=1" 4000, message dial
// and "ATH0" 5000 (no message wait), end command 6000.
void TestQueueSender::stopAfterMessageDialIsMaybeSent_data() {
    QTest::addColumn<qint64>("stopAt");
    QTest::addColumn<bool>("maybeSent");
    QTest::newRow("in the number dial's wait") << qint64(3500) << false;
    // One millisecond before the message dial at 5000, the last moment at which the page can be
    // called again without risk of paging twice.
    QTest::newRow("just before the message dial") << qint64(4999) << false;
    // Falls between ATH0 at 5000 and the end command at 6000. The message is out but its result is
    // not recorded, hence the doubt.
    QTest::newRow("after the message dial and ATH0") << qint64(5500) << true;
}

void TestQueueSender::stopAfterMessageDialIsMaybeSent() {
    QFETCH(qint64, stopAt);
    QFETCH(bool, maybeSent);
    Fixture f;
    const qint64 id = f.enqueue({"0311111111"});
    f.clock.at(stopAt, [&] { f.sender->stop(); });
    QSignalSpy ended(f.sender.get(), &QueueSender::pageEnded);
    QCOMPARE(f.sender->runDue(), 1);
    QCOMPARE(ended.size(), 1);
    const QueuedPage page = f.page(id);
    QCOMPARE(page.state, maybeSent ? PageState::MaybeSent : PageState::Waiting);
    QCOMPARE(ended.at(0).at(1).value<PageState>(), page.state);
    QVERIFY(!page.progress.at(0).paged);
    // This count, not paged, tells the two outcomes apart: it is 1 as soon as the message dial has
    // been made.
    QCOMPARE(page.progress.at(0).dialled, maybeSent ? 1 : 0);
    QVERIFY(f.logLines().isEmpty());
    const qsizetype messageDials = f.port.recorder.lines().filter(u8("ATDT0120,#;")).size();
    QCOMPARE(messageDials, maybeSent ? 1 : 0);

    // The next start: a page that may have gone out is not dialled again.
    f.openQueue();
    // A stopped sender does not run again, so the restart needs a new one.
    f.makeSender({});
    QCOMPARE(f.page(id).state, page.state);
    QCOMPARE(f.sender->runDue(), maybeSent ? 0 : 1);
    // One message dial over both runs, whichever run made it; two would be a double page.
    QCOMPARE(f.port.recorder.lines().filter(u8("ATDT0120,#;")).size(), 1);
    QCOMPARE(f.page(id).state, maybeSent ? PageState::MaybeSent : PageState::Sent);
    // A stop before the message dial still came after the number dial at 3000, so the second run
    // dials the number again.
    QCOMPARE(f.dialled().size(), maybeSent ? 1 : 2);
}

void TestQueueSender::busyPortReasonIsListed() {
    Fixture f;
    const QString reason = u8("モデムをデスクトップの ZELQA（PID 4242）が使用中です。");
    // Two refusals are scripted, so the third open succeeds.
    f.port.script = {{QueuePort::Opened::Busy, reason}, {QueuePort::Opened::Busy, reason}};
    const qint64 id = f.enqueue({"0311111111"});
    const qint64 later = f.enqueue({"0322222222"}, "0120", kStart.addSecs(3600));
    QCOMPARE(f.sender->runDue(), 0);
    // The time has not moved, yet this call looks at the port again. Otherwise the second refusal
    // would still be in the script and meet the last run.
    QCOMPARE(f.sender->runDue(), 0);
    QCOMPARE(f.page(id).state, PageState::Waiting);
    QCOMPARE(f.page(id).attempts, 0);
    QCOMPARE(f.page(id).waitReason, reason);
    QVERIFY(f.page(later).waitReason.isEmpty()); // not due: nothing holds it
    // Freed: sent with its one attempt, and the reason gone.
    QCOMPARE(f.sender->runDue(), 1);
    QCOMPARE(f.page(id).state, PageState::Sent);
    // Neither of the two refused looks was counted.
    QCOMPARE(f.page(id).attempts, 1);
    QVERIFY(f.page(id).waitReason.isEmpty());
}

void TestQueueSender::pokeSendsAtOnce() {
    Fixture f;
    f.sender->start();
    QVERIFY(!f.sender->nextWake());
    const qint64 id = f.enqueue({"0311111111"});
    f.sender->poke();
    // There is no runDue here: the macro runs the event loop, so the page may go out after poke
    // has returned.
    QTRY_COMPARE(f.page(id).state, PageState::Sent);
}

// With several devices, one that cannot be opened claims nothing: the
// page stays waiting, untouched, for another device. After deviceFailures
// in a row it rests (told once), takes no page meanwhile, and rests twice
// as long when it fails again after the rest; once it works it is back.
void TestQueueSender::failedDeviceRestsAndLeavesPageToAnother() {
    SenderOptions options;
    options.deviceFailures = 2;
    options.restMs = 60000;
    Fixture f(options);
    f.sender->setDeviceName(u8("/dev/ttyA"));
    QSignalSpy rotation(f.sender.get(), &QueueSender::rotationChanged);
    const QueuePort::OpenResult failed{QueuePort::Opened::Failed, u8("no such device")};
    // Two failures use up deviceFailures, the third meets the first look after the rest, and later
    // opens succeed.
    f.port.script = {failed, failed, failed};
    ScriptedPort otherPort(f.clock);
    // Works on the same queue as f.sender but has a port of its own, as a second device of the
    // gateway would.
    QueueSender other(*f.queue, f.state, otherPort, f.clock, options);
    other.setWallClock([&f] { return f.now; });
    other.setDeviceName(u8("/dev/ttyB"));

    const qint64 id = f.enqueue({"0312345678"});
    // The open failed before the page was claimed, so no page counts as tried and no attempt is
    // used.
    QCOMPARE(f.sender->runDue(), 0);
    QCOMPARE(f.page(id).state, PageState::Waiting);
    QCOMPARE(f.page(id).attempts, 0);
    QVERIFY(!f.sender->isResting());
    QCOMPARE(f.sender->runDue(), 0);
    QVERIFY(f.sender->isResting());
    QCOMPARE(f.sender->restingUntil(), kStart.addSecs(60));
    QCOMPARE(rotation.size(), 1);
    QCOMPARE(rotation.at(0).at(0).toBool(), true);
    QVERIFY(rotation.at(0).at(1).toString().contains(u8("/dev/ttyA")));
    f.sender->poke();
    QCOMPARE(f.sender->runDue(), 0);
    // Neither poke nor runDue opens the port during the rest; the two opens are the failures
    // before it.
    QCOMPARE(f.port.opens, 2);

    // The time is still kStart, so the failures of the first device put no delay on the page.
    QCOMPARE(other.runDue(), 1);
    QCOMPARE(f.page(id).state, PageState::Sent);
    QCOMPARE(f.page(id).attempts, 1);
    QCOMPARE(f.page(id).device, u8("/dev/ttyB"));

    // After the rest: one more failure, a rest twice as long.
    const qint64 next = f.enqueue({"0399999999"});
    f.now = kStart.addSecs(61);
    QCOMPARE(f.sender->runDue(), 0);
    // The rest ended at 9:01:00 and the time is now 9:01:01. A single failure is enough this time,
    // and the rest of 60 s becomes 120 s, until 9:03:01.
    QCOMPARE(f.sender->restingUntil(), f.now.addSecs(120));
    QCOMPARE(rotation.size(), 2);
    QCOMPARE(f.page(next).attempts, 0);

    // Then it works again: back in rotation.
    f.now = f.now.addSecs(121);
    // The time is 9:03:02, one second past the second rest, and the script is used up, so the open
    // succeeds.
    QCOMPARE(f.sender->runDue(), 1);
    QCOMPARE(f.page(next).state, PageState::Sent);
    QCOMPARE(f.page(next).device, u8("/dev/ttyA"));
    QCOMPARE(rotation.size(), 3);
    // The first argument is true when the device starts a rest and false when it is back.
    QCOMPARE(rotation.at(2).at(0).toBool(), false);
}

// A modem that finds no dial tone reached nobody: with several devices
// the line is at fault, not the page, so the page goes back with its tries
// as they were and the device rests. With one device it stays a failed call
// of the page, retried later as before.
void TestQueueSender::deadLineIsTheDevicesFault() {
    SenderOptions options;
    // One failure is enough to send the device to rest, which the single call below relies on.
    options.deviceFailures = 1;
    Fixture f(options);
    f.deadLine = true;
    f.sender->setDeviceName(u8("/dev/ttyA"));
    const qint64 id = f.enqueue({"0312345678"});
    // The number was dialled, yet the page is not counted as tried, because it is given back to
    // the queue.
    QCOMPARE(f.sender->runDue(), 0);
    QueuedPage page = f.page(id);
    QCOMPARE(page.state, PageState::Waiting);
    QCOMPARE(page.attempts, 0);
    // Unchanged, so another device could take the page at once instead of waiting out a retry
    // delay.
    QCOMPARE(page.nextTry, kStart);
    QVERIFY2(page.lastAnswer.contains(u8("/dev/ttyA")), qPrintable(page.lastAnswer));
    QVERIFY(f.sender->isResting());

    // The same dead line with the default options, where the call is charged to the page: one
    // attempt and the usual first delay of 60 s.
    Fixture one;
    one.deadLine = true;
    const qint64 single = one.enqueue({"0312345678"});
    QCOMPARE(one.sender->runDue(), 1);
    page = one.page(single);
    QCOMPARE(page.state, PageState::Waiting);
    QCOMPARE(page.attempts, 1);
    QCOMPARE(page.nextTry, kStart.addSecs(60));
}

// Needs no display but still provides the event loop that pokeSendsAtOnce depends on.
QTEST_GUILESS_MAIN(TestQueueSender)
#include "tst_queuesender.moc"
