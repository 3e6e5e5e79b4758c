#include "gatewaybackend.h"

#include "convert/converter.h"
#include "modem/dialstring.h"
#include "modem/engine.h"
#include "store/recipients.h"
#include "store/sjis.h"

#include <utility>

namespace {

qsizetype rowOf(const ColumnList& column, const QByteArray& value) {
    for (qsizetype r = 0; r < column.count(); ++r)
        if (column.at(r) == value)
            return r;
    return -1;
}

QList<QueuedRecipient> queued(const Recipients& to) {
    QList<QueuedRecipient> result;
    for (qsizetype i = 0; i < to.count(); ++i)
        result.append(QueuedRecipient{to.names.at(i), to.numbers.at(i), to.bellIds.at(i)});
    return result;
}

} // namespace

TablesBackend::TablesBackend(const Tables& tables, Sink sink) : m_tables(tables), m_sink(std::move(sink)) {}

Result<QList<QueuedRecipient>> TablesBackend::recipientsOf(const QByteArray& pagerId) {
    qsizetype user = FindUserRow(m_tables.user, pagerId);
    if (user < 0)
        user = rowOf(m_tables.user.UserName, pagerId);
    if (user >= 0)
        return queued(pickedRecipients(m_tables, {user}));
    const qsizetype group = rowOf(m_tables.group.GroupName, pagerId);
    if (group < 0)
        return Error{Error::Kind::NotFound,
                     QStringLiteral("ユーザ ID、ユーザ名、グループ名のどれでもありません")};
    // Members that name no user are left out, as a broadcast leaves them.
    const Recipients members = groupRecipients(m_tables, group);
    if (members.count() == 0)
        return Error{Error::Kind::NotFound, QStringLiteral("グループに呼び出せるメンバーがいません")};
    return queued(members);
}

std::optional<SnppRefusal> TablesBackend::refusal(const QueuedRecipient& recipient,
                                                  const QByteArray& message) {
    const qsizetype bellRow = FindBellRow(m_tables.bell, recipient.bellId);
    const QString pagerType = bellRow < 0 ? QString() : sjis::toUnicode(m_tables.bell.BellName.at(bellRow));
    if (const auto fault = dialstring::checkNumber(recipient.number))
        return SnppRefusal{554, fault->reason};
    const Conversion conversion = ConvertMessageWithCount(m_tables, recipient.bellId, message);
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
    return conversion.code.count('/') + 1;
}

Result<qint64> TablesBackend::enqueue(const NewPage& page) {
    if (m_maxPending > 0 && m_pendingFrom) {
        const Result<int> pending = m_pendingFrom(page.source);
        if (!pending)
            return pending.error();
        if (pending.value() >= m_maxPending)
            return Error{Error::Kind::Invalid,
                         QStringLiteral(
                             "%1 からの送信待ちが上限の %2 件に達しています（送信が進めばまた受け付けます）")
                             .arg(page.source)
                             .arg(m_maxPending)};
    }
    return m_sink(page);
}
