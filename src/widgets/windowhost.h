#pragma once

// The window host: everything a window needs from the rest of the program.
//
// Every window in kWindowRoles is created once at start-up and lives until
// the end, and every one takes the host as the first argument of its
// constructor. The host is the one services object of the program: the
// tables, the settings and ProgramDir (state()), the transmission engine the
// call runners drive (engine()), the launcher, the progress window, Comm1,
// the timed-call timer, the log menu entry, and the other windows, opened or
// reached by their role. A window holds no pointer to another window and no
// global: the edit call needs look-up dialogs created after it, and the
// launcher needs all of them, so each asks the host at the moment it uses
// them. That is also what keeps the call windows from linking the settings
// windows: the normal call's "設定" buttons open the users and the messages
// windows by their role. Tests hand a window a fake host
// (tests/common/fakewindowhost.h).
//
// A window re-initialises (its "window shown" steps) once per opening, with
// onEachOpening (widgets/dialogs.h) in its constructor: never on an
// activation, which a window manager also gives a dialog each time a box it
// showed closes.

#include "store/result.h"

#include <QString>

#include <array>
#include <functional>

class QDialog;
class TComm;
class TfrmMessageDetail;
class TransmitEngine;
struct AppState;

// The windows a host owns, in the order start-up creates them.
enum class WindowRole {
    SetBell,
    SetDial,
    SetModem,
    ChangeIcon,
    SetMessage,
    NormalCall,
    MessageDetail,
    EditCall,
    ReferenceTel,
    ReferenceMessage,
    SameCall,
    TimeCall,
    InputBox,
    WaitTimeCall,
    SetOption,
    ContinueCall,
    SetLoginPassword,
    ConfirmPassword,
    LoginPassword,
};

inline constexpr std::array<WindowRole, 19> kWindowRoles = {
    WindowRole::SetBell,          WindowRole::SetDial,          WindowRole::SetModem,
    WindowRole::ChangeIcon,       WindowRole::SetMessage,       WindowRole::NormalCall,
    WindowRole::MessageDetail,    WindowRole::EditCall,         WindowRole::ReferenceTel,
    WindowRole::ReferenceMessage, WindowRole::SameCall,         WindowRole::TimeCall,
    WindowRole::InputBox,         WindowRole::WaitTimeCall,     WindowRole::SetOption,
    WindowRole::ContinueCall,     WindowRole::SetLoginPassword, WindowRole::ConfirmPassword,
    WindowRole::LoginPassword,
};

// The window's caption, for the boxes that name it ("通常呼出し"). The input
// box has none of its own: each use sets it.
inline QString windowCaption(WindowRole role) {
    switch (role) {
    case WindowRole::SetBell:
        return QString::fromUtf8("ポケベル設定");
    case WindowRole::SetDial:
        return QString::fromUtf8("ユーザ設定");
    case WindowRole::SetModem:
        return QString::fromUtf8("モデム設定");
    case WindowRole::ChangeIcon:
        return QString::fromUtf8("アイコンの変更");
    case WindowRole::SetMessage:
        return QString::fromUtf8("メッセージ設定");
    case WindowRole::NormalCall:
        return QString::fromUtf8("通常呼出し");
    case WindowRole::MessageDetail:
        return QString::fromUtf8("メッセージ送信中");
    case WindowRole::EditCall:
        return QString::fromUtf8("編集呼出し");
    case WindowRole::ReferenceTel:
        return QString::fromUtf8("ポケベル番号参照");
    case WindowRole::ReferenceMessage:
        return QString::fromUtf8("メッセージ参照");
    case WindowRole::SameCall:
        return QString::fromUtf8("同報呼出し");
    case WindowRole::TimeCall:
        return QString::fromUtf8("時刻呼出し");
    case WindowRole::InputBox:
        return {};
    case WindowRole::WaitTimeCall:
        return QString::fromUtf8("時刻呼出し待機中");
    case WindowRole::SetOption:
        return QString::fromUtf8("オプション設定");
    case WindowRole::ContinueCall:
        return QString::fromUtf8("連続呼出し");
    case WindowRole::SetLoginPassword:
        return QString::fromUtf8("ログインパスワード設定");
    case WindowRole::ConfirmPassword:
        return QString::fromUtf8("パスワードの確認");
    case WindowRole::LoginPassword:
        return QString::fromUtf8("ZELQA Login Password");
    }
    return {};
}

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // The tables, the settings and ProgramDir the program runs on.
    virtual AppState& state() = 0;
    // The one transmission engine; each call window drives it through a
    // CallRunner of its own (widgets/callrunner.h).
    virtual TransmitEngine& engine() = 0;

    // Opens the window of role modally and returns its result (QDialog's
    // Accepted or Rejected) once it has closed. A window the program does not
    // have yet is not an error: the host says so in an 情報 box and returns
    // Rejected. The window re-initialises once for this opening. A window
    // that is open already is brought to the front and Rejected returned.
    virtual int openWindow(WindowRole role) = 0;
    // The window of role, for a window that hands it work before opening it
    // (the input box's prompt, the timed calls to wait for); nullptr while
    // the program has none.
    virtual QDialog* window(WindowRole role) const = 0;

    // The launcher. Hiding it never ends the program; inTaskTray is true
    // while the launcher lives in the task tray instead of on the desktop.
    virtual void showLauncher() = 0;
    virtual void hideLauncher() = 0;
    virtual bool inTaskTray() const = 0;

    // The progress window, shown modelessly by the call runner.
    virtual TfrmMessageDetail& messageDetail() = 0;

    // Comm1, the one serial port, and opening it again: closes it when it is
    // open and opens it with the port settings in force. The error carries
    // the port's own text ("オープンエラー ...").
    virtual TComm& comm() = 0;
    virtual Status reopenComm() = 0;

    // The launcher's timed-call timer (every 5000 ms while timed calls wait).
    virtual void startTimeCallTimer() = 0;
    virtual void stopTimeCallTimer() = 0;
    virtual bool timeCallTimerActive() const = 0;
    // What the timer runs at each timeout (the timed-call waiting's tick).
    virtual void setTimeCallTick(std::function<void()> tick) { (void)tick; }

    // The window of role is open (shown) now. The timed calls wait while a
    // settings editor is open, as it edits the tables a call reads.
    virtual bool isWindowOpen(WindowRole role) const {
        (void)role;
        return false;
    }

    // The launcher's menu entry that shows the send log.
    virtual void setLogMenuEnabled(bool enabled) = 0;

    // Opens the send history window, on the entry key (HistoryRow::key) when
    // one is given.
    virtual void showHistory(const QString& key) { (void)key; }
    // A desktop notice about a call nobody watched (a timed call, a call from
    // the tray). It never blocks and asks nothing; a click on it opens the
    // send history on key.
    virtual void showNotice(const QString& title, const QString& text, const QString& key) {
        (void)title;
        (void)text;
        (void)key;
    }
};
