#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// One column of a table: an ordered list of Shift-JIS text items indexed from
// 0, unsorted, duplicates allowed. An index outside 0..count()-1 is a
// programming error (asserted).
class ColumnList {
public:
    ColumnList() = default;
    ColumnList(std::initializer_list<QByteArray> items) : m_items(items) {}

    qsizetype count() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const QByteArray& at(qsizetype i) const {
        Q_ASSERT(i >= 0 && i < count());
        return m_items.at(i);
    }
    const QByteArray& operator[](qsizetype i) const { return at(i); }
    void set(qsizetype i, const QByteArray& value) {
        Q_ASSERT(i >= 0 && i < count());
        m_items[i] = value;
    }
    void append(QByteArrayView value) { m_items.append(value.toByteArray()); }
    void insert(qsizetype i, const QByteArray& value) {
        Q_ASSERT(i >= 0 && i <= count());
        m_items.insert(i, value);
    }
    void remove(qsizetype i) {
        Q_ASSERT(i >= 0 && i < count());
        m_items.removeAt(i);
    }
    void exchange(qsizetype i, qsizetype j) {
        Q_ASSERT(i >= 0 && i < count() && j >= 0 && j < count());
        m_items.swapItemsAt(i, j);
    }
    void clear() { m_items.clear(); }
    void reserve(qsizetype n) { m_items.reserve(n); }

    const QList<QByteArray>& items() const { return m_items; }
    QList<QByteArray>::const_iterator begin() const { return m_items.cbegin(); }
    QList<QByteArray>::const_iterator end() const { return m_items.cend(); }

    friend bool operator==(const ColumnList&, const ColumnList&) = default;

private:
    QList<QByteArray> m_items;
};
