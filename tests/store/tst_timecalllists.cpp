// The timed-call lists model: a list's name and its file created and deleted
// together (and undone when the second half fails), the entry check, and the
// entries set, exchanged and shown.

#include "testsupport.h"

#include "store/datafiles.h"
#include "store/sjis.h"
#include "store/tables.h"
#include "store/timecallfile.h"
#include "store/timecalllists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <optional>

#include <sys/stat.h>

// Checks the timed-call lists model against real files in a temporary directory. A test builds a
// World, which fills the tables in memory and saves one named list, then calls the model and
// compares its result with the tables and the files on disk. Edited entries live in
// tables.timeCallList, list names in tables.timeCall, and the model works on both, so a test can
// prepare or inspect them directly. Names and messages are Shift-JIS bytes, while file names and
// error texts are QString. The macro lets an Entry travel as a column of test data.
Q_DECLARE_METATYPE(TimeCallLists::Entry)

namespace {

// Three users (IDs 1 to 3), the third with a pager type that is not there,
// and the saved list "朝" with one entry.
struct World {
    // The saved list is a local, so tables.timeCallList is still empty when a test starts:
    // putEntry(0, ...) appends, and the entry of "朝" is in memory only after open(0). TIMECALL.ZDF
    // is read last, once it has been written, so that zdfBefore holds what a failed operation has
    // to leave behind. A QVERIFY that fails here returns from the constructor only; the test body
    // still runs, but is reported as failed.
    World() {
        tables.bell.appendRow({"1", sj("標準")});
        tables.user.appendRow({"1", sj("佐藤"), "0312345678", "1"});
        tables.user.appendRow({"2", sj("鈴木"), "0398765432", "1"});
        tables.user.appendRow({"3", sj("高橋"), "0311112222", "9"});
        TimeCallList list;
        list.appendRow({"2026/1/5", "10:00", "0", "1", "A", "0"});
        QVERIFY(SaveTimeCallList(list, programDir, sj("朝")));
        tables.timeCall.appendRow({"1", sj("朝")});
        QVERIFY(SaveTimeCallFile(tables.timeCall, programDir));
        zdfBefore = dirs.readFile(QStringLiteral("TIMECALL.ZDF"));
    }
    // Directories are listed as well as files, so anything left over in the program directory
    // shows up. QDir sorts by name by default, which is why the tests can compare against a fixed
    // order, TIMECALL.ZDF before "朝.TCF".
    QStringList files() const {
        return QDir(programDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // A file that the saver may not replace: only its mode says so, since
    // the tests may run as root.
    void makeReadOnly(const QString& file) const {
        QVERIFY(::chmod(QFile::encodeName(dirs.path(file)).constData(), 0444) == 0);
    }

    // The order of these members matters, since they are initialised as declared: programDir is
    // taken from dirs, and lists is built on tables and programDir. Destruction runs the other
    // way, so the model goes before what it was built on.
    TempDirs dirs;
    QString programDir = dirs.programDir();
    Tables tables;
    TimeCallLists lists{tables, programDir};
    QByteArray zdfBefore;
};

// The user is given as a row of the user table counted from 0, not as an ID: row 1 is the user
// with ID "2". Nothing is checked here, so a test can pass -1 or a row past the end to get a
// refusal.
TimeCallLists::Entry typed(const char* y, const char* mo, const char* d, const char* h, const char* mi,
                           int lag, qsizetype user, const QByteArray& message, bool reverse = false) {
    TimeCallLists::Entry e;
    e.year = u8(y);
    e.month = u8(mo);
    e.day = u8(d);
    e.hour = u8(h);
    e.minute = u8(mi);
    e.lag = lag;
    e.userRow = user;
    e.message = message;
    e.reverse = reverse;
    return e;
}

QStringList strings(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* text : texts)
        out.append(u8(text));
    return out;
}

// An entry the check accepts, stored as "2026/1/5", "9:0", lag "0", user ID "2", message "B" and
// reverse "0". The message differs from the "A" saved in "朝", so a test can tell which of the two
// it reads back.
TimeCallLists::Entry good() {
    return typed("2026", "1", "5", "9", "0", 0, 1, "B");
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. The tests share no state, as they build their own World, so one that
// changes tables or file modes can't disturb the next.
class TestTimeCallLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryCheck_data();
    void entryCheck();
    void putEntry();
    void exchangeAndDelete();
    void shownEntry_data();
    void shownEntry();
    void entryRows();
    void open();
    void save();
    void newNames_data();
    void newNames();
    void create();
    void createRollsBack_data();
    void createRollsBack();
    void remove();
    void removeWhenTheFileStays();
    void removeWhenTheNamesCannotBeWritten();
};

// Rows that are refused leave the fields empty, and entryCheck doesn't look at them. The texts are
// compared whole, including the \r that breaks the line, so rewording a message in the model means
// changing it here too.
void TestTimeCallLists::entryCheck_data() {
    QTest::addColumn<TimeCallLists::Entry>("entry");
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::addColumn<QList<QByteArray>>("fields");
    const QString noDate = u8("送信日が正確に入力出来ていません。");
    const QString badDate = u8("送信日が正しい日付ではありません。\r年・月・日を数字で入力して下さい。");
    const QString noTime = u8("送信時間が正確に入力出来ていません。");
    const QString badTime =
        u8("送信時間が正しい時刻ではありません。\r時は0～23、分は0～59の数字で入力して下さい。");
    const QString noLag = u8("タイムラグが選択されていません。");
    const QString noUser = u8("送信先名前が選択されていません。");
    const QString noMessage = u8("メッセージが入力されていません。");
    // The digits are stored as they were typed: "01" keeps its zero and hour "9" gets none. The
    // user row 2 becomes the ID "3", and the reverse flag becomes "1".
    QTest::newRow("stored as typed") << typed("2026", "01", "05", "9", "05", 2, 2, "AB", true) << QString()
                                     << QList<QByteArray>{"2026/01/05", "9:05", "2", "3", "AB", "1"};
    QTest::newRow("reverse off") << good() << QString()
                                 << QList<QByteArray>{"2026/1/5", "9:0", "0", "2", "B", "0"};
    QTest::newRow("no day") << typed("2026", "1", "", "9", "5", 0, 1, "B") << noDate << QList<QByteArray>{};
    QTest::newRow("month 13") << typed("2026", "13", "5", "9", "5", 0, 1, "B") << badDate
                              << QList<QByteArray>{};
    // Day 30 and month 2 are both in range taken singly, so this row needs a check of the date as
    // a whole.
    QTest::newRow("30 February") << typed("2026", "2", "30", "9", "5", 0, 1, "B") << badDate
                                 << QList<QByteArray>{};
    QTest::newRow("letters") << typed("2026", "a", "5", "9", "5", 0, 1, "B") << badDate
                             << QList<QByteArray>{};
    // A full-width "１" counts as a digit in Unicode, but only ASCII digits may reach the stored
    // date.
    QTest::newRow("full-width digit")
        << typed("2026", "１", "5", "9", "5", 0, 1, "B") << badDate << QList<QByteArray>{};
    QTest::newRow("no minute") << typed("2026", "1", "5", "9", "", 0, 1, "B") << noTime
                               << QList<QByteArray>{};
    QTest::newRow("hour 24") << typed("2026", "1", "5", "24", "0", 0, 1, "B") << badTime
                             << QList<QByteArray>{};
    QTest::newRow("minute 60") << typed("2026", "1", "5", "9", "60", 0, 1, "B") << badTime
                               << QList<QByteArray>{};
    QTest::newRow("no lag") << typed("2026", "1", "5", "9", "0", -1, 1, "B") << noLag << QList<QByteArray>{};
    // The lag is an index into the choices: 6 is accepted in putEntry(), so 7 is the first value
    // past them.
    QTest::newRow("lag past the choices")
        << typed("2026", "1", "5", "9", "0", 7, 1, "B") << noLag << QList<QByteArray>{};
    QTest::newRow("no user") << typed("2026", "1", "5", "9", "0", 0, -1, "B") << noUser
                             << QList<QByteArray>{};
    // The World has three users in rows 0 to 2, so row 3 is the first one past the table.
    QTest::newRow("user past the table")
        << typed("2026", "1", "5", "9", "0", 0, 3, "B") << noUser << QList<QByteArray>{};
    QTest::newRow("no message") << typed("2026", "1", "5", "9", "0", 0, 1, "") << noMessage
                                << QList<QByteArray>{};
    // The first thing wrong is said, in the order the edit area is read.
    QTest::newRow("all empty") << TimeCallLists::Entry{} << noDate << QList<QByteArray>{};
    // The date is judged completely, its presence and then its value, before the time is looked
    // at. Month 13 is therefore reported although the time, lag, user and message are missing too.
    QTest::newRow("bad date before no time")
        << typed("2026", "13", "5", "", "", -1, -1, "") << badDate << QList<QByteArray>{};
    QTest::newRow("no time before no lag")
        << typed("2026", "1", "5", "", "0", -1, -1, "") << noTime << QList<QByteArray>{};
}

void TestTimeCallLists::entryCheck() {
    QFETCH(TimeCallLists::Entry, entry);
    QFETCH(QString, refusal);
    QFETCH(QList<QByteArray>, fields);
    World w;
    const Result<QList<QByteArray>> checked = w.lists.checkEntry(entry);
    if (refusal.isEmpty()) {
        // The message argument may be evaluated even when the check passes, so error() is asked
        // for only when there is an error.
        QVERIFY2(checked.ok(), qPrintable(checked.ok() ? QString() : checked.error().message));
        QCOMPARE(checked.value(), fields);
        return;
    }
    QVERIFY(!checked.ok());
    QCOMPARE(checked.error().kind, Error::Kind::Invalid);
    QCOMPARE(checked.error().message, refusal);
}

// A row equal to the entry count appends and a smaller one replaces. With an empty list, rows 0
// and 1 are appended in turn, and the second call on row 0 then overwrites it without touching row
// 1.
void TestTimeCallLists::putEntry() {
    World w;
    TimeCallList& list = w.tables.timeCallList;
    QVERIFY(w.lists.putEntry(0, good()));
    // The row has eight columns: the six that checkEntry returns and two more that start empty.
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators between macro arguments.
    QCOMPARE(list.row(0), (QList<QByteArray>{"2026/1/5", "9:0", "0", "2", "B", "0", "", ""}));
    QVERIFY(w.lists.putEntry(1, typed("2026", "1", "6", "10", "30", 3, 0, "C")));
    QCOMPARE(w.lists.entryCount(), 2);
    // Replacing an entry keeps its row and its place.
    QVERIFY(w.lists.putEntry(0, typed("2027", "2", "3", "4", "5", 6, 2, "D", true)));
    QCOMPARE(list.row(0), (QList<QByteArray>{"2027/2/3", "4:5", "6", "3", "D", "1", "", ""}));
    QCOMPARE(list.CallMessage.at(1), QByteArray("C"));
    // A refused entry changes nothing, neither as a new one nor over an old one.
    const QList<QByteArray> before = {list.row(0).join('|'), list.row(1).join('|')};
    // Row 0 would replace an entry and row 2, equal to the count, would append one. Both have to
    // be refused before anything is written, so the rows are joined into single values beforehand
    // and compared afterwards.
    for (const qsizetype r : {qsizetype(0), qsizetype(2)}) {
        const Status put = w.lists.putEntry(r, typed("2026", "1", "5", "9", "0", 0, 1, ""));
        QVERIFY(!put.ok());
        QCOMPARE(put.error().message, u8("メッセージが入力されていません。"));
    }
    QCOMPARE(w.lists.entryCount(), 2);
    QCOMPARE((QList<QByteArray>{list.row(0).join('|'), list.row(1).join('|')}), before);
}

void TestTimeCallLists::exchangeAndDelete() {
    World w;
    TimeCallList& list = w.tables.timeCallList;
    for (const char* message : {"A", "B", "C"})
        list.appendRow({"2026/1/5", "9:00", "0", "1", message, "0"});
    // Marks "C" alone as reversed, to show that an exchange moves the whole row and not just the
    // message: flags 0, 0, 1 become 0, 1, 0 as A, B, C becomes A, C, B.
    list.CallReverse.set(2, "1");
    w.lists.exchangeEntries(2, 1);
    QCOMPARE(list.CallMessage.toList(), (QList<QByteArray>{"A", "C", "B"}));
    QCOMPARE(list.CallReverse.toList(), (QList<QByteArray>{"0", "1", "0"}));
    w.lists.deleteEntry(0);
    QCOMPARE(list.CallMessage.toList(), (QList<QByteArray>{"C", "B"}));
    // These two columns aren't among the six values appended above. Their counts have to shrink
    // with the others, or later rows would no longer line up across the columns.
    QCOMPARE(list.CallFireTime.count(), 2);
    QCOMPARE(list.CallDone.count(), 2);
}

// The reverse direction of entryCheck: stored bytes become what the edit area shows. The stored
// user ID is looked up to give a row, so "2" becomes row 1, and -1 stands for a lag or user that
// can't be selected.
void TestTimeCallLists::shownEntry_data() {
    QTest::addColumn<QList<QByteArray>>("stored");
    QTest::addColumn<QStringList>("fields"); // y, m, d, h, min
    QTest::addColumn<int>("lag");
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("reverse");
    QTest::newRow("without leading zeros") << QList<QByteArray>{"2026/01/05", "09:05", "3", "2", "A", "1"}
                                           << strings({"2026", "1", "5", "9", "5"}) << 3 << 1 << true;
    // An edited file: what does not read is shown as stored.
    QTest::newRow("unreadable date and time") << QList<QByteArray>{"2026/13/x", "25:61", "0", "1", "A", "0"}
                                              << strings({"2026", "13", "x", "25", "61"}) << 0 << 0 << false;
    // Without a separator the whole text lands in the first field, the year or the hour, and the
    // fields after it stay empty.
    QTest::newRow("no separators") << QList<QByteArray>{"20260105", "0905", "0", "1", "A", "0"}
                                   << strings({"20260105", "", "", "0905", ""}) << 0 << 0 << false;
    QTest::newRow("lag past the choices") << QList<QByteArray>{"2026/1/5", "9:05", "7", "1", "A", "0"}
                                          << strings({"2026", "1", "5", "9", "5"}) << -1 << 0 << false;
    QTest::newRow("lag not a number") << QList<QByteArray>{"2026/1/5", "9:05", "x", "1", "A", "0"}
                                      << strings({"2026", "1", "5", "9", "5"}) << -1 << 0 << false;
    // No user has the ID "9", so no row is selected, while the other fields are still shown.
    QTest::newRow("user deleted since") << QList<QByteArray>{"2026/1/5", "9:05", "0", "9", "A", "0"}
                                        << strings({"2026", "1", "5", "9", "5"}) << 0 << -1 << false;
}

void TestTimeCallLists::shownEntry() {
    QFETCH(QList<QByteArray>, stored);
    QFETCH(QStringList, fields);
    QFETCH(int, lag);
    QFETCH(int, user);
    QFETCH(bool, reverse);
    World w;
    w.tables.timeCallList.appendRow(stored);
    const TimeCallLists::Entry shown = w.lists.shownEntry(0);
    QCOMPARE((QStringList{shown.year, shown.month, shown.day, shown.hour, shown.minute}), fields);
    QCOMPARE(shown.lag, lag);
    QCOMPARE(shown.userRow, qsizetype(user));
    QCOMPARE(shown.message, stored[4]);
    QCOMPARE(shown.reverse, reverse);
}

// Widths and offsets count Shift-JIS bytes, not characters, and a full-width character takes two.
// The six columns therefore start at bytes 0, 17, 27, 44, 60 and 80, and a row is 110 bytes long.
void TestTimeCallLists::entryRows() {
    World w;
    TimeCallList& list = w.tables.timeCallList;
    list.appendRow({"2026/01/05", "9:05", "1", "1", "A", "0"});
    list.appendRow({"2026/1/5", "9:05", "x", "9", "A", "0"});
    // This message is one byte longer than its column: "x" and 15 double-byte characters make 31
    // bytes.
    list.appendRow({"2026/1/5", "9:05", "0", "3", sj("xあいうえおかきくけこさしすせそ"), "0"});
    // Six columns of 17, 10, 17, 16, 20 and 30 bytes.
    QCOMPARE(TimeCallLists::headerRow().size(), TimeCallLists::kRowBytes);
    QVERIFY(TimeCallLists::headerRow().startsWith(sj("日時             ﾀｲﾑﾗｸﾞ    名前")));
    const QByteArray first = w.lists.entryRow(0);
    QCOMPARE(first.size(), TimeCallLists::kRowBytes);
    // The first five columns, 80 bytes. The stored lag "1" appears as the text of its choice, and
    // the ID "1" brings in the user's name, number and pager type. The date and time are joined as
    // stored, with the zeros of "01/05" kept.
    QCOMPARE(first.left(17 + 10 + 17 + 16 + 20),
             sj("2026/01/05 9:05  ± 1分    佐藤             0312345678      標準                "));
    QCOMPARE(first.mid(17 + 10 + 17 + 16 + 20).trimmed(), QByteArray("A"));
    // A lag that names no choice as stored; a user deleted since.
    const QByteArray second = w.lists.entryRow(1);
    QCOMPARE(second.mid(17, 10), QByteArray("x         "));
    QCOMPARE(second.mid(27, 17), sj("（ユーザなし）   "));
    // Bytes 44 to 79 are the number and the pager type, which stay blank when the user is unknown.
    QCOMPARE(second.mid(44, 36).trimmed(), QByteArray());
    // A pager type that is not there; a message cut at its width, never
    // inside a double-byte character.
    const QByteArray third = w.lists.entryRow(2);
    QCOMPARE(third.size(), TimeCallLists::kRowBytes);
    QCOMPARE(third.mid(60, 20), sj("（種類なし）        "));
    // "x" and 14 double-byte characters fill 29 of the 30 bytes. The 15th would need two, so it is
    // dropped whole and a space fills the last byte.
    QCOMPARE(third.mid(80), sj("xあいうえおかきくけこさしすせ "));
}

void TestTimeCallLists::open() {
    World w;
    TimeCallList& list = w.tables.timeCallList;
    // Leftovers from an earlier list: open() has to replace them, not append to them.
    list.appendRow({"left", "over"});
    QVERIFY(w.lists.open(0));
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.row(0), (QList<QByteArray>{"2026/1/5", "10:00", "0", "1", "A", "0", "", ""}));

