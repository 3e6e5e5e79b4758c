// The launcher window: its menus and what their entries do, the icon lists
// and the popup target, double-click and the right button, the activation
// steps (login, port, start-up window, log entry), the tray mode with its
// menu, the icon choice dialog and the version window.

#include "shell/boxpresenter.h"
#include "shell/iconlistview.h"
#include "widgets/popupmenu.h"
#include "shell/startup.h"
#include "shell/tfrmabout.h"
#include "shell/tfrmchangeicon.h"
#include "shell/tfrmmain.h"
#include "shell/windowhostimpl.h"
#include "history/historymodel.h"
#include "history/tfrmsendhistory.h"
#include "store/attemptlog.h"
#include "store/sendlog.h"
#include "widgets/ttasktray.h"
#include "shell/zelqaapplication.h"
#include "modem/clock.h"
#include "modem/engine.h"
#include "store/appstate.h"
#include "store/registry.h"
#include "store/settings.h"
#include "widgets/dialogs.h"
#include "faketrayarea.h"
#include "recordingport.h"
#include "ptyport.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QAccessible>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Shows no menu: records which one would open where and, when told, chooses
// an entry of it.
class MenuRecorder {
public:
    // One menu request. The name is copied instead of keeping the QMenu pointer, so the record can
    // still be read after the launcher and its menus are gone.
    struct Shown {
        QString menu;
        QPoint pos;
    };
    // Installs itself as the menu presenter and keeps the one it replaces. The lambda holds this,
    // so the recorder has to stay at its address while it is installed.
    MenuRecorder() {
        m_previous = setMenuPresenter([this](QMenu* menu, const QPoint& pos) {
            // Recorded before an entry is chosen, since triggering one can run code that looks at
            // the list or shows a further menu.
            shown.append({menu->objectName(), pos});
            // With no choice queued the menu counts as dismissed: it is recorded and nothing is
            // triggered.
            if (choices.isEmpty())
                return;
            // Taken off the queue before the trigger, so a menu shown from within the action gets
            // the next choice and not this one again.
            const QString choice = choices.takeFirst();
            for (QAction* action : menu->actions()) {
                // Compares the full text, accelerator and dots included: "開く" alone would not
                // match "開く(&O)".
                if (action->text() == choice) {
                    // A disabled entry counts as found although trigger() then does nothing, so an
                    // empty missing list does not show that the action ran.
                    action->trigger();
                    return;
                }
            }
            // Reached when the menu has no such entry. The choice is used up and noted, so a
            // misspelt text can be told from an action without effect.
            missing.append(choice);
        });
    }
    // Puts the earlier presenter back, which also drops the lambda that refers to this object.
    ~MenuRecorder() { setMenuPresenter(m_previous); }
    // The names alone, in the order shown, for tests to which the positions do not matter.
    QStringList menus() const {
        QStringList names;
        for (const Shown& s : shown)
            names.append(s.menu);
        return names;
    }

    QList<Shown> shown;
    QStringList choices; // entries to choose, one per menu shown
    // Choices that matched no entry of the menu shown for them; tests compare it with an empty
    // list.
    QStringList missing;

private:
    MenuPresenter m_previous;
};

