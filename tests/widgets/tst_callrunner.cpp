// The call runner on a virtual clock: the option rules of each call mode,
// what stops a caller before the after-send rules, retries, a second start,
// the hang-up of "閉じる" and Comm1 opened again before a run.

#include "widgets/callrunner.h"

#include "store/attemptlog.h"

#include "modem/engine.h"
#include "widgets/outcomeboxes.h"
#include "store/appstate.h"
#include "fakewindowhost.h"
#include "ptyport.h"
#include "recordingport.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

void addBell(BellTable& bell, const char* id, const char* kind, const char* numMax,
             std::array<const char*, 4> waits, const char* convId = "1") {
    bell.appendRow({id, QByteArray("PAGER") + id, "88", "#", "77", numMax, convId, "1", kind, waits[0],
                    waits[1], waits[2], waits[3], "0", "0", "", "0"});
}

void useDevice(TComm& comm, const QString& path) {
    comm.SetDeviceResolver([path](int) { return path; });
}

// An engine on a virtual clock writing to a recording port, and a host whose
// Comm1 is open on a pseudo-terminal, so a run needs no reopening.
struct Fixture {
    Fixture() {
        state.programDir = dirs.programDir();
        Tables& t = state.tables;
        addBell(t.bell, "1", "0", "2", {"0", "10", "10", "30"});   // plain: AB -> 11/22
        addBell(t.bell, "2", "4", "8", {"0", "1", "1", "1"});      // digits: 0120 -> 0120
        addBell(t.bell, "3", "0", "2", {"0", "1", "1", "1"}, "9"); // no such conversion table
        t.conv.appendRow({"1", "CONV"});
        t.conv.ConvOrg.last() = ColumnList{"11", "22"};
        t.conv.ConvDst.last() = ColumnList{"A", "B"};
        t.fix.appendRow({"1", "FIX"});
        state.settings.StartAtCommand = "ATZ";
        engine.setObserver(&host.detail);
        useDevice(host.port, pty->path);
        host.port.Open();
    }
    ~Fixture() { host.port.Close(); }

    CallLists digits() const { return {{"0120"}, {"2"}, {"0312"}, {sj("山田")}}; }
    CallLists plain() const { return {{"AB"}, {"1"}, {"5555"}, {sj("山田")}}; }

    // The message dials, in order: the pieces as the pager got them.
    QStringList messageDials() const {
        static const QRegularExpression dial(QStringLiteral("^\\d+ ATDT(\\d+),#;$"));
        QStringList pieces;
        for (const QString& line : port.lines())
            if (const auto match = dial.match(line); match.hasMatch())
                pieces.append(match.captured(1));
        return pieces;
    }

    TempDirs dirs;
    BoxRecorder boxes;
    std::optional<PtyPort> pty{std::in_place};
    AppState state;
    VirtualClock clock;
    RecordingPort port{clock};
    TransmitEngine engine{state, port, clock};
    FakeWindowHost host{state, engine};
    CallRunner runner{CallMode::Normal, host};
};

// Every mode's flags set to !own, the mode's own to own: a rule that reads
// another mode's flag gives the wrong answer.
void setFlags(Settings& s, CallMode mode, bool own) {
    for (bool* flag :
         {&s.NormalDetail, &s.EditDetail, &s.ContinueDetail, &s.SameDetail, &s.TimeDetail,
          &s.NormalDetailAfter, &s.EditDetailAfter, &s.ContinueDetailAfter, &s.SameDetailAfter,
          &s.TimeDetailAfter, &s.NormalAfter, &s.EditAfter, &s.ContinueAfter, &s.SameAfter, &s.TimeAfter})
        *flag = !own;
    const std::array<std::array<bool*, 3>, 5> own3 = {{
        {&s.NormalDetail, &s.NormalDetailAfter, &s.NormalAfter},
        {&s.EditDetail, &s.EditDetailAfter, &s.EditAfter},
        {&s.ContinueDetail, &s.ContinueDetailAfter, &s.ContinueAfter},
        {&s.SameDetail, &s.SameDetailAfter, &s.SameAfter},
        {&s.TimeDetail, &s.TimeDetailAfter, &s.TimeAfter},
    }};
    for (bool* flag : own3[static_cast<std::size_t>(mode)])
        *flag = own;
}

} // namespace

Q_DECLARE_METATYPE(CallMode)

class TestCallRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void optionRules_data();
    void optionRules();
    void afterSendRules_data();
    void afterSendRules();
    void keptOutcomesShowNoBox();
    void retryReadsReverseAgain();
    void secondStartRefused_data();
    void secondStartRefused();
    void hangUp_data();
    void hangUp();
    void hangUpDuringRetryEndsCall();
    void portOpenedBeforeRun_data();
    void portOpenedBeforeRun();
    void lostPortOpenedAgain();
    void attemptsRecorded();
    void portFailureRecordedAndNoticed();
    void recordFailureStopsNothing();
};

void TestCallRunner::optionRules_data() {
    QTest::addColumn<CallMode>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("expected");
    const std::array<std::pair<CallMode, const char*>, 5> modes = {{{CallMode::Normal, "normal"},
                                                                    {CallMode::Edit, "edit"},
                                                                    {CallMode::Continue, "continue"},
                                                                    {CallMode::Same, "same"},
                                                                    {CallMode::Time, "time"}}};
    for (const auto& [mode, name] : modes) {
        // 0 every mode, 1 none, 2 the mode's own flag; an unknown value is none.
        for (const auto& [status, own, expected] : std::array<std::tuple<int, bool, bool>, 5>{
                 {{0, false, true}, {1, true, false}, {2, true, true}, {2, false, false}, {3, true, false}}})
            QTest::addRow("%s status %d own %d", name, status, int(own)) << mode << status << own << expected;
    }
}

void TestCallRunner::optionRules() {
    QFETCH(CallMode, mode);
    QFETCH(int, status);
    QFETCH(bool, own);
    QFETCH(bool, expected);
    // Each rule on its own status, the others on the opposite answer, so a
    // rule reading another rule's status fails.
    for (int rule = 0; rule < 3; ++rule) {
        Settings s;
        setFlags(s, mode, own);
        s.DetailStatus = s.AfterDetailStatus = s.AfterWindowStatus = expected ? 1 : 0;
        (rule == 0 ? s.DetailStatus : rule == 1 ? s.AfterDetailStatus : s.AfterWindowStatus) = status;
        const bool got = rule == 0   ? showsDetailBefore(mode, s)
                         : rule == 1 ? closesDetailAfter(mode, s)
                                     : closesWindowAfter(mode, s);
        QVERIFY2(got == expected, qPrintable(QStringLiteral("rule %1").arg(rule)));
    }
}

void TestCallRunner::afterSendRules_data() {
    QTest::addColumn<QString>("failure"); // what goes wrong, "" for nothing
    QTest::addColumn<bool>("kept");       // the outcomes' texts kept instead of shown
    QTest::addRow("sent") << QString() << false;
    QTest::addRow("port error") << u8("port") << false;
    QTest::addRow("port error, kept") << u8("port") << true;
    QTest::addRow("send-log error") << u8("log") << false;
    QTest::addRow("send-log error, kept") << u8("log") << true;
}

// With every option set to close, only a clean run closes anything; after a
// port or send-log error the progress window stays and the caller is told
// not to close.
void TestCallRunner::afterSendRules() {
    QFETCH(QString, failure);
    QFETCH(bool, kept);
    Fixture f;
    Settings& s = f.state.settings;
    s.DetailStatus = s.AfterDetailStatus = s.AfterWindowStatus = 0;
    if (failure == u8("port"))
        f.port.failFrom = 3; // the message dial
    if (failure == u8("log"))
        s.OutTransmissionName = QStringLiteral("../ZELQA.LOG"); // refused: outside ProgramDir

    QStringList problems;
    if (kept)
        f.runner.setOutcomeHandler(
            [&](const TransmitOutcome& outcome) { problems.append(transmitOutcomeTexts(outcome)); });
    const TransmitOutcome outcome = f.runner.run(f.digits(), {}, nullptr);
    const bool failed = !failure.isEmpty();
    QCOMPARE(outcome.failure == TransmitOutcome::Failure::None, !failed);
    QCOMPARE(f.host.detail.isVisible(), failed);
    QCOMPARE(f.runner.closeAfterSend(outcome), !failed);
    QCOMPARE(f.host.detail.isVisible(), failed);
    QStringList shown = kept ? problems : f.boxes.texts();
    QCOMPARE(shown.size(), failed ? 1 : 0);
    if (failed)
        QCOMPARE(shown.first(), outcome.error);
    if (kept)
        QVERIFY(f.boxes.boxes().isEmpty());
}

