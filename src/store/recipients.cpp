/*
 * Resolves a group or a set of picked rows into parallel recipient lists. Both builders append
 * through addUser and removeAt drops the same index from each list, so the entries stay aligned;
 * missingUserIds lies outside that indexing.
 */
#include "store/recipients.h"

#include <algorithm>

namespace {

void addUser(const Tables& tables, Recipients& to, qsizetype u) {
    to.bellIds.append(tables.user.UserBell.at(u));
    to.numbers.append(tables.user.UserTel.at(u));
    to.names.append(tables.user.UserName.at(u));
    to.userRows.append(u);
}

} // namespace

void Recipients::removeAt(qsizetype i) {
    bellIds.removeAt(i);
    numbers.removeAt(i);
    names.removeAt(i);
    userRows.removeAt(i);
}

Recipients groupRecipients(const Tables& tables, qsizetype groupRow) {
    Recipients to;
    if (groupRow < 0 || groupRow >= tables.group.GroupUser.size())
        return to;
    for (const QByteArray& userId : tables.group.GroupUser.at(groupRow)) {
        const qsizetype u = FindUserRow(tables.user, userId);
        if (u < 0)
            to.missingUserIds.append(userId);
        else
            addUser(tables, to, u);
    }
    return to;
}

Recipients pickedRecipients(const Tables& tables, QList<qsizetype> userRows) {
    // std::unique drops only adjacent repeats, so the sort must come first: 5, 2, 5 becomes 2, 5.
    std::sort(userRows.begin(), userRows.end());
    userRows.erase(std::unique(userRows.begin(), userRows.end()), userRows.end());
    Recipients to;
    for (const qsizetype u : userRows)
        if (u >= 0 && u < tables.user.rowCount())
            addUser(tables, to, u);
    return to;
}

// The results are positions in recipients, not user rows. Each removeAt shifts later positions, so
// removal by this list must run from its end.
QList<qsizetype> withoutPagerType(const Tables& tables, const Recipients& recipients) {
    QList<qsizetype> result;
    for (qsizetype i = 0; i < recipients.count(); ++i)
        if (recipients.bellIds.at(i).isEmpty() || FindBellRow(tables.bell, recipients.bellIds.at(i)) < 0)
            result.append(i);
    return result;
}
