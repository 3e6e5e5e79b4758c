#include "store/columnlist.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Every change takes the next number, so no two contents ever share one.
std::atomic<quint64> g_lastGeneration{0};

quint64 nextGeneration() {
    return g_lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Columns this short are searched directly: an index would cost more than
// it saves.
constexpr qsizetype kIndexFrom = 16;

// The pool is compacted once unused bytes make up half of it and there are
// enough of them to be worth a copy.
constexpr qsizetype kCompactFrom = 4096;

// What a cell's 32-bit offset and size can reach.
constexpr std::size_t kMaxPool = std::numeric_limits<quint32>::max();

quint32 hashOf(QByteArrayView v) {
    return quint32(qHashBits(v.data(), size_t(v.size()), 0));
}

bool sameBytes(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

} // namespace

// Open addressing over row numbers: each slot holds a row and the hash of
// its item, so a probe rarely needs to read the pool. Only the first row of
// each distinct value is entered.
class ColumnList::Index {
public:
    explicit Index(const Data& d) {
        qsizetype slotCount = 64;
        while (slotCount < qsizetype(d.cells.size()) * 2 + 2)
            slotCount *= 2;
        m_slots.assign(std::size_t(slotCount), Slot{0, -1});
        m_mask = std::size_t(slotCount - 1);
        for (std::size_t row = 0; row < d.cells.size(); ++row)
            add(d, qsizetype(row));
    }

    qsizetype find(const Data& d, QByteArrayView value) const {
        const quint32 h = hashOf(value);
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (slot.row < 0)
                return -1;
            if (slot.hash == h && sameBytes(itemOf(d, slot.row), value))
                return slot.row;
        }
    }

    // Enters row unless an earlier row holds the same value. False when the
    // index is too full to take it.
    bool add(const Data& d, qsizetype row) {
        if (qsizetype(m_used + 1) * 2 > qsizetype(m_slots.size()))
            return false;
        const QByteArrayView value = itemOf(d, row);
        const quint32 h = hashOf(value);
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            Slot& slot = m_slots[s];
            if (slot.row < 0) {
                slot = Slot{h, qint32(row)};
                ++m_used;
                return true;
            }
            if (slot.hash == h && sameBytes(itemOf(d, slot.row), value))
                return true;
        }
    }

private:
    struct Slot {
        quint32 hash;
        qint32 row; // -1 for an empty slot
    };

    static QByteArrayView itemOf(const Data& d, qsizetype row) {
        const Cell& c = d.cells[std::size_t(row)];
        return QByteArrayView(d.pool.data() + c.offset, c.size);
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_used = 0;
};

ColumnList::Data::Data() = default;

ColumnList::Data::Data(const Data& other) : pool(other.pool), cells(other.cells), garbage(other.garbage) {
    // A copy is made to be changed at once, most often by an append.
    cells.reserve(cells.size() + 1);
}

ColumnList::Data::~Data() {
    delete index.load(std::memory_order_acquire);
}

ColumnList::ColumnList(std::initializer_list<QByteArrayView> items) {
    reserve(qsizetype(items.size()));
    for (QByteArrayView v : items)
        append(v);
}

ColumnList::ColumnList(const ColumnList& other) : m_d(other.m_d) {
    if (m_d)
        m_d->ref.fetch_add(1, std::memory_order_relaxed);
}

ColumnList& ColumnList::operator=(const ColumnList& other) {
    ColumnList copy(other);
    std::swap(m_d, copy.m_d);
    return *this;
}

ColumnList& ColumnList::operator=(ColumnList&& other) noexcept {
    std::swap(m_d, other.m_d);
    return *this;
}

ColumnList::~ColumnList() {
    release(m_d);
}