// A timed call to a pager type without a conversion table: the not-paged
// list, naming that reason for each message, comes back as a text. A box the user brings up
// elsewhere during a pause (inside a nested event loop) is still shown.
void TestCallRunner::keptOutcomesShowNoBox() {
    Fixture f;
    CallRunner timed(CallMode::Time, f.host);
    QStringList problems;
    timed.setOutcomeHandler(
        [&](const TransmitOutcome& outcome) { problems.append(transmitOutcomeTexts(outcome)); });
    f.clock.at(1000, [] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop] {
            ShowMessage(BoxKind::Information, u8("ほかのウインドウ"));
            loop.quit();
        });
        loop.exec();
    });
    const CallLists lists{{"0120", "AB"}, {"2", "3"}, {"0312", "5555"}, {"A", "B"}};
    const TransmitOutcome outcome = timed.run(lists, {}, nullptr);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    QCOMPARE(f.boxes.texts(), QStringList{u8("ほかのウインドウ")});
    QCOMPARE(problems.size(), 1); // the engine shows nothing: no converter box per message
    QVERIFY2(problems.at(0).startsWith(u8("次の呼出し先には送信しませんでした。")),
             qPrintable(problems.at(0)));
    QCOMPARE(problems.at(0).count(u8("変換対応表が選択されていません")), 2);
}

// "ﾘﾄﾗｲ" in the first run: the second run takes the reverse box as it is
// then, and the progress window is shown once for both.
void TestCallRunner::retryReadsReverseAgain() {
    Fixture f;
    f.state.settings.DetailStatus = 0;
    f.state.settings.AfterDetailStatus = 1;
    bool reverseBox = false;
    int reads = 0;
    f.clock.at(20000, [&] {
        reverseBox = true; // ticked while the first run waits
        f.engine.requestRetry();
    });
    const TransmitOutcome outcome = f.runner.run(
        f.plain(),
        [&] {
            ++reads;
            return reverseBox;
        },
        nullptr);
    QVERIFY(outcome.finished);
    QCOMPARE(reads, 2);
    QCOMPARE(f.messageDials(), (QStringList{u8("11"), u8("22"), u8("11")}));
    QVERIFY(f.host.detail.isVisible());
    QVERIFY(f.boxes.boxes().isEmpty());
}

void TestCallRunner::secondStartRefused_data() {
    QTest::addColumn<bool>("duringOpenErrorBox");
    QTest::addRow("during the engine's pause") << false;
    // The engine is not running yet, but the first call is not over.
    QTest::addRow("while the open error is shown") << true;
}

void TestCallRunner::secondStartRefused() {
    QFETCH(bool, duringOpenErrorBox);
    Fixture f;
    QSignalSpy running(&f.runner, &CallRunner::runningChanged);
    std::optional<TransmitOutcome> second;
    qsizetype writesBefore = -1;
    auto startAgain = [&] {
        QVERIFY(f.runner.isRunning());
        writesBefore = f.port.writes.size();
        second = f.runner.run(f.digits(), {}, nullptr);
        QCOMPARE(f.port.writes.size(), writesBefore);
    };
    QList<BoxKind> kinds;
    BoxPresenter previous;
    if (duringOpenErrorBox) {
        f.host.port.Close();
        useDevice(f.host.port, f.dirs.path(QStringLiteral("no-such-tty")));
        previous = setBoxPresenter([&](BoxKind kind, const QString&, BoxButtons) {
            kinds.append(kind);
            if (kinds.size() == 1)
                startAgain();
            return BoxAnswer::Ok;
        });
    } else {
        f.clock.at(5000, startAgain);
    }
    const TransmitOutcome first = f.runner.run(f.digits(), {}, nullptr);
    if (duringOpenErrorBox)
        setBoxPresenter(std::move(previous));

    QVERIFY(second.has_value());
    QCOMPARE(second->failure, TransmitOutcome::Failure::Busy);
    QCOMPARE(first.failure,
             duringOpenErrorBox ? TransmitOutcome::Failure::Port : TransmitOutcome::Failure::None);
    QVERIFY(!f.runner.isRunning());
    QCOMPARE(running.size(), 2);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QCOMPARE(running.at(1).at(0).toBool(), false);
    if (duringOpenErrorBox)
        QCOMPARE(kinds, (QList<BoxKind>{BoxKind::Error, BoxKind::Warning}));
    else
        QCOMPARE(f.boxes.boxes().size(), 1); // the refusal
}

