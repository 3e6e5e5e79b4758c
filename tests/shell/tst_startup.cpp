// The start-up sequence: progress texts and load order, missing files, the
// splash and launcher visibility options, the hooks, ProgramDir from --dir or
// the working directory, and the launcher's own window.

#include "shell/startup.h"
#include "shell/commandline.h"
#include "modem/engine.h"
#include "modem/portwriter.h"
#include "widgets/tfrmmessagedetail.h"
#include "store/registry.h"
#include "shell/tfrmchangeicon.h"
#include "shell/iconlistview.h"
#include "shell/tfrmmain.h"
#include "shell/tfrmtitle.h"
#include "widgets/dialogs.h"
#include "shell/windowhostimpl.h"
#include "store/appstate.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/paths.h"
#include "faketrayarea.h"
#include "ptyport.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

// In load order. An index into this list serves as the step number of a file elsewhere, for
// example 4 for User.ZDF, so an entry moved here also moves the expected results of
// unreadableFileEndsStartup().
const QStringList kLoadTexts = {
    QStringLiteral("Loading Bell.ZDF..."),    QStringLiteral("Loading Convert.ZDF..."),
    QStringLiteral("Loading Fixed.ZDF..."),   QStringLiteral("Loading Kind.ZDF..."),
    QStringLiteral("Loading User.ZDF..."),    QStringLiteral("Loading Group.ZDF..."),
    QStringLiteral("Loading Message.ZDF..."), QStringLiteral("Loading TimeCall.ZDF..."),
};
// Compared letter for letter with what Startup emits, so the spelling must stay as it is. The
// first entry also marks the moment when loading is over and registration begins.
const QStringList kRegistryTexts = {
    QStringLiteral("Saveing ZDF Registry..."),
    QStringLiteral("Saveing TCF Registry..."),
    QStringLiteral("Saveing ZBF Registry..."),
};

// The whole log of a complete run: eight load texts, three registry texts and the form text,
// twelve in all. A run that stops early is compared with a part of kLoadTexts instead.
QStringList allProgressTexts() {
    return kLoadTexts + kRegistryTexts + QStringList{QStringLiteral("Form Createing...")};
}

// Counts in the same order as kLoadTexts, so that position n here belongs to load step n. For
// example position 4 is the user table, as kLoadTexts[4] is User.ZDF.
QList<qsizetype> rowCounts(const Tables& t) {
    return {t.bell.rowCount(), t.conv.rowCount(),  t.fix.rowCount(),     t.kind.rowCount(),
            t.user.rowCount(), t.group.rowCount(), t.message.rowCount(), t.timeCall.rowCount()};
}

// One or two rows in every data file of dir, written by the program's savers.
void writeDataFiles(const QString& dir) {
    // A Tables of its own, not the one in m_state, so the rows a test later finds in its state can
    // have come from the files alone.
    Tables t;
    t.bell.appendRow({"1", sj("フリーワード")});
    t.conv.appendRow({"1", sj("標準")});
    t.fix.appendRow({"1", sj("定型")});
    t.kind.appendRow({"0", sj("通常")});
    t.kind.appendRow({"1", sj("フリーワード")});
    t.user.appendRow({"1", sj("山田"), "0120", "1"});
    t.user.appendRow({"2", sj("川田"), "0121", "1"});
    t.group.appendRow({"1", sj("みんな")});
    t.message.appendRow({"1", sj("至急連絡"), "1"});
    t.timeCall.appendRow({"1", "daily"});
    // TimeCall is added to the list because all eight files have to exist: a test that expects no
    // boxes would otherwise get one for the missing file.
    const Status s = saveDataFiles(t, dir, kCallDataFiles + QList<DataFile>{DataFile::TimeCall});
    // A failure here returns from this helper only. It is recorded against the running test, but
    // the calling test goes on with its next line.
    QVERIFY2(s.ok(), qPrintable(s.error().message));
}

// Must follow writeDataFiles(): the two 2s are the kind and user tables at positions 3 and 4, and
// every other table gets one row.
const QList<qsizetype> kWrittenRows = {1, 1, 1, 2, 2, 1, 1, 1};