    // A listed name whose file is missing, or one that cannot be a file name:
    // an error, and nothing of the list before is left.
    w.tables.timeCall.appendRow({"2", sj("夜")});
    w.tables.timeCall.appendRow({"3", ".."});
    const Status missing = w.lists.open(1);
    QVERIFY(!missing.ok());
    QCOMPARE(missing.error().kind, Error::Kind::NotFound);
    QCOMPARE(missing.error().message, u8("夜.TCF ファイルが存在しません。"));
    QCOMPARE(list.rowCount(), 0);
    // Fills the list again before the next failure. The failed open above already emptied it, so
    // without this the final count of 0 would prove nothing.
    QVERIFY(w.lists.open(0));
    const Status invalid = w.lists.open(2);
    QVERIFY(!invalid.ok());
    QCOMPARE(invalid.error().kind, Error::Kind::Invalid);
    QCOMPARE(list.rowCount(), 0);
}

// save() writes the entries in memory under the name in the given row of tables.timeCall and
// replaces the file's old contents. "朝" held an entry with message "A" and holds only "B"
// afterwards.
void TestTimeCallLists::save() {
    World w;
    QVERIFY(w.lists.putEntry(0, good()));
    QVERIFY(w.lists.save(0));
    // One line per entry, with the six stored columns separated by tabs and ended by CR LF. The
    // two further columns of the row in memory are not written.
    QCOMPARE(w.dirs.readFile(u8("朝.TCF")), QByteArray("2026/1/5\t9:0\t0\t2\tB\t0\r\n"));
    // The empty list left by a missing file saves as an empty file.
    w.tables.timeCall.appendRow({"2", sj("夜")});
    QVERIFY(!w.lists.open(1));
    QVERIFY(w.lists.save(1));
    // Existence is checked separately, because empty contents alone need not mean that the file
    // was created.
    QVERIFY(QFileInfo::exists(w.dirs.path(u8("夜.TCF"))));
    QCOMPARE(w.dirs.readFile(u8("夜.TCF")), QByteArray());
}

void TestTimeCallLists::newNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("refusal"); // empty: taken
    const QString forbidden = u8("名称に 【\\:/*,>\"<;>|】は使わないで下さい。");
    QTest::newRow("colon") << QByteArray("a:b") << forbidden;
    QTest::newRow("bar") << QByteArray("a|b") << forbidden;
    QTest::newRow("quote") << QByteArray("a\"b") << forbidden;
    // 0x5C as the second byte of a double-byte character is no backslash.
    QTest::newRow("ソ表") << sj("ソ表") << QString();
    QTest::newRow("in use") << sj("朝") << u8("朝 は既に使われています。\r違う名称にして下さい。");
    QTest::newRow("dot") << QByteArray(".") << u8("時刻呼出し名称「.」はファイル名に使えません。");
    QTest::newRow("dot dot") << QByteArray("..") << u8("時刻呼出し名称「..」はファイル名に使えません。");
}

