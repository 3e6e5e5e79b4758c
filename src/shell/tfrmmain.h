#pragma once

// The launcher, the program's main window: two pages of large icons (the
// five call modes and the five settings windows), "閉じる", the menu bar, the
// icon popup menu and, when the program starts in the task tray, the tray
// icon with its menu. Every other window is opened from here, modally.
// Closing it ends the program.
//
// Creation: a start in the task tray registers the tray icon (when the
// desktop has no notification area the launcher is shown instead, see
// trayFailure()); the window is centred; the tables are created empty.
//
// Activation (each time the launcher becomes the active window, after it
// had lost it): refill the two icon lists (they are filled at creation too,
// for a desktop that shows the window without activating it). The first
// activation also centres the window, runs the login check, opens the serial
// port Comm1 (an open error is shown and the launcher goes on with the port
// closed), opens the call window "OpenWindowKind" when "OpenWindow" is 2, and
// disables "ログファイルを開く(&O)" while the send log is off. In the task tray
// the first press on the tray icon runs it, before the tray menu opens.
// Activations while a window opened from here is running do not count.
//
// The login comes before everything else, whatever the display does: the
// first showing of the window runs the first activation as soon as the window
// is up, activated or not, and every way of opening something (the icons, the
// menus, the icon popup, the tray icon and its menu, help, the send log)
// first runs the first activation if nothing has run it yet, then opens
// nothing unless the login has been passed. So a tray press or a menu entry
// reached while the login dialog is up opens nothing, and a failed or
// abandoned login ends the program with nothing opened.
//
// Destruction frees the tables and closes Comm1.
//
// The windows of the icons and menu entries are opened by their role through
// the window host start-up hands in (setWindowHost); the host says in a box
// when the program does not have a window yet. The version window, which
// start-up creates before the host, is plugged in with setAboutOpener().
//
// Keyboard: Enter or Space on the current icon opens its window as a
// double-click does; the Menu key and Shift+F10 open the icon popup for it.

#include "modem/comm.h"
#include "widgets/help.h"
#include "widgets/windowhost.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QPushButton;

namespace Ui {
class TfrmMain;
}

class QAction;
class QMenu;
class QTabWidget;
class QTimer;
class TIconListView;
class TTaskTray;
struct AppState;
struct Settings;

// For which list the icon popup menu was last opened: the index of the item
// in that list, and -1 for the other list. Process-wide, kept until the next
// popup.
extern int PopupCallIndex;
extern int PopupSettingIndex;

// One item of an icon list.
struct LauncherIcon {
    const char* caption;      // UTF-8
    int Settings::*iconIndex; // its picture in the "Settings Icon" values
    WindowRole window;
    int helpContext;
};
extern const std::array<LauncherIcon, 5> kCallIcons;
extern const std::array<LauncherIcon, 5> kSettingIcons;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    enum class Start { Window, TaskTray };
    // Runs a window modally and returns when it has closed.
    using WindowOpener = std::function<void()>;
    // The login check of the first activation: false ends the program.
    using LoginCheck = std::function<bool()>;

    // The launcher comes before the window host (which is built on it): it
    // takes the state the host hands every window for itself.
    explicit TfrmMain(AppState& state, Start start = Start::Window, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Places the window in the middle of the screen.
    void centreOnScreen();

    // Refill the calls and the settings list from the icon settings.
    void FillCallIcons();
    void FillSettingIcons();

    // The host the windows are opened through; nullptr (before start-up has
    // one) opens nothing.
    void setWindowHost(WindowHost* host) { m_host = host; }
    WindowHost* windowHost() const { return m_host; }
    // Opens the window of role modally through the host.
    void openWindowOf(WindowRole role);
    // The version window ("バージョン情報").
    void setAboutOpener(WindowOpener opener) { m_aboutOpener = std::move(opener); }
    void openAbout();

    // The tray menu's "メインメニューを表示(&M)..." and "メインメニューを隠す(&H)",
    // also the window host's show and hide of the launcher.
    void showLauncher();
    void hideLauncher();

    void setLoginCheck(LoginCheck check) { m_loginCheck = std::move(check); }

    // The activation steps (also run by the window's activation).
    void activationHandler();
    bool firstActivationDone() const { return m_activated; }

    // Whether the launcher lives in the task tray (started there and the
    // tray icon could be registered).
    bool inTaskTray() const;
    // Why a start in the task tray fell back to the window, for the user; empty
    // when it did not.
    QString trayFailure() const { return m_trayFailure; }

    QTabWidget* pageControl() const;
    TIconListView* callList() const;
    TIconListView* settingList() const;
    const QList<QIcon>& imageList() const { return m_imageList1; }
    QMenu* popupMenu1() const { return m_popupMenu1; }
    QMenu* popupMenu2() const { return m_popupMenu2; }
    TTaskTray* taskTray1() const { return m_taskTray1; }
    QTimer* timeCallTimer() const { return m_timeCallTimer; }
    TComm& comm1() { return *m_comm1; }
    // "ログファイルを開く(&O)": the options window keeps it in step with "OutTransmission".
    QAction* openLogAction() const { return m_openLogAction; }

Q_SIGNALS:
    // The launcher was closed: the program ends.
    void closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QPushButton* closeButton() const;

    void createMenus();
    void startInTaskTray();
    void fillIcons(TIconListView* list, const std::array<LauncherIcon, 5>& icons);
    void openSelected(TIconListView* list, const std::array<LauncherIcon, 5>& icons);
    void listMouseDown(TIconListView* list, Qt::MouseButton button, const QPoint& globalPos);
    void popupFor(TIconListView* list, const QPoint& globalPos);
    void runModal(const std::function<void()>& open);
    void openPopupTarget();
    void helpPopupTarget();
    void openSendLog();
    void openHistory();
    void trayPressed(const QPoint& cursor);
    // Runs the first activation if nothing has yet; true once the login has
    // been passed and the launcher is not closing.
    bool loginPassed();
    void showHelp(HelpCommand command);

    std::unique_ptr<Ui::TfrmMain> m_ui;
    AppState& m_state;
    QList<QIcon> m_imageList1;
    QMenu* m_popupMenu1 = nullptr;
    QMenu* m_popupMenu2 = nullptr;
    QAction* m_openLogAction = nullptr;
    QAction* m_showAction = nullptr;
    QAction* m_hideAction = nullptr;
    TTaskTray* m_taskTray1 = nullptr;
    QTimer* m_timeCallTimer = nullptr;
    std::unique_ptr<TComm> m_comm1;
    WindowHost* m_host = nullptr;
    WindowOpener m_aboutOpener;
    LoginCheck m_loginCheck;
    QString m_trayFailure;
    bool m_activated = false;
    bool m_loginPassed = false;
    bool m_deactivated = false; // since the first activation
    bool m_inActivation = false;
    bool m_closing = false;
    int m_modalDepth = 0;
};
