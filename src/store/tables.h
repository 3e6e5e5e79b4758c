#pragma once

// The in-memory tables.
//
// Every table is a fixed set of ColumnLists of equal length; row i is item i
// of every column. Three tables also own per-row lists (the pairs of a
// conversion or fixed-phrase table, the members of a group): those live in a
// QList with one entry per row, so they always travel with their row when
// rows are added, moved or deleted. Every operation that changes rows goes
// through TableBase, which changes all columns and per-row lists at once.
//
// Rows refer to each other by decimal-text IDs, except BellKind, which is a
// KindTable row position. Lookups compare bytes exactly and take the first
// match.

#include "store/columnlist.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class TableBase {
public:
    virtual ~TableBase() = default;

    qsizetype rowCount() const;
    qsizetype columnCount() const;
    // Empties every column and per-row list.
    void clear();
    // Appends a row; values are in column order, missing ones become empty
    // (extra ones are a programming error). The new row's per-row lists are
    // empty. Returns the new row's index.
    qsizetype appendRow(const QList<QByteArray>& values = {});
    void deleteRow(qsizetype i);
    void exchangeRows(qsizetype i, qsizetype j);
    QList<QByteArray> row(qsizetype i) const;
    void reserve(qsizetype rows);

protected:
    TableBase() = default;
    TableBase(const TableBase&) = default;
    TableBase& operator=(const TableBase&) = default;

    // The columns in file order, and the per-row lists (one entry per row).
    virtual QList<ColumnList*> columns() = 0;
    virtual QList<QList<ColumnList>*> rowLists() { return {}; }

private:
    QList<ColumnList*> constColumns() const { return const_cast<TableBase*>(this)->columns(); }
};

class BellTable : public TableBase {
public:
    ColumnList BellId;
    ColumnList BellName;
    ColumnList BellStartFree;
    ColumnList BellEnd;
    ColumnList BellStartConst;
    ColumnList BellNumMax;
    ColumnList BellConv;
    ColumnList BellFix;
    ColumnList BellKind;
    ColumnList BellExtensionWait;
    ColumnList BellTelWait;
    ColumnList BellMessageWait;
    ColumnList BellNextProcessWait;
    ColumnList BellAnoCancel;
    ColumnList BellPassService;
    ColumnList BellPassWord;
    ColumnList BellRusuBell;

protected:
    QList<ColumnList*> columns() override;
};

class KindTable : public TableBase {
public:
    ColumnList KindId;
    ColumnList KindName;
    ColumnList KindExtensionWait;
    ColumnList KindTelWait;
    ColumnList KindMessageWait;
    ColumnList KindNextProcessWait;

protected:
    QList<ColumnList*> columns() override;
};

class ConvTable : public TableBase {
public:
    ColumnList ConvId;
    ColumnList ConvName;
    // Per row: the digit codes and the message texts they stand for (pair k
    // of row i is ConvOrg[i][k], ConvDst[i][k]).
    QList<ColumnList> ConvOrg;
    QList<ColumnList> ConvDst;

protected:
    QList<ColumnList*> columns() override;
    QList<QList<ColumnList>*> rowLists() override;
};

class FixTable : public TableBase {
public:
    ColumnList FixId;
    ColumnList FixName;
    QList<ColumnList> FixOrg; // per row: phrase codes
    QList<ColumnList> FixDst; // per row: phrase texts

protected:
    QList<ColumnList*> columns() override;
    QList<QList<ColumnList>*> rowLists() override;
};

class UserTable : public TableBase {
public:
    ColumnList UserId;
    ColumnList UserName;
    ColumnList UserTel;
    ColumnList UserBell;

protected:
    QList<ColumnList*> columns() override;
};

class GroupTable : public TableBase {
public:
    ColumnList GroupId;
    ColumnList GroupName;
    QList<ColumnList> GroupUser; // per row: member UserIds in member order

protected:
    QList<ColumnList*> columns() override;
    QList<QList<ColumnList>*> rowLists() override;
};

class MessageTable : public TableBase {
public:
    ColumnList MessageId;
    ColumnList MessageText;
    ColumnList MessageBell;

protected:
    QList<ColumnList*> columns() override;
};

class TimeCallTable : public TableBase {
public:
    ColumnList TimeCallId;
    ColumnList TimeCallName;

protected:
    QList<ColumnList*> columns() override;
};

// The entries of the one timed-call list held in memory. The first six
// columns are stored in the list's .TCF file; CallFireTime and CallDone live
// only in memory and are empty after loading.
class TimeCallList : public TableBase {
public:
    ColumnList CallDate;
    ColumnList CallTime;
    ColumnList CallLag;
    ColumnList CallUser;
    ColumnList CallMessage;
    ColumnList CallReverse;
    ColumnList CallFireTime;
    ColumnList CallDone;

protected:
    QList<ColumnList*> columns() override;
};

// Lookups: index of the first row with that ID, or -1. "-1" and "" never
// match a row. They go through the columns' look-up indexes (columnlist.h),
// so looking up every member of a large group takes time in proportion to
// the members, not to members times users.
qsizetype FindBellRow(const BellTable& table, QByteArrayView bellId);
qsizetype FindConvRow(const ConvTable& table, QByteArrayView convId);
qsizetype FindFixRow(const FixTable& table, QByteArrayView fixId);
qsizetype FindUserRow(const UserTable& table, QByteArrayView userId);
// The ID of the first row with that name, or "".
QByteArray BellIdOfName(const BellTable& table, QByteArrayView bellName);
QByteArray ConvIdOfName(const ConvTable& table, QByteArrayView convName);
QByteArray FixIdOfName(const FixTable& table, QByteArrayView fixName);

// One more than the largest ID of the column ("1" for an empty column). An ID
// that is not a whole number counts as 0. The new ID never repeats one of the
// column: when one more than the largest is the top of the range and an ID
// holds it, the smallest whole number from 1 that no ID holds.
QByteArray NextId(const ColumnList& idColumn);

// The whole number an ID or count text holds, or fallback when it holds none.
qint64 wholeNumber(QByteArrayView text, qint64 fallback = 0, bool* isNumber = nullptr);

// All tables of the program, as one value: the program's state (AppState) owns one.
struct Tables {
    BellTable bell;
    ConvTable conv;
    FixTable fix;
    KindTable kind;
    UserTable user;
    GroupTable group;
    MessageTable message;
    TimeCallTable timeCall;
    TimeCallList timeCallList;

    void clear();
};
