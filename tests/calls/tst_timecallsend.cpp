// End to end: a saved timed-call list of two entries due now, chosen in the
// editor opened from the launcher, armed with "呼出し待机" and fired by the
// launcher's timed-call timer through Comm1 to zelqa-modem-sim.

#include "calls/tfrmwaittimecall.h"
#include "calls/timecallwaiter.h"
#include "modem/comm.h"
#include "shell/startup.h"
#include "shell/tfrmmain.h"
#include "shell/windowhostimpl.h"
#include "store/appstate.h"
#include "store/timecallfile.h"
#include "callfixture.h"
#include "launcheronmodemsim.h"
#include "ptyport.h"

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>

using namespace callfixture;

// Runs the real startup and windows and drives them by setting combo boxes and clicking buttons.
// Each test saves a list to disk, adds its name to the timeCall table, then opens the editor
// through the launcher, where a queued click arms the waiter. One list is dated far ahead, so the
// waiting state can be examined without a call going out; the other is already past due and is
// followed down to the lines the modem simulator received.
class TestTimeCallSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoEntriesDueNowThroughModemSim();
    void timeCallIconWhileWaitingShowsWaitingWindow();
};

// While waiting, "時刻呼出し" (icon or tray entry) brings the waiting window
// back instead of opening the editor, which would empty its list.
void TestTimeCallSend::timeCallIconWhileWaitingShowsWaitingWindow() {
    AppState state;
    TempDirs dirs;
    PtyPort pty;
    BoxRecorder boxes;
    {
        StartupHooks hooks;
        // Only the window factory is taken from the program's hooks; the other hooks keep their
        // StartupHooks defaults.
        hooks.createWindows = programHooks(state).createWindows;
        Startup startup(state, dirs.programDir(), {.openWindow = 0, .hideSplash = true}, hooks);
        QVERIFY(startup.run().ok());
        QTRY_VERIFY(startup.launcher()->comm1().IsOpen());
        // Drops anything recorded during startup, so the empty list expected at the end covers the
        // timed-call steps alone.
        boxes.clear();
        fillTables(state.tables);
        TimeCallList list;
        list.appendRow({"2099/1/1", "9:00", "0", "1", "A", "0"});
        QVERIFY(SaveTimeCallList(list, state.programDir, "later"));
        state.tables.timeCall.appendRow({"1", "later"});
        QDialog* editor = startup.host()->window(WindowRole::TimeCall);
        auto* waiting = qobject_cast<TfrmWaitTimeCall*>(startup.host()->window(WindowRole::WaitTimeCall));
        // Queued before the editor opens because the checks right after openWindowOf already
        // expect an armed waiter: the click has to run from an event loop inside that call.
        QTimer::singleShot(0, editor, [&] {
            find<QComboBox>(editor, "ComboBox5")->setCurrentIndex(0);
            click(editor, "CallBtn");
        });
        startup.launcher()->openWindowOf(WindowRole::TimeCall);
        QVERIFY(waiting->isWaiting());
        QVERIFY(startup.launcher()->timeCallTimer()->isActive());
        waiting->hide();
        // Rejected comes back without any click on the editor, and the single armed row must
        // survive the request.
        QCOMPARE(startup.host()->openWindow(WindowRole::TimeCall), int(QDialog::Rejected));
        QVERIFY(waiting->isVisible());
        QVERIFY(!editor->isVisible());
        QCOMPARE(waiting->waiter().entries().rowCount(), 1);
        click(waiting, "CanselBtn");
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(!startup.launcher()->timeCallTimer()->isActive());
        QVERIFY(editor->isVisible());
        editor->hide();
    }
}

void TestTimeCallSend::twoEntriesDueNowThroughModemSim() {
    LauncherOnModemSim program;
    QVERIFY(program.start());
    AppState& state = program.state;
    fillTables(state.tables);
    state.settings.DetailStatus = 1;
    state.settings.AfterDetailStatus = 1;
    state.settings.AfterWindowStatus = 1;
    // Due a minute ago: both fire at the first tick, in list order.
    const QDateTime due = QDateTime::currentDateTime().addSecs(-60);
    // Date and time come from the same shifted moment, so a run at 0:00:30 gives 23:59 with the
    // previous day's date. Neither month, day nor hour is zero-padded, as in 2026/1/5 and 9:05.
    const QByteArray date = due.toString(QStringLiteral("yyyy/M/d")).toLatin1();
    const QByteArray time = due.toString(QStringLiteral("H:mm")).toLatin1();
    TimeCallList list;
    // Columns are date, time, lag, user, message, reverse. Lag 0 adds no random shift, which could
    // otherwise move the entry into the future.
    list.appendRow({date, time, "0", "1", "AB", "1"}); // 山田, reversed
    list.appendRow({date, time, "0", "3", "B", "0"});  // 佐藤
    QVERIFY(SaveTimeCallList(list, state.programDir, "morning"));
    state.tables.timeCall.appendRow({"1", "morning"});
    // The timer's 5 seconds, shortened: the tick itself is the program's.
    program.launcher()->timeCallTimer()->setInterval(10);

    QDialog* editor = program.host()->window(WindowRole::TimeCall);
    auto* waiting = qobject_cast<TfrmWaitTimeCall*>(program.host()->window(WindowRole::WaitTimeCall));
    QVERIFY(editor && waiting);
    QTimer::singleShot(0, editor, [&] {
        find<QComboBox>(editor, "ComboBox5")->setCurrentIndex(0);
        click(editor, "CallBtn");
    });
    program.launcher()->openWindowOf(WindowRole::TimeCall);
    QVERIFY(!editor->isVisible());
    QVERIFY(waiting->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(waiting->waiter().isComplete(), 20000);
    // The texts are copied now because they are checked only after the window is closed and the
    // program stopped.
    QStringList rows;
    auto* listBox = find<QListWidget>(waiting, "ListBox1");
    for (int i = 0; i < listBox->count(); ++i)
        rows.append(listBox->item(i)->text());
    QVERIFY(!program.launcher()->timeCallTimer()->isActive());
    QCOMPARE(program.boxes.texts(), QStringList());
    click(waiting, "CloseBtn");
    QVERIFY(editor->isVisible());
    editor->hide();
    program.stop();

    QCOMPARE(rows.size(), 2);
    for (const QString& row : rows)
        QVERIFY2(row.startsWith(QString::fromUtf8("∂ ")), qPrintable(row));
    // Each message letter is a separate call of six lines. A is dialled as 11 and B as 22, so the
    // reversed AB gives 22 then 11 to 0312, and the second entry gives 22 to 0789: 18 lines,
    // compared in order.
    const QStringList expected = {
        u8("ATZ"), u8("ATDT0312;"), u8("ATS8=1"), u8("ATDT22,#;"), u8("ATH0"), u8("AT"), // reversed
        u8("ATZ"), u8("ATDT0312;"), u8("ATS8=1"), u8("ATDT11,#;"), u8("ATH0"), u8("AT"),
        u8("ATZ"), u8("ATDT0789;"), u8("ATS8=1"), u8("ATDT22,#;"), u8("ATH0"), u8("AT"),
    };
    QTRY_COMPARE_WITH_TIMEOUT(program.receivedLines(), expected, 10000);
}

QTEST_MAIN(TestTimeCallSend)
#include "tst_timecallsend.moc"
