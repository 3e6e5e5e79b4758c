#pragma once

// One modem's sender on a thread of its own, so the gateway's modems dial at
// the same time: the engine's pauses run the event loop of the thread they
// are on, and senders sharing one thread could only take turns.
//
// On its thread it opens its own connection to the gateway's queue (a
// connection serves only the thread that opened it), keeps its own copy of
// the tables and settings with its own refresher, and owns its port, clock,
// progress lines and QueueSender; all of them are made, used and destroyed
// there. The thread that owns the SenderThread talks to it only through
// queued calls (poke, stopSending) and hears from it only through queued
// signals. Log lines go through say, which must take lines from any thread.

#include "queue/queuesender.h"
#include "store/appstate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>

class PageQueue;

struct SenderSetup {
    AppState state;               // the thread's own copy of the tables and settings
    QList<QDateTime> tableStamps; // when the data files of state.tables were read
    QString device;               // empty: the port of the settings
    SenderOptions options;
    bool several = false; // several devices: each line names its device
    // The script's pauses last 1/pauseDivisor of their time (1: as written).
    int pauseDivisor = 1;
};

class SenderThread : public QThread {
    Q_OBJECT

public:
    using Say = std::function<void(const QString& line)>;
    // queue is the gateway's opening; it must outlive the thread.
    SenderThread(const PageQueue& queue, SenderSetup setup, Say say, QObject* parent = nullptr);
    // Stops the sender (a call in progress hangs up) and joins the thread.
    ~SenderThread() override;
    SenderThread(const SenderThread&) = delete;
    SenderThread& operator=(const SenderThread&) = delete;

    // Starts the thread and returns once its sender works the queue; an
    // error (the queue cannot be opened again) ends the thread, and is
    // returned.
    QString startSending();
    // A page was queued or returned: the sender looks at the queue.
    void poke();
    // The sender hangs up and takes no more pages; stopped() follows, and
    // the thread ends.
    void stopSending();
    // Between a page's claim and its end (read from any thread).
    bool isCalling() const { return m_calling; }

Q_SIGNALS:
    // A page this sender's device failed on waits again: the others look.
    void pageReturned();
    // The sender's connection wrote to the queue.
    void wrote();
    // No call is under way any more and none will start.
    void stopped();

    // Carry poke() and stopSending() over to the sender's thread.
    void pokeRequested();
    void stopRequested();

protected:
    void run() override;

private:
    const PageQueue& m_queue;
    SenderSetup m_setup;
    Say m_say;
    std::promise<QString> m_started;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_calling{false};
};
