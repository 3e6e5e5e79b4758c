#pragma once

// What each data file holds, written down once: the file's name, its fixed
// columns in file order and how the per-row lists follow them. The loaders,
// the savers and the listings all walk these descriptions, so a column moved
// or added here moves everywhere at once and no save can shift a user's
// fields against the order they were read in.
//
// A line holds the fixed columns, one field each, separated by tabs. Files
// with per-row lists (Convert.ZDF, Fixed.ZDF, Group.ZDF) then hold the number
// of entries (written from the lists, not used when reading) and the entries:
// code and text of each pair, or each member.

#include "store/tables.h"

#include <QList>

#include <span>

// Names the files are opened under in ProgramDir.
namespace zdf {
inline constexpr char kBellFile[] = "BELL.ZDF";
inline constexpr char kConvFile[] = "Convert.ZDF";
inline constexpr char kFixFile[] = "Fixed.ZDF";
inline constexpr char kKindFile[] = "KIND.ZDF";
inline constexpr char kUserFile[] = "USER.ZDF";
inline constexpr char kGroupFile[] = "Group.ZDF";
inline constexpr char kMessageFile[] = "MESSAGE.ZDF";
inline constexpr char kTimeCallFile[] = "TIMECALL.ZDF";
} // namespace zdf

namespace fileformat {

template <class Table> struct Column {
    const char* name; // the table's own name for it: "BellId"
    ColumnList Table::*member;
    // Stored protected and never listed: the Next Service password.
    bool secret = false;
};

template <class Table> struct RowList {
    const char* name; // "ConvOrg"
    QList<ColumnList> Table::*member;
};

// How the per-row lists follow the fixed columns of a line.
enum class Lists {
    None,
    // The pair count, then code TAB text of every pair, from the first and
    // the second list. A row without pairs ends with a tab after its "0"; a
    // code whose text is missing gets an empty text, so both lists keep one
    // entry per pair.
    Pairs,
    // The member count, then every member; "ID TAB name TAB 0" for none.
    Members,
};

template <class Table> struct FileFormat {
    // In ProgramDir; nullptr for a timed-call list, which is named after
    // the list.
    const char* fileName;
    std::span<const Column<Table>> columns;
    Lists lists = Lists::None;
    std::span<const RowList<Table>> rowLists = {};
};

inline constexpr Column<BellTable> kBellColumns[] = {
    {"BellId", &BellTable::BellId},
    {"BellName", &BellTable::BellName},
    {"BellStartFree", &BellTable::BellStartFree},
    {"BellEnd", &BellTable::BellEnd},
    {"BellStartConst", &BellTable::BellStartConst},
    {"BellNumMax", &BellTable::BellNumMax},
    {"BellConv", &BellTable::BellConv},
    {"BellFix", &BellTable::BellFix},
    {"BellKind", &BellTable::BellKind},
    {"BellExtensionWait", &BellTable::BellExtensionWait},
    {"BellTelWait", &BellTable::BellTelWait},
    {"BellMessageWait", &BellTable::BellMessageWait},
    {"BellNextProcessWait", &BellTable::BellNextProcessWait},
    {"BellAnoCancel", &BellTable::BellAnoCancel},
    {"BellPassService", &BellTable::BellPassService},
    {"BellPassWord", &BellTable::BellPassWord, true},
    {"BellRusuBell", &BellTable::BellRusuBell},
};
inline constexpr FileFormat<BellTable> kBell{zdf::kBellFile, kBellColumns};

inline constexpr Column<ConvTable> kConvColumns[] = {
    {"ConvId", &ConvTable::ConvId},
    {"ConvName", &ConvTable::ConvName},
};
inline constexpr RowList<ConvTable> kConvLists[] = {
    {"ConvOrg", &ConvTable::ConvOrg},
    {"ConvDst", &ConvTable::ConvDst},
};
inline constexpr FileFormat<ConvTable> kConv{zdf::kConvFile, kConvColumns, Lists::Pairs, kConvLists};

inline constexpr Column<FixTable> kFixColumns[] = {
    {"FixId", &FixTable::FixId},
    {"FixName", &FixTable::FixName},
};
inline constexpr RowList<FixTable> kFixLists[] = {
    {"FixOrg", &FixTable::FixOrg},
    {"FixDst", &FixTable::FixDst},
};
inline constexpr FileFormat<FixTable> kFix{zdf::kFixFile, kFixColumns, Lists::Pairs, kFixLists};

inline constexpr Column<KindTable> kKindColumns[] = {
    {"KindId", &KindTable::KindId},
    {"KindName", &KindTable::KindName},
    {"KindExtensionWait", &KindTable::KindExtensionWait},
    {"KindTelWait", &KindTable::KindTelWait},
    {"KindMessageWait", &KindTable::KindMessageWait},
    {"KindNextProcessWait", &KindTable::KindNextProcessWait},
};
inline constexpr FileFormat<KindTable> kKind{zdf::kKindFile, kKindColumns};

inline constexpr Column<UserTable> kUserColumns[] = {
    {"UserId", &UserTable::UserId},
    {"UserName", &UserTable::UserName},
    {"UserTel", &UserTable::UserTel},
    {"UserBell", &UserTable::UserBell},
};
inline constexpr FileFormat<UserTable> kUser{zdf::kUserFile, kUserColumns};

inline constexpr Column<GroupTable> kGroupColumns[] = {
    {"GroupId", &GroupTable::GroupId},
    {"GroupName", &GroupTable::GroupName},
};
inline constexpr RowList<GroupTable> kGroupLists[] = {
    {"GroupUser", &GroupTable::GroupUser},
};
inline constexpr FileFormat<GroupTable> kGroup{zdf::kGroupFile, kGroupColumns, Lists::Members, kGroupLists};

inline constexpr Column<MessageTable> kMessageColumns[] = {
    {"MessageId", &MessageTable::MessageId},
    {"MessageText", &MessageTable::MessageText},
    {"MessageBell", &MessageTable::MessageBell},
};
inline constexpr FileFormat<MessageTable> kMessage{zdf::kMessageFile, kMessageColumns};

inline constexpr Column<TimeCallTable> kTimeCallColumns[] = {
    {"TimeCallId", &TimeCallTable::TimeCallId},
    {"TimeCallName", &TimeCallTable::TimeCallName},
};
inline constexpr FileFormat<TimeCallTable> kTimeCall{zdf::kTimeCallFile, kTimeCallColumns};

// A timed-call list file: the six stored columns. CallFireTime and CallDone
// live only in memory.
inline constexpr Column<TimeCallList> kTimeCallListColumns[] = {
    {"CallDate", &TimeCallList::CallDate},       {"CallTime", &TimeCallList::CallTime},
    {"CallLag", &TimeCallList::CallLag},         {"CallUser", &TimeCallList::CallUser},
    {"CallMessage", &TimeCallList::CallMessage}, {"CallReverse", &TimeCallList::CallReverse},
};
inline constexpr FileFormat<TimeCallList> kTimeCallList{nullptr, kTimeCallListColumns};

// For listings (zelqa-page list): the columns that may be shown, in file
// order, and the per-row lists, of one table.
struct ListedColumn {
    const char* name;
    const ColumnList* column;
};
struct ListedRowList {
    const char* name;
    const QList<ColumnList>* lists; // one entry per row
};

template <class Table>
QList<ListedColumn> listedColumns(const FileFormat<Table>& format, const Table& table) {
    QList<ListedColumn> out;
    for (const Column<Table>& c : format.columns)
        if (!c.secret)
            out.append({c.name, &(table.*c.member)});
    return out;
}

template <class Table>
QList<ListedRowList> listedRowLists(const FileFormat<Table>& format, const Table& table) {
    QList<ListedRowList> out;
    for (const RowList<Table>& l : format.rowLists)
        out.append({l.name, &(table.*l.member)});
    return out;
}

} // namespace fileformat