void TestCallRunner::hangUp_data() {
    QTest::addColumn<bool>("portFails");
    QTest::addRow("port open") << false;
    QTest::addRow("port closed") << true;
}

void TestCallRunner::hangUp() {
    QFETCH(bool, portFails);
    Fixture f;
    if (portFails)
        f.port.failFrom = 0;
    QCOMPARE(f.runner.hangUp(), !portFails);
    QCOMPARE(f.port.writes.size(), 1);
    QCOMPARE(f.port.writes.first().second, QByteArray("ATH0\r"));
    // Without a hang-up nothing else happens: no stop, and the window that
    // asked stays open.
    QCOMPARE(f.engine.state().CancelRequested, !portFails);
    QCOMPARE(f.boxes.texts(), portFails ? QStringList{u8("入出力エラー ErrorCode = 5")} : QStringList());
}

// "ﾘﾄﾗｲ" and then the call window's "閉じる" in the same pause: the window is
// gone, so the call is not run again behind its back.
void TestCallRunner::hangUpDuringRetryEndsCall() {
    Fixture f;
    f.clock.at(3500, [&f] {
        f.engine.requestRetry();
        QVERIFY(f.runner.hangUp());
    });
    f.runner.run(f.digits(), {}, nullptr);
    // The hang-up of "閉じる", then that of the wait the retry ended.
    QCOMPARE(f.port.lines(),
             (QStringList{u8("0 ATZ"), u8("3000 ATDT0312;"), u8("3500 ATH0"), u8("3500 ATH0")}));
    QVERIFY(!f.runner.isRunning());
}

void TestCallRunner::portOpenedBeforeRun_data() {
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("deviceThere");
    QTest::addRow("open") << false << true;
    QTest::addRow("closed, device there") << true << true;
    QTest::addRow("closed, no device") << true << false;
}

void TestCallRunner::portOpenedBeforeRun() {
    QFETCH(bool, closed);
    QFETCH(bool, deviceThere);
    Fixture f;
    f.state.settings.DetailStatus = 0;
    if (closed)
        f.host.port.Close();
    if (!deviceThere)
        useDevice(f.host.port, f.dirs.path(QStringLiteral("no-such-tty")));

    const TransmitOutcome outcome = f.runner.run(f.digits(), {}, nullptr);
    QCOMPARE(f.host.reopenCount, closed ? 1 : 0);
    QCOMPARE(f.host.port.IsOpen(), deviceThere);
    if (deviceThere) {
        QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
        QCOMPARE(f.messageDials(), QStringList{u8("0120")});
        QVERIFY(f.boxes.boxes().isEmpty());
    } else {
        // The open error, and nothing else: no line, no progress window.
        QCOMPARE(outcome.failure, TransmitOutcome::Failure::Port);
        QVERIFY(f.port.writes.isEmpty());
        QVERIFY(!f.host.detail.isVisible());
        QCOMPARE(f.boxes.boxes().size(), 1);
        QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Error);
        QVERIFY2(f.boxes.texts().first().startsWith(u8("オープンエラー")),
                 qPrintable(f.boxes.texts().first()));
    }
}

// The modem went away and came back (as another device): the next call
// opens the port again and goes through.
void TestCallRunner::lostPortOpenedAgain() {
    Fixture f;
    f.pty.reset(); // hangs up the terminal under the open port
    QTRY_VERIFY(f.host.port.IsLost());
    f.pty.emplace();
    useDevice(f.host.port, f.pty->path);

    const TransmitOutcome outcome = f.runner.run(f.digits(), {}, nullptr);
    QCOMPARE(f.host.reopenCount, 1);
    QVERIFY(f.host.port.IsOpen() && !f.host.port.IsLost());
    QCOMPARE(f.host.port.OpenDevice(), f.pty->path);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    QCOMPARE(f.messageDials(), QStringList{u8("0120")});
}