// Inode and modification time: a file replaced by a save gets a new inode.
std::pair<ino_t, qint64> stampOf(const QString& path) {
    // Zeroed first, and a stat that fails gives the pair {0, 0}. A caller has to check the inode
    // against 0, or two failures would compare as an unchanged file.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Seconds and nanoseconds in one number, so two saves within the same second still differ: 2 s
    // and 5 ns give 2000000005. The cast comes before the multiplication to have it done in 64
    // bits.
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Watches whether a widget is ever shown.
class ShowWatcher : public QObject {
public:
    // Goes to true and is not set back by the filter, so a widget that was shown briefly and
    // hidden again still counts as shown.
    bool shown = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show)
            shown = true;
        // False lets the event go on to the widget; true would swallow it and change the behaviour
        // being watched.
        return false;
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so no row sees
// tables or settings left by another. A Startup works on *m_state by reference; the tests keep it
// as a local variable, so it is gone before cleanup() frees that state.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void missingFilesReportedInLoadOrder();
    void hiddenSplashStillRunsEveryStep();
    void launcherShownUnlessTray_data();
    void launcherShownUnlessTray();
    void hooksRunAtTheirSteps();
    void programHooksUseTheStoredSettings();
    void windowsCreatedInOrderAndOwnedByTheHost();
    void hostGivesTheLaunchersParts();
    void engineWritesThroughTheLaunchersPort();
    void failedRegistrationIsReportedAndStartupGoesOn();
    void unreadableFileEndsStartup_data();
    void unreadableFileEndsStartup();
    void machineHiveWrittenOnlyWhenItChanges();
    void leftoversOfKilledSavesRemoved();
    void filesComeFromTheUserDataDirectory();
    void endingFreesTheTables();

    void startDir_data();
    void startDir();

    void launcherWindow();
    void closeButtonEndsTheLauncher();

    void screenshots();

private:
    // Behind a pointer so that init() can put a fresh state in place for each run of a test.
    // Startup and TfrmMain are given a reference to it.
    std::unique_ptr<AppState> m_state;
    // A desktop with a notification area, for the starts in the task tray.
    std::unique_ptr<FakeTrayArea> m_tray;
    // The port the launcher opens when it is activated.
    std::unique_ptr<PtyPort> m_port;
};

void TestStartup::init() {
    m_state = std::make_unique<AppState>();
    m_tray = std::make_unique<FakeTrayArea>();
    m_port = std::make_unique<PtyPort>(true);
}

// The reverse of the order in init(), with the state last.
void TestStartup::cleanup() {
    m_port.reset();
    m_tray.reset();
    m_state.reset();
}

// A missing file is no failure of the start: each one gives an error box and an empty table, and
// run() still succeeds with the launcher on screen. An unreadable file is different, see
// unreadableFileEndsStartup().
void TestStartup::missingFilesReportedInLoadOrder() {
    TempDirs dirs;
    BoxRecorder boxes;
    // Left over from before: the launcher's creation must empty the tables.
    m_state->tables.user.appendRow({"9", "old"});

    Startup startup(*m_state, dirs.programDir());
    // Starts true and is combined with "and" at each progress text, so a single step without a
    // visible splash makes it false for good.
    bool splashShownWhileLoading = true;
    connect(&startup, &Startup::progress, this, [&](const QString& text) {
        splashShownWhileLoading = splashShownWhileLoading && startup.splash()->isVisible();
        // The label shows the text when the step runs.
        QCOMPARE(startup.splash()->progressText(), text);
    });
    QVERIFY(startup.run().ok());

    QStringList expected;
    // The boxes name the files in upper case, unlike the progress texts, but in the same order.
    // BoxRecorder collects them, so the run does not wait for anybody to close a box.
    for (const char* name : {"BELL", "CONVERT", "FIXED", "KIND", "USER", "GROUP", "MESSAGE", "TIMECALL"})
        expected.append(
            QString::fromUtf8("[%1.ZDF] ファイルが見つかりませんでした。").arg(QString::fromLatin1(name)));
    QCOMPARE(boxes.texts(), expected);
    for (const BoxRecorder::Box& box : boxes.boxes())
        QCOMPARE(box.kind, BoxKind::Error);

    QCOMPARE(startup.progressLog(), allProgressTexts());
    QVERIFY(splashShownWhileLoading);
    QVERIFY(!startup.splash()->isVisible());
    QVERIFY(startup.launcher()->isVisible());
    // Round brackets make eight zeros; braces would make a list of the two numbers 8 and 0. The
    // user table counts 0 as well, so the row added before the start is gone.
    QCOMPARE(rowCounts(m_state->tables), QList<qsizetype>(8, 0));
    QCOMPARE(m_state->programDir, dirs.programDir());
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("ZELQA"));
}

void TestStartup::hiddenSplashStillRunsEveryStep() {
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    BoxRecorder boxes;

    // Hiding the splash must take away the window and nothing else: the progress signal still has
    // to carry the same twelve texts.
    Startup startup(*m_state, dirs.programDir(), {.openWindow = 0, .hideSplash = true});
    QSignalSpy progress(&startup, &Startup::progress);
    ShowWatcher watcher;
    // The splash exists only inside run(): watch it from its first progress text.
    QList<qsizetype> rowsWhenRegistering;
    // Runs at each progress text. Installing the same filter again does not make it act twice, and
    // the isVisible() test catches a splash that was already shown before the filter was there.
    connect(&startup, &Startup::progress, this, [&](const QString& text) {
        startup.splash()->installEventFilter(&watcher);
        watcher.shown = watcher.shown || startup.splash()->isVisible();
        if (text == kRegistryTexts.first())
            rowsWhenRegistering = rowCounts(m_state->tables);
    });
    QVERIFY(startup.run().ok());

    QVERIFY(!watcher.shown);
    QStringList seen;
    for (const QList<QVariant>& args : progress)
        seen.append(args.at(0).toString());
    QCOMPARE(seen, allProgressTexts());
    QCOMPARE(boxes.texts(), QStringList());
    // All eight files are in before the file types are registered.
    QCOMPARE(rowsWhenRegistering, kWrittenRows);
    // Counts alone would not notice damaged contents, so one Japanese name is compared after its
    // way through the file: row 1 is the second user.
    QCOMPARE(m_state->tables.user.UserName.at(1), sj("川田"));
    QVERIFY(startup.launcher()->isVisible());
}