// checkNewName() takes the name both as Shift-JIS bytes and as Unicode text. The second half makes
// sure that create() applies the same rules itself and doesn't rely on the caller having asked
// first.
void TestTimeCallLists::newNames() {
    QFETCH(QByteArray, name);
    QFETCH(QString, refusal);
    World w;
    const Status checked = w.lists.checkNewName(name, sjis::toUnicode(name));
    QCOMPARE(checked.ok() ? QString() : checked.error().message, refusal);
    // create refuses the same names, and writes nothing for them.
    QVERIFY(w.lists.putEntry(0, good()));
    const Status created = w.lists.create(name);
    QCOMPARE(created.ok(), refusal.isEmpty());
    // One name is there from the start, so an accepted name makes two and a refused one leaves
    // one.
    QCOMPARE(w.tables.timeCall.rowCount(), refusal.isEmpty() ? 2 : 1);
    if (!refusal.isEmpty()) {
        QCOMPARE(w.files(), (QStringList{u8("TIMECALL.ZDF"), u8("朝.TCF")}));
        QCOMPARE(w.dirs.readFile(QStringLiteral("TIMECALL.ZDF")), w.zdfBefore);
    }
}

void TestTimeCallLists::create() {
    World w;
    // An ID that differs from the row number: the new list has to get 7 + 1 = 8, not 2 as counting
    // the rows would give. The change is made in memory only, so reading "7" back from
    // TIMECALL.ZDF below also shows that create() writes the whole table.
    w.tables.timeCall.TimeCallId.set(0, "7");
    QVERIFY(w.lists.putEntry(0, good()));
    QVERIFY(w.lists.create(sj("昼")));
    QCOMPARE(w.tables.timeCall.row(1), (QList<QByteArray>{"8", sj("昼")}));
    QCOMPARE(w.dirs.readFile(u8("昼.TCF")), QByteArray("2026/1/5\t9:0\t0\t2\tB\t0\r\n"));
    TimeCallTable reread;
    QVERIFY(LoadTimeCallFile(reread, w.programDir));
    QCOMPARE(reread.TimeCallName.toList(), (QList<QByteArray>{sj("朝"), sj("昼")}));
    QCOMPARE(reread.TimeCallId.toList(), (QList<QByteArray>{"7", "8"}));
}

