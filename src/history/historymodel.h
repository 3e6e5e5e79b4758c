#pragma once

// The send history as a table: every row the sources gave, and the rows the
// filter lets through in the order the user sorted them by.
//
// The rows are held once; the table is a list of row numbers over them, so
// filtering and sorting move integers, never rows, and a log of 100,000
// lines filters as the user types. The filter keeps a row when its
// recipient, number or message holds the text (case ignored), its date lies
// in the range (both ends included; a row without a readable date is kept
// whatever the range, so a line the log could not read is never hidden),
// and, with notPagedOnly, when it did not end in a page.

#include "store/history.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QString>

#include <vector>

struct HistoryFilter {
    QString text;
    QDate from; // invalid: no lower end
    QDate to;   // invalid: no upper end
    bool notPagedOnly = false;

    bool operator==(const HistoryFilter&) const = default;
};

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { When, Recipient, Number, Outcome, Message, ColumnCount };

    explicit HistoryModel(QObject* parent = nullptr);

    // Replaces the rows (in time order, the sources' order kept among rows
    // of the same second) and keeps filter and sort.
    void setRows(HistoryRows rows);
    const HistoryRows& rows() const { return m_rows; }

    void setFilter(const HistoryFilter& filter);
    const HistoryFilter& filter() const { return m_filter; }

    // The row shown at position, and where the row with key is shown (-1
    // when it is not).
    const HistoryRow& shownRow(int position) const { return m_rows.at(m_shown.at(std::size_t(position))); }
    int shownCount() const { return int(m_shown.size()); }
    int positionOf(const QString& key) const;

    // The first and last readable date of all rows (invalid without any).
    QDate firstDate() const;
    QDate lastDate() const;

    // How an outcome reads in the table ("送信済み", "送信できず: 話し中").
    static QString outcomeText(const HistoryRow& row);
    // The date and time as the table shows them ("2027/01/03 09:15:02").
    static QString whenText(const HistoryRow& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    bool passes(int row) const;
    void sortAll();
    void refilter();

    HistoryRows m_rows;
    std::vector<qint64> m_seconds; // a row's date and time as one number; 0 without a date
    std::vector<int> m_sorted;     // every row, in the sort order
    std::vector<int> m_shown;      // the rows the filter keeps, in the sort order
    HistoryFilter m_filter;
    int m_sortColumn = When;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
