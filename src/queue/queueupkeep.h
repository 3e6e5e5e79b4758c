#pragma once

// What keeps the gateway's queue in shape while it runs:
// - soon after each write (a burst of accepted pages, a call's marks) the
//   WAL is copied into the queue file and emptied, so an accepted page is in
//   the main file within about a second, not only in the WAL until SQLite's
//   own checkpoint a thousand pages later;
// - at start and then once an hour, Sent and Cancelled pages that ended more
//   than keepSentDays days ago are deleted and their space given back
//   (0 days: never).
//
// Everything runs on the thread that owns it, from its timers; writes made
// through other connections are told to it with noteWrite() on that thread.

#include "queue/pagequeue.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QueueUpkeep : public QObject {
    Q_OBJECT

public:
    static constexpr int kCheckpointDelayMs = 250;
    static constexpr int kPurgeIntervalMs = 60 * 60 * 1000;

    // queue must outlive the upkeep, which takes its after-write call.
    QueueUpkeep(PageQueue& queue, int keepSentDays, int checkpointDelayMs = kCheckpointDelayMs,
                QObject* parent = nullptr);
    ~QueueUpkeep() override;
    QueueUpkeep(const QueueUpkeep&) = delete;
    QueueUpkeep& operator=(const QueueUpkeep&) = delete;

    // Wall-clock "now" (UTC) for the age of pages; the default is the system's.
    void setWallClock(QueueClock now);
    // Purges now and arms the hourly purge.
    void start();
    // Deletes what is older than keepSentDays now; how many pages went.
    Result<int> purgeNow();
    // Another connection to the queue wrote (a sender on a thread of its
    // own): checkpoint soon, as after a write of this queue's own.
    void noteWrite();

Q_SIGNALS:
    void purged(int pages);
    void problem(const QString& text);

private:
    void checkpoint();
    void purge();

    PageQueue& m_queue;
    int m_keepSentDays;
    QueueClock m_now;
    QTimer m_checkpoint;
    QTimer m_purge;
};