void TestTimeCallLists::createRollsBack_data() {
    QTest::addColumn<bool>("longName");
    QTest::addColumn<bool>("namesReadOnly");
    // The list's file first: a name the file system will not take is never listed.
    QTest::newRow("file cannot be written") << true << false;
    // Then the name: when TIMECALL.ZDF cannot be written, the new file goes again.
    QTest::newRow("names cannot be written") << false << true;
}

void TestTimeCallLists::createRollsBack() {
    QFETCH(bool, longName);
    QFETCH(bool, namesReadOnly);
    World w;
    if (namesReadOnly)
        w.makeReadOnly(QStringLiteral("TIMECALL.ZDF"));
    QVERIFY(w.lists.putEntry(0, good()));
    const QByteArray name = longName ? QByteArray(300, 'a') : sj("昼");
    const Status created = w.lists.create(name);
    QVERIFY(!created.ok());
    QCOMPARE(created.error().kind, Error::Kind::Io);
    QCOMPARE(w.tables.timeCall.TimeCallName.toList(), QList<QByteArray>{sj("朝")});
    // In the second case this is the proof of the rollback: "昼.TCF" had been written before the
    // names failed and must be gone again, while the existing "朝.TCF" stays.
    QCOMPARE(w.files(), (QStringList{u8("TIMECALL.ZDF"), u8("朝.TCF")}));
    QCOMPARE(w.dirs.readFile(QStringLiteral("TIMECALL.ZDF")), w.zdfBefore);
    // The entries in memory are kept for another try.
    QCOMPARE(w.lists.entryCount(), 1);
}

