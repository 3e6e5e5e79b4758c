#pragma once

// What the gateway's sessions look up, answered from the program's tables:
// a pager ID names a user by UserId or UserName, or a group by GroupName
// (its members, as a broadcast calls them); a message must convert for each
// recipient's pager type; one longer than the pager type's maximum is split
// into several calls, as the converter places its separators and the
// desktop program dials them. Accepted pages go to the sink (the durable
// queue), each client address holding at most its fair share of the pages
// still to send, counted in the queue (so reconnecting or restarting the
// gateway does not reset it).

#include "snppsession.h"

#include "store/tables.h"

#include <functional>

class TablesBackend : public SnppBackend {
public:
    using Sink = std::function<Result<qint64>(const NewPage& page)>;
    // tables are read at every look-up, so a reload between pages counts.
    TablesBackend(const Tables& tables, Sink sink);

    Result<QList<QueuedRecipient>> recipientsOf(const QByteArray& pagerId) override;
    std::optional<SnppRefusal> refusal(const QueuedRecipient& recipient, const QByteArray& message) override;
    qsizetype calls(const QueuedRecipient& recipient, const QByteArray& message) override;
    Result<qint64> enqueue(const NewPage& page) override;

    // Pages still to send from one source (NewPage::source).
    using PendingCount = std::function<Result<int>(const QString& source)>;
    // A page from a source that has maxPending still to send is refused;
    // 0: no limit (the default).
    void setFairShare(int maxPending, PendingCount pendingFrom);

private:
    const Tables& m_tables;
    Sink m_sink;
    int m_maxPending = 0;
    PendingCount m_pendingFrom;
};