void ColumnList::release(Data* d) {
    if (d && d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete d;
}

ColumnList::Data& ColumnList::change(Data*& previous, bool keepIndex) {
    if (!m_d) {
        m_d = new Data;
    } else if (m_d->ref.load(std::memory_order_acquire) != 1) {
        // The value being stored may be a view of the shared data: the
        // caller lets go of it only once the value is stored.
        previous = m_d;
        m_d = new Data(*previous);
    }
    Data& d = *m_d;
    d.generation.store(0, std::memory_order_relaxed);
    d.scansSinceChange.store(0, std::memory_order_relaxed);
    if (!keepIndex)
        delete d.index.exchange(nullptr, std::memory_order_acq_rel);
    return d;
}

ColumnList::Cell ColumnList::storeBytes(Data& d, QByteArrayView value) {
    if (value.isEmpty())
        return Cell{0, 0};
    const char* from = value.data();
    const std::size_t size = std::size_t(value.size());
    if (size > kMaxPool - d.pool.size())
        throw std::length_error("ColumnList: more than 4 GiB of text in one column");
    const Cell cell{quint32(d.pool.size()), quint32(size)};
    const bool inPool = !d.pool.empty() && from >= d.pool.data() && from < d.pool.data() + d.pool.size();
    if (!inPool) {
        d.pool.insert(d.pool.end(), from, from + size);
        return cell;
    }
    // A view of this very pool, which growing it would move.
    if (d.pool.size() + size > d.pool.capacity()) {
        const std::ptrdiff_t at = from - d.pool.data();
        d.pool.reserve(std::max(d.pool.capacity() * 2, d.pool.size() + size));
        from = d.pool.data() + at;
    }
    d.pool.resize(d.pool.size() + size);
    std::memcpy(d.pool.data() + cell.offset, from, size);
    return cell;
}

void ColumnList::compactIfWasteful(Data& d) {
    if (d.garbage < kCompactFrom || d.garbage * 2 < qsizetype(d.pool.size()))
        return;
    std::vector<char> pool(d.pool.size() - std::size_t(d.garbage));
    std::size_t at = 0;
    for (Cell& c : d.cells) {
        if (c.size != 0)
            std::memcpy(pool.data() + at, d.pool.data() + c.offset, c.size);
        c.offset = quint32(at);
        at += c.size;
    }
    d.pool = std::move(pool);
    d.garbage = 0;
}

void ColumnList::set(qsizetype i, QByteArrayView value) {
    Q_ASSERT(i >= 0 && i < count());
    Data* previous = nullptr;
    Data& d = change(previous);
    Cell& c = d.cells[std::size_t(i)];
    if (std::size_t(value.size()) <= c.size) {
        // memmove: the value may be this very item or overlap it.
        if (!value.isEmpty())
            std::memmove(d.pool.data() + c.offset, value.data(), std::size_t(value.size()));
        d.garbage += qsizetype(c.size) - value.size();
        c.size = quint32(value.size());
    } else {
        const qsizetype old = c.size;
        d.cells[std::size_t(i)] = storeBytes(d, value);
        d.garbage += old;
    }
    release(previous);
    compactIfWasteful(d);
}

void ColumnList::append(QByteArrayView value) {
    Data* previous = nullptr;
    Data& d = change(previous, true);
    d.cells.push_back(storeBytes(d, value));
    release(previous);
    // Appending never changes the first row of a value already present, so
    // an index only needs the new row.
    if (Index* index = d.index.load(std::memory_order_acquire);
        index && !index->add(d, qsizetype(d.cells.size()) - 1))
        delete d.index.exchange(nullptr, std::memory_order_acq_rel);
}

void ColumnList::insert(qsizetype i, QByteArrayView value) {
    Q_ASSERT(i >= 0 && i <= count());
    Data* previous = nullptr;
    Data& d = change(previous);
    const Cell stored = storeBytes(d, value);
    d.cells.insert(d.cells.begin() + i, stored);
    release(previous);
}

void ColumnList::remove(qsizetype i) {
    Q_ASSERT(i >= 0 && i < count());
    Data* previous = nullptr;
    Data& d = change(previous);
    release(previous);
    d.garbage += d.cells[std::size_t(i)].size;
    d.cells.erase(d.cells.begin() + i);
    compactIfWasteful(d);
}

void ColumnList::exchange(qsizetype i, qsizetype j) {
    Q_ASSERT(i >= 0 && i < count() && j >= 0 && j < count());
    Data* previous = nullptr;
    Data& d = change(previous);
    release(previous);
    std::swap(d.cells[std::size_t(i)], d.cells[std::size_t(j)]);
}

void ColumnList::clear() {
    ColumnList none;
    std::swap(m_d, none.m_d);
}

void ColumnList::reserve(qsizetype items, qsizetype bytes) {
    if (items <= count() && bytes <= 0)
        return;
    Data* previous = nullptr;
    Data& d = change(previous, true);
    release(previous);
    d.cells.reserve(std::size_t(std::max(items, count())));
    if (bytes > 0)
        d.pool.reserve(std::size_t(bytes));
}

quint64 ColumnList::generation() const {
    if (!m_d)
        return 0;
    quint64 current = m_d->generation.load(std::memory_order_acquire);
    if (current != 0)
        return current;
    // Readers of copies sharing this data may ask at once: all get the one
    // that is stored first.
    const quint64 drawn = nextGeneration();
    if (m_d->generation.compare_exchange_strong(current, drawn, std::memory_order_acq_rel))
        return drawn;
    return current;
}

const ColumnList::Index* ColumnList::indexFor(const Data& d) const {
    if (const Index* index = d.index.load(std::memory_order_acquire))
        return index;
    // One look-up after a change is cheaper as a plain scan than building an
    // index that the next change may drop again; a second one builds it.
    if (qsizetype(d.cells.size()) < kIndexFrom ||
        qsizetype(d.cells.size()) > std::numeric_limits<qint32>::max() ||
        d.scansSinceChange.fetch_add(1, std::memory_order_relaxed) == 0)
        return nullptr;
    // Readers of copies sharing this data may race to build it: the first to
    // publish wins, the others use that one.
    Index* built = new Index(d);
    Index* expected = nullptr;
    if (!d.index.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
        delete built;
        return expected;
    }
    return built;
}

qsizetype ColumnList::indexOf(QByteArrayView value) const {
    if (!m_d)
        return -1;
    if (const Index* index = indexFor(*m_d))
        return index->find(*m_d, value);
    for (qsizetype i = 0; i < count(); ++i) {
        if (sameBytes(view(i), value))
            return i;
    }
    return -1;
}

QList<QByteArray> ColumnList::toList() const {
    QList<QByteArray> out;
    out.reserve(count());
    for (qsizetype i = 0; i < count(); ++i)
        out.append(at(i));
    return out;
}

bool operator==(const ColumnList& a, const ColumnList& b) {
    if (a.m_d == b.m_d)
        return true;
    if (a.count() != b.count())
        return false;
    for (qsizetype i = 0; i < a.count(); ++i) {
        if (!sameBytes(a.view(i), b.view(i)))
            return false;
    }
    return true;
}
