#pragma once

// What the gateway's sessions look up, answered from the program's tables:
// a pager ID names a user by UserId or UserName, or a group by GroupName
// (its members, as a broadcast calls them); a message must convert for each
// recipient's pager type; one longer than the pager type's maximum is split
// into several calls, as the converter places its separators and the
// desktop program dials them. Accepted pages go to the sink (the durable
// queue); pages accepted together go to the batch sink, which commits them
// in one transaction, when there is one. Each client address holds at most
// its fair share of the pages still to send, counted in the queue (so
// reconnecting or restarting the gateway does not reset it) together with
// the pages of the same batch before it.
//
// Names are found through the columns' look-up indexes, as IDs are; a group
// of more than a few dozen members is expanded as slowLookup() work on a copy
// of the tables, so a reload meanwhile changes nothing under it.

#include "snppsession.h"

#include "store/tables.h"

#include <QDeadlineTimer>
#include <QHash>

#include <functional>

class TablesBackend : public SnppBackend {
public:
    using Sink = std::function<Result<qint64>(const NewPage& page)>;
    using BatchSink = std::function<QList<Result<qint64>>(const QList<NewPage>& pages)>;
    // tables are read at every look-up, so a reload between pages counts.
    TablesBackend(const Tables& tables, Sink sink, BatchSink batchSink = {});

    Result<QList<QueuedRecipient>> recipientsOf(const QByteArray& pagerId) override;
    Lookup slowLookup(const QByteArray& pagerId) override;
    std::optional<SnppRefusal> refusal(const QueuedRecipient& recipient, const QByteArray& message) override;
    qsizetype calls(const QueuedRecipient& recipient, const QByteArray& message) override;
    std::optional<std::pair<qsizetype, SnppRefusal>> firstRefusal(const QList<QueuedRecipient>& recipients,
                                                                  const QByteArray& message) override;
    Result<qint64> enqueue(const NewPage& page) override;
    QList<Result<qint64>> enqueueAll(const QList<NewPage>& pages) override;

    // Pages still to send from one source (NewPage::source).
    using PendingCount = std::function<Result<int>(const QString& source)>;
    // A page from a source that has maxPending still to send is refused;
    // 0: no limit (the default).
    void setFairShare(int maxPending, PendingCount pendingFrom);

private:
    qsizetype userRow(const QByteArray& pagerId) const;
    std::optional<SnppRefusal> conversionRefusal(const QByteArray& bellId, const QByteArray& message) const;
    // Why a page from source cannot be queued when ahead of it already are
    // inBatch pages from the same source not yet committed, or nothing.
    std::optional<Error> overShare(const QString& source, int inBatch);
    // A page from source was queued.
    void counted(const QString& source);

    const Tables& m_tables;
    Sink m_sink;
    BatchSink m_batchSink;
    int m_maxPending = 0;
    PendingCount m_pendingFrom;
    // What the queue last said a source has still to send, plus the pages
    // queued from it since, and when the queue said it. Pages only leave
    // that state meanwhile (sent, cancelled, failed), so the figure is at
    // most too high: under the cap a page is taken on it without asking the
    // queue, which would count the source's rows for every page. At the
    // cap, or after a second (another program may have queued pages), the
    // queue is asked again.
    struct KnownShare {
        int pending = 0;
        QDeadlineTimer fresh;
    };
    QHash<QString, KnownShare> m_known;
};