// A Removal reports two things separately: whether the name left the table, and an error if there
// was one. Both have to be read, because removed can be true with an error set.
void TestTimeCallLists::remove() {
    World w;
    w.tables.timeCall.appendRow({"2", sj("夜")}); // listed, no file: deleting it is no error
    const TimeCallLists::Removal first = w.lists.remove(0);
    QVERIFY(first.removed);
    QVERIFY(!first.error);
    QVERIFY(!QFileInfo::exists(w.dirs.path(u8("朝.TCF"))));
    QCOMPARE(w.tables.timeCall.TimeCallName.toList(), QList<QByteArray>{sj("夜")});
    TimeCallTable reread;
    QVERIFY(LoadTimeCallFile(reread, w.programDir));
    QCOMPARE(reread.TimeCallName.toList(), QList<QByteArray>{sj("夜")});
    // Row 0 again, since "夜" moved up when the first name was removed. Its file doesn't exist,
    // which counts as already deleted.
    const TimeCallLists::Removal second = w.lists.remove(0);
    QVERIFY(second.removed);
    QVERIFY(!second.error);
    QCOMPARE(w.tables.timeCall.rowCount(), 0);
}

void TestTimeCallLists::removeWhenTheFileStays() {
    // A directory where the list's file was: it cannot be deleted as a file,
    // so the name stays listed and TIMECALL.ZDF as it was.
    World w;
    // The file has to go first, because mkdir fails while something of that name exists.
    QVERIFY(QFile::remove(w.dirs.path(u8("朝.TCF"))));
    QVERIFY(QDir(w.programDir).mkdir(u8("朝.TCF")));
    // A file inside keeps the directory from being removed even by a call that can delete empty
    // directories.
    w.dirs.writeFile(u8("朝.TCF/inside"), "x");
    const TimeCallLists::Removal removal = w.lists.remove(0);
    QVERIFY(!removal.removed);
    QVERIFY(removal.error);
    QCOMPARE(removal.error->kind, Error::Kind::Io);
    // The error has to name the full path, so that the user can find what is in the way.
    QVERIFY2(removal.error->message.contains(w.dirs.path(u8("朝.TCF"))), qPrintable(removal.error->message));
    QCOMPARE(w.tables.timeCall.TimeCallName.toList(), QList<QByteArray>{sj("朝")});
    QCOMPARE(w.dirs.readFile(QStringLiteral("TIMECALL.ZDF")), w.zdfBefore);
}

// The counterpart of the case above: there the first step fails and nothing changes, here the file
// is already deleted when the second step fails. The deletion can't be taken back, so removed is
// true and error is set at once.
void TestTimeCallLists::removeWhenTheNamesCannotBeWritten() {
    // The file is gone, so the name goes from memory too; the error says
    // TIMECALL.ZDF still lists it.
    World w;
    w.makeReadOnly(QStringLiteral("TIMECALL.ZDF"));
    const TimeCallLists::Removal removal = w.lists.remove(0);
    QVERIFY(removal.removed);
    QVERIFY(removal.error);
    QCOMPARE(removal.error->kind, Error::Kind::Io);
    QVERIFY(!QFileInfo::exists(w.dirs.path(u8("朝.TCF"))));
    QCOMPARE(w.tables.timeCall.rowCount(), 0);
    QCOMPARE(w.dirs.readFile(QStringLiteral("TIMECALL.ZDF")), w.zdfBefore);
}

// Supplies main() with a QCoreApplication, so the tests need no display. The .moc file has to be
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestTimeCallLists)
#include "tst_timecalllists.moc"
