#pragma once

// The recipients of a broadcast: the members of a group, or users picked from
// the address book, as the parallel lists the engine takes. One function for
// the broadcast window, the timed calls and zelqa-page, so a group is called
// the same way everywhere: members in the group's order, picked users in
// ascending row order, and a member that names no user left out and listed.

#include "store/tables.h"

#include <QByteArray>
#include <QList>

struct Recipients {
    // Entry i of each describes recipient i.
    QList<QByteArray> bellIds;
    QList<QByteArray> numbers;
    QList<QByteArray> names;
    QList<qsizetype> userRows;
    // Group members whose UserId names no row of UserTable, in member order.
    QList<QByteArray> missingUserIds;

    qsizetype count() const { return numbers.size(); }
    void removeAt(qsizetype i);
};

// The members of the group at groupRow of GroupTable (none for a row that is
// not there).
Recipients groupRecipients(const Tables& tables, qsizetype groupRow);
// The users at userRows of UserTable, whatever order they come in, sorted
// ascending; a row given twice is called once.
Recipients pickedRecipients(const Tables& tables, QList<qsizetype> userRows);
// The recipients whose pager type ID names no pager type, in order.
QList<qsizetype> withoutPagerType(const Tables& tables, const Recipients& recipients);
