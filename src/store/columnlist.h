#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

// One column of a table: an ordered list of Shift-JIS text items indexed from
// 0, unsorted, duplicates allowed. An index outside 0..count()-1 is a
// programming error (asserted).
//
// How it is stored. A column of 100,000 rows must load, copy and free in a
// few milliseconds, so its items are not separate strings: all their bytes
// sit in one character pool, and the column is a vector of (offset, length)
// cells into it. Appending copies the bytes to the end of the pool; moving,
// inserting or deleting items moves only cells. Replacing an item writes the
// new bytes over the old ones when they fit and appends them otherwise; the
// bytes left behind are dropped by compacting the pool once they make up
// half of it. The pool, the cells and the look-up index are shared between
// copies of a column; the first change copies the pool and the cells, not
// the index (implicit sharing, as Qt's containers do), so copying a table
// stays cheap.
//
// at(i) returns a copy of the item's bytes. view(i) returns a view into the
// pool, for callers that only read or compare: it is valid until the column
// is next changed or destroyed, so it must never be kept beyond that.
//
// Look-ups. indexOf() finds the first item equal to a value, byte for byte.
// A column looked up more than once between changes builds a hash index of
// its items (each distinct value to its first row), kept with the column's
// data: appending keeps it up to date, every other change drops it, so it is
// never stale. Building it is safe from several threads reading copies of
// the same column at once.
//
// generation() names the column's current contents: two columns with the
// same generation hold the same items, and after every change the column
// gets a generation no column has had before. Caches built from a column's
// items (the converter's search index) key on it. The number is drawn only
// when asked for, so a load of many appends does not pay for one each.
class ColumnList {
    struct Data;

public:
    // Iterates over the items as values (copies of their bytes).
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QByteArray;
        using difference_type = std::ptrdiff_t;
        using reference = QByteArray;
        using pointer = void;

        const_iterator() = default;
        QByteArray operator*() const { return m_list->at(m_i); }
        const_iterator& operator++() {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_i;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_i == b.m_i; }

    private:
        friend class ColumnList;
        const_iterator(const ColumnList* list, qsizetype i) : m_list(list), m_i(i) {}
        const ColumnList* m_list = nullptr;
        qsizetype m_i = 0;
    };

    ColumnList() = default;
    ColumnList(std::initializer_list<QByteArrayView> items);
    ColumnList(const ColumnList& other);
    ColumnList(ColumnList&& other) noexcept : m_d(other.m_d) { other.m_d = nullptr; }
    ColumnList& operator=(const ColumnList& other);
    ColumnList& operator=(ColumnList&& other) noexcept;
    ~ColumnList();

    qsizetype count() const { return m_d ? qsizetype(m_d->cells.size()) : 0; }
    bool isEmpty() const { return count() == 0; }
    QByteArray at(qsizetype i) const {
        const QByteArrayView v = view(i);
        return v.isEmpty() ? QByteArray() : QByteArray(v.data(), v.size());
    }
    QByteArray operator[](qsizetype i) const { return at(i); }
    // Valid until the column next changes or is destroyed.
    QByteArrayView view(qsizetype i) const {
        Q_ASSERT(i >= 0 && i < count());
        const Cell& c = m_d->cells[std::size_t(i)];
        return QByteArrayView(m_d->pool.data() + c.offset, qsizetype(c.size));
    }

    void set(qsizetype i, QByteArrayView value);
    void append(QByteArrayView value);
    void insert(qsizetype i, QByteArrayView value);
    void remove(qsizetype i);
    void exchange(qsizetype i, qsizetype j);
    // Releases everything the column holds.
    void clear();
    // Room for `items` items in all, and `bytes` bytes of their text when the
    // caller knows it.
    void reserve(qsizetype items, qsizetype bytes = 0);

    // The row of the first item equal to value, or -1.
    qsizetype indexOf(QByteArrayView value) const;
    bool contains(QByteArrayView value) const { return indexOf(value) >= 0; }

    QList<QByteArray> toList() const;
    quint64 generation() const;

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count()); }

    friend bool operator==(const ColumnList& a, const ColumnList& b);

private:
    // 32-bit offsets keep a cell at 8 bytes: a column holds up to 4 GiB of
    // text, far beyond any data file.
    struct Cell {
        quint32 offset;
        quint32 size;
    };
    class Index;
    struct Data {
        std::atomic<int> ref{1};
        // 0 until generation() draws one; every change sets it back to 0.
        mutable std::atomic<quint64> generation{0};
        std::vector<char> pool;
        std::vector<Cell> cells;
        qsizetype garbage = 0; // pool bytes no cell refers to
        // Built on demand by const look-ups, hence atomic and mutable.
        mutable std::atomic<Index*> index{nullptr};
        mutable std::atomic<int> scansSinceChange{0};

        Data();
        Data(const Data& other); // a copy without the index
        ~Data();
        Data& operator=(const Data&) = delete;
    };

    // The data, owned by this column alone, for a change: copied first when
    // shared, and then the shared data is left in previous for the caller to
    // release. Forgets the column's generation and drops the index unless
    // keepIndex.
    Data& change(Data*& previous, bool keepIndex = false);
    static void release(Data* d);
    Cell storeBytes(Data& d, QByteArrayView value);
    void compactIfWasteful(Data& d);
    const Index* indexFor(const Data& d) const;

    Data* m_d = nullptr; // nullptr for an empty column never changed
};
