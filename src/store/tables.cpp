/*
 * Holds the row operations of tables stored column by column, with lookups by ID or name and the
 * choice of new IDs. Each table type only lists its plain columns in columns() and, where a row
 * owns a whole list, those in rowLists(). TableBase applies every row change to all of them, so
 * that index i means the same row everywhere. Changing a single column's length directly breaks
 * that. References between tables are ID texts, which the Find functions turn into row indexes.
 */
#include "store/tables.h"

#include <QSet>

#include <algorithm>
#include <limits>

// Counts the first column only, which is right as long as all columns have the same length.
qsizetype TableBase::rowCount() const {
    const QList<ColumnList*> cols = constColumns();
    return cols.isEmpty() ? 0 : cols.first()->count();
}

qsizetype TableBase::columnCount() const {
    return constColumns().size();
}

void TableBase::clear() {
    for (ColumnList* c : columns())
        c->clear();
    for (QList<ColumnList>* l : rowLists())
        l->clear();
}

// Values are matched to columns by position, and missing ones become empty: {"7", "A"} in a
// UserTable leaves UserTel and UserBell empty. More values than columns is a caller's error,
// caught by the assertion. Returns the index of the new row.
qsizetype TableBase::appendRow(const QList<QByteArray>& values) {
    const QList<ColumnList*> cols = columns();
    Q_ASSERT(values.size() <= cols.size());
    for (qsizetype c = 0; c < cols.size(); ++c)
        cols[c]->append(c < values.size() ? values.at(c) : QByteArray());
    // The new row needs its own empty list here too, or its index would lie past the end of, say,
    // GroupUser.
    for (QList<ColumnList>* l : rowLists())
        l->append(ColumnList());
    return rowCount() - 1;
}

// i must be an existing row. The rows after it move down by one index, so indexes kept from before
// are stale; to delete several rows, start with the highest.
void TableBase::deleteRow(qsizetype i) {
    for (ColumnList* c : columns())
        c->remove(i);
    for (QList<ColumnList>* l : rowLists())
        l->removeAt(i);
}

void TableBase::exchangeRows(qsizetype i, qsizetype j) {
    for (ColumnList* c : columns())
        c->exchange(i, j);
    for (QList<ColumnList>* l : rowLists())
        l->swapItemsAt(i, j);
}

// Gives the plain columns only, in the order appendRow takes them. The lists of rowLists() are not
// included, so a group copied with appendRow(row(i)) has no members until GroupUser is copied as
// well.
QList<QByteArray> TableBase::row(qsizetype i) const {
    QList<QByteArray> out;
    for (const ColumnList* c : constColumns())
        out.append(c->at(i));
    return out;
}

void TableBase::reserve(qsizetype rows) {
    for (ColumnList* c : columns())
        c->reserve(rows);
    for (QList<ColumnList>* l : rowLists())
        l->reserve(rows);
}

// The order is a contract: appendRow and row() go by position, and rowCount uses the first entry.
// A column missing here would not grow or shrink with the others.
QList<ColumnList*> BellTable::columns() {
    return {&BellId,
            &BellName,
            &BellStartFree,
            &BellEnd,
            &BellStartConst,
            &BellNumMax,
            &BellConv,
            &BellFix,
            &BellKind,
            &BellExtensionWait,
            &BellTelWait,
            &BellMessageWait,
            &BellNextProcessWait,
            &BellAnoCancel,
            &BellPassService,
            &BellPassWord,
            &BellRusuBell};
}

QList<ColumnList*> KindTable::columns() {
    return {&KindId, &KindName, &KindExtensionWait, &KindTelWait, &KindMessageWait, &KindNextProcessWait};
}

QList<ColumnList*> ConvTable::columns() {
    return {&ConvId, &ConvName};
}

// Each row owns one list in ConvOrg and one in ConvDst, both at the row's index.
QList<QList<ColumnList>*> ConvTable::rowLists() {
    return {&ConvOrg, &ConvDst};
}

QList<ColumnList*> FixTable::columns() {
    return {&FixId, &FixName};
}

QList<QList<ColumnList>*> FixTable::rowLists() {
    return {&FixOrg, &FixDst};
}

QList<ColumnList*> UserTable::columns() {
    return {&UserId, &UserName, &UserTel, &UserBell};
}