// Only the value 1 keeps the launcher hidden. With 2 it is shown as with 0.
void TestStartup::launcherShownUnlessTray_data() {
    QTest::addColumn<int>("openWindow");
    QTest::addColumn<bool>("shown");
    QTest::newRow("launcher") << 0 << true;
    QTest::newRow("task tray") << 1 << false;
    QTest::newRow("chosen window") << 2 << true;
}

void TestStartup::launcherShownUnlessTray() {
    QFETCH(int, openWindow);
    QFETCH(bool, shown);
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    BoxRecorder boxes;
    // The task tray row relies on the FakeTrayArea made in init(), which gives the desktop a
    // notification area.
    Startup startup(*m_state, dirs.programDir(), {.openWindow = openWindow, .hideSplash = false});
    QVERIFY(startup.run().ok());
    QCOMPARE(startup.launcher()->isVisible(), shown);
    QCOMPARE(rowCounts(m_state->tables), kWrittenRows);
}

// All hooks and the progress signal write into one list, so their order relative to each other can
// be compared, not just that each of them ran.
void TestStartup::hooksRunAtTheirSteps() {
    TempDirs dirs;
    BoxRecorder boxes;
    QStringList events;
    StartupHooks hooks;
    // The options come by reference and what is written here replaces those passed to the
    // constructor: the test passes the defaults and later finds openWindow at 1.
    hooks.readSettings = [&](StartupOptions& options) {
        events.append(QStringLiteral("settings"));
        options.openWindow = 1;
        options.hideSplash = true;
    };
    // The hooks must exist before the Startup that takes them, so they reach it through this
    // pointer. It is set right after construction and must be set before run(), since two of the
    // hooks follow it.
    Startup* running = nullptr;
    hooks.removeLeftovers = [&] { events.append(QStringLiteral("leftovers in ") + m_state->programDir); };
    hooks.registerFileTypes = [&]() -> Status {
        events.append(QStringLiteral("register after ") + running->progressLog().last());
        return {};
    };
    // Called once for each window role, but noted for the first role only, which gives one entry
    // in the list. Returning null is allowed and means there is no such window.
    hooks.createWindows = [&](WindowRole role, WindowHost&) -> std::unique_ptr<QDialog> {
        if (role == kWindowRoles.front())
            events.append(QStringLiteral("windows after ") + running->progressLog().last());
        return nullptr;
    };
    Startup startup(*m_state, dirs.programDir(), {}, hooks);
    running = &startup;
    connect(&startup, &Startup::progress, this, [&](const QString& text) { events.append(text); });
    QVERIFY(startup.run().ok());

    QCOMPARE(events.first(), QStringLiteral("settings"));
    QCOMPARE(events.at(1), QStringLiteral("leftovers in ") + dirs.programDir());
    // The list holds 16 entries: settings at 0, leftovers at 1, the eight load texts at 2 to 9 and
    // the remaining six from 10. As mid(10) runs to the end, it also proves that nothing comes
    // after the windows.
    QCOMPARE(events.mid(2, 8), kLoadTexts);
    QCOMPARE(events.mid(10), (QStringList{
                                 kRegistryTexts[0],
                                 kRegistryTexts[1],
                                 kRegistryTexts[2],
                                 QStringLiteral("register after ") + kRegistryTexts[2],
                                 QStringLiteral("Form Createing..."),
                                 QStringLiteral("windows after Form Createing..."),
                             }));
    // The options the settings gave are the ones used.
    QCOMPARE(startup.options().openWindow, 1);
    QVERIFY(!startup.launcher()->isVisible());
}

// The same path with the program's real hooks. The settings are put into the registry before the
// start, so they have to be read before the first window is shown to have their effect.
void TestStartup::programHooksUseTheStoredSettings() {
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    Registry user(Hive::CurrentUser);
    const QString option = QStringLiteral("\\SoftWare\\VESK\\ZELQA\\Settings Option");
    // Stored as text; readSettings has to turn "1" into the number that is later found in
    // settings.OpenWindow.
    QVERIFY(user.setValue(option, QStringLiteral("OpenWindow"), QStringLiteral("1")).ok());
    // The value name is spelled as it is stored. With "2" here the splash must not appear, which
    // the watcher below checks.
    QVERIFY(user.setValue(option, QStringLiteral("SplushWindowShow"), QStringLiteral("2")).ok());
    BoxRecorder boxes;

    Startup startup(*m_state, dirs.programDir(), {}, programHooks(*m_state));
    ShowWatcher watcher;
    connect(&startup, &Startup::progress, this, [&](const QString&) {
        startup.splash()->installEventFilter(&watcher);
        watcher.shown = watcher.shown || startup.splash()->isVisible();
    });
    QVERIFY(startup.run().ok());

    QCOMPARE(m_state->settings.OpenWindow, 1);
    QVERIFY(!watcher.shown);
    QVERIFY(!startup.launcher()->isVisible());
    QCOMPARE(boxes.texts(), QStringList());
    const Registry machine(Hive::LocalMachine);
    // The icon path is built from the program directory of this run, followed by the number of the
    // icon within the file.
    QCOMPARE(machine.defaultValue(QStringLiteral("SOFTWARE\\Classes\\ZELQA.TCF\\DefaultIcon")),
             std::optional<QString>(dirs.programDir() + QStringLiteral("ZELQA.EXE,7")));
}