// Separators become "-", so one list comparison covers the texts, their order and their grouping.
QStringList entriesOf(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Looks a menu up by its full title, accelerator included. A title that is not there gives
// nullptr, which entry() accepts.
QMenu* barMenu(TfrmMain& launcher, const QString& title) {
    for (QAction* action : launcher.menuBar()->actions())
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

// The first entry with exactly this text, or nullptr when the menu is null or has none. The tests
// that trigger the result directly count on the text being right.
QAction* entry(QMenu* menu, const QString& text) {
    if (menu)
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

// In viewport coordinates, which is why the mouse events are sent to list->viewport() and not to
// the list. The row must exist.
QPoint itemCentre(TIconListView* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

// An empty spot below the items.
QPoint emptySpot(TIconListView* list) {
    // Four pixels in from the bottom left corner. It counts on the page being tall enough for the
    // five icons not to reach down there.
    return QPoint(4, list->viewport()->height() - 4);
}

// In row order, so an index into this list is also the row in the calls list.
const QStringList kCallCaptions = {u8("通常呼出し"), u8("編集呼出し"), u8("連続呼出し"), u8("同報呼出し"),
                                   u8("時刻呼出し")};
// In row order, pager before modem. The 設定 menu has these two the other way round, so a menu
// position must not be used as a row.
const QStringList kSettingCaptions = {u8("ポケベル"), u8("モデム"), u8("ユーザ"), u8("メッセージ"),
                                      u8("オプション")};

QStringList captionsOf(const QListWidget* list) {
    QStringList captions;
    for (int i = 0; i < list->count(); ++i)
        captions.append(list->item(i)->text());
    return captions;
}

// Negative markers for int columns that otherwise carry a WindowRole or a HelpCommand;
// menuActions() tests for them before it casts a value back.
constexpr int kNone = -1;
// The version window has no WindowRole, so it needs a marker of its own.
constexpr int kAbout = -2;

// A display that activates nothing it shows (no window manager, some VNC and
// kiosk sessions): the window never sees its activation.
class NoActivation : public QObject {
public:
    // A filter sees the event before its target does, and returning true ends the delivery there.
    // Installed on the launcher, it keeps the activation from reaching it while other events, the
    // showing included, pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Runs the launcher against recorders: message boxes, help requests and menus are noted instead of
// shown, and the windows it opens are dialogs that log their role in m_opened and close again.
// init() and cleanup() rebuild the shared members around each test and each data row. A launcher
// comes from makeLauncher() or, where the start-up itself is tested, from Startup. It is a local
// of the test, so it is gone before cleanup() frees the state it ran on.
class TestLauncher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void menuTexts();
    void menuActions_data();
    void menuActions();
    void iconListsFollowTheSettings();
    void doubleClick();
    void keyboardOpensAndShowsThePopup();
    void missingWindowsSayWhy_data();
    void missingWindowsSayWhy();
    void missingWindowsFromTheMenus();
    void accessibleNames();
    void rightButton_data();
    void rightButton();
    void openUsesThePopupList();
    void popupHelp_data();
    void popupHelp();

    void firstActivation_data();
    void firstActivation();
    void laterActivationsOnlyRefill();
    void portOpenErrorIsShownAndTheProgramGoesOn();
    void loginRefusedEndsTheProgram();
    void loginComesFirstWithoutActivation_data();
    void loginComesFirstWithoutActivation();
    void nothingOpensWhileTheLoginIsAsked();
    void logEntryFollowsOutTransmission_data();
    void logEntryFollowsOutTransmission();
    void openLogReportsItsError();
    void historyEntriesOpenTheHistory();
    void showHistoryChoosesTheEntry();
    void historyShowsRefusedAttempts();
    void destructionClosesThePortAndFreesTheTables();

    void trayShowAndHideMirrorEachOther();
    void trayPressComesAfterTheLogin();
    void startInTrayWithoutATray_data();
    void startInTrayWithoutATray();
    void startupPlugsInItsWindows();

    void iconChoiceStoresAndShowsThePicture();
    void iconChoiceDialog();
    void iconChoiceFailedSaveIsShown();
    void versionWindow();

    void screenshots();

private:
    // The launcher with a host whose windows record their opening and close
    // at once; the roles in missing have no window. The launcher and the
    // host run on state (nullptr: the test's).
    std::unique_ptr<TfrmMain> makeLauncher(TfrmMain::Start start = TfrmMain::Start::Window,
                                           const QList<WindowRole>& missing = {}, AppState* state = nullptr);
    void showAndActivate(TfrmMain& launcher);

    // Holds the directories of one test; the state's program directory lies in them.
    std::unique_ptr<TempDirs> m_dirs;
    // A pseudo-terminal in place of the modem's device, so the port can really be opened.
    std::unique_ptr<PtyPort> m_pty;
    // The state that the launcher, the host and the engine share unless makeLauncher() is given
    // another one.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<HelpRecorder> m_help;
    std::unique_ptr<MenuRecorder> m_menus;
    // The host's engine, writing to a recorder: the launcher sends nothing.
    std::unique_ptr<VirtualClock> m_clock;
    // Built on the clock above and handed to the engine, so cleanup() frees it after the engine
    // and before the clock.
    std::unique_ptr<RecordingPort> m_port;
    // Built from the state, the port and the clock, and therefore freed before them.
    std::unique_ptr<TransmitEngine> m_engine;
    // Owns the windows adopted into it, while the launcher has just a plain pointer to the host.
    std::unique_ptr<ShellWindowHost> m_host;
    // The roles in the order of their opening, one entry for each opening, so a window opened
    // twice appears twice.
    QList<WindowRole> m_opened;
    std::function<void(WindowRole)> m_onOpen; // besides recording
    // Counts requests for the version window, which has no role and so cannot appear in m_opened.
    int m_aboutOpened = 0;
};

// Qt Test calls this before each data row as well, so no row sees what the one before it left
// behind.
void TestLauncher::init() {
    // The directories and the pseudo-terminal come first because the state below takes its paths
    // from them.
    m_dirs = std::make_unique<TempDirs>();
    m_pty = std::make_unique<PtyPort>();
    m_state = std::make_unique<AppState>();
    m_state->programDir = m_dirs->programDir();
    // Entry 0 is the device that the default settings open, as firstActivation() confirms through
    // OpenDevice().
    m_state->settings.CommDevice[0] = m_pty->path;
    m_boxes = std::make_unique<BoxRecorder>();
    m_help = std::make_unique<HelpRecorder>();
    m_menus = std::make_unique<MenuRecorder>();
    m_opened.clear();
    m_onOpen = nullptr;
    m_aboutOpened = 0;
    // These two are globals and would carry over from one test to the next; rightButton(), for
    // one, can leave them at 7. -1 means no target.
    PopupCallIndex = -1;
    PopupSettingIndex = -1;
}

// Frees in the reverse order of building: the host before the engine it was built on, the engine
// before port and clock, the recorders before the state. Qt Test calls it after a failed test too.
void TestLauncher::cleanup() {
    // The host also owns the recording dialogs, whose callbacks use this object's members, so it
    // goes first.
    m_host.reset();
    m_engine.reset();
    m_port.reset();
    m_clock.reset();
    m_menus.reset();
    m_help.reset();
    m_boxes.reset();
    m_state.reset();
    m_pty.reset();
    m_dirs.reset();
}

// The launcher as start-up leaves it: the port set up, its windows in a
// host, each recording its opening instead of running.
std::unique_ptr<TfrmMain> TestLauncher::makeLauncher(TfrmMain::Start start, const QList<WindowRole>& missing,
                                                     AppState* state) {
    // A state passed in has to outlive both the returned launcher and m_host.
    AppState& runsOn = state ? *state : *m_state;
    auto launcher = std::make_unique<TfrmMain>(runsOn, start);
    // Only hands the settings to the port. It stays closed until the first activation, which
    // firstActivation() checks.
    SetupCommPort(launcher->comm1(), runsOn.settings);
    // On a second call within one test the old host goes before the engine it was built on is
    // replaced.
    m_host.reset();
    m_clock = std::make_unique<VirtualClock>();
    m_port = std::make_unique<RecordingPort>(*m_clock);
    m_engine = std::make_unique<TransmitEngine>(runsOn, *m_port, *m_clock);
    m_host = std::make_unique<ShellWindowHost>(*launcher, runsOn, *m_engine);
    // Walks the full role list, so a role added there gets a recording dialog without a change
    // here.
    for (const WindowRole role : kWindowRoles) {
        // A role left out has no window in the host; opening it then leads to the box that says
        // the window is not there yet.
        if (missing.contains(role))
            continue;
        auto window = std::make_unique<QDialog>();
        // Taken before the move below; it stays valid because the host keeps the dialog alive.
        QDialog* dialog = window.get();
        // The callback runs again at each opening, so one dialog can add several entries to
        // m_opened.
        onEachOpening(dialog, [this, role, dialog] {
            // Recorded before m_onOpen runs, so the hook already finds the role in the list.
            m_opened.append(role);
            if (m_onOpen)
                m_onOpen(role);
            // Runs from the dialog's own event loop once it is up, so a modal opening returns by
            // itself. With the dialog as context the timer lapses if the dialog is destroyed
            // first.
            QTimer::singleShot(0, dialog, &QDialog::reject);
        });
        m_host->adopt(role, std::move(window));
    }
    // A plain pointer: m_host must not be reset while the launcher may still open a window.
    launcher->setWindowHost(m_host.get());
    // Counts instead of showing, so a modal version window cannot block the test.
    launcher->setAboutOpener([this] { ++m_aboutOpened; });
    // Returned unshown and not yet activated, so a test can still set its login check and spies
    // before the first activation.
    return launcher;
}

// Shows the window and runs the event loop until the first activation is done. A timeout leaves
// just this helper; the calling test goes on but is marked as failed. Tests that refuse the login
// cannot expect a visible window and do not use it.
void TestLauncher::showAndActivate(TfrmMain& launcher) {
    launcher.show();
    // The window's activation runs the handler. (A window it opens takes the
    // activation away, and the offscreen platform need not give it back.)
    QTRY_VERIFY(launcher.firstActivationDone());
}

// ---- menus -------------------------------------------------------------------

void TestLauncher::menuTexts() {
    // No activation here: the texts and states compared are those the launcher has straight after
    // its creation.
    auto launcher = makeLauncher();
    QCOMPARE(launcher->menuBar()->objectName(), QStringLiteral("MainMenu1"));
    QStringList titles;
    for (QAction* action : launcher->menuBar()->actions())
        titles.append(action->text());
    QCOMPARE(titles, (QStringList{u8("ファイル(&F)"), u8("設定(&S)"), u8("ヘルプ(&H)")}));
    QCOMPARE(entriesOf(barMenu(*launcher, u8("ファイル(&F)"))),
             (QStringList{u8("ログファイルを開く(&O)"), u8("送信履歴(&L)..."), u8("-"), u8("終了(&X)")}));
    QCOMPARE(entriesOf(barMenu(*launcher, u8("設定(&S)"))),
             (QStringList{u8("モデム設定(&M)"), u8("ポケベル設定(&P)"), u8("ユーザ設定(&U)"),
                          u8("メッセージ設定(&M)"), u8("オプション設定(&O)")}));
    QCOMPARE(entriesOf(barMenu(*launcher, u8("ヘルプ(&H)"))),
             (QStringList{u8("目次(&C)"), u8("ZELQAについて(&C)"), u8("-"), u8("バージョン情報(&A)")}));

    QMenu* popup = launcher->popupMenu1();
    QCOMPARE(popup->objectName(), QStringLiteral("PopupMenu1"));
    QCOMPARE(entriesOf(popup),
             (QStringList{u8("開く(&O)"), u8("アイコンの変更(&I)"), u8("-"), u8("ヘルプ(&H)")}));
    // The default entry is the same action object as "open", not just one with an equal text.
    QCOMPARE(popup->defaultAction(), entry(popup, u8("開く(&O)")));

    QMenu* tray = launcher->popupMenu2();
    QCOMPARE(tray->objectName(), QStringLiteral("PopupMenu2"));
    QCOMPARE(entriesOf(tray),
             (QStringList{u8("メインメニューを表示(&M)..."), u8("メインメニューを隠す(&H)"), u8("-"),
                          u8("通常呼出し(&N)..."), u8("編集呼出し(&E)..."), u8("連続呼出し(&R)..."),
                          u8("同報呼出し(&S)..."), u8("時刻呼出し(&T)..."), u8("-"), u8("送信履歴(&L)..."),
                          u8("-"), u8("バージョン情報(&V)..."), u8("ヘルプ(&H)..."), u8("-"),
                          u8("ZELQAの終了(&X)")}));
    // The launcher has not been shown yet, so "show" can be chosen and "hide" cannot;
    // trayShowAndHideMirrorEachOther() follows the switch.
    QVERIFY(entry(tray, u8("メインメニューを表示(&M)..."))->isEnabled());
    QVERIFY(!entry(tray, u8("メインメニューを隠す(&H)"))->isEnabled());

    // The other parts of the window.
    QVERIFY(!launcher->timeCallTimer()->isActive());
    // In milliseconds, so one tick in five seconds once the timer is started.
    QCOMPARE(launcher->timeCallTimer()->interval(), 5000);
    QCOMPARE(launcher->timeCallTimer()->objectName(), QStringLiteral("TimeCallTimer"));
    // The tray tests pass this same 2 to HandleTrayNotification to reach this icon.
    QCOMPARE(launcher->taskTray1()->IconID(), 2);
    QCOMPARE(launcher->taskTray1()->TipString(), QStringLiteral("ZELQA [Pagewick for Windows95]"));
    QVERIFY(!launcher->taskTray1()->Icon().isNull());
    // Created for a normal start, the icon is prepared but not put into the tray.
    QVERIFY(!launcher->taskTray1()->Registered());
    // Nineteen pictures make 0 to 18 the valid icon indexes; iconListsFollowTheSettings() uses 18
    // as the last one and 25 as one outside.
    QCOMPARE(launcher->imageList().size(), 19);
    for (const QIcon& icon : launcher->imageList())
        QVERIFY(!icon.isNull());
}

// The remaining entries have tests of their own: the log and the history further down, and showing
// and hiding with the tray.
void TestLauncher::menuActions_data() {
    QTest::addColumn<QString>("menu"); // a menu bar title, or "PopupMenu2"
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("window");  // the WindowRole opened, kAbout or kNone
    QTest::addColumn<int>("command"); // the help command, or kNone
    QTest::addColumn<bool>("closes");
    const QString file = u8("ファイル(&F)");
    const QString settings = u8("設定(&S)");
    const QString help = u8("ヘルプ(&H)");
    const QString tray = QStringLiteral("PopupMenu2");
    const auto w = [](WindowRole role) { return static_cast<int>(role); };
    const int contents = static_cast<int>(HelpCommand::Contents);
    QTest::newRow("file exit") << file << u8("終了(&X)") << kNone << kNone << true;
    QTest::newRow("modem") << settings << u8("モデム設定(&M)") << w(WindowRole::SetModem) << kNone << false;
    QTest::newRow("pager") << settings << u8("ポケベル設定(&P)") << w(WindowRole::SetBell) << kNone << false;
    QTest::newRow("user") << settings << u8("ユーザ設定(&U)") << w(WindowRole::SetDial) << kNone << false;
    QTest::newRow("message") << settings << u8("メッセージ設定(&M)") << w(WindowRole::SetMessage) << kNone
                             << false;
    QTest::newRow("option") << settings << u8("オプション設定(&O)") << w(WindowRole::SetOption) << kNone
                            << false;
    // The entry called 目次 asks for the finder, while the next one, ZELQAについて, asks for the
    // contents. The texts invite swapping the two.
    QTest::newRow("help finder") << help << u8("目次(&C)") << kNone << static_cast<int>(HelpCommand::Finder)
                                 << false;
    QTest::newRow("help contents") << help << u8("ZELQAについて(&C)") << kNone << contents << false;
    QTest::newRow("version") << help << u8("バージョン情報(&A)") << kAbout << kNone << false;
    QTest::newRow("tray normal") << tray << u8("通常呼出し(&N)...") << w(WindowRole::NormalCall) << kNone
                                 << false;
    QTest::newRow("tray edit") << tray << u8("編集呼出し(&E)...") << w(WindowRole::EditCall) << kNone
                               << false;
    QTest::newRow("tray continuous") << tray << u8("連続呼出し(&R)...") << w(WindowRole::ContinueCall)
                                     << kNone << false;
    QTest::newRow("tray broadcast") << tray << u8("同報呼出し(&S)...") << w(WindowRole::SameCall) << kNone
                                    << false;
    QTest::newRow("tray timed") << tray << u8("時刻呼出し(&T)...") << w(WindowRole::TimeCall) << kNone
                                << false;
    QTest::newRow("tray version") << tray << u8("バージョン情報(&V)...") << kAbout << kNone << false;
    QTest::newRow("tray help") << tray << u8("ヘルプ(&H)...") << kNone << contents << false;
    // Ends the program just as the file menu's exit does, under a different text.
    QTest::newRow("tray exit") << tray << u8("ZELQAの終了(&X)") << kNone << kNone << true;
}

void TestLauncher::menuActions() {
    QFETCH(QString, menu);
    QFETCH(QString, text);
    QFETCH(int, window);
    QFETCH(int, command);
    QFETCH(bool, closes);
    auto launcher = makeLauncher();
    showAndActivate(*launcher);
    // Created after the activation, so it counts just what the entry itself causes.
    QSignalSpy closed(launcher.get(), &TfrmMain::closed);
    QMenu* owner = menu == QStringLiteral("PopupMenu2") ? launcher->popupMenu2() : barMenu(*launcher, menu);
    QAction* action = entry(owner, text);
    // Stops the row when the text is not found, before the null pointer would be used.
    QVERIFY(action);
    // A disabled entry would ignore trigger(), and rows that expect an effect would fail without
    // saying why.
    QVERIFY(action->isEnabled());
    action->trigger();

    // The whole list is compared, so a second window opened along the way fails the row as well.
    QCOMPARE(m_opened, window == kNone || window == kAbout ? QList<WindowRole>()
                                                           : QList{static_cast<WindowRole>(window)});
    QCOMPARE(m_aboutOpened, window == kAbout ? 1 : 0);
    QList<HelpRecorder::Request> help;
    // Requests without a topic number carry 0 as their context.
    if (command != kNone)
        help.append({static_cast<HelpCommand>(command), 0});
    QCOMPARE(m_help->requests(), help);
    QCOMPARE(closed.size(), closes ? 1 : 0);
    // Closing also hides the launcher; the other entries leave it on the screen.
    QCOMPARE(launcher->isVisible(), !closes);
    QCOMPARE(m_boxes->texts(), QStringList());
}

// ---- icon lists and the popup target ------------------------------------------

void TestLauncher::iconListsFollowTheSettings() {
    Settings& s = m_state->settings;
    s.TimeIconIndex = 25; // outside the image list (a hand-edited registry)
    // Negative and therefore no picture; with the 25 above, both ends outside the range are
    // covered.
    s.SetOptionIconIndex = -1;
    auto launcher = makeLauncher();
    // Filled from creation on, so a window shown but not activated is not empty.
    QCOMPARE(captionsOf(launcher->callList()), kCallCaptions);
    // Changed after creation, so the lists already hold the old pictures and the activation has to
    // bring in the new ones.
    s.SameIconIndex = 18;
    s.SetModemIconIndex = 0;
    launcher->activationHandler();

    const QList<QIcon>& images = launcher->imageList();
    TIconListView* calls = launcher->callList();
    TIconListView* settings = launcher->settingList();
    QCOMPARE(captionsOf(calls), kCallCaptions);
    QCOMPARE(captionsOf(settings), kSettingCaptions);
    // One picture per row, -1 for an empty icon. The calls keep their defaults 0, 1 and 2, then
    // come the 18 set above and nothing for the 25.
    const QList<int> callPictures = {0, 1, 2, 18, -1};
    // The pager keeps 10, the modem shows the 0 set above, user and message keep 12 and 14, and
    // the option's -1 gives nothing.
    const QList<int> settingPictures = {10, 0, 12, 14, -1};
    for (int i = 0; i < 5; ++i) {
        const int c = callPictures.at(i);
        // QIcon has no equality operator. Copies of one icon share a cache key, and a null icon
        // has the same key as any other null icon.
        QCOMPARE(calls->item(i)->icon().cacheKey(), c < 0 ? QIcon().cacheKey() : images.at(c).cacheKey());
        const int p = settingPictures.at(i);
        QCOMPARE(settings->item(i)->icon().cacheKey(), p < 0 ? QIcon().cacheKey() : images.at(p).cacheKey());
    }
    QVERIFY(calls->item(4)->icon().isNull());
    QCOMPARE(calls->viewMode(), QListView::IconMode);
    // Otherwise a second click or a key could start renaming an icon in place.
    QCOMPARE(calls->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!calls->wordWrap());
}

void TestLauncher::doubleClick() {
    auto launcher = makeLauncher();
    showAndActivate(*launcher);
    TIconListView* calls = launcher->callList();
    // On the empty area with nothing selected: nothing.
    QTest::mouseDClick(calls->viewport(), Qt::LeftButton, {}, emptySpot(calls));
    QCOMPARE(m_opened, QList<WindowRole>());

    // Row 3 is the broadcast call, whose role is SameCall.
    QTest::mouseDClick(calls->viewport(), Qt::LeftButton, {}, itemCentre(calls, 3));
    QCOMPARE(m_opened, QList{WindowRole::SameCall});

    // The settings list lies on the second page, which must be the current one before its items
    // are clicked.
    launcher->pageControl()->setCurrentIndex(1);
    TIconListView* settings = launcher->settingList();
    QTest::mouseDClick(settings->viewport(), Qt::LeftButton, {}, itemCentre(settings, 1));
    QCOMPARE(m_opened, (QList{WindowRole::SameCall, WindowRole::SetModem}));
    // Opening by double-click goes straight to the window, without the popup menu.
    QCOMPARE(m_menus->shown.size(), 0);
}

// What the mouse does, the keyboard does: Enter and Space open the current
// icon's window, Shift+F10 and the Menu key its popup menu, at the icon.
void TestLauncher::keyboardOpensAndShowsThePopup() {
    // The steps share one launcher, so m_opened and the recorded menus build up from block to
    // block.
    auto launcher = makeLauncher();
    showAndActivate(*launcher);
    TIconListView* calls = launcher->callList();
    calls->setFocus();
    // Nothing current yet: nothing opens, no menu.
    calls->setCurrentRow(-1);
    // Sent while no row is current, so the empty results below show that the keys do not fall back
    // on the first icon.
    QTest::keyClick(calls, Qt::Key_Return);
    QTest::keyClick(calls, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(m_opened, QList<WindowRole>());
    QCOMPARE(m_menus->shown.size(), 0);

    // From row 0 the Right key moves to row 1, the edit call, which shows that the arrow keys move
    // the target.
    calls->setCurrentRow(0);
    QTest::keyClick(calls, Qt::Key_Right);
    QTest::keyClick(calls, Qt::Key_Return);
    QTest::keyClick(calls, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(calls, Qt::Key_Space);
    // Return, the keypad's Enter and Space open it once each, hence three equal entries.
    QCOMPARE(m_opened, (QList{WindowRole::EditCall, WindowRole::EditCall, WindowRole::EditCall}));
    // Current but not selected (the selection cleared): the current icon is
    // the one opened, and selected with it.
    calls->setCurrentRow(2);
    calls->clearSelection();
    // Clearing the selection leaves the current row at 2 but nothing selected, which is the case
    // under test.
    QCOMPARE(calls->selectedRow(), -1);
    QTest::keyClick(calls, Qt::Key_Return);
    QCOMPARE(m_opened.last(), WindowRole::ContinueCall);
    QCOMPARE(calls->selectedRow(), 2);

    m_menus->choices = QStringList{u8("開く(&O)")};
    QTest::keyClick(calls, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(m_menus->menus(), QStringList{QStringLiteral("PopupMenu1")});
    // The pointer's position plays no part: from the keyboard the menu opens at the centre of the
    // current icon, in screen coordinates.
    QCOMPARE(m_menus->shown.at(0).pos, calls->viewport()->mapToGlobal(itemCentre(calls, 2)));
    QCOMPARE(PopupCallIndex, 2);
    // A menu for one list sets the other list's index to -1, so at most one of the two names a
    // target.
    QCOMPARE(PopupSettingIndex, -1);
    QCOMPARE(m_opened.last(), WindowRole::ContinueCall);
    // Three openings by key, one after the cleared selection, and one through the popup's entry
    // make five.
    QCOMPARE(m_opened.size(), 5);

    launcher->pageControl()->setCurrentIndex(1);
    TIconListView* settings = launcher->settingList();
    settings->setFocus();
    settings->setCurrentRow(3);
    // Choosing help instead of open lets the topic number show which icon the Menu key acted on.
    m_menus->choices = QStringList{u8("ヘルプ(&H)")};
    QTest::keyClick(settings, Qt::Key_Menu);
    QCOMPARE(m_menus->shown.size(), 2);
    QCOMPARE(PopupCallIndex, -1);
    QCOMPARE(PopupSettingIndex, 3);
    // Row 3 of the settings list is the message entry, whose topic is 13.
    QCOMPARE(m_help->requests(), (QList<HelpRecorder::Request>{{HelpCommand::Context, 13}}));
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestLauncher::missingWindowsSayWhy_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    // For the calls the names in the box equal the captions under the icons.
    const QStringList calls = {u8("通常呼出し"), u8("編集呼出し"), u8("連続呼出し"), u8("同報呼出し"),
                               u8("時刻呼出し")};
    // For the settings they do not: the box adds 設定, as in ポケベル and ポケベル設定.
    const QStringList settings = {u8("ポケベル設定"), u8("モデム設定"), u8("ユーザ設定"),
                                  u8("メッセージ設定"), u8("オプション設定")};
    for (int row = 0; row < 5; ++row) {
        // The caption goes in through "%s", so a percent sign in it could not be read as a format.
        QTest::addRow("%s", qPrintable(kCallCaptions.at(row)))
            << 0 << row << u8("「%1」の画面はまだありません。").arg(calls.at(row));
        QTest::addRow("%s", qPrintable(kSettingCaptions.at(row)))
            << 1 << row << u8("「%1」の画面はまだありません。").arg(settings.at(row));
    }
}

// Until a window exists its icon says so instead of doing nothing.
void TestLauncher::missingWindowsSayWhy() {
    QFETCH(int, list);
    QFETCH(int, row);
    QFETCH(QString, text);
    // The whole role list is passed as missing, so the host has no window at all.
    auto launcher =
        makeLauncher(TfrmMain::Start::Window, QList<WindowRole>(kWindowRoles.begin(), kWindowRoles.end()));
    showAndActivate(*launcher);
    launcher->pageControl()->setCurrentIndex(list);
    TIconListView* view = list == 0 ? launcher->callList() : launcher->settingList();
    view->setFocus();
    view->setCurrentRow(row);
    QTest::keyClick(view, Qt::Key_Return);
    // Exactly one box: opening must not be tried again when the launcher gets the focus back.
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes().at(0).kind, BoxKind::Information);
    QCOMPARE(m_boxes->texts(), QStringList{text});
    // Coming back from the box is not a new activation of the launcher.
    QCOMPARE(m_opened, QList<WindowRole>());
}

// The menus' entries, the tray's and the icon popup's say so as well.
void TestLauncher::missingWindowsFromTheMenus() {
    // Once more a host without windows; the three ways in below are the menu bar, the tray menu
    // and the icon popup.
    auto launcher =
        makeLauncher(TfrmMain::Start::Window, QList<WindowRole>(kWindowRoles.begin(), kWindowRoles.end()));
    showAndActivate(*launcher);
    entry(barMenu(*launcher, u8("設定(&S)")), u8("モデム設定(&M)"))->trigger();
    entry(launcher->popupMenu2(), u8("時刻呼出し(&T)..."))->trigger();
    // Queued before the click, because the recorder chooses while the click is still being
    // handled.
    m_menus->choices = QStringList{u8("アイコンの変更(&I)")};
    QTest::mouseClick(launcher->callList()->viewport(), Qt::RightButton, {},
                      itemCentre(launcher->callList(), 0));
    // In the order of the triggers; each box names the window that was asked for.
    QCOMPARE(m_boxes->texts(), (QStringList{u8("「モデム設定」の画面はまだありません。"),
                                            u8("「時刻呼出し」の画面はまだありません。"),
                                            u8("「アイコンの変更」の画面はまだありません。")}));
    // The version window is the launcher's own and always there.
    entry(barMenu(*launcher, u8("ヘルプ(&H)")), u8("バージョン情報(&A)"))->trigger();
    QCOMPARE(m_aboutOpened, 1);
    QCOMPARE(m_boxes->boxes().size(), 3);
}

// What a screen reader says: each icon's caption, each picture of the icon
// choice by its caption, the version number with its label.
void TestLauncher::accessibleNames() {
    auto launcher = makeLauncher();
    // Called directly, since names can be read without showing the launcher.
    launcher->activationHandler();
    // The name of the list's cell at row, as the accessibility bus has it.
    const auto nameOf = [](QListWidget* list, int row) {
        // Asks the same interface a screen reader would use, so it also covers what the list
        // itself adds to the item's text.
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
        // A readable text instead of a null access: the comparison then fails and prints the
        // reason.
        if (!view || !view->tableInterface())
            return QStringLiteral("no interface");
        // A list has a single column, so the cell is found by its row with column 0.
        QAccessibleInterface* cell = view->tableInterface()->cellAt(row, 0);
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("not read");
    };
    QCOMPARE(launcher->callList()->accessibleName(), u8("呼び出し"));
    QCOMPARE(launcher->settingList()->accessibleName(), u8("設定"));
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(nameOf(launcher->callList(), row), kCallCaptions.at(row));
        QCOMPARE(nameOf(launcher->settingList(), row), kSettingCaptions.at(row));
    }

    // Built on its own beside the host's dialog for this role, so it can be shown without a modal
    // loop.
    TfrmChangeIcon dialog(*m_host, *launcher);
    dialog.show();
    // Read as shown under each picture.
    for (int i = 0; i < 19; ++i)
        QCOMPARE(nameOf(dialog.iconList(), i), QStringLiteral("ICON%1").arg(i));

    TfrmAbout about;
    // The label shows just "1.0"; its accessible name adds the word for version, as a number alone
    // would say little when read aloud.
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("VersionLabel"))->accessibleName(),
             u8("バージョン 1.0"));
}

// A 7 in the last two columns means untouched: rightButton() puts 7 into both globals before the
// click.
void TestLauncher::rightButton_data() {
    QTest::addColumn<int>("list"); // 0 calls, 1 settings
    QTest::addColumn<int>("row");  // pressed on this item, or -1 on the empty area
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<int>("callIndex");
    QTest::addColumn<int>("settingIndex");
    const int right = Qt::RightButton;
    QTest::newRow("right on a call") << 0 << 2 << -1 << right << true << 2 << -1;
    QTest::newRow("right on a setting") << 1 << 4 << -1 << right << true << -1 << 4;
    // The middle button brings up the menu as the right one does.
    QTest::newRow("middle on a call") << 0 << 0 << -1 << int(Qt::MiddleButton) << true << 0 << -1;
    // The left button just selects, so no menu comes and both indexes keep their 7.
    QTest::newRow("left on a call") << 0 << 1 << -1 << int(Qt::LeftButton) << false << 7 << 7;
    QTest::newRow("empty area, nothing selected") << 0 << -1 << -1 << right << false << 7 << 7;
    // The list keeps its selection on a press beside the items: that item is the target.
    QTest::newRow("empty area, an item selected") << 1 << -1 << 3 << right << true << -1 << 3;
}

void TestLauncher::rightButton() {
    QFETCH(int, list);
    QFETCH(int, row);
    QFETCH(int, selectedBefore);
    QFETCH(int, button);
    QFETCH(bool, menu);
    QFETCH(int, callIndex);
    QFETCH(int, settingIndex);
    auto launcher = makeLauncher();
    showAndActivate(*launcher);
    launcher->pageControl()->setCurrentIndex(list);
    TIconListView* view = list == 0 ? launcher->callList() : launcher->settingList();
    // Making a row current also selects it; with -1 the list stays without a selection.
    if (selectedBefore >= 0)
        view->setCurrentRow(selectedBefore);
    PopupCallIndex = 7; // left from an earlier popup
    PopupSettingIndex = 7;
    // Row -1 stands for the empty area, where the press itself hits no item.
    const QPoint at = row >= 0 ? itemCentre(view, row) : emptySpot(view);
    QTest::mouseClick(view->viewport(), static_cast<Qt::MouseButton>(button), {}, at);

    if (menu) {
        QCOMPARE(m_menus->menus(), QStringList{QStringLiteral("PopupMenu1")});
        // With the mouse the menu opens where the press was, not at the centre of the target icon;
        // the row for the empty area with a selection tells the two apart.
        QCOMPARE(m_menus->shown.at(0).pos, view->viewport()->mapToGlobal(at));
    } else {
        QCOMPARE(m_menus->shown.size(), 0);
    }
    // With a menu one index holds the target's row and the other -1; without one neither may
    // change.
    QCOMPARE(PopupCallIndex, callIndex);
    QCOMPARE(PopupSettingIndex, settingIndex);
}

void TestLauncher::openUsesThePopupList() {
    auto launcher = makeLauncher();
    showAndActivate(*launcher);
    // A selection in the list that is not clicked. If "open" looked at that list, it would open
    // the normal call instead of the modem settings.
    launcher->callList()->setCurrentRow(0);
    launcher->pageControl()->setCurrentIndex(1);
    TIconListView* settings = launcher->settingList();
    m_menus->choices = QStringList{u8("開く(&O)")};
    // The press selects row 1 and makes the settings list the popup's target before the queued
    // entry is triggered.
    QTest::mouseClick(settings->viewport(), Qt::RightButton, {}, itemCentre(settings, 1));
    // Checked first, so a text that matched no entry is not mistaken for an entry that opened
    // nothing.
    QCOMPARE(m_menus->missing, QStringList());
    QCOMPARE(m_opened, QList{WindowRole::SetModem});

    // And the other way round.
    launcher->pageControl()->setCurrentIndex(0);
    m_menus->choices = QStringList{u8("開く(&O)")};
    QTest::mouseClick(launcher->callList()->viewport(), Qt::RightButton, {},
                      itemCentre(launcher->callList(), 4));
    // The settings list still has row 1 selected from the first part, and it no longer counts.
    QCOMPARE(m_opened, (QList{WindowRole::SetModem, WindowRole::TimeCall}));

    // "アイコンの変更(&I)" opens the icon choice dialog.
    m_menus->choices = QStringList{u8("アイコンの変更(&I)")};
    QTest::mouseClick(launcher->callList()->viewport(), Qt::RightButton, {},
                      itemCentre(launcher->callList(), 4));
    QCOMPARE(m_opened.last(), WindowRole::ChangeIcon);
}

void TestLauncher::popupHelp_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("context");
    // The topics of the five calls, by row.
    const int calls[] = {2, 3, 4, 5, 6};
    // By row as well, but not consecutive: 11 and 12 belong to the version window and the icon
    // choice dialog.
    const int settings[] = {7, 8, 9, 13, 14};
    for (int row = 0; row < 5; ++row) {
        QTest::addRow("%s", qPrintable(kCallCaptions.at(row))) << 0 << row << calls[row];
        QTest::addRow("%s", qPrintable(kSettingCaptions.at(row))) << 1 << row << settings[row];
    }
}

void TestLauncher::popupHelp() {
    QFETCH(int, list);
    QFETCH(int, row);
    QFETCH(int, context);
    auto launcher = makeLauncher();
    showAndActivate(*launcher);
    launcher->callList()->setCurrentRow(4 - row); // the other list's selection does not count
    // For row 0 the list starts with row 4 selected, so the press has to move the selection before
    // the topic is looked up. Row 2 is its own mirror and tests this less.
    launcher->settingList()->setCurrentRow(4 - row);
    launcher->pageControl()->setCurrentIndex(list);
    TIconListView* view = list == 0 ? launcher->callList() : launcher->settingList();
    m_menus->choices = QStringList{u8("ヘルプ(&H)")};
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, itemCentre(view, row));
    QCOMPARE(m_help->requests(), (QList<HelpRecorder::Request>{{HelpCommand::Context, context}}));
    // Asking for help must not open the icon's window as well.
    QCOMPARE(m_opened, QList<WindowRole>());
}

// ---- activation ----------------------------------------------------------------

void TestLauncher::firstActivation_data() {
    // 0 starts with the launcher alone and 2 with the window chosen in the next column; 1, the
    // tray, is covered by the tray tests.
    QTest::addColumn<int>("openWindow");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("window");
    // The kind is set to 3 here although the launcher alone is wanted, so the row shows that the
    // kind is ignored for 0.
    QTest::newRow("launcher") << 0 << 3 << kNone;
    QTest::newRow("chosen: normal") << 2 << 0 << int(WindowRole::NormalCall);
    QTest::newRow("chosen: edit") << 2 << 1 << int(WindowRole::EditCall);
    QTest::newRow("chosen: continuous") << 2 << 2 << int(WindowRole::ContinueCall);
    QTest::newRow("chosen: broadcast") << 2 << 3 << int(WindowRole::SameCall);
    QTest::newRow("chosen: timed") << 2 << 4 << int(WindowRole::TimeCall);
    QTest::newRow("chosen: none (default)") << 2 << -1 << kNone;
    // The kinds run from 0 to 4, so 5 is the first one past the end and opens nothing.
    QTest::newRow("chosen: out of range") << 2 << 5 << kNone;
}

void TestLauncher::firstActivation() {
    QFETCH(int, openWindow);
    QFETCH(int, kind);
    QFETCH(int, window);
    m_state->settings.OpenWindow = openWindow;
    m_state->settings.OpenWindowKind = kind;
    auto launcher = makeLauncher();
    QStringList steps;
    // Notes the state at the moment of asking: the number of icons proves that the lists are
    // filled before the login, the port's state that it is opened after.
    launcher->setLoginCheck([&] {
        steps.append(QStringLiteral("login, %1 icons, port %2")
                         .arg(launcher->callList()->count())
                         .arg(launcher->comm1().IsOpen() ? u8("open") : u8("closed")));
        return true;
    });
    // Keeps references to this test's locals after it has ended; init() clears the hook before the
    // next launcher is built.
    m_onOpen = [&](WindowRole role) {
        steps.append(QStringLiteral("window %1, port %2")
                         .arg(static_cast<int>(role))
                         .arg(launcher->comm1().IsOpen() ? u8("open") : u8("closed")));
    };
    // Still closed after makeLauncher(), so the open port seen later is the work of the
    // activation.
    QVERIFY(!launcher->comm1().IsOpen());
    showAndActivate(*launcher);

    // The order is icons, login, port, window. For kind 1 the steps are the login with 5 icons and
    // a closed port, then the EditCall window with the port open.
    QStringList expected{QStringLiteral("login, 5 icons, port closed")};
    if (window != kNone)
        expected.append(QStringLiteral("window %1, port open").arg(window));
    QCOMPARE(steps, expected);
    QVERIFY(launcher->comm1().IsOpen());
    // The port is on the device named in the settings and did not fall back on another.
    QCOMPARE(launcher->comm1().OpenDevice(), m_pty->path);
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestLauncher::laterActivationsOnlyRefill() {
    // A window is set to open at the start, so a repeated first activation would show up as a
    // second entry in m_opened.
    m_state->settings.OpenWindow = 2;
    m_state->settings.OpenWindowKind = 0;
    auto launcher = makeLauncher();
    int logins = 0;
    // Counts and lets the login pass in one expression, since the count is above 0 from the first
    // call on.
    launcher->setLoginCheck([&] { return ++logins > 0; });
    showAndActivate(*launcher);
    QCOMPARE(logins, 1);
    QCOMPARE(m_opened, QList{WindowRole::NormalCall});
    // The row whose picture changes below is also the selected one, so the refill has to keep the
    // selection on an item it alters.
    launcher->callList()->setCurrentRow(2);

    // An icon changed meanwhile (by another run of the icon choice, say).
    m_state->settings.ContinueIconIndex = 9;
    // Put at a known place, so an activation that positions the window again would be noticed.
    launcher->move(0, 0);
    // Stands for coming back to the launcher, without relying on the platform to activate it
    // again.
    launcher->activationHandler();
    QCOMPARE(logins, 1);
    QCOMPARE(m_opened, QList{WindowRole::NormalCall});
    QCOMPARE(launcher->callList()->item(2)->icon().cacheKey(), launcher->imageList().at(9).cacheKey());
    // The refill keeps the selection and leaves the window where the user put it.
    QCOMPARE(launcher->callList()->selectedRow(), 2);
    QCOMPARE(launcher->pos(), QPoint(0, 0));
}

void TestLauncher::portOpenErrorIsShownAndTheProgramGoesOn() {
    // A path in the test's own directory that nothing creates, so opening the port fails on any
    // machine.
    m_state->settings.CommDevice[0] = m_dirs->path(QStringLiteral("no-such-tty"));
    // A start-up window and a switched-off log are set so that the steps skipped after the error
    // can be seen to be missing.
    m_state->settings.OpenWindow = 2;
    m_state->settings.OpenWindowKind = 3;
    m_state->settings.OutTransmission = false;
    auto launcher = makeLauncher();
    QSignalSpy closed(launcher.get(), &TfrmMain::closed);
    showAndActivate(*launcher);

    // One box and no more: the failed open is reported once.
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes().at(0).kind, BoxKind::Error);
    QVERIFY2(m_boxes->texts().at(0).startsWith(u8("オープンエラー")), qPrintable(m_boxes->texts().at(0)));
    QVERIFY(!launcher->comm1().IsOpen());
    // Steps 4 and 5 are skipped; the icons are there and the launcher works.
    QCOMPARE(m_opened, QList<WindowRole>());
    // Still enabled although OutTransmission is off, because the step that would have disabled it
    // was skipped.
    QVERIFY(launcher->openLogAction()->isEnabled());
    QCOMPARE(launcher->callList()->count(), 5);
    QVERIFY(launcher->isVisible());
    QCOMPARE(closed.size(), 0);
    // Without a port the windows can still be opened by hand.
    QTest::mouseDClick(launcher->callList()->viewport(), Qt::LeftButton, {},
                       itemCentre(launcher->callList(), 1));
    QCOMPARE(m_opened, QList{WindowRole::EditCall});

    // A later activation does not try the port again, and keeps the log
    // entry in line with the setting.
    launcher->activationHandler();
    QCOMPARE(m_boxes->boxes().size(), 1);
    // Now disabled: a later activation applies OutTransmission even though the first one stopped
    // early.
    QVERIFY(!launcher->openLogAction()->isEnabled());
}

void TestLauncher::loginRefusedEndsTheProgram() {
    // A start-up window is set, so the empty m_opened below means that the refusal kept it from
    // opening.
    m_state->settings.OpenWindow = 2;
    m_state->settings.OpenWindowKind = 1;
    auto launcher = makeLauncher();
    // Created before show(), as the refusal closes the launcher during its first activation.
    QSignalSpy closed(launcher.get(), &TfrmMain::closed);
    launcher->setLoginCheck([] { return false; });
    launcher->show();
    QTRY_COMPARE(closed.size(), 1);
    // A refused login also counts as done, so the question is not asked a second time.
    QVERIFY(launcher->firstActivationDone());
    QVERIFY(!launcher->isVisible());
    // The login comes before the port, so a refusal leaves the device untouched.
    QVERIFY(!launcher->comm1().IsOpen());
    QCOMPARE(m_opened, QList<WindowRole>());
    // Nothing opens any more once the launcher is closing.
    launcher->openAbout();
    // Called directly, so the guard has to sit in these methods and not just in the menus.
    launcher->openWindowOf(WindowRole::NormalCall);
    QCOMPARE(m_opened, QList<WindowRole>());
    QCOMPARE(m_aboutOpened, 0);
}

void TestLauncher::loginComesFirstWithoutActivation_data() {
    QTest::addColumn<bool>("settle"); // let the shown window settle before the menu entry
    QTest::addColumn<bool>("passes");
    QTest::newRow("shown, then the menu; passed") << true << true;
    QTest::newRow("shown, then the menu; refused") << true << false;
    QTest::newRow("the menu at once; passed") << false << true;
    QTest::newRow("the menu at once; refused") << false << false;
}

// Nothing activates the launcher: the login is asked all the same, before
// 設定(S) → ユーザ設定(U) opens anything.
void TestLauncher::loginComesFirstWithoutActivation() {
    QFETCH(bool, settle);
    QFETCH(bool, passes);
    auto launcher = makeLauncher();
    // Declared after the launcher and so destroyed first; Qt drops a destroyed filter by itself.
    NoActivation noActivation;
    launcher->installEventFilter(&noActivation);
    QSignalSpy closed(launcher.get(), &TfrmMain::closed);
    QStringList steps;
    // Returns the row's answer and records the question, so that asking twice would show in steps.
    launcher->setLoginCheck([&] {
        steps.append(QStringLiteral("login"));
        return passes;
    });
    m_onOpen = [&](WindowRole role) { steps.append(QStringLiteral("window %1").arg(int(role))); };
    launcher->show();
    if (settle) {
        // Runs what the showing has queued. The login must have been asked by then, although the
        // activation was swallowed.
        QCoreApplication::processEvents();
        QCOMPARE(steps, QStringList{QStringLiteral("login")});
    }
    // Without the settling the menu entry comes first, so the entry itself has to bring on the
    // login before it opens its window.
    entry(barMenu(*launcher, u8("設定(&S)")), u8("ユーザ設定(&U)"))->trigger();

    QStringList expected{QStringLiteral("login")};
    // Refused, the entry that started the login opens nothing afterwards either.
    if (passes)
        expected.append(QStringLiteral("window %1").arg(int(WindowRole::SetDial)));
    QCOMPARE(steps, expected);
    QCOMPARE(closed.size(), passes ? 0 : 1);
    // The port follows the login here as well: opened when it passes, never touched when it is
    // refused.
    QCOMPARE(launcher->comm1().IsOpen(), passes);
    QCoreApplication::processEvents();
    QCOMPARE(steps, expected); // and the first showing does not ask again
}

// The tray icon is not blocked by the login dialog: nothing reached while it
// is up opens anything, neither does anything wait to open after it.
void TestLauncher::nothingOpensWhileTheLoginIsAsked() {
    // Declared before the launcher, so the fake area is still there when the launcher's
    // destruction takes its icon out.
    FakeTrayArea tray;
    m_state->settings.OpenWindow = 1;
    auto launcher = makeLauncher(TfrmMain::Start::TaskTray);
    TIconListView* calls = launcher->callList();
    // A current row is set, so that the icon clicks inside the check have something to open.
    calls->setCurrentRow(0);
    bool tried = false;
    // The check itself tries the ways in, which is what a user could do while the login dialog is
    // up: the tray, both kinds of menu, a direct call and the mouse on an icon.
    launcher->setLoginCheck([&] {
        tried = true;
        // A second press during the login must be dropped, not queued; otherwise two menus would
        // be recorded below.
        HandleTrayNotification(2, TrayRightButtonDown);
        entry(launcher->popupMenu2(), u8("通常呼出し(&N)..."))->trigger();
        entry(launcher->popupMenu2(), u8("バージョン情報(&V)..."))->trigger();
        entry(launcher->popupMenu2(), u8("ヘルプ(&H)..."))->trigger();
        entry(barMenu(*launcher, u8("設定(&S)")), u8("ユーザ設定(&U)"))->trigger();
        entry(barMenu(*launcher, u8("ヘルプ(&H)")), u8("目次(&C)"))->trigger();
        // With no log written this would bring up an error box, so the empty list of boxes below
        // covers it too.
        entry(barMenu(*launcher, u8("ファイル(&F)")), u8("ログファイルを開く(&O)"))->trigger();
        launcher->openWindowOf(WindowRole::ChangeIcon);
        QTest::mouseDClick(calls->viewport(), Qt::LeftButton, {}, itemCentre(calls, 0));
        QTest::mouseClick(calls->viewport(), Qt::RightButton, {}, itemCentre(calls, 0));
        return true;
    });
    // A single choice for the single menu expected. A menu shown during the login would have used
    // it up too early.
    m_menus->choices = QStringList{u8("通常呼出し(&N)...")};
    // In tray mode the first press is the first activation, so the login runs inside this call.
    HandleTrayNotification(2, TrayLeftButtonDown);
    // Guards the rest: without the login having run, the empty lists below would prove nothing.
    QVERIFY(tried);
    QVERIFY(launcher->firstActivationDone());
    // Gives anything that was queued during the login the chance to open before the lists are
    // compared.
    QCoreApplication::processEvents();
    // Only the press that ran the login shows its menu, after the login.
    QCOMPARE(m_menus->menus(), QStringList{QStringLiteral("PopupMenu2")});
    // One opening, from the choice made in the menu after the login; the entry triggered during it
    // left nothing behind.
    QCOMPARE(m_opened, QList{WindowRole::NormalCall});
    QCOMPARE(m_aboutOpened, 0);
    QCOMPARE(m_help->requests(), QList<HelpRecorder::Request>());
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestLauncher::logEntryFollowsOutTransmission_data() {
    QTest::addColumn<int>("openWindow");
    QTest::addColumn<bool>("outTransmission");
    // The three ways to start, each with the log on and off, make six rows.
    for (int openWindow : {0, 1, 2}) {
        QTest::addRow("OpenWindow %d, log on", openWindow) << openWindow << true;
        QTest::addRow("OpenWindow %d, log off", openWindow) << openWindow << false;
    }
}

void TestLauncher::logEntryFollowsOutTransmission() {
    QFETCH(int, openWindow);
    QFETCH(bool, outTransmission);
    // Set up for the rows that do not use the tray as well, so they share one path.
    FakeTrayArea tray;
    m_state->settings.OpenWindow = openWindow;
    m_state->settings.OutTransmission = outTransmission;
    auto launcher = makeLauncher(openWindow == 1 ? TfrmMain::Start::TaskTray : TfrmMain::Start::Window);
    QAction* log = launcher->openLogAction();
    // Enabled before the activation even when the log is off; the setting takes effect with the
    // first activation.
    QVERIFY(log->isEnabled());
    if (openWindow == 1)
        HandleTrayNotification(2, TrayLeftButtonDown); // the first activation in the tray
    else
        showAndActivate(*launcher);
    QVERIFY(launcher->firstActivationDone());
    QCOMPARE(log->isEnabled(), outTransmission);
}

// Relies on the default settings leaving the log entry enabled, since a disabled entry would
// ignore the trigger and no box would come.
void TestLauncher::openLogReportsItsError() {
    auto launcher = makeLauncher();
    showAndActivate(*launcher);
    entry(barMenu(*launcher, u8("ファイル(&F)")), u8("ログファイルを開く(&O)"))->trigger();
    // No log has been written yet: OpenSendLog says so.
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes().at(0).kind, BoxKind::Error);
    QVERIFY2(m_boxes->texts().at(0).contains(QStringLiteral("ZELQA.LOG")),
             qPrintable(m_boxes->texts().at(0)));
}

// "送信履歴" in the ファイル menu and in the tray menu opens the history on
// the send log, beside the launcher (no window role, nothing modal).
void TestLauncher::historyEntriesOpenTheHistory() {
    // A fixed time in place of the clock, so the entries written do not depend on when the test
    // runs.
    const auto when = [] { return QDateTime(QDate(2027, 1, 3), QTime(9, 0)); };
    QVERIFY(
        WriteSendLog(m_state->settings, m_state->programDir, "hello", "0312345678", sj("山田"), when).ok());
    auto launcher = makeLauncher();
    showAndActivate(*launcher);
    // The history window is made on first use, so there is none before the entry is chosen.
    QVERIFY(!m_host->historyWindow());
    entry(barMenu(*launcher, u8("ファイル(&F)")), u8("送信履歴(&L)..."))->trigger();
    TfrmSendHistory* history = m_host->historyWindow();
    QVERIFY(history);
    QVERIFY(history->isVisible());
    // Not modal, so the launcher stays usable beside it.
    QVERIFY(!history->isModal());
    QCOMPARE(history->model()->rowCount(), 1);
    QCOMPARE(history->model()->shownRow(0).recipient, u8("山田"));
    QCOMPARE(m_opened, QList<WindowRole>());
    QCOMPARE(m_boxes->texts(), QStringList());

    // Closing hides the window but does not destroy it: the comparison of pointers below expects
    // the same object.
    history->close();
    // Written while the window is closed, so the second opening has to read the log again to reach
    // two rows.
    QVERIFY(
        WriteSendLog(m_state->settings, m_state->programDir, "again", "0312345678", sj("鈴木"), when).ok());
    entry(launcher->popupMenu2(), u8("送信履歴(&L)..."))->trigger();
    QCOMPARE(m_host->historyWindow(), history);
    QVERIFY(history->isVisible());
    QCOMPARE(history->model()->rowCount(), 2);
}

void TestLauncher::showHistoryChoosesTheEntry() {
    // Three entries a day apart whose messages are their numbers, so the chosen row can be told by
    // its message.
    for (int i = 0; i < 3; ++i)
        QVERIFY(WriteSendLog(m_state->settings, m_state->programDir, QByteArray::number(i), "0312345678", "X",
                             [i] { return QDateTime(QDate(2027, 1, 3 + i), QTime(9, 0)); })
                    .ok());
    auto launcher = makeLauncher();
    // This key names the second entry, the one with message "1"; the number in it is not the row's
    // index.
    m_host->showHistory(QStringLiteral("log:4"));
    TfrmSendHistory* history = m_host->historyWindow();
    QVERIFY(history && history->isVisible());
    const QModelIndexList chosen = history->table()->selectionModel()->selectedRows();
    // Exactly one row: a selection left from the opening would point the user at the wrong page.
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(history->model()->shownRow(chosen.at(0).row()).message, QStringLiteral("1"));
}

// The program's history reads the record of attempts beside the send log:
// a refused page is listed (the paged one only once, from the send log), and
// the key a notice carries opens the window on it.
void TestLauncher::historyShowsRefusedAttempts() {
    const QDateTime at(QDate(2027, 1, 3), QTime(9, 0));
    QVERIFY(WriteSendLog(m_state->settings, m_state->programDir, "1", "0312345678", "X", [at] {
                return at;
            }).ok());
    // Same time, recipient, number and message as the send log entry above, which is what lets the
    // history see the two as one page.
    Attempt paged{at, "X", "0312345678", "1", HistoryRow::Outcome::Paged, {}, {}};
    // A minute later, to another number and refused with a reason, so it has no counterpart in the
    // send log.
    Attempt refused{
        at.addSecs(60),        "Y", "0399999999", "2", HistoryRow::Outcome::NotPaged, QStringLiteral("BUSY"),
        QStringLiteral("busy")};
    // The keys come back in the order of the attempts, so index 1 is the refused one.
    const Result<QStringList> keys =
        appendAttempts(m_state->programDir, {paged, refused}, QStringLiteral("zelqa"));
    QVERIFY(keys);
    auto launcher = makeLauncher();
    m_host->showHistory(keys.value().at(1));
    TfrmSendHistory* history = m_host->historyWindow();
    QVERIFY(history && history->isVisible());
    // One send log entry and two attempts would make three; the paged one is listed once.
    QCOMPARE(history->model()->rowCount(), 2);
    const QModelIndexList chosen = history->table()->selectionModel()->selectedRows();
    QCOMPARE(chosen.size(), 1);
    const HistoryRow& row = history->model()->shownRow(chosen.at(0).row());
    // The outcome, the reason and the number come from the attempts record, as the send log holds
    // nothing about this page.
    QCOMPARE(row.outcome, HistoryRow::Outcome::NotPaged);
    QCOMPARE(row.reason, QStringLiteral("BUSY"));
    QCOMPARE(row.number, QStringLiteral("0399999999"));
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestLauncher::destructionClosesThePortAndFreesTheTables() {
    auto launcher = makeLauncher();
    // One row in a table that is otherwise empty, so the count of 0 after the reset means
    // something.
    m_state->tables.user.appendRow({"1", sj("山田"), "0120", "1"});
    showAndActivate(*launcher);
    QVERIFY(launcher->comm1().IsOpen());
    launcher.reset();
    // The state lives on, but the launcher's destruction empties its tables.
    QCOMPARE(m_state->tables.user.rowCount(), 0);
    // The device is free again.
    const int fd = ::open(QFile::encodeName(m_pty->path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    // LOCK_NB makes this fail at once when the port still holds its lock, instead of waiting
    // forever.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// ---- the task tray ---------------------------------------------------------------

void TestLauncher::trayShowAndHideMirrorEachOther() {
    // Has to outlive the launcher, whose destruction sends the "delete" checked at the end.
    FakeTrayArea tray;
    m_state->settings.OpenWindow = 1;
    auto launcher = makeLauncher(TfrmMain::Start::TaskTray);
    QVERIFY(launcher->inTaskTray());
    QCOMPARE(launcher->trayFailure(), QString());
    // One "add" with identifier 2 and the tooltip, made while the launcher was being created.
    QCOMPARE(tray.calls, (QList<FakeTrayArea::Call>{
                             {QStringLiteral("add"), 2, QStringLiteral("ZELQA [Pagewick for Windows95]")}}));
    QVERIFY(!launcher->isVisible());
    QAction* show = entry(launcher->popupMenu2(), u8("メインメニューを表示(&M)..."));
    QAction* hide = entry(launcher->popupMenu2(), u8("メインメニューを隠す(&H)"));

    m_menus->choices = QStringList{show->text()};
    // The first press in the tray, so the first activation runs before the menu comes; no login
    // check is set here to stop it.
    HandleTrayNotification(2, TrayRightButtonDown);
    QCOMPARE(m_menus->menus(), QStringList{QStringLiteral("PopupMenu2")});
    QCOMPARE(m_menus->shown.at(0).pos, QCursor::pos());
    QVERIFY(launcher->isVisible());
    // The two entries swap: with the launcher visible just "hide" can be chosen, and after hiding
    // just "show".
    QVERIFY(!show->isEnabled());
    QVERIFY(hide->isEnabled());

    m_menus->choices = QStringList{hide->text()};
    HandleTrayNotification(2, TrayLeftButtonDown);
    QVERIFY(!launcher->isVisible());
    QVERIFY(show->isEnabled());
    QVERIFY(!hide->isEnabled());
    // Both texts were found in the menu, so the changes above came from the entries and not from
    // the presses.
    QCOMPARE(m_menus->missing, QStringList());

    // Any button opens the tray menu; the calls open their windows from it.
    m_menus->choices = QStringList{u8("連続呼出し(&R)...")};
    HandleTrayNotification(2, TrayMiddleButtonDown);
    // Two menus for showing and hiding, and this one for the call.
    QCOMPARE(m_menus->shown.size(), 3);
    QCOMPARE(m_opened, QList{WindowRole::ContinueCall});
    // Ending from the tray while the launcher is hidden.
    QSignalSpy closed(launcher.get(), &TfrmMain::closed);
    m_menus->choices = QStringList{u8("ZELQAの終了(&X)")};
    HandleTrayNotification(2, TrayRightButtonDown);
    // Closing is reported although the window was hidden, so the program can end without the
    // launcher ever being shown.
    QCOMPARE(closed.size(), 1);
    // The icon leaves the tray with the launcher.
    launcher.reset();
    QCOMPARE(tray.ops().last(), QStringLiteral("delete"));
}

void TestLauncher::trayPressComesAfterTheLogin() {
    FakeTrayArea tray;
    m_state->settings.OpenWindow = 1;
    {
        // In a block of its own, so this launcher and its tray icon are gone before the second one
        // registers with the same identifier.
        auto launcher = makeLauncher(TfrmMain::Start::TaskTray);
        QStringList steps;
        launcher->setLoginCheck([&] {
            // Takes the number of menus at the moment of asking; 0 means that the login came
            // before the menu.
            steps.append(QStringLiteral("login, %1 menus").arg(m_menus->shown.size()));
            return true;
        });
        HandleTrayNotification(2, TrayRightButtonDown);
        QCOMPARE(steps, QStringList{QStringLiteral("login, 0 menus")});
        QCOMPARE(m_menus->shown.size(), 1);
        QVERIFY(launcher->comm1().IsOpen());
        // Only the first press is an activation.
        HandleTrayNotification(2, TrayRightButtonDown);
        QCOMPARE(steps.size(), 1);
        // The press activates the program without bringing the launcher onto the screen.
        QVERIFY(!launcher->isVisible());
    }
    // Starts the refused case from an empty list, since the recorder outlives the first launcher.
    m_menus->shown.clear();
    auto launcher = makeLauncher(TfrmMain::Start::TaskTray);
    QSignalSpy closed(launcher.get(), &TfrmMain::closed);
    launcher->setLoginCheck([] { return false; });
    HandleTrayNotification(2, TrayLeftButtonDown);
    QCOMPARE(closed.size(), 1);
    // A refused login ends the program in place of showing the menu that was asked for.
    QCOMPARE(m_menus->shown.size(), 0);
    QVERIFY(!launcher->comm1().IsOpen());
}

void TestLauncher::startInTrayWithoutATray_data() {
    QTest::addColumn<bool>("qtArea"); // Qt's own area (the offscreen platform has no tray), or a fake one
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("refuses");
    QTest::addColumn<QString>("why"); // the information box, empty when the tray takes the icon
    // Common ending of the failure texts. "\r" separates the lines within a box text.
    const QString fallBack = u8("\rメインメニューを表示して起動します。");
    const QString noTray =
        u8("タスクトレイに登録できません\rこのデスクトップにはタスクトレイ（通知領域）がありません。") +
        fallBack;
    // With Qt's own area the next two columns are not used.
    QTest::newRow("desktop without a tray") << true << false << false << noTray;
    QTest::newRow("fake desktop without a tray") << false << false << false << noTray;
    // The tray exists but does not take the icon, so the text leaves out the sentence about a
    // missing tray.
    QTest::newRow("tray refuses") << false << true << true << u8("タスクトレイに登録できません") + fallBack;
    QTest::newRow("tray works") << false << true << false << QString();
}

void TestLauncher::startInTrayWithoutATray() {
    QFETCH(bool, qtArea);
    QFETCH(bool, available);
    QFETCH(bool, refuses);
    QFETCH(QString, why);
    std::unique_ptr<FakeTrayArea> fake;
    if (!qtArea) {
        // Declared ahead of the Startup object below, so it outlives the launcher that has its
        // icon in it.
        fake = std::make_unique<FakeTrayArea>(available);
        fake->refuses = refuses;
    }
    // The option asks for the tray by itself; m_state->settings.OpenWindow is left alone.
    Startup startup(*m_state, m_dirs->programDir(), {.openWindow = 1, .hideSplash = true});
    // A tray that cannot be used is not a failed start: run() succeeds in each row.
    QVERIFY(startup.run().ok());
    QList<BoxRecorder::Box> information;
    // Boxes of other kinds are left out, as the row is about the notice on the tray.
    for (const BoxRecorder::Box& box : m_boxes->boxes())
        if (box.kind == BoxKind::Information)
            information.append(box);
    if (why.isEmpty()) {
        QVERIFY(startup.launcher()->inTaskTray());
        QVERIFY(!startup.launcher()->isVisible());
        QCOMPARE(information.size(), 0);
        return;
    }
    // Never started invisible: the launcher is shown, and the user told why.
    QVERIFY(!startup.launcher()->inTaskTray());
    QVERIFY(startup.launcher()->isVisible());
    QCOMPARE(information.size(), 1);
    QCOMPARE(information.at(0).text, why);
}

void TestLauncher::startupPlugsInItsWindows() {
    // The setting counts from 0 and the port's number from 1: 2 selects CommDevice[2] and becomes
    // port 3.
    m_state->settings.UsesCommPort = 2;
    // Also an index: entry 4 of the speeds is 19200, as checked below.
    m_state->settings.UsesCommSpeed = 4;
    m_state->settings.CommDevice[2] = m_pty->path;
    Startup startup(*m_state, m_dirs->programDir(), {.openWindow = 0, .hideSplash = true});
    QVERIFY(startup.run().ok());
    TfrmMain* launcher = startup.launcher();
    // The port settings reached Comm1, which is still closed.
    QCOMPARE(launcher->comm1().Port, 3);
    QCOMPARE(launcher->comm1().BaudRateUserDefined, 19200);
    QVERIFY(startup.about());
    QVERIFY(startup.changeIcon());

    // The version window opens modally from the menu.
    bool aboutShown = false;
    // Must be set before the trigger, which does not return until the modal window closes. The
    // lambda runs inside that loop, looks at the window and presses its button; without it the
    // test would hang.
    QTimer::singleShot(0, startup.about(), [&] {
        aboutShown = startup.about()->isVisible() && startup.about()->isModal();
        startup.about()->findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
    });
    entry(barMenu(*launcher, u8("ヘルプ(&H)")), u8("バージョン情報(&A)"))->trigger();
    // Shows that the timer's check ran while the window was up and modal, and did not just fire
    // beside it.
    QVERIFY(aboutShown);
    QVERIFY(!startup.about()->isVisible());
}

// ---- the icon choice dialog and the version window --------------------------------

void TestLauncher::iconChoiceStoresAndShowsThePicture() {
    // The role is left free here, so that the real dialog can take the place of a recording one.
    auto launcher = makeLauncher(TfrmMain::Start::Window, {WindowRole::ChangeIcon});
    m_host->adopt(WindowRole::ChangeIcon, std::make_unique<TfrmChangeIcon>(*m_host, *launcher));
    // The cast is right because the line above adopted exactly this type for the role.
    auto& dialog = static_cast<TfrmChangeIcon&>(*m_host->window(WindowRole::ChangeIcon));
    // Modal, as in the program; the dialog is answered once it is up.
    onEachOpening(&dialog, [&] {
        // Waits for the dialog's own loop: the callback comes at the opening, and the choice
        // should be made as a user would, with the list up.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.iconList()->setCurrentRow(7);
            dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
    });
    showAndActivate(*launcher);
    TIconListView* calls = launcher->callList();
    m_menus->choices = QStringList{u8("アイコンの変更(&I)")};
    // Row 3 is the broadcast call, so the choice has to end up in SameIconIndex.
    QTest::mouseClick(calls->viewport(), Qt::RightButton, {}, itemCentre(calls, 3));

    QCOMPARE(m_state->settings.SameIconIndex, 7);
    // The launcher's list shows the new picture at once, without another activation.
    QCOMPARE(calls->item(3)->icon().cacheKey(), launcher->imageList().at(7).cacheKey());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_boxes->texts(), QStringList());
    // The settings list did not change.
    QCOMPARE(m_state->settings.SetBellIconIndex, 10);

    // After a restart the picture is still there.
    launcher.reset();
    // A fresh state with just what the settings file gives it, as after a new start.
    AppState restarted;
    QVERIFY(LoadSettings(restarted.settings).isEmpty());
    // Gives the second launcher this test's pseudo-terminal whatever the file holds.
    restarted.settings.CommDevice[0] = m_pty->path;
    QCOMPARE(restarted.settings.SameIconIndex, 7);
    // Icons that were not chosen keep their defaults through saving and loading.
    QCOMPARE(restarted.settings.NormalIconIndex, 0);
    QCOMPARE(restarted.settings.SetOptionIconIndex, 15);
    {
        auto again = makeLauncher(TfrmMain::Start::Window, {}, &restarted);
        again->activationHandler();
        QCOMPARE(again->callList()->item(3)->icon().cacheKey(), again->imageList().at(7).cacheKey());
        // The host runs on the local restarted, which goes at the end of this function; cleanup()
        // would free the host too late.
        m_host.reset();
    }
}

void TestLauncher::iconChoiceDialog() {
    auto launcher = makeLauncher();
    launcher->activationHandler();
    TfrmChangeIcon dialog(*m_host, *launcher);
    QCOMPARE(dialog.windowTitle(), u8("アイコンの変更"));
    // Equal minimum and maximum sizes mean that the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->text(), u8("ｷｬﾝｾﾙ"));
    auto* help = dialog.findChild<QPushButton*>(QStringLiteral("HelpBtn"));
    QCOMPARE(help->text(), u8("ﾍﾙﾌﾟ(&H)"));

    // Each showing lists every picture afresh.
    dialog.show();
    TIconListView* list = dialog.iconList();
    QCOMPARE(list->count(), 19);
    for (int i = 0; i < 19; ++i) {
        QCOMPARE(list->item(i)->text(), QStringLiteral("ICON%1").arg(i));
        QCOMPARE(list->item(i)->icon().cacheKey(), launcher->imageList().at(i).cacheKey());
    }
    help->click();
    QCOMPARE(m_help->requests(), (QList<HelpRecorder::Request>{{HelpCommand::Context, 12}}));

    // A settings icon is the target; Cancel changes nothing.
    PopupCallIndex = -1;
    PopupSettingIndex = 4;
    list->setCurrentRow(3);
    dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_state->settings.SetOptionIconIndex, 15);

    // OK with nothing selected closes without change.
    dialog.show();
    // Still 19, not 38: showing the dialog again clears the list before filling it.
    QCOMPARE(list->count(), 19);
    // The row chosen before Cancel is forgotten, so OK now has nothing to store.
    QCOMPARE(list->selectedRow(), -1);
    dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_state->settings.SetOptionIconIndex, 15);
    // Without a choice nothing is saved, so the settings file has not even been created yet.
    QVERIFY(!QFile::exists(Registry(Hive::CurrentUser).fileName()));

    // OK with a picture: the settings icon changes, the calls list does not.
    dialog.show();
    list->setCurrentRow(0);
    dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    // From the default 15 to the 0 chosen; 0 is a real picture and must not be taken for "none".
    QCOMPARE(m_state->settings.SetOptionIconIndex, 0);
    QCOMPARE(launcher->settingList()->item(4)->icon().cacheKey(), launcher->imageList().at(0).cacheKey());
    QCOMPARE(m_state->settings.NormalIconIndex, 0);
    // Row 4 of the calls list is the timed call. It has the same row number as the target, so
    // mixing up the lists would change its 4.
    QCOMPARE(m_state->settings.TimeIconIndex, 4);
    // Read back into a new object, which shows that the choice reached the file and not just the
    // memory.
    Settings stored;
    QVERIFY(LoadSettings(stored).isEmpty());
    QCOMPARE(stored.SetOptionIconIndex, 0);
}

void TestLauncher::iconChoiceFailedSaveIsShown() {
    auto launcher = makeLauncher();
    launcher->activationHandler();
    TfrmChangeIcon dialog(*m_host, *launcher);
    const QString file = Registry(Hive::CurrentUser).fileName();
    // A directory in the file's place makes the writing fail for any user, where removed
    // permissions would not stop root.
    QVERIFY(QDir().mkdir(file)); // the settings file cannot be written
    PopupCallIndex = 0;
    PopupSettingIndex = -1;
    dialog.show();
    dialog.iconList()->setCurrentRow(5);
    dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes().at(0).kind, BoxKind::Error);
    // The box has to name the file, so the user knows what could not be written.
    QVERIFY2(m_boxes->texts().at(0).contains(file), qPrintable(m_boxes->texts().at(0)));
    // The dialog closes all the same; the box is the only sign of the failure.
    QVERIFY(!dialog.isVisible());
}

void TestLauncher::versionWindow() {
    TfrmAbout about;
    QCOMPARE(about.windowTitle(), u8("ZELQA ﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Version"));
    auto* panel = about.findChild<QFrame*>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    // Searched from the panel and not from the window, so the label has to lie inside it.
    auto* version = panel->findChild<QLabel*>(QStringLiteral("VersionLabel"));
    QVERIFY(version);
    QCOMPARE(version->text(), QStringLiteral("1.0"));
    // An embedded picture that failed to load would leave a null pixmap without any other error.
    QVERIFY(!about.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());

    about.show();
    auto* help = about.findChild<QPushButton*>(QStringLiteral("HelpBtn"));
    QCOMPARE(help->text(), u8("ﾍﾙﾌﾟ(&H)"));
    help->click();
    QCOMPARE(m_help->requests(), (QList<HelpRecorder::Request>{{HelpCommand::Context, 11}}));
    auto* close = about.findChild<QPushButton*>(QStringLiteral("CloseBtn"));
    QCOMPARE(close->text(), u8("閉じる"));
    close->click();
    QVERIFY(!about.isVisible());
}

// Pictures of the launcher's pages, the icon choice dialog and the version
// window for looking at them by eye: run under a real display (xvfb-run,
// QT_QPA_PLATFORM=xcb) with ZELQA_SCREENSHOT_DIR set. Skipped otherwise.
void TestLauncher::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    applyJapaneseFont(*qApp); // as the program does
    auto launcher = makeLauncher();
    // Not showAndActivate(), which would wait for an activation that may never come here.
    launcher->show();
    // Without a window manager nothing is activated.
    QVERIFY(QTest::qWaitForWindowExposed(launcher.get()));
    // Called directly in place of the activation, so the lists and the port are as in a running
    // program.
    launcher->activationHandler();
    // Gives the window time to paint before it is grabbed; the waits below do the same.
    QTest::qWait(200);
    launcher->callList()->setCurrentRow(3);
    QVERIFY(launcher->grab().save(out + QStringLiteral("/launcher-calls.png")));
    launcher->pageControl()->setCurrentIndex(1);
    QTest::qWait(100);
    QVERIFY(launcher->grab().save(out + QStringLiteral("/launcher-settings.png")));

    TfrmChangeIcon dialog(*m_host, *launcher);
    dialog.show();
    dialog.iconList()->setCurrentRow(7);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(100);
    QVERIFY(dialog.grab().save(out + QStringLiteral("/changeicon.png")));

    TfrmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::qWait(100);
    QVERIFY(about.grab().save(out + QStringLiteral("/about.png")));

    // popup() returns at once, unlike exec(), and does not go through the menu recorder, so the
    // real menu can be grabbed.
    launcher->popupMenu1()->popup(QPoint(100, 100));
    QTest::qWait(100);
    QVERIFY(launcher->popupMenu1()->grab().save(out + QStringLiteral("/popup.png")));
    launcher->popupMenu1()->hide();
    launcher->popupMenu2()->popup(QPoint(100, 100));
    QTest::qWait(100);
    QVERIFY(launcher->popupMenu2()->grab().save(out + QStringLiteral("/traymenu.png")));
    launcher->popupMenu2()->hide();

    // Each of the ten icons opened from the keyboard while its window is not
    // there yet: the whole screen with the launcher and the real box.
    dialog.hide();
    about.hide();
    launcher.reset(); // one tray icon identifier at a time
    auto bare =
        makeLauncher(TfrmMain::Start::Window, QList<WindowRole>(kWindowRoles.begin(), kWindowRoles.end()));
    bare->show();
    QVERIFY(QTest::qWaitForWindowExposed(bare.get()));
    bare->activationHandler();
    int shot = 0;
    // Takes the place of the box recorder for the pictures. The lambda refers to bare, out and
    // shot, so the earlier presenter must be back before these go.
    const BoxPresenter recorder = setBoxPresenter([&](BoxKind kind, const QString& text, BoxButtons buttons) {
        std::unique_ptr<QMessageBox> box = buildMessageBox(kind, text, buttons, bare.get());
        // Shown without exec(), so the box does not wait for an answer that nobody gives; it goes
        // when the lambda returns.
        box->show();
        if (QTest::qWaitForWindowExposed(box.get())) {
            QTest::qWait(100);
            // The whole screen, with the launcher behind the box. Two digits keep the files in
            // order, from missing-01.png to missing-10.png.
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                out + QStringLiteral("/missing-%1.png").arg(++shot, 2, 10, QLatin1Char('0')));
        }
        // Answers as if the user had pressed OK, so the launcher carries on with the next icon.
        return BoxAnswer::Ok;
    });
    for (int page = 0; page < 2; ++page) {
        bare->pageControl()->setCurrentIndex(page);
        TIconListView* view = page == 0 ? bare->callList() : bare->settingList();
        view->setFocus();
        view->setCurrentRow(0);
        QTest::keyClick(view, Qt::Key_Return);
        // Row 0 was opened before the loop, and four steps to the right reach the other four
        // icons.
        for (int row = 1; row < 5; ++row) {
            QTest::keyClick(view, Qt::Key_Right);
            QTest::keyClick(view, Qt::Key_Return);
        }
    }
    // Before the end of the test, as cleanup() expects to free the recorder with its own presenter
    // in place.
    setBoxPresenter(recorder);
    // Two pages of five icons; a box that never reached the screen is not counted and fails here.
    QCOMPARE(shot, 10);
}

// Widgets need a QApplication, so this test uses the full main and not the guiless one.
QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
