/*
 * Turns a pager ID into recipients, decides whether a message can go to them, and hands accepted
 * pages to the queue. slowLookup() returns work only for a group above kQuickGroupMembers, which
 * recipientsOf() would otherwise expand in the caller's thread. The refusal checks look at the
 * number first and the conversion second, and store nothing. enqueue() and enqueueAll() ask
 * overShare() before the sink and call counted() after each page stored, an order that keeps the
 * figures in m_known from falling behind the queue.
 */
#include "gatewaybackend.h"

#include "convert/converter.h"
#include "modem/dialstring.h"
#include "modem/engine.h"
#include "store/recipients.h"
#include "store/sjis.h"

#include <QHash>

#include <utility>

namespace {

// A group with more members than this is expanded away from the event loop.
constexpr qsizetype kQuickGroupMembers = 64;

// Through the column's look-up index, like an ID.
qsizetype rowOf(const ColumnList& column, const QByteArray& value) {
    // An empty ID is turned away here, since it could match a row whose name is blank.
    return value.isEmpty() ? -1 : column.indexOf(value);
}

QList<QueuedRecipient> queued(const Recipients& to) {
    QList<QueuedRecipient> result;
    for (qsizetype i = 0; i < to.count(); ++i)
        result.append(QueuedRecipient{to.names.at(i), to.numbers.at(i), to.bellIds.at(i)});
    return result;
}

Result<QList<QueuedRecipient>> groupMembers(const Tables& tables, qsizetype group) {
    // Members that name no user are left out, as a broadcast leaves them.
    const Recipients members = groupRecipients(tables, group);
    if (members.count() == 0)
        return Error{Error::Kind::NotFound, QStringLiteral("グループに呼び出せるメンバーがいません")};
    return queued(members);
}

} // namespace

TablesBackend::TablesBackend(const Tables& tables, Sink sink, BatchSink batchSink)
    : m_tables(tables), m_sink(std::move(sink)), m_batchSink(std::move(batchSink)) {}

qsizetype TablesBackend::userRow(const QByteArray& pagerId) const {
    // The ID is tried first, so when one user's ID equals another user's name, the ID wins.
    const qsizetype user = FindUserRow(m_tables.user, pagerId);
    return user >= 0 ? user : rowOf(m_tables.user.UserName, pagerId);
}

Result<QList<QueuedRecipient>> TablesBackend::recipientsOf(const QByteArray& pagerId) {
    if (const qsizetype user = userRow(pagerId); user >= 0)
        return queued(pickedRecipients(m_tables, {user}));
    const qsizetype group = rowOf(m_tables.group.GroupName, pagerId);
    if (group < 0)
        return Error{Error::Kind::NotFound,
                     QStringLiteral("ユーザ ID、ユーザ名、グループ名のどれでもありません")};
    return groupMembers(m_tables, group);
}

SnppBackend::Lookup TablesBackend::slowLookup(const QByteArray& pagerId) {
    if (userRow(pagerId) >= 0)
        return {};
    const qsizetype group = rowOf(m_tables.group.GroupName, pagerId);
    // The limit is inclusive: 64 members are expanded at once, 65 are deferred. Members that name
    // no user count here too, though groupMembers() drops them later. An unknown name also gets an
    // empty Lookup, which leaves the error to recipientsOf().
    if (group < 0 || m_tables.group.GroupUser.at(group).count() <= kQuickGroupMembers)
        return {};
    // A copy of the tables shares their columns (and their look-up indexes)
    // without copying them, and stays as it is when the files are reloaded.
    return [tables = m_tables, group] { return groupMembers(tables, group); };
}

std::optional<SnppRefusal> TablesBackend::refusal(const QueuedRecipient& recipient,
                                                  const QByteArray& message) {
    if (const auto fault = dialstring::checkNumber(recipient.number))
        return SnppRefusal{554, fault->reason};
    return conversionRefusal(recipient.bellId, message);
}

std::optional<std::pair<qsizetype, SnppRefusal>>
TablesBackend::firstRefusal(const QList<QueuedRecipient>& recipients, const QByteArray& message) {
    // The message converts the same for every recipient of one pager type.
    QHash<QByteArray, std::optional<SnppRefusal>> byPagerType;
    // Stops at the first refusal and returns its position in recipients. Numbers are checked one
    // by one, but 500 recipients of two pager types cost at most two conversions.
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const QueuedRecipient& recipient = recipients.at(i);
        if (const auto fault = dialstring::checkNumber(recipient.number))
            return std::make_pair(i, SnppRefusal{554, fault->reason});
        auto known = byPagerType.constFind(recipient.bellId);
        if (known == byPagerType.cend())
            known = byPagerType.insert(recipient.bellId, conversionRefusal(recipient.bellId, message));
        if (*known)
            return std::make_pair(i, **known);
    }
    return std::nullopt;
}

