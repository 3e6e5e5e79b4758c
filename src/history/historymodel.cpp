#include "history/historymodel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <numeric>

namespace {

qint64 secondsOf(const QDateTime& when) {
    if (!when.isValid())
        return 0;
    return when.date().toJulianDay() * 86400 + when.time().msecsSinceStartOfDay() / 1000;
}

qint64 dayOf(qint64 seconds) {
    return seconds / 86400;
}

} // namespace

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryModel::setRows(HistoryRows rows) {
    beginResetModel();
    m_rows = std::move(rows);
    const auto count = std::size_t(m_rows.size());
    std::vector<qint64> seconds(count);
    for (std::size_t i = 0; i < count; ++i)
        seconds[i] = secondsOf(m_rows.at(qsizetype(i)).when);
    // Time order; rows of the same second keep the order their sources gave.
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    if (!std::is_sorted(seconds.begin(), seconds.end())) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return seconds[a] < seconds[b]; });
        HistoryRows sorted;
        sorted.reserve(m_rows.size());
        std::vector<qint64> sortedSeconds(count);
        for (std::size_t i = 0; i < count; ++i) {
            sorted.append(std::move(m_rows[order[i]]));
            sortedSeconds[i] = seconds[std::size_t(order[i])];
        }
        m_rows = std::move(sorted);
        seconds = std::move(sortedSeconds);
        std::iota(order.begin(), order.end(), 0);
    }
    m_seconds = std::move(seconds);
    m_sorted = std::move(order);
    if (m_sortColumn != When || m_sortOrder != Qt::AscendingOrder)
        sortAll();
    m_shown.clear();
    m_shown.reserve(m_sorted.size());
    for (const int row : m_sorted)
        if (passes(row))
            m_shown.push_back(row);
    endResetModel();
}

void HistoryModel::setFilter(const HistoryFilter& filter) {
    if (filter == m_filter)
        return;
    m_filter = filter;
    refilter();
}

int HistoryModel::positionOf(const QString& key) const {
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        if (m_rows.at(m_shown[i]).key == key)
            return int(i);
    return -1;
}

QDate HistoryModel::firstDate() const {
    // The rows are in time order, those without a date first.
    const auto it = std::upper_bound(m_seconds.begin(), m_seconds.end(), qint64(0));
    return it == m_seconds.end() ? QDate() : QDate::fromJulianDay(dayOf(*it));
}

QDate HistoryModel::lastDate() const {
    return m_seconds.empty() || m_seconds.back() == 0 ? QDate()
                                                      : QDate::fromJulianDay(dayOf(m_seconds.back()));
}

QString HistoryModel::outcomeText(const HistoryRow& row) {
    QString text;
    switch (row.outcome) {
    case HistoryRow::Outcome::Paged:
        text = QString::fromUtf8("送信済み");
        break;
    case HistoryRow::Outcome::Unconfirmed:
        text = QString::fromUtf8("未確認");
        break;
    case HistoryRow::Outcome::MaybePaged:
        text = QString::fromUtf8("届いたか不明");
        break;
    case HistoryRow::Outcome::NotPaged:
        text = QString::fromUtf8("送信できず");
        break;
    }
    if (!row.reason.isEmpty())
        text += QString::fromUtf8(": ") + row.reason;
    return text;
}

QString HistoryModel::whenText(const HistoryRow& row) {
    return row.when.isValid() ? row.when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : QString();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_shown.size()))
        return {};
    const HistoryRow& row = shownRow(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case When:
            return whenText(row);
        case Recipient:
            return row.recipient;
        case Number:
            return row.number;
        case Outcome:
            return outcomeText(row);
        case Message:
            return row.message;
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole && index.column() == Outcome && row.outcome != HistoryRow::Outcome::Paged)
        return QBrush(row.outcome == HistoryRow::Outcome::NotPaged ? QColor(0xB0, 0x00, 0x00)
                                                                   : QColor(0x80, 0x60, 0x00));
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case When:
        return QString::fromUtf8("送信日時");
    case Recipient:
        return QString::fromUtf8("送信相手");
    case Number:
        return QString::fromUtf8("ベル番号");
    case Outcome:
        return QString::fromUtf8("結果");
    case Message:
        return QString::fromUtf8("送信メッセージ");
    default:
        return {};
    }
}

void HistoryModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_sortColumn = column;
    m_sortOrder = order;
    sortAll();
    m_shown.clear();
    for (const int row : m_sorted)
        if (passes(row))
            m_shown.push_back(row);
    // No persistent indexes are kept across a sort: the view's selection is
    // cleared by the change of layout.
    const QModelIndexList persistent = persistentIndexList();
    changePersistentIndexList(persistent, QModelIndexList(persistent.size()));
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool HistoryModel::passes(int row) const {
    const HistoryRow& r = m_rows.at(row);
    if (m_filter.notPagedOnly && r.outcome == HistoryRow::Outcome::Paged)
        return false;
    if (const qint64 seconds = m_seconds[std::size_t(row)]; seconds != 0) {
        const qint64 day = dayOf(seconds);
        if (m_filter.from.isValid() && day < m_filter.from.toJulianDay())
            return false;
        if (m_filter.to.isValid() && day > m_filter.to.toJulianDay())
            return false;
    }
    if (m_filter.text.isEmpty())
        return true;
    return r.recipient.contains(m_filter.text, Qt::CaseInsensitive) ||
           r.number.contains(m_filter.text, Qt::CaseInsensitive) ||
           r.message.contains(m_filter.text, Qt::CaseInsensitive);
}

void HistoryModel::sortAll() {
    // Ties keep time order, so equal recipients list oldest first.
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    const auto by = [this](auto key) {
        const bool descending = m_sortOrder == Qt::DescendingOrder;
        std::stable_sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) {
            const int c = key(a, b);
            return descending ? c > 0 : c < 0;
        });
    };
    const auto text = [this](QString HistoryRow::*field) {
        return [this, field](int a, int b) { return (m_rows.at(a).*field).compare(m_rows.at(b).*field); };
    };
    switch (m_sortColumn) {
    case When:
        if (m_sortOrder == Qt::DescendingOrder)
            std::reverse(m_sorted.begin(), m_sorted.end());
        break;
    case Recipient:
        by(text(&HistoryRow::recipient));
        break;
    case Number:
        by(text(&HistoryRow::number));
        break;
    case Message:
        by(text(&HistoryRow::message));
        break;
    case Outcome:
        by([this](int a, int b) {
            const int c = int(m_rows.at(a).outcome) - int(m_rows.at(b).outcome);
            return c != 0 ? c : m_rows.at(a).reason.compare(m_rows.at(b).reason);
        });
        break;
    }
}

void HistoryModel::refilter() {
    beginResetModel();
    m_shown.clear();
    for (const int row : m_sorted)
        if (passes(row))
            m_shown.push_back(row);
    endResetModel();
}