// Every window in kWindowRoles in that order, each made with the host and
// owned by it; at the end the progress window goes first, even from inside
// the call window that last showed it (which would otherwise delete it
// twice).
void TestStartup::windowsCreatedInOrderAndOwnedByTheHost() {
    TempDirs dirs;
    BoxRecorder boxes;
    QList<WindowRole> asked;
    QList<WindowHost*> hosts;
    // Declared outside the inner block because it is filled while Startup is being destroyed at
    // the end of that block.
    QStringList destroyed;
    QDialog* normalCall = nullptr;
    StartupHooks hooks;
    hooks.createWindows = [&](WindowRole role, WindowHost& host) -> std::unique_ptr<QDialog> {
        asked.append(role);
        hosts.append(&host);
        // Two real windows are enough to see ownership and the order of destruction. The other
        // roles get null, which must be accepted too.
        if (role != WindowRole::NormalCall && role != WindowRole::LoginPassword)
            return nullptr;
        auto window = std::make_unique<QDialog>();
        window->setWindowTitle(windowCaption(role));
        // The caption is copied into the handler: when destroyed is emitted the dialog part of the
        // object is already gone, so its title could no longer be asked for.
        connect(window.get(), &QObject::destroyed, this,
                [&destroyed, caption = windowCaption(role)] { destroyed.append(caption); });
        if (role == WindowRole::NormalCall)
            normalCall = window.get();
        return window;
    };
    {
        Startup startup(*m_state, dirs.programDir(), {.openWindow = 0, .hideSplash = true}, hooks);
        QVERIFY(startup.run().ok());
        // ChangeIcon and MessageDetail are not asked of the hook. Startup has these two itself, as
        // changeIcon() and messageDetail(), and the host still finds the icon window by its role.
        QList<WindowRole> expected(kWindowRoles.begin(), kWindowRoles.end());
        expected.removeAll(WindowRole::ChangeIcon);
        expected.removeAll(WindowRole::MessageDetail);
        QCOMPARE(asked, expected);
        for (WindowHost* host : hosts)
            QCOMPARE(host, static_cast<WindowHost*>(startup.host()));
        QCOMPARE(startup.launcher()->windowHost(), static_cast<WindowHost*>(startup.host()));
        QCOMPARE(startup.host()->window(WindowRole::NormalCall), normalCall);
        QCOMPARE(startup.host()->window(WindowRole::ChangeIcon), startup.changeIcon());
        QVERIFY(!startup.host()->window(WindowRole::SetBell));
        connect(startup.messageDetail(), &QObject::destroyed, this,
                [&] { destroyed.append(QStringLiteral("detail")); });
        connect(startup.changeIcon(), &QObject::destroyed, this,
                [&] { destroyed.append(QStringLiteral("icons")); });
        // This makes the call window the parent of the progress window, and a Qt parent deletes
        // its children. That is the situation in which the order of the end matters.
        startup.messageDetail()->showFor(normalCall);
        QCOMPARE(startup.messageDetail()->parentWidget(), normalCall);
    }
    // The exact list shows the order and also that each window is destroyed once: a second
    // deletion would add an entry or crash.
    QCOMPARE(destroyed, (QStringList{QStringLiteral("detail"), QStringLiteral("ZELQA Login Password"),
                                     QString::fromUtf8("通常呼出し"), QStringLiteral("icons")}));
}