QList<ColumnList*> GroupTable::columns() {
    return {&GroupId, &GroupName};
}

QList<QList<ColumnList>*> GroupTable::rowLists() {
    return {&GroupUser};
}

QList<ColumnList*> MessageTable::columns() {
    return {&MessageId, &MessageText, &MessageBell};
}

QList<ColumnList*> TimeCallTable::columns() {
    return {&TimeCallId, &TimeCallName};
}

// This table has no ID column, so its rows are counted by CallDate.
QList<ColumnList*> TimeCallList::columns() {
    return {&CallDate, &CallTime, &CallLag, &CallUser, &CallMessage, &CallReverse, &CallFireTime, &CallDone};
}

namespace {

// A reference of "-1" or "" names no row, whatever the table holds.
qsizetype findById(const ColumnList& ids, QByteArrayView id) {
    if (id.isEmpty() || id == QByteArrayView("-1"))
        return -1;
    return ids.indexOf(id);
}

// An unknown name gives an empty ID, which findById in turn treats as naming no row.
QByteArray idOfName(const ColumnList& ids, const ColumnList& names, QByteArrayView name) {
    const qsizetype i = names.indexOf(name);
    return i < 0 ? QByteArray() : ids.at(i);
}

} // namespace

// Returns -1 when there is no such row; test for it before using the result as an index.
qsizetype FindBellRow(const BellTable& table, QByteArrayView bellId) {
    return findById(table.BellId, bellId);
}

qsizetype FindConvRow(const ConvTable& table, QByteArrayView convId) {
    return findById(table.ConvId, convId);
}

qsizetype FindFixRow(const FixTable& table, QByteArrayView fixId) {
    return findById(table.FixId, fixId);
}

qsizetype FindUserRow(const UserTable& table, QByteArrayView userId) {
    return findById(table.UserId, userId);
}

QByteArray BellIdOfName(const BellTable& table, QByteArrayView bellName) {
    return idOfName(table.BellId, table.BellName, bellName);
}

QByteArray ConvIdOfName(const ConvTable& table, QByteArrayView convName) {
    return idOfName(table.ConvId, table.ConvName, convName);
}

QByteArray FixIdOfName(const FixTable& table, QByteArrayView fixName) {
    return idOfName(table.FixId, table.FixName, fixName);
}

// Text that is no decimal number, or does not fit 64 bits, gives fallback. Pass isNumber to tell a
// fallback of 0 from a real "0"; it may be null.
qint64 wholeNumber(QByteArrayView text, qint64 fallback, bool* isNumber) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (isNumber)
        *isNumber = ok;
    return ok ? v : fallback;
}

// Normally one more than the largest ID: "3", "7" and "x" give "8", as "x" counts as 0. An empty
// column gives "1", and so does one holding only negative numbers.
QByteArray NextId(const ColumnList& idColumn) {
    // An ID at the very top of the range has no successor: it counts as 0
    // like any other ID that cannot be followed, so no new ID repeats it.
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    qint64 largest = 0;
    bool topTaken = false;
    for (qsizetype i = 0; i < idColumn.count(); ++i) {
        const qint64 value = wholeNumber(idColumn.view(i), 0);
        if (value < top)
            largest = std::max(largest, value);
        else
            topTaken = true;
    }
    // largest is below top, so adding 1 cannot overflow. With the IDs 5 and top the answer is
    // still 6; the search below runs only when both top - 1 and top are held.
    if (largest + 1 < top || !topTaken)
        return QByteArray::number(largest + 1);
    // One more than the largest is the top, and an ID holds it: there is no
    // number above them all, so take the smallest one that no ID holds.
    QSet<qint64> taken;
    for (qsizetype i = 0; i < idColumn.count(); ++i)
        taken.insert(wholeNumber(idColumn.view(i), 0));
    qint64 free = 1;
    // Ends after at most count() steps, since taken holds no more numbers than that. The IDs 1, 2,
    // top - 1 and top give 3.
    while (taken.contains(free))
        ++free;
    return QByteArray::number(free);
}

// A table added to Tables needs its line here, or its rows outlive a clear.
void Tables::clear() {
    bell.clear();
    conv.clear();
    fix.clear();
    kind.clear();
    user.clear();
    group.clear();
    message.clear();
    timeCall.clear();
    timeCallList.clear();
}
