/*
 * Two timers look after one queue. A write, told through the queue's after-write call or
 * noteWrite(), arms the single-shot checkpoint timer unless it is already running; start() purges
 * once and then arms the repeating purge timer. Errors from either job go out through problem(),
 * and a failed checkpoint is tried again only after a further write.
 */
#include "queue/queueupkeep.h"

QueueUpkeep::QueueUpkeep(PageQueue& queue, int keepSentDays, int checkpointDelayMs, QObject* parent)
    : QObject(parent), m_queue(queue), m_keepSentDays(keepSentDays) {
    m_checkpoint.setSingleShot(true);
    m_checkpoint.setInterval(checkpointDelayMs);
    connect(&m_checkpoint, &QTimer::timeout, this, &QueueUpkeep::checkpoint);
    m_purge.setInterval(kPurgeIntervalMs);
    connect(&m_purge, &QTimer::timeout, this, &QueueUpkeep::purge);
    // Not restarted by each write: under a steady stream of pages the
    // checkpoint still comes every delay.
    m_queue.setAfterWrite([this] { noteWrite(); });
}

QueueUpkeep::~QueueUpkeep() {
    // The queue outlives this object and its callback captures this, so a later write would call
    // into a destroyed upkeep.
    m_queue.setAfterWrite({});
}

void QueueUpkeep::setWallClock(QueueClock now) {
    m_now = std::move(now);
}

void QueueUpkeep::noteWrite() {
    if (!m_checkpoint.isActive())
        m_checkpoint.start();
}

void QueueUpkeep::start() {
    purge();
    m_purge.start();
}

Result<int> QueueUpkeep::purgeNow() {
    if (m_keepSentDays <= 0)
        return 0;
    const QDateTime now = m_now ? m_now().toUTC() : QDateTime::currentDateTimeUtc();
    // With 30 days kept and now at 31 March 12:00 UTC, the limit is 1 March 12:00 UTC.
    return m_queue.purgeEnded(now.addDays(-m_keepSentDays));
}

void QueueUpkeep::purge() {
    // This local hides the signal of the same name, hence this->purged() below.
    const Result<int> purged = purgeNow();
    if (!purged)
        Q_EMIT problem(purged.error().message);
    else if (purged.value() > 0)
        Q_EMIT this->purged(purged.value());
}

void QueueUpkeep::checkpoint() {
    if (const Status done = m_queue.checkpoint(); !done)
        Q_EMIT problem(done.error().message);
}