// What the host hands a window is the launcher's own: Comm1 and its
// reopening with the port settings in force, the timer, the log entry, the
// launcher's show and hide; a window opened twice re-initialises twice; a
// window not there yet says so.
void TestStartup::hostGivesTheLaunchersParts() {
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    BoxRecorder boxes;
    Startup startup(*m_state, dirs.programDir(), {.openWindow = 0, .hideSplash = true});
    QVERIFY(startup.run().ok());
    // References into parts owned by Startup, valid as long as the local startup is.
    ShellWindowHost& host = *startup.host();
    TfrmMain& launcher = *startup.launcher();
    QCOMPARE(&host.comm(), &launcher.comm1());
    QCOMPARE(&host.messageDetail(), startup.messageDetail());

    // Comm1 closed since start-up (no activation yet): reopened on the port
    // the settings name now.
    QVERIFY(!host.comm().IsOpen());
    // The setting counts from 0 and the port from 1: UsesCommPort 1 picks CommDevice[1] and is
    // seen as Port 2 below.
    m_state->settings.UsesCommPort = 1;
    m_state->settings.CommDevice[1] = m_port->path;
    QVERIFY(host.reopenComm().ok());
    QVERIFY(host.comm().IsOpen());
    QCOMPARE(host.comm().Port, 2);
    QCOMPARE(host.comm().OpenDevice(), m_port->path);
    // Reopening closes the old port first, so a failure leaves none open: IsOpen() is false
    // afterwards, although the port was open before the call. The error is returned and no box
    // appears.
    m_state->settings.CommDevice[1] = dirs.path(QStringLiteral("no-such-tty"));
    const Status failed = host.reopenComm();
    QVERIFY(!failed.ok());
    QVERIFY2(failed.error().message.startsWith(QString::fromUtf8("オープンエラー")),
             qPrintable(failed.error().message));
    QVERIFY(!host.comm().IsOpen());
    QCOMPARE(boxes.texts(), QStringList()); // the caller shows it
    // The device is back.
    m_state->settings.CommDevice[1] = m_port->path;
    QVERIFY(host.reopenComm().ok());
    QVERIFY(host.comm().IsOpen());

    QVERIFY(!host.timeCallTimerActive());
    // Each switch is set through the host and read at the launcher, which shows that both act on
    // the same object and that the host keeps no copy.
    host.startTimeCallTimer();
    QVERIFY(launcher.timeCallTimer()->isActive());
    QVERIFY(host.timeCallTimerActive());
    host.stopTimeCallTimer();
    QVERIFY(!launcher.timeCallTimer()->isActive());
    host.setLogMenuEnabled(false);
    QVERIFY(!launcher.openLogAction()->isEnabled());
    host.setLogMenuEnabled(true);
    QVERIFY(launcher.openLogAction()->isEnabled());
    host.hideLauncher();
    QVERIFY(!launcher.isVisible());
    host.showLauncher();
    QVERIFY(launcher.isVisible());
    QVERIFY(!host.inTaskTray());

    // The icon choice, opened twice: its pictures listed afresh each time,
    // so a picture left selected from the first opening is gone.
    auto* icons = startup.changeIcon();
    int openings = 0;
    bool openAgainInside = false;
    // A value that is neither Rejected (0) nor Accepted (1), so a nested opening that never
    // happened cannot pass for one that was refused.
    int inside = -2;
    onEachOpening(icons, [&] {
        ++openings;
        // openWindow() does not return until the window is closed. The zero timer runs once the
        // window has its event loop, looks at the list and rejects the window; without it the test
        // would hang here.
        QTimer::singleShot(0, icons, [&] {
            QCOMPARE(icons->iconList()->count(), 19);
            QCOMPARE(icons->iconList()->selectedRow(), -1);
            // Leaves a selection behind on purpose. At the next opening the check for -1 above
            // would fail if the list had not been filled again.
            icons->iconList()->setCurrentRow(3);
            // The nested call returns Rejected at once and leaves the outer window open, which the
            // reject() below then closes.
            if (openAgainInside)
                inside = host.openWindow(WindowRole::ChangeIcon);
            icons->reject();
        });
    });
    QCOMPARE(host.openWindow(WindowRole::ChangeIcon), int(QDialog::Rejected));
    QCOMPARE(host.openWindow(WindowRole::ChangeIcon), int(QDialog::Rejected));
    QCOMPARE(openings, 2);
    // Opened again while open (the tray menu reaches past a modal window):
    // brought forward, not run a second time inside itself.
    openAgainInside = true;
    QCOMPARE(host.openWindow(WindowRole::ChangeIcon), int(QDialog::Rejected));
    QCOMPARE(inside, int(QDialog::Rejected));
    // Three and not four: the two plain openings and the outer one of the last call. The nested
    // call did not count as an opening.
    QCOMPARE(openings, 3);

    // No window was made for this role, so the host answers with an information box and the result
    // of a cancelled window. It is the first box of the whole test, so the failed reopening above
    // showed none.
    QCOMPARE(host.openWindow(WindowRole::SetOption), int(QDialog::Rejected));
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().at(0).kind, BoxKind::Information);
    QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("「オプション設定」の画面はまだありません。")});
}

void TestStartup::engineWritesThroughTheLaunchersPort() {
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    BoxRecorder boxes;
    {
        Startup startup(*m_state, dirs.programDir());
        QVERIFY(startup.run().ok());
        QVERIFY(startup.engine());
        QCOMPARE(&startup.host()->engine(), startup.engine());
        QCOMPARE(&startup.host()->state(), m_state.get());
        // The engine knows its port by a base type. The cast gives null if the engine was set up
        // with another kind of writer, and the check below stops the test before the pointer is
        // used.
        auto* writer = dynamic_cast<TCommWriter*>(&startup.engine()->port());
        QVERIFY(writer);
        // Compares addresses: the engine must write through the very port object the launcher
        // opens and closes, not through a second one on the same device.
        QCOMPARE(&writer->comm(), &startup.launcher()->comm1());
        QVERIFY(startup.messageDetail());
        QCOMPARE(startup.messageDetail()->windowTitle(), QString::fromUtf8("メッセージ送信中"));
    }
}

