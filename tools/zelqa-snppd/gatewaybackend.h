#pragma once

// What the gateway's sessions look up, answered from the program's tables:
// a pager ID names a user by UserId or UserName, or a group by GroupName
// (its members, as a broadcast calls them); a message must convert for each
// recipient's pager type; one longer than the pager type's maximum is split
// into several calls, as the converter places its separators and the
// desktop program dials them. Accepted pages go to the sink (the durable
// queue).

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

private:
    const Tables& m_tables;
    Sink m_sink;
};
