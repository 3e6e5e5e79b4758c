/*
 * Keeps the table of list names, the file behind each name and the one list held in memory working
 * together for an editor. A list is picked by its row k, which gives a name, then a checked path,
 * then a file. open() fills m_tables.timeCallList, the entry methods change that copy alone, and
 * nothing of it reaches the disk until save() or create() is called. Entries go in through
 * checkEntry() and come out through shownEntry() for editing or entryRow() for display; these two
 * accept stored text that does not parse, because a file can hold it.
 */
#include "store/timecalllists.h"

#include "store/calltime.h"
#include "store/datafiles.h"
#include "store/sjis.h"
#include "store/timecallfile.h"

#include <QFileInfo>

#include <iterator>

namespace {

// Column widths in bytes, 110 in total, which has to stay equal to kRowBytes. row() indexes this
// array by column, so a row may have at most six. A full "2026/01/05 23:59" takes 16 bytes of the
// first 17.
constexpr int kRowWidths[] = {17, 10, 17, 16, 20, 30};

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Row text has to be Shift-JIS because the columns are counted in its bytes: "日時" is 4 bytes there
// but 6 in UTF-8, which would shift every column after it.
QByteArray sj(const char* text) {
    return sjis::fromUnicodeLiteral(QString::fromUtf8(text));
}

QByteArray row(const QList<QByteArray>& columns) {
    QByteArray text;
    for (qsizetype c = 0; c < columns.size(); ++c)
        text += calltime::fixedWidth(columns[c], kRowWidths[c]);
    return text;
}

Error refusal(const char* text) {
    return Error{Error::Kind::Invalid, u8(text)};
}

// The columns an entry's file keeps, in file order.
QList<ColumnList*> storedColumns(TimeCallList& list) {
    // This order has to match the fields checkEntry() returns, since putEntry() pairs the two by
    // index. The pointers lead into list itself, so writing through them changes the entries.
    return {&list.CallDate, &list.CallTime,    &list.CallLag,
            &list.CallUser, &list.CallMessage, &list.CallReverse};
}

} // namespace

// Both references are held for the life of the object, so neither argument may be a temporary.
TimeCallLists::TimeCallLists(Tables& tables, const QString& programDir)
    : m_tables(tables), m_programDir(programDir) {}

qsizetype TimeCallLists::listCount() const {
    return m_tables.timeCall.rowCount();
}

QByteArray TimeCallLists::listName(qsizetype k) const {
    return m_tables.timeCall.TimeCallName.at(k);
}

Status TimeCallLists::open(qsizetype k) {
    TimeCallList& list = m_tables.timeCallList;
    list.clear();
    const QByteArray name = listName(k);
    const Result<QString> path = timeCallListPath(m_programDir, name);
    if (!path)
        return path.error();
    // The path has already been matched ignoring ASCII case, so a list "朝" whose file is "朝.tcf"
    // passes this test.
    if (!QFileInfo::exists(path.value()))
        return Error{Error::Kind::NotFound, sjis::toUnicode(name) + u8(".TCF ファイルが存在しません。")};
    if (Status loaded = LoadTimeCallList(list, m_programDir, name); !loaded) {
        // A load that fails may already have added entries; dropping them keeps half a list from
        // being edited and saved over the file.
        list.clear();
        return loaded;
    }
    return {};
}

Status TimeCallLists::save(qsizetype k) const {
    return SaveTimeCallList(m_tables.timeCallList, m_programDir, listName(k));
}

Status TimeCallLists::checkNewName(const QByteArray& name, const QString& typed) const {
    // The tests with their own wording run before the file layer is asked, so its more general
    // error is seen only for names such as "..".
    if (hasForbiddenNameChar(name))
        return refusal("名称に 【\\:/*,>\"<;>|】は使わないで下さい。");
    if (m_tables.timeCall.TimeCallName.contains(name))
        return Error{Error::Kind::Invalid, typed + u8(" は既に使われています。\r違う名称にして下さい。")};
    // "." and the like: the file layer says why it cannot be a file name.
    if (const Result<QString> path = timeCallListPath(m_programDir, name); !path)
        return path.error();
    return {};
}

