#pragma once

// What the gateway's sessions look up, answered from the program's tables:
// a pager ID names a user by UserId or UserName, or a group by GroupName
// (its members, as a broadcast calls them); a message must convert for each
// recipient's pager type and fit in its maximum. Accepted pages go to the
// sink (the durable queue); pages accepted together go to the batch sink,
// which commits them in one transaction, when there is one.
//
// Names are found through the columns' look-up indexes, as IDs are; a group
// of more than a few dozen members is expanded as slowLookup() work on a copy
// of the tables, so a reload meanwhile changes nothing under it.

#include "snppsession.h"

#include "store/tables.h"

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
    std::optional<std::pair<qsizetype, SnppRefusal>> firstRefusal(const QList<QueuedRecipient>& recipients,
                                                                  const QByteArray& message) override;
    Result<qint64> enqueue(const NewPage& page) override;
    QList<Result<qint64>> enqueueAll(const QList<NewPage>& pages) override;

private:
    qsizetype userRow(const QByteArray& pagerId) const;
    std::optional<SnppRefusal> conversionRefusal(const QByteArray& bellId, const QByteArray& message) const;

    const Tables& m_tables;
    Sink m_sink;
    BatchSink m_batchSink;
};
