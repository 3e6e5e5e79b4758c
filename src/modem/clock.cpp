/*
 * Both clocks keep a wake as a flag that ends one sleep and is then cleared, so several wakes
 * before a sleep count as one.
 */
#include "modem/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

RealClock::RealClock() {
    m_elapsed.start();
}

RealClock::~RealClock() = default;

qint64 RealClock::tickCount() const {
    return m_elapsed.elapsed();
}

void RealClock::sleepUntil(qint64 until) {
    // A handler run here may call wake() before there is a loop to quit, so the flag is read only
    // afterwards.
    QCoreApplication::processEvents();
    if (m_woken) {
        m_woken = false;
        return;
    }
    const qint64 left = until - tickCount();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(std::chrono::milliseconds(left));
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    // wake() sets the flag even when it quits the loop; left set, it would cut the next sleep
    // short.
    m_woken = false;
}

void RealClock::wake() {
    m_woken = true;
    if (m_loop)
        m_loop->quit();
}

void VirtualClock::sleepUntil(qint64 until) {
    if (m_woken) {
        m_woken = false;
        return;
    }
    while (!m_actions.empty() && m_actions.begin()->first <= until) {
        auto first = m_actions.begin();
        // The max keeps time from running back: with m_now at 500, an action due at 300 runs at
        // 500.
        m_now = std::max(m_now, first->first);
        const std::function<void()> action = std::move(first->second);
        // Erased before it runs, so the action can call at() and have a new entry picked up in
        // this same sleep.
        m_actions.erase(first);
        action();
        if (m_woken) {
            m_woken = false;
            return;
        }
    }
    m_now = std::max(m_now, until);
}

void VirtualClock::at(qint64 tick, std::function<void()> action) {
    m_actions.emplace(tick, std::move(action));
}