Status TimeCallLists::create(const QByteArray& name) {
    if (Status usable = checkNewName(name, sjis::toUnicode(name)); !usable)
        return usable;
    // At this point the name table is untouched, so a failure here needs no undoing.
    if (Status saved = SaveTimeCallList(m_tables.timeCallList, m_programDir, name); !saved)
        return saved;
    TimeCallTable& names = m_tables.timeCall;
    names.appendRow({NextId(names.TimeCallId), name});
    if (Status saved = SaveTimeCallFile(names, m_programDir); !saved) {
        // appendRow() put the new name last, so the last row is the one to take back. The result
        // of deleting the file is dropped on purpose: the failed save is the error the user needs
        // to see.
        names.deleteRow(names.rowCount() - 1);
        static_cast<void>(DeleteTimeCallListFile(m_programDir, name));
        return saved;
    }
    return {};
}

// A file that is already missing counts as deleted, so a list that open() reports as not found can
// still be removed. When the later save fails, the row is not put back, because its file is gone.
// The entries in memory are left alone either way.
TimeCallLists::Removal TimeCallLists::remove(qsizetype k) {
    TimeCallTable& names = m_tables.timeCall;
    if (Status deleted = DeleteTimeCallListFile(m_programDir, listName(k)); !deleted)
        return {false, deleted.error()};
    names.deleteRow(k);
    if (Status saved = SaveTimeCallFile(names, m_programDir); !saved)
        return {true, saved.error()};
    return {true, std::nullopt};
}

qsizetype TimeCallLists::entryCount() const {
    return m_tables.timeCallList.rowCount();
}

void TimeCallLists::clearEntries() {
    m_tables.timeCallList.clear();
}

// The parts are joined as typed, so 2026, 1 and 5 give "2026/1/5". Full-width digits are outside
// Latin-1 and do not survive toLatin1() as digits, so they end in the refusal for an unreadable
// date or time. Empty parts are tested before parsing to give them their own message.
Result<QList<QByteArray>> TimeCallLists::checkEntry(const Entry& entry) const {
    const QByteArray date = entry.year.toLatin1() + '/' + entry.month.toLatin1() + '/' + entry.day.toLatin1();
    const QByteArray time = entry.hour.toLatin1() + ':' + entry.minute.toLatin1();
    if (entry.year.isEmpty() || entry.month.isEmpty() || entry.day.isEmpty())
        return refusal("送信日が正確に入力出来ていません。");
    if (!calltime::parseDate(date))
        return refusal("送信日が正しい日付ではありません。\r年・月・日を数字で入力して下さい。");
    if (entry.hour.isEmpty() || entry.minute.isEmpty())
        return refusal("送信時間が正確に入力出来ていません。");
    if (!calltime::parseTime(time))
        return refusal("送信時間が正しい時刻ではありません。\r時は0～23、分は0～59の数字で入力して下さい。");
    // The table has seven choices, so 0 to 6 pass; -1, the value of an entry with no choice made,
    // is refused.
    if (entry.lag < 0 || entry.lag >= int(std::size(kTimeLagChoices)))
        return refusal("タイムラグが選択されていません。");
    const UserTable& users = m_tables.user;
    if (entry.userRow < 0 || entry.userRow >= users.rowCount())
        return refusal("送信先名前が選択されていません。");
    if (entry.message.isEmpty())
        return refusal("メッセージが入力されていません。");
    // The user is stored by UserId and not by row, since a row number stops fitting once the user
    // table changes. The lag is stored as its index, so "±10分" becomes "3".
    return QList<QByteArray>{date,
                             time,
                             QByteArray::number(entry.lag),
                             users.UserId.at(entry.userRow),
                             entry.message,
                             entry.reverse ? "1" : "0"};
}

Status TimeCallLists::putEntry(qsizetype r, const Entry& entry) {
    TimeCallList& list = m_tables.timeCallList;
    Q_ASSERT(r >= 0 && r <= list.rowCount());
    const Result<QList<QByteArray>> fields = checkEntry(entry);
    if (!fields)
        return fields.error();
    // r equal to the row count means a new entry; the columns have no such row yet, so set()
    // cannot be used for it.
    if (r == list.rowCount()) {
        list.appendRow(fields.value());
        return {};
    }
    // All six values were checked before the first is written, so a refusal cannot leave an entry
    // half changed.
    const QList<ColumnList*> columns = storedColumns(list);
    for (qsizetype c = 0; c < columns.size(); ++c)
        columns[c]->set(r, fields.value()[c]);
    return {};
}