// Every recipient's attempt goes to the record as its run ends: the paged
// one too (the reader leaves it out, the send log has it), the refused one
// with its reason, the one the modem never answered as not confirmed.
void TestCallRunner::attemptsRecorded() {
    Fixture f;
    f.port.receives = true;
    // The first call: 山田 paged (the modem echoes), 佐藤's pager type has no
    // conversion table.
    f.port.onWrite = [&f](qsizetype, const QByteArray& text) { f.port.answers.feed(text); };
    const TransmitOutcome first =
        f.runner.run({{"0120"}, {"2", "3"}, {"0312", "5555"}, {sj("山田"), sj("佐藤")}}, {}, nullptr);
    QCOMPARE(first.count(Delivery::State::Paged), 1);
    QCOMPARE(first.count(Delivery::State::NotPaged), 1);
    QCOMPARE(f.runner.lastAttempts().size(), 2);
    QVERIFY(f.runner.lastRecordStatus());
    // The second: the modem says nothing, and the rule is off.
    f.state.settings.StopOnModemRefusal = false;
    f.port.onWrite = {};
    const TransmitOutcome second = f.runner.run({{"0120"}, {"2"}, {"0777"}, {sj("鈴木")}}, {}, nullptr);
    QCOMPARE(second.count(Delivery::State::Unconfirmed), 1);

    QFile file(f.state.programDir + attemptLogFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // three lines and the end
    QVERIFY2(lines.at(0).contains("\tpaged\t") && lines.at(0).contains("山田"), lines.at(0).constData());

    const HistoryRows rows = readAttemptHistory(f.state.programDir);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).recipient, u8("佐藤"));
    QCOMPARE(rows.at(0).number, u8("5555"));
    QCOMPARE(rows.at(0).message, u8("0120"));
    QCOMPARE(rows.at(0).outcome, HistoryRow::Outcome::NotPaged);
    QVERIFY2(rows.at(0).reason.contains(u8("変換対応表が選択されていません")), qPrintable(rows.at(0).reason));
    QCOMPARE(rows.at(0).origin, HistoryRow::Origin::Attempts);
    QVERIFY2(rows.at(0).key.startsWith(u8("attempt:")), qPrintable(rows.at(0).key));
    QCOMPARE(rows.at(1).recipient, u8("鈴木"));
    QCOMPARE(rows.at(1).outcome, HistoryRow::Outcome::Unconfirmed);
    QCOMPARE(rows.at(1).key, f.runner.lastAttempts().at(0).key);
    QVERIFY(rows.at(0).key != rows.at(1).key);
    // The launcher was on the desktop: somebody watched, no notice.
    QVERIFY(f.host.notices.isEmpty());
}

// A port that cannot be opened again: every recipient recorded as not paged
// with the port's error, and, from the task tray, a notice naming them that
// opens the history on the first.
void TestCallRunner::portFailureRecordedAndNoticed() {
    Fixture f;
    f.host.taskTray = true;
    f.host.port.Close();
    useDevice(f.host.port, f.dirs.programDir() + u8("no-such-device"));
    const TransmitOutcome outcome =
        f.runner.run({{"0120"}, {"2", "2"}, {"0312", "5555"}, {sj("山田"), sj("佐藤")}}, {}, nullptr);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::Port);
    const HistoryRows rows = readAttemptHistory(f.state.programDir);
    QCOMPARE(rows.size(), 2);
    for (const HistoryRow& row : rows) {
        QCOMPARE(row.outcome, HistoryRow::Outcome::NotPaged);
        QVERIFY2(row.reason.contains(u8("オープンエラー")), qPrintable(row.reason));
    }
    QCOMPARE(f.host.notices.size(), 1);
    const FakeWindowHost::Notice& notice = f.host.notices.first();
    QVERIFY2(notice.text.contains(u8("山田 (0312)")) && notice.text.contains(u8("佐藤 (5555)")),
             qPrintable(notice.text));
    QCOMPARE(notice.key, rows.at(0).key);
    QVERIFY(f.boxes.texts().size() == 1); // the runner's own port box, as before
}

// A record that cannot be written is a value: the call goes on and pages.
void TestCallRunner::recordFailureStopsNothing() {
    Fixture f;
    QVERIFY(QDir().mkpath(f.state.programDir + attemptLogFileName())); // a directory in its way
    const TransmitOutcome outcome = f.runner.run(f.digits(), {}, nullptr);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    QCOMPARE(outcome.count(Delivery::State::Paged), 1);
    QVERIFY(!f.runner.lastRecordStatus());
    QVERIFY2(f.runner.lastRecordStatus().error().message.contains(attemptLogFileName()),
             qPrintable(f.runner.lastRecordStatus().error().message));
    QCOMPARE(f.runner.lastAttempts().size(), 1);
    QVERIFY(f.runner.lastAttempts().first().key.isEmpty());
}

QTEST_MAIN(TestCallRunner)
#include "tst_callrunner.moc"
