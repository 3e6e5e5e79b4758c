#pragma once

// The program's window host: owns every window in kWindowRoles for the whole
// run and gives each the program's state and engine, what it needs from the
// launcher (its show and hide, Comm1, the timed-call timer, the log menu
// entry), the progress window and the other windows.
//
// Start-up creates the host once the launcher exists, hands it to each
// window it creates and lets the host adopt that window under its role.
// A role without a window (the program does not have it yet) opens an 情報
// box saying so. The windows are destroyed before the launcher: the
// progress window first (it may live inside the call window that last
// showed it, which would otherwise delete it a second time), then the
// others, the latest first.

#include "history/historysources.h"
#include "widgets/windowhost.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class TfrmMain;
class TfrmSendHistory;
class TransmitEngine;
struct AppState;

// The 情報 box of a window the program does not have yet.
QString windowMissingText(WindowRole role);

class ShellWindowHost : public WindowHost {
public:
    ShellWindowHost(TfrmMain& launcher, AppState& state, TransmitEngine& engine);
    ~ShellWindowHost() override;
    ShellWindowHost(const ShellWindowHost&) = delete;
    ShellWindowHost& operator=(const ShellWindowHost&) = delete;

    // Takes window as the one of role, for the rest of the run. Once per role.
    void adopt(WindowRole role, std::unique_ptr<QDialog> window);
    // Destroys every window (see above); the host is empty afterwards.
    void destroyWindows();

    AppState& state() override { return m_state; }
    TransmitEngine& engine() override { return m_engine; }
    int openWindow(WindowRole role) override;
    QDialog* window(WindowRole role) const override;
    void showLauncher() override;
    void hideLauncher() override;
    bool inTaskTray() const override;
    // Start-up always creates the progress window.
    TfrmMessageDetail& messageDetail() override;
    TComm& comm() override;
    // Closes Comm1, applies the port settings in force (SetupCommPort) and
    // opens it; the caller shows the error.
    Status reopenComm() override;
    void startTimeCallTimer() override;
    void stopTimeCallTimer() override;
    bool timeCallTimerActive() const override;
    void setTimeCallTick(std::function<void()> tick) override;
    bool isWindowOpen(WindowRole role) const override;
    void setLogMenuEnabled(bool enabled) override;
    // As the message of the tray icon in the notification area (the
    // launcher's, or the waiting window's while it waits in the tray); a
    // click on it opens the send history on key. Without an icon there the
    // notice goes to the program's log only: the launcher or the waiting
    // window is on the desktop then, with the outcome in it.
    void showNotice(const QString& title, const QString& text, const QString& key) override;
    // The send history window, created at its first opening with the send
    // log's rows and those of every source added before.
    void showHistory(const QString& key) override;
    void addHistorySource(HistorySource source);
    TfrmSendHistory* historyWindow() const { return m_history.get(); }

private:
    TfrmMain& m_launcher;
    AppState& m_state;
    TransmitEngine& m_engine;
    std::array<std::unique_ptr<QDialog>, kWindowRoles.size()> m_windows;
    std::vector<WindowRole> m_created; // in the order adopted
    QList<HistorySource> m_historySources;
    std::unique_ptr<TfrmSendHistory> m_history;
    std::function<void()> m_timeCallTick;
    QMetaObject::Connection m_timeCallConnection;
};
