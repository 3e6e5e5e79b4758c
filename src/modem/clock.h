#pragma once

// The clocks the transmission engine waits on.
//
// Every pause of a call goes through EngineClock: the engine asks it for the
// tick count and sleeps on it until a moment it computes (the next change of
// the countdown, or the end of the wait). A button of the progress window, a
// call window's "閉じる" or a signal of the command-line tool wakes the sleep
// early, so the engine sees "中断", "ﾘﾄﾗｲ", "＋" and "－" at once.
//
// RealClock sleeps in a nested QEventLoop, woken by a precise single-shot
// timer or by wake(): the user interface stays responsive and a 30-second
// wait costs about 31 wake-ups, not a busy loop. VirtualClock is for tests:
// time jumps ahead instantly, and actions scheduled at a tick (a button
// pressed 2.5 s into a wait) run when a sleep passes that tick.

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>
#include <map>

class QEventLoop;

class EngineClock {
public:
    virtual ~EngineClock() = default;

    // Milliseconds of a monotonic tick count.
    virtual qint64 tickCount() const = 0;
    // Lets the user interface handle what is pending, then sleeps until the
    // tick count reaches until or wake() is called, whichever comes first.
    virtual void sleepUntil(qint64 until) = 0;
    // Ends the sleep in progress. A wake while no sleep runs makes the next
    // sleep return at once, so a button pressed between two sleeps is not
    // missed.
    virtual void wake() = 0;
};

class RealClock : public EngineClock {
public:
    RealClock();
    ~RealClock() override;
    RealClock(const RealClock&) = delete;
    RealClock& operator=(const RealClock&) = delete;

    qint64 tickCount() const override;
    void sleepUntil(qint64 until) override;
    void wake() override;

private:
    QElapsedTimer m_elapsed;
    QEventLoop* m_loop = nullptr;
    bool m_woken = false;
};

class VirtualClock : public EngineClock {
public:
    explicit VirtualClock(qint64 start = 0) : m_now(start) {}

    qint64 tickCount() const override { return m_now; }
    // Jumps to until, running on the way every action scheduled up to it; an
    // action that wakes the clock ends the sleep at the action's tick.
    void sleepUntil(qint64 until) override;
    void wake() override { m_woken = true; }

    // Runs action once when a sleep reaches tick (actions at the same tick run
    // in the order they were added).
    void at(qint64 tick, std::function<void()> action);
    // Moves the time on outside a sleep (runs no actions).
    void advance(qint64 ms) { m_now += ms; }
    qsizetype pendingActions() const { return static_cast<qsizetype>(m_actions.size()); }

private:
    qint64 m_now;
    bool m_woken = false;
    std::multimap<qint64, std::function<void()>> m_actions;
};