void TimeCallLists::exchangeEntries(qsizetype r, qsizetype s) {
    for (ColumnList* column : storedColumns(m_tables.timeCallList))
        column->exchange(r, s);
}

void TimeCallLists::deleteEntry(qsizetype r) {
    m_tables.timeCallList.deleteRow(r);
}

// "2026/01/05" is shown as 2026, 1 and 5. "2026/13/05" does not parse, so its pieces are shown as
// they stand: 2026, 13 and 05. value() gives an empty part where the text has too few separators,
// as for the day of "2026/01".
TimeCallLists::Entry TimeCallLists::shownEntry(qsizetype r) const {
    const TimeCallList& list = m_tables.timeCallList;
    Entry shown;
    const auto date = calltime::parseDate(list.CallDate.view(r));
    const auto time = calltime::parseTime(list.CallTime.view(r));
    const QList<QByteArray> dateParts = list.CallDate.at(r).split('/');
    const QList<QByteArray> timeParts = list.CallTime.at(r).split(':');
    shown.year = date ? QString::number(date->year()) : sjis::toUnicode(dateParts.value(0));
    shown.month = date ? QString::number(date->month()) : sjis::toUnicode(dateParts.value(1));
    shown.day = date ? QString::number(date->day()) : sjis::toUnicode(dateParts.value(2));
    shown.hour = time ? QString::number(time->hour()) : sjis::toUnicode(timeParts.value(0));
    shown.minute = time ? QString::number(time->minute()) : sjis::toUnicode(timeParts.value(1));
    const qint64 lag = wholeNumber(list.CallLag.view(r), -1);
    // The range is tested on the 64-bit number before it is narrowed, so a huge stored value
    // cannot wrap round to a valid index. A stored 7 gives -1.
    shown.lag = lag >= 0 && lag < qint64(std::size(kTimeLagChoices)) ? int(lag) : -1;
    shown.userRow = FindUserRow(m_tables.user, list.CallUser.view(r));
    shown.message = list.CallMessage.at(r);
    shown.reverse = list.CallReverse.view(r) == "1";
    return shown;
}

// A lag outside the table is shown as its stored text, so a damaged entry can still be recognised
// in the list.
QByteArray TimeCallLists::entryRow(qsizetype r) const {
    const Tables& t = m_tables;
    const TimeCallList& list = t.timeCallList;
    const qint64 lag = wholeNumber(list.CallLag.view(r), -1);
    const QByteArray lagText = lag >= 0 && lag < qint64(std::size(kTimeLagChoices))
                                   ? sj(kTimeLagChoices[lag].text)
                                   : list.CallLag.at(r);
    // This placeholder stays when CallUser matches no user; number and pager type are then blank,
    // as both are reached only through the user's row.
    QByteArray name = sj("（ユーザなし）");
    QByteArray tel;
    QByteArray bell;
    if (const qsizetype user = FindUserRow(t.user, list.CallUser.view(r)); user >= 0) {
        name = t.user.UserName.at(user);
        tel = t.user.UserTel.at(user);
        const qsizetype bellRow = FindBellRow(t.bell, t.user.UserBell.view(user));
        bell = bellRow >= 0 ? t.bell.BellName.at(bellRow) : sj("（種類なし）");
    }
    return row(
        {list.CallDate.at(r) + ' ' + list.CallTime.at(r), lagText, name, tel, bell, list.CallMessage.at(r)});
}

// Going through row() gives the titles the same widths as the entries. The half-width "ﾀｲﾑﾗｸﾞ"
// takes 6 of its 10 bytes; in full-width letters it would take all 10 and touch the next title.
QByteArray TimeCallLists::headerRow() {
    return row(
        {sj("日時"), sj("ﾀｲﾑﾗｸﾞ"), sj("名前"), sj("ポケベル番号"), sj("ポケベル種類"), sj("メッセージ")});
}