void TestStartup::failedRegistrationIsReportedAndStartupGoesOn() {
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    BoxRecorder boxes;
    StartupHooks hooks;
    int calls = 0;
    // Only this hook is set; the others stay empty, which Startup has to allow.
    hooks.registerFileTypes = [&]() -> Status {
        ++calls;
        return Error{Error::Kind::Io, QStringLiteral("TCF: denied")};
    };
    Startup startup(*m_state, dirs.programDir(), {}, hooks);
    QVERIFY(startup.run().ok());
    // One call and one box: a failed registration is reported with the text of the error, is not
    // tried again and does not keep the launcher from appearing.
    QCOMPARE(calls, 1);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("TCF: denied")});
    QCOMPARE(boxes.boxes().at(0).kind, BoxKind::Error);
    QVERIFY(startup.launcher()->isVisible());
}

void TestStartup::unreadableFileEndsStartup_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("step"); // its place in the load order
    QTest::addColumn<bool>("directory");
    // A directory in place of the file cannot be read as one even by root, so these rows also run
    // where the row without read permission is skipped. First, middle and last place in the load
    // order are covered.
    QTest::newRow("BELL.ZDF a directory") << QStringLiteral("BELL.ZDF") << 0 << true;
    QTest::newRow("USER.ZDF a directory") << QStringLiteral("USER.ZDF") << 4 << true;
    QTest::newRow("TIMECALL.ZDF a directory") << QStringLiteral("TIMECALL.ZDF") << 7 << true;
    QTest::newRow("USER.ZDF not readable") << QStringLiteral("USER.ZDF") << 4 << false;
}

void TestStartup::unreadableFileEndsStartup() {
    QFETCH(QString, fileName);
    QFETCH(int, step);
    QFETCH(bool, directory);
    // File modes do not hold root back, so the file would load and the test would fail for the
    // wrong reason.
    if (!directory && ::geteuid() == 0)
        QSKIP("root reads a file of mode 0000");
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    const QString path = dirs.path(fileName);
    QVERIFY(QFile::exists(path));
    if (directory) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    } else {
        QVERIFY(QFile::setPermissions(path, {}));
    }
    BoxRecorder boxes;
    bool registered = false;
    StartupHooks hooks;
    hooks.registerFileTypes = [&]() -> Status {
        registered = true;
        return {};
    };

    Startup startup(*m_state, dirs.programDir(), {}, hooks);
    // The splash stays on top: it must be gone when the box comes.
    bool splashWithBox = false;
    // setBoxPresenter() returns the presenter it replaces. Setting an empty one is the way to get
    // hold of the recorder's, which the wrapper below then calls, so boxes are still recorded.
    const BoxPresenter record = setBoxPresenter({});
    // Looks at the splash at the moment a box comes up; after run() it would be too late to tell
    // which of them went first.
    setBoxPresenter([&](BoxKind kind, const QString& text, BoxButtons buttons) {
        splashWithBox = splashWithBox || startup.splash()->isVisible();
        return record(kind, text, buttons);
    });
    const Status run = startup.run();
    // Put back before any check can leave the function, since the wrapper refers to local
    // variables of this test.
    setBoxPresenter(record);

    QVERIFY(!splashWithBox);
    QVERIFY(!run.ok());
    QCOMPARE(run.error().kind, Error::Kind::Io);
    // The same message is shown in the box and returned, and there is one box only, so the caller
    // need not show it again.
    QCOMPARE(boxes.texts(), QStringList{run.error().message});
    QCOMPARE(boxes.boxes().at(0).kind, BoxKind::Error);
    QVERIFY2(run.error().message.contains(fileName), qPrintable(run.error().message));
    QVERIFY2(run.error().message.contains(QString::fromUtf8("ZELQA を終了します")),
             qPrintable(run.error().message));
    // Nothing after the file: no later file, no registration, no launcher.
    QCOMPARE(startup.progressLog(), kLoadTexts.mid(0, step + 1));
    QVERIFY(!registered);
    QVERIFY(!startup.splash()->isVisible());
    QVERIFY(!startup.launcher()->isVisible());
    // The tables after the failing one stay empty. With step 4, mid(5) leaves 3 of the 8 counts,
    // and 7 - 4 is 3; with step 7 both sides are empty lists.
    QCOMPARE(rowCounts(m_state->tables).mid(step + 1), QList<qsizetype>(7 - step, 0));
}

void TestStartup::machineHiveWrittenOnlyWhenItChanges() {
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    BoxRecorder boxes;
    const QString hive = Registry(Hive::LocalMachine).fileName();
    // Each call is a complete start and end, because Startup is destroyed when the lambda returns.
    // A failed check leaves the lambda, not the test.
    const auto start = [&](const QString& dir) {
        Startup startup(*m_state, dir, {}, programHooks(*m_state));
        QVERIFY(startup.run().ok());
    };
    start(dirs.programDir());
    const auto first = stampOf(hive);
    QVERIFY(first.first != 0);

    start(dirs.programDir());
    // Inode and time are both the same, so the file was neither replaced nor written again with
    // equal contents.
    QCOMPARE(stampOf(hive), first);

    // Started from elsewhere: the icons name the new directory.
    const QString other = dirs.path(QStringLiteral("other/"));
    // The new directory has no data files, so this start puts up boxes about them. The test does
    // not look at the boxes, as only the hive matters here.
    QVERIFY(QDir().mkdir(other));
    start(other);
    QVERIFY(stampOf(hive) != first);
    const RegistryView machine = Registry(Hive::LocalMachine).read();
    QCOMPARE(machine.value(QStringLiteral("SOFTWARE\\Classes\\ZELQA.ZBF\\DefaultIcon"), QString()),
             std::optional<QString>(other + QStringLiteral("ZELQA.EXE,9")));
    QCOMPARE(machine.value(QStringLiteral("SOFTWARE\\Classes\\.TCF"), QString()),
             std::optional<QString>(QStringLiteral("ZELQA.TCF")));
}

