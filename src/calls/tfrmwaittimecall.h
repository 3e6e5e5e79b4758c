#pragma once

// The timed-call waiting window ("時刻呼出し待機中"): the armed entries with
// their fire times, "∂" on each one sent and "×" on one that could not be,
// with what went wrong below the list. It owns the waiting and firing
// (TimeCallWaiter), which the launcher's timed-call timer ticks, and the tray
// icon the waiting can be moved into.
//
// Shown modelessly by the timed-call editor's "呼出し待機", which hides the
// editor until waiting ends; the launcher's "時刻呼出し" brings this window
// back instead of opening the editor while waiting runs. Closing it with the
// frame's close box while waiting acts as "中断", so waiting never goes on
// with the editor unreachable.

#include "store/tables.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmWaitTimeCall;
}

class QMenu;
class QTimer;
class RandomSource;
class TTaskTray;
class TimeCallWaiter;
class TransmitEngine;
class WallClock;
class WindowHost;
struct AppState;

// What the waiting window asks of the editor it was started from.
class WaitingEditor {
public:
    // Shows the editor again as it was when waiting started.
    virtual void showAfterWaiting() = 0;
    // Closes it (the after-send option); its next opening re-initialises it.
    virtual void closeAfterWaiting() = 0;

protected:
    ~WaitingEditor() = default;
};

class TfrmWaitTimeCall : public QDialog {
    Q_OBJECT
public:
    // clock and random: nullptr for the system's clock and a seeded mt19937.
    TfrmWaitTimeCall(WindowHost& host, WallClock* clock = nullptr, RandomSource* random = nullptr,
                     QWidget* parent = nullptr);
    ~TfrmWaitTimeCall() override;

    // "呼出し待機": arms a copy of list and shows this window for a new run.
    // listName names the list in the notices (empty: an unsaved list).
    void startWaiting(const TimeCallList& list, WaitingEditor* editor, const QString& listName = {});
    // Waiting runs (armed entries left, not cancelled).
    bool isWaiting() const;
    // The launcher's "時刻呼出し" while waiting: the window shown again,
    // from the tray if it is there.
    void bringBack();

    TimeCallWaiter& waiter() { return *m_waiter; }
    TTaskTray& taskTray() { return *m_taskTray1; }
    QMenu* trayMenu() const { return m_popupMenu1; }

    // The frame's close box and Esc: "中断" while waiting, "閉じる" after.
    void reject() override;

private:
    void rebuildList();
    void showClock();
    void toTaskTray();
    void showFromTray();
    void stopFromTray();
    void cancelWaiting();
    void closeWaiting();
    void waitingCompleted(bool closeWindows);
    void removeTrayIcon();
    void trayPressed(const QPoint& cursor);

    std::unique_ptr<Ui::TfrmWaitTimeCall> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    std::unique_ptr<WallClock> m_ownClock;
    std::unique_ptr<RandomSource> m_ownRandom;
    WallClock* m_clock;
    std::unique_ptr<TimeCallWaiter> m_waiter;
    WaitingEditor* m_editor = nullptr;
    TTaskTray* m_taskTray1 = nullptr;
    QMenu* m_popupMenu1 = nullptr;
    QTimer* m_clockTimer = nullptr;
};