std::optional<SnppRefusal> TablesBackend::conversionRefusal(const QByteArray& bellId,
                                                            const QByteArray& message) const {
    const qsizetype bellRow = FindBellRow(m_tables.bell, bellId);
    // The name only serves the reason text, so an unknown bellId leaves it empty here and the
    // conversion below reports the failure.
    const QString pagerType = bellRow < 0 ? QString() : sjis::toUnicode(m_tables.bell.BellName.at(bellRow));
    const Conversion conversion = ConvertMessageWithCount(m_tables, bellId, message);
    switch (conversion.failure) {
    case ConvertFailure::None:
        break;
    case ConvertFailure::Unconvertible:
        return SnppRefusal{550, conversionReason(conversion, pagerType)};
    case ConvertFailure::NoPagerType:
    case ConvertFailure::NoMethod:
    case ConvertFailure::NoConversionTable:
    case ConvertFailure::NoFixedPhraseTable:
        // The gateway's own data are wanting, not the client's message.
        return SnppRefusal{554, conversionReason(conversion, pagerType)};
    }
    // A conversion can report no failure and still leave nothing to dial; without this test such a
    // page would be accepted.
    if (conversion.code.isEmpty() || conversion.code == "ERROR" || !conversion.counted)
        return SnppRefusal{550, transmittext::reasonEmpty()};
    // Longer than the pager type's maximum: the converter has placed its
    // separators, and each piece is dialled as a call of its own.
    return std::nullopt;
}

void TablesBackend::setFairShare(int maxPending, PendingCount pendingFrom) {
    m_maxPending = maxPending;
    m_pendingFrom = std::move(pendingFrom);
}

qsizetype TablesBackend::calls(const QueuedRecipient& recipient, const QByteArray& message) {
    const Conversion conversion = ConvertMessageWithCount(m_tables, recipient.bellId, message);
    // Each '/' separates two calls: "123/456/789" is three, and a code without one is a single
    // call. An empty code also gives 1, so the result means something only for a message that
    // refusal() lets through.
    return conversion.code.count('/') + 1;
}

std::optional<Error> TablesBackend::overShare(const QString& source, int inBatch) {
    if (m_maxPending <= 0 || !m_pendingFrom)
        return std::nullopt;
    const auto known = m_known.constFind(source);
    // With a cap of 10 and 7 known pending, a page with 2 of its batch ahead makes 9 and passes on
    // the cached figure. With 3 ahead it makes 10, so the queue is asked; if that still says 7,
    // the page is refused, but if it has dropped to 6, the page is taken.
    if (known != m_known.cend() && !known->fresh.hasExpired() && known->pending + inBatch < m_maxPending)
        return std::nullopt;
    const Result<int> pending = m_pendingFrom(source);
    // When the queue cannot be counted the page is refused with that error, and the old cached
    // figure is left alone.
    if (!pending)
        return pending.error();
    m_known.insert(source, KnownShare{pending.value(), QDeadlineTimer(1000)});
    if (pending.value() + inBatch >= m_maxPending)
        return Error{
            Error::Kind::Invalid,
            QStringLiteral("%1 からの送信待ちが上限の %2 件に達しています（送信が進めばまた受け付けます）")
                .arg(source)
                .arg(m_maxPending)};
    return std::nullopt;
}

void TablesBackend::counted(const QString& source) {
    // Raises the cached figure without renewing its deadline, so a steady stream of pages cannot
    // put off the next count in the queue beyond a second. A source with no entry needs none:
    // overShare() will ask the queue.
    if (const auto known = m_known.find(source); known != m_known.end())
        ++known->pending;
}

Result<qint64> TablesBackend::enqueue(const NewPage& page) {
    if (const auto over = overShare(page.source, 0))
        return *over;
    Result<qint64> queued = m_sink(page);
    if (queued)
        counted(page.source);
    return queued;
}

QList<Result<qint64>> TablesBackend::enqueueAll(const QList<NewPage>& pages) {
    if (!m_batchSink)
        return SnppBackend::enqueueAll(pages);
    // The share counts the pages of this batch taken before each one, as
    // they will be waiting once the batch is committed.
    QList<Result<qint64>> results;
    QList<NewPage> taken;
    // Maps positions in taken back to positions in pages. If the second of three pages is refused,
    // taken holds pages 0 and 2 and takenAt is {0, 2}, so the batch's second answer goes to
    // results[2]. This relies on the loop appending exactly one result per page.
    QList<qsizetype> takenAt;
    QHash<QString, int> inBatch;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const NewPage& page = pages.at(i);
        if (const auto over = overShare(page.source, inBatch.value(page.source))) {
            results.append(*over);
            continue;
        }
        ++inBatch[page.source];
        results.append(qint64(0)); // replaced by the batch's answer below
        taken.append(page);
        takenAt.append(i);
    }
    if (taken.isEmpty())
        return results;
    const QList<Result<qint64>> stored = m_batchSink(taken);
    for (qsizetype k = 0; k < takenAt.size(); ++k) {
        if (k >= stored.size())
            break;
        results[takenAt.at(k)] = stored.at(k);
        // Only pages the batch stored are counted. Until here they were held in inBatch, so a
        // fresh count by the queue during the loop does not include them twice.
        if (stored.at(k))
            counted(taken.at(k).source);
    }
    return results;
}