void TestStartup::leftoversOfKilledSavesRemoved() {
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    // One of the settings store, one of a data file, both an hour old.
    const QStringList leftovers = {
        QDir(dirs.configDir()).filePath(QStringLiteral(".HKEY_CURRENT_USER.ini.zelqa-tmp-Ab12Cd")),
        dirs.path(QStringLiteral(".BELL.ZDF.zelqa-tmp-Ab12Cd")),
    };
    for (const QString& leftover : leftovers) {
        {
            // In a block of its own so that the file is closed before its times are set below.
            QFile f(leftover);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        struct timeval times[2] = {};
        ::gettimeofday(&times[0], nullptr);
        // utimes() takes the access time first and the modification time second; both are set to
        // 3600 seconds ago.
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        QCOMPARE(::utimes(QFile::encodeName(leftover).constData(), times), 0);
    }
    BoxRecorder boxes;

    Startup startup(*m_state, dirs.programDir(), {}, programHooks(*m_state));
    QVERIFY(startup.run().ok());
    // One leftover lies in the settings directory and one in the program directory, so the
    // clean-up has to go through both.
    for (const QString& leftover : leftovers)
        QVERIFY2(!QFile::exists(leftover), qPrintable(leftover));
    QCOMPARE(boxes.texts(), QStringList());
}

void TestStartup::filesComeFromTheUserDataDirectory() {
    // Without --dir the program works in the user's data directory, wherever
    // it was started from; one that holds data is used as it is.
    TempDirs dirs;
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const QString userDir = dataHome.path() + QStringLiteral("/zelqa/");
    QVERIFY(QDir().mkpath(userDir));
    writeDataFiles(userDir);
    const QByteArray previousHome = qgetenv("XDG_DATA_HOME");
    // Points the user's data directory at a temporary one while the directory is chosen, so the
    // real data of whoever runs the test is not used.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const Result<QString> dir = startDirFromArguments({QStringLiteral("zelqa")}, dirs.programDir());
    QVERIFY(dir.ok());
    // An empty result is no error: it means that no directory was asked for and leaves the choice
    // to datadir::choose().
    QCOMPARE(dir.value(), QString());
    const Result<datadir::Chosen> chosen = datadir::choose(dir.value());
    qputenv("XDG_DATA_HOME", previousHome);
    QVERIFY(chosen.ok());
    QCOMPARE(chosen.value().dir, userDir);
    // An existing directory with data is taken without any remark to the user.
    QCOMPARE(chosen.value().note, QString());

    BoxRecorder boxes;
    Startup startup(*m_state, chosen.value().dir);
    QVERIFY(startup.run().ok());
    QCOMPARE(m_state->programDir, userDir);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(rowCounts(m_state->tables), kWrittenRows);
}

// The state outlives Startup here, so the tables are emptied by the end of Startup and not by the
// end of the state.
void TestStartup::endingFreesTheTables() {
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    BoxRecorder boxes;
    {
        Startup startup(*m_state, dirs.programDir());
        QVERIFY(startup.run().ok());
        QCOMPARE(rowCounts(m_state->tables), kWrittenRows);
    }
    QCOMPARE(rowCounts(m_state->tables), QList<qsizetype>(8, 0));
}

void TestStartup::startDir_data() {
    QTest::addColumn<QStringList>("arguments");
    // The expected start dir below the base, "-" for none (the user's data
    // directory), or "" for an error.
    QTest::addColumn<QString>("subdir");
    QTest::addColumn<QString>("error");
    const QString hint = QString::fromUtf8("使い方は zelqa --help で確かめてください。");
    QTest::newRow("none") << QStringList{} << QStringLiteral("-") << QString();
    QTest::newRow("--dir DIR") << QStringList{QStringLiteral("--dir"), QStringLiteral("data")}
                               << QStringLiteral("data") << QString();
    QTest::newRow("--dir=DIR") << QStringList{QStringLiteral("--dir=data")} << QStringLiteral("data")
                               << QString();
    // There is no directory x, and still no error is expected: an earlier --dir is dropped without
    // being looked at.
    QTest::newRow("last wins") << QStringList{QStringLiteral("--dir=x"), QStringLiteral("--dir"),
                                              QStringLiteral("data")}
                               << QStringLiteral("data") << QString();
    QTest::newRow("no value") << QStringList{QStringLiteral("--dir")} << QString()
                              << QString::fromUtf8("オプション「--dir」の後に DIR を指定してください。") +
                                     hint;
    QTest::newRow("empty value") << QStringList{QStringLiteral("--dir=")} << QString()
                                 << QString::fromUtf8("オプション「--dir」の後に DIR を指定してください。") +
                                        hint;
    QTest::newRow("unknown") << QStringList{QStringLiteral("BELL.ZDF")} << QString()
                             << QString::fromUtf8("余分な引数「BELL.ZDF」があります。") + hint;
    // The message names the option without its "=1" part.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frob=1")} << QString()
                                    << QString::fromUtf8("不明なオプション「--frob」です。") + hint;
    QTest::newRow("missing dir") << QStringList{QStringLiteral("--dir"), QStringLiteral("nowhere")}
                                 << QString()
                                 << QString::fromUtf8("[nowhere] ディレクトリが見つかりませんでした。");
}

void TestStartup::startDir() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, subdir);
    QFETCH(QString, error);
    TempDirs dirs;
    const QString base = dirs.programDir();
    // The one directory that exists below the base, so "nowhere" in the last row is really
    // missing.
    QVERIFY(QDir(base).mkdir(QStringLiteral("data")));
    // The list begins with the program name, as the arguments of a process do; the rows hold what
    // follows it.
    const Result<QString> dir = startDirFromArguments(QStringList{QStringLiteral("zelqa")} + arguments, base);
    if (subdir.isEmpty()) {
        QVERIFY(!dir.ok());
        QCOMPARE(dir.error().message, error);
    } else if (subdir == QStringLiteral("-")) {
        QVERIFY(dir.ok());
        QCOMPARE(dir.value(), QString());
    } else {
        QVERIFY(dir.ok());
        // Both sides go through programDirFrom(), so the test compares the directory meant and not
        // the way its path is written.
        QCOMPARE(programDirFrom(dir.value()), programDirFrom(base + subdir));
    }
}

