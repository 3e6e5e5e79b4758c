#pragma once

// Waiting for the entries of a timed-call list and firing them.
//
// arm() takes a copy of the list, so the editor may load or empty the
// the program's TimeCallList meanwhile without touching what waits. Each
// entry gets its fire time: its send time shifted at random within its time
// lag. tick() (the launcher's 5-second timer, or a test) sends every entry
// whose fire time, seconds dropped, is not after the current minute, in
// list order and one at a time: the timer is off during a send, so a tick
// arriving inside the engine's pauses cannot start a second one.
//
// A tick does nothing while any run is in progress or a settings editor is
// open (it edits the tables a call reads); the next tick tries again. The
// call runner hands each outcome to the waiter instead of showing its boxes:
// nothing stops an unattended wait at a box. What went wrong with an entry
// (its date cannot be read, its user or pager type is gone, the port failed,
// the pager was not paged) is kept with the entry for the waiting window,
// the entry counts as done and not sent, and waiting goes on with the
// others. An entry stopped after its message dial went out, or sent to a
// modem that never answered, counts as sent, with that said beside it.
//
// Every entry that fires (sent or not) and every one that cannot be sent
// gives a desktop notice (WindowHost::showNotice) naming the list, the
// recipient and the outcome; a click on one not paged opens the send
// history on its attempt. A notice asks nothing and waits for nothing.
//
// Time comes from a WallClock (date and time; the engine's clock has only a
// millisecond tick) and lags from a RandomSource, so tests move time and fix
// the draws.

#include "store/tables.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <memory>
#include <random>

class CallRunner;
class QWidget;
class TransmitEngine;
class WindowHost;
struct AppState;

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;
};

class SystemWallClock : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number from 0 to bound - 1, each equally likely (bound > 0).
    virtual quint32 below(quint32 bound) = 0;
    // True or false, each equally likely.
    virtual bool positive() = 0;
};

// std::mt19937 seeded once, from the system's entropy source.
class MersenneRandom : public RandomSource {
public:
    MersenneRandom();
    quint32 below(quint32 bound) override;
    bool positive() override;

private:
    std::mt19937 m_engine;
};

class TimeCallWaiter : public QObject {
    Q_OBJECT
public:
    enum class EntryState {
        Waiting, // armed, not yet due
        Sending, // its run is going on
        Sent,    // its run ended (a cancelled run too): "∂"
        NotSent, // what went wrong is in problem()
    };

    // Sends on the host's engine, from the host's tables and settings.
    TimeCallWaiter(WindowHost& host, WallClock& clock, RandomSource& random, QObject* parent = nullptr);
    ~TimeCallWaiter() override;

    // The window the progress window is shown for.
    void setCaller(QWidget* caller) { m_caller = caller; }

    // Arms a copy of list (CallFireTime and CallDone set) and starts the
    // timer. listName names the list in the notices (may be empty).
    void arm(const TimeCallList& list, const QString& listName = {});
    // One timer tick: sends what is due (see above).
    void tick();
    // "中断": hangs up and stops a send in progress, then stops waiting.
    // False, with the port's error shown, when the hang-up cannot be written:
    // waiting goes on.
    bool cancel();
    // Stops waiting without touching a send in progress, which runs to its
    // end (the tray menu's "時刻呼出しを中断(&S)").
    void stop();

    bool isWaiting() const { return m_waiting; }
    bool isComplete() const { return m_complete; }
    bool isSending() const { return m_sending; }
    const TimeCallList& entries() const { return m_entries; }
    EntryState entryState(qsizetype i) const { return m_states.at(i); }
    QString problem(qsizetype i) const { return m_problems.at(i); }

    // Every choice's bound, in millionths of a day, and the shift it gives
    // for a draw: r millionths of a day either way.
    static qint64 shiftMs(quint32 r);

Q_SIGNALS:
    // An entry changed its state (the window rebuilds its list).
    void entriesChanged();
    // Every entry is done. closeWindows: the after-send option closes the
    // waiting window and the editor.
    void completed(bool closeWindows);

private:
    void sendEntry(qsizetype i);
    void finishIfDone();
    void notice(qsizetype i, EntryState state, const QString& problem, const QString& key);

    WindowHost& m_host;
    TransmitEngine& m_engine;
    AppState& m_state;
    WallClock& m_clock;
    RandomSource& m_random;
    std::unique_ptr<CallRunner> m_runner;
    QWidget* m_caller = nullptr;
    TimeCallList m_entries;
    QString m_listName;
    QList<EntryState> m_states;
    QStringList m_problems;
    QStringList m_runProblems; // the texts of the send in progress, as its outcomes come
    bool m_waiting = false;
    bool m_complete = false;
    bool m_sending = false;
};