void TestStartup::launcherWindow() {
    TfrmMain launcher{*m_state};
    QCOMPARE(launcher.windowTitle(), QStringLiteral("ZELQA - Pagewick for Windows95 -"));
    QVERIFY(!(launcher.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(launcher.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal smallest and largest sizes are what makes a window's size fixed in Qt.
    QCOMPARE(launcher.minimumSize(), launcher.maximumSize());
    // The position is already set by the constructor: the launcher has not been shown at this
    // point.
    QCOMPARE(launcher.pos(), centredIn(QGuiApplication::primaryScreen()->availableGeometry(),
                                       launcher.frameGeometry().size()));

    auto* pages = launcher.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    QVERIFY(pages);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(0), QString::fromUtf8("呼び出し"));
    QCOMPARE(pages->tabText(1), QString::fromUtf8("設定"));
    for (const char* name : {"ListView1", "ListView2"}) {
        auto* list = launcher.findChild<QListWidget*>(QString::fromLatin1(name));
        QVERIFY(list);
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->count(), 5);
    }
    auto* close = launcher.findChild<QPushButton*>(QStringLiteral("Button1"));
    QVERIFY(close);
    QCOMPARE(close->text(), QString::fromUtf8("閉じる"));
}

void TestStartup::closeButtonEndsTheLauncher() {
    TfrmMain launcher{*m_state};
    QSignalSpy closed(&launcher, &TfrmMain::closed);
    launcher.show();
    QVERIFY(QTest::qWaitForWindowExposed(&launcher));
    // The click is delivered before mouseClick() returns, so the checks follow without waiting.
    // The button has to hide the window and emit closed exactly once.
    QTest::mouseClick(launcher.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    QVERIFY(!launcher.isVisible());
    QCOMPARE(closed.size(), 1);
}

// Pictures of the splash and the launcher for looking at them by eye: run
// this test under a real display (xvfb-run, QT_QPA_PLATFORM=xcb) with
// ZELQA_SCREENSHOT_DIR set. Skipped otherwise.
void TestStartup::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    TempDirs dirs;
    writeDataFiles(dirs.programDir());
    BoxRecorder boxes;
    Startup startup(*m_state, dirs.programDir());
    connect(&startup, &Startup::progress, this, [&](const QString& text) {
        // Takes the pictures at one text only, "Loading User.ZDF...", when the splash is up and
        // loading is about half done.
        if (text != kLoadTexts.at(4))
            return;
        // Runs the event loop for a moment so that the splash is painted; loading stands still
        // meanwhile, as the slot is called from within the step.
        QTest::qWait(200);
        startup.splash()->grab().save(out + QStringLiteral("/splash.png"));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(out + QStringLiteral("/screen-splash.png"));
    });
    QVERIFY(startup.run().ok());
    QVERIFY(QTest::qWaitForWindowExposed(startup.launcher()));
    QTest::qWait(200);
    QVERIFY(startup.launcher()->grab().save(out + QStringLiteral("/launcher.png")));
    // Page 1 is the settings page, so both pages of the launcher get a picture.
    startup.launcher()->pageControl()->setCurrentIndex(1);
    QVERIFY(startup.launcher()->grab().save(out + QStringLiteral("/launcher-settings.png")));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(out + QStringLiteral("/screen-launcher.png"));
}

// Makes the application object that the widgets need and runs the tests. The moc file is included
// after it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
