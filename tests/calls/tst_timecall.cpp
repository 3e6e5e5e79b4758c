// The timed-call editor and the input box, driven as a user does; and the
// hand-over to the waiting window.

#include "calls/tfrminputbox.h"
#include "calls/tfrmtimecall.h"
#include "calls/tfrmwaittimecall.h"
#include "calls/timecallwaiter.h"
#include "store/datafiles.h"
#include "store/timecallfile.h"

#include "callfixture.h"
#include "faketrayarea.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace callfixture;

namespace {

// Decodes the literals as UTF-8 and keeps their order. An empty literal stays in the list as an
// empty string, which entryChecks_data() uses for a field left blank.
QStringList strings(std::initializer_list<const char*> texts) {
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// Time stands still until a test assigns it. The editor and the waiting window hold a pointer to
// the same object, so one assignment moves both.
class FakeWallClock : public WallClock {
public:
    QDateTime now() const override { return time; }
    // The tests date their entries around this start: armOne()'s default of 10:00 is an hour
    // ahead, while an entry at 8:00 on the same day is already past at the first tick().
    QDateTime time{QDate(2026, 1, 5), QTime(9, 0)};
};

// Gives the same answers on each run, whatever bound is passed, so a random draw cannot shift the
// moment at which an entry is sent.
class NoLag : public RandomSource {
public:
    quint32 below(quint32) override { return 0; }
    bool positive() override { return true; }
};

// The fields stand in the order that saveList() describes, with lag and reverse fixed at "0". The
// user is an id, not a row: the default "3" is 佐藤, who stands in row 2 of the user box.
QList<QByteArray> entry(const char* date, const char* time, const char* user = "3", const char* msg = "A") {
    return {date, time, "0", user, msg, "0"};
}

// The editor, the waiting window and the input box on one fake host, which finds them by role. The
// host's callback captures the fixture's own address, so a fixture must stay where it was built
// and may not be copied or moved.
struct EditorFixture : Fixture {
    EditorFixture() {
        host.windows[WindowRole::InputBox] = &inputBox;
        host.windows[WindowRole::WaitTimeCall] = &waiting;
        // The input box answers from the queue: text, then OK (or Cancel for "").
        host.onOpen = [this](WindowRole role) {
            // An empty queue answers like Cancel. A test that queues too few names therefore ends
            // with a failed comparison and not in an endless series of refused names.
            if (role != WindowRole::InputBox || names.isEmpty())
                return int(QDialog::Rejected);
            // One name is used up per opening. When the editor refuses a name and asks again, the
            // next one in the queue is the user's second try.
            const QString name = names.takeFirst();
            if (name.isEmpty())
                return int(QDialog::Rejected);
            // Set before the accepted result is returned, so the text is already in the box when
            // the opener looks at it.
            inputBox.setText(name);
            return int(QDialog::Accepted);
        };
    }
    // A saved list of entries (date, time, lag, user, message, reverse).
    void saveList(const char* name, const QList<QList<QByteArray>>& entries) {
        // Writes the entries to the list's own file and then adds its name to the table in memory.
        // TIMECALL.ZDF is not written here; a test that needs it on disk calls SaveTimeCallFile()
        // itself. The function returns void because a failing QVERIFY leaves it with a plain
        // return.
        TimeCallList list;
        for (const auto& entry : entries)
            list.appendRow(entry);
        const QByteArray bytes = sj(name);
        QVERIFY(SaveTimeCallList(list, state.programDir, bytes));
        addName(name);
    }
    // Used alone, this makes a list that has a name but no file, the state that missingFile()
    // starts from.
    void addName(const char* name) {
        state.tables.timeCall.appendRow({NextId(state.tables.timeCall.TimeCallId), sj(name)});
    }
    void open() {
        // Entries and tables have to be in place before this call in most tests, as the window is
        // shown here for the first time. Waiting for exposure gives the later mouse clicks a
        // window that is laid out.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QListWidget* list() { return find<QListWidget>(&window, "ListBox1"); }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(&window, name); }
    QComboBox* combo(const char* name) { return find<QComboBox>(&window, name); }
    // What a user's pick does: the item chosen and activated.
    void pick(const char* name, int index) {
        // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the signal is
        // sent by hand after the index is set. Without it, code connected to activated() would not
        // run.
        QComboBox* box = combo(name);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    void clickRow(int r) {
        QListWidget* l = list();
        // visualItemRect() answers in viewport coordinates, and the viewport is the widget that
        // receives a list's mouse events, so the click has to go there and not to the list itself.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(r)).center());
    }
    // Key events make a QLineEdit emit textEdited(), which setText() does not, so the window sees
    // a user typing. The field is cleared first because the keys would otherwise be added to the
    // text that was loaded.
    void type(const char* name, const QString& text) {
        QLineEdit* e = edit(name);
        e->clear();
        QTest::keyClicks(e, text);
    }
    void typeMessage(const QString& text) {
        // The message box is an editable combo box, and its keys go to the line edit inside it. An
        // empty text just leaves the field cleared.
        QLineEdit* e = combo("ComboBox4")->lineEdit();
        e->clear();
        QTest::keyClicks(e, text);
    }
    // A new entry for 佐藤 (pager type 2), typed in the edit area.
    void fillEntry(const QString& y, const QString& mo, const QString& d, const QString& h, const QString& mi,
                   int user = 2, const QString& message = QStringLiteral("A")) {
        type("YearEdit", y);
        type("MonthEdit", mo);
        type("DayEdit", d);
        type("HourEdit", h);
        type("MinuteEdit", mi);
        pick("ComboBox1", 0);
        pick("ComboBox2", user);
        typeMessage(message);
    }
    // The entry for a new list stands after the saved ones, so it is found by counting from the
    // end. With no list saved it is item 0.
    void chooseNewList() { combo("ComboBox5")->setCurrentIndex(combo("ComboBox5")->count() - 1); }

    // Armed from the editor: the saved list "朝" with one entry at 10:00.
    void armOne(const char* time = "10:00") {
        saveList("朝", {entry("2026/1/5", time)});
        open();
        combo("ComboBox5")->setCurrentIndex(0);
        click(&window, "CallBtn");
        QVERIFY(waiting.isWaiting());
    }

    // The right button on the waiting window's tray icon, then command (0
    // "待機画面を表示(&O)", 1 "時刻呼出しを中断(&S)") chosen in the real menu
    // with the mouse or with its key, as a user does.
    void chooseFromTrayMenu(int command, bool byKey) {
        QWidget* icon = tray.iconWindow(waiting.taskTray());
        QVERIFY(icon);
        QMenu* menu = waiting.trayMenu();
        bool chosen = false;
        QTimer chooser;
        chooser.setInterval(10);
        // The lambda refers to locals of this function. That holds because chooser is a local too
        // and ends its connection when the function returns.
        QObject::connect(&chooser, &QTimer::timeout, menu, [&] {
            // Polled every 10 ms until the menu is really the open popup; an event sent earlier
            // would not reach a menu that can take it.
            if (QApplication::activePopupWidget() != menu)
                return;
            // Stopped before the event is sent, because the chosen command may run the event loop
            // again and another timeout would then choose a second time.
            chooser.stop();
            chosen = true;
            // O and S are the mnemonics in the menu texts, marked there by (&O) and (&S). If a
            // text changes its mnemonic, the key here has to change with it.
            if (byKey)
                QTest::keyClick(menu, command == 0 ? Qt::Key_O : Qt::Key_S);
            else
                QTest::mouseClick(menu, Qt::LeftButton, {},
                                  menu->actionGeometry(menu->actions().at(command)).center());
        });
        // Started before the press, so that the choice is also made when the menu runs its own
        // event loop inside that press and mousePress() does not return until it closes.
        chooser.start();
        QTest::mousePress(icon, Qt::RightButton);
        // Covers the other case, where the press returns at once: the event loop is run here until
        // the timer has made its choice and the menu is gone.
        QTRY_VERIFY(chosen);
        QTRY_VERIFY(!menu->isVisible());
    }

    // Members are built in this order and destroyed in reverse. The clock and the random source
    // must stay above the windows, which are given their addresses and may use them up to their
    // own destruction.
    FakeTrayArea tray;
    FakeWallClock wall;
    NoLag noLag;
    TfrmInputBox inputBox{host};
    TfrmWaitTimeCall waiting{host, &wall, &noLag};
    TfrmTimeCall window{host, &wall};
    // Answers for the input box, taken from the front as it is opened. An empty string stands for
    // Cancel.
    QStringList names;
};

} // namespace

// Qt Test calls the private slots as tests, and a slot named like another with _data added
// supplies its rows. No state passes from one test or row to the next, since init() builds a new
// fixture.
class TestTimeCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and again for each data row, and cleanup() runs after it even
    // when a check failed. Windows, tables and recorded boxes therefore start anew. emplace()
    // builds the fixture in place, as its captured address requires.
    void init() { f.emplace(); }
    void cleanup() { f.reset(); }

    // The list shows one row more than it has entries, and that last row takes a new entry. With
    // three entries, row 0 can only move down, row 2 only up, and row 3 is the new entry row,
    // which cannot move at all.
    void arrows_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");
        QTest::newRow("one entry") << 1 << 0 << false << false;
        QTest::newRow("first of three") << 3 << 0 << false << true;
        QTest::newRow("middle of three") << 3 << 1 << true << true;
        QTest::newRow("last of three") << 3 << 2 << true << false;
        QTest::newRow("new entry row") << 3 << 3 << false << false;
    }
    void arrows() {
        QFETCH(int, entries);
        QFETCH(int, row);
        QFETCH(bool, up);
        QFETCH(bool, down);
        QList<QList<QByteArray>> rows;
        for (int i = 0; i < entries; ++i)
            rows.append(entry("2026/1/5", "10:00"));
        f->saveList("朝", rows);
        f->open();
        f->combo("ComboBox5")->setCurrentIndex(0);
        QCOMPARE(f->list()->count(), entries + 1);
        QVERIFY(enabled(&f->window, "CallBtn"));
        f->clickRow(row);
        QCOMPARE(enabled(&f->window, "UpBtn"), up);
        QCOMPARE(enabled(&f->window, "DownBtn"), down);
        // Delete and add exclude each other on a fresh click: an existing entry can be deleted but
        // has no change to store yet, while the new entry row is the reverse.
        QCOMPARE(enabled(&f->window, "DelBtn"), row < entries);
        QCOMPARE(enabled(&f->window, "AddReNewBtn"), row == entries);
    }

    // A typed change of a loaded entry enables "< 追加(更新)"; selecting
    // another entry, which the program fills in, does not.
    void typedChangeEnablesUpdate() {
        // The two entries differ in day, time, user and message, so the fields show which one was
        // loaded. User "1" of the second is row 0 of ComboBox2.
        f->saveList("朝", {entry("2026/1/5", "10:00"), entry("2026/1/6", "11:00", "1", "AB")});
        f->open();
        f->combo("ComboBox5")->setCurrentIndex(0);
        f->clickRow(0);
        QVERIFY(!enabled(&f->window, "AddReNewBtn"));
        f->clickRow(1);
        QVERIFY(!enabled(&f->window, "AddReNewBtn"));
        QCOMPARE(f->edit("DayEdit")->text(), QStringLiteral("6"));
        QCOMPARE(f->combo("ComboBox2")->currentIndex(), 0);
        // Typed straight into the loaded field without clearing it, so that a single key press is
        // what enables the button.
        QTest::keyClicks(f->edit("MinuteEdit"), QStringLiteral("5"));
        QVERIFY(enabled(&f->window, "AddReNewBtn"));
        // Going to the other row drops the unfinished change. The button has to go off again, or
        // the next click on it would be taken for a change of this entry.
        f->clickRow(0);
        QVERIFY(!enabled(&f->window, "AddReNewBtn"));
        f->typeMessage(QStringLiteral("B"));
        QVERIFY(enabled(&f->window, "AddReNewBtn"));
        click(&f->window, "AddReNewBtn");
        // The update replaces the entry at its own index, and storing it ends the state of having
        // an unsaved change.
        QCOMPARE(f->state.tables.timeCallList.CallMessage.at(0), QByteArray("B"));
        QVERIFY(!enabled(&f->window, "AddReNewBtn"));
        // The arrow keys load the entries as clicks do.
        f->list()->setFocus();
        // Row 0 is still current after the update, so one Down leads to row 1, the second of two
        // entries, which can move up.
        QTest::keyClick(f->list(), Qt::Key_Down);
        QCOMPARE(f->list()->currentRow(), 1);
        QCOMPARE(f->edit("DayEdit")->text(), QStringLiteral("6"));
        QVERIFY(!enabled(&f->window, "AddReNewBtn"));
        QVERIFY(enabled(&f->window, "UpBtn"));
    }

    // 2026, 01, 05 and 9, 05 are stored as typed and shown back without zeros.
    void dateStoredAndLoadedBack() {
        f->open();
        f->chooseNewList();
        QCOMPARE(f->list()->count(), 1);
        f->clickRow(0);
        f->fillEntry(QStringLiteral("2026"), QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("9"),
                     QStringLiteral("05"));
        click(&f->window, "AddReNewBtn");
        const TimeCallList& list = f->state.tables.timeCallList;
        QCOMPARE(list.rowCount(), 1);
        // The typed parts are joined without being normalised, so the zeros of 01 and 05 survive
        // in the table, and the hour stays the single digit 9.
        QCOMPARE(list.CallDate.at(0), QByteArray("2026/01/05"));
        QCOMPARE(list.CallTime.at(0), QByteArray("9:05"));
        QCOMPARE(list.CallUser.at(0), QByteArray("3"));
        QCOMPARE(f->list()->count(), 2);
        // The added entry is selected and the new entry row moves on to row 1.
        QCOMPARE(f->list()->currentRow(), 0);
        // Visiting the blank row empties the fields first, so what appears after the next click
        // must come from the stored entry and cannot be left over from typing.
        f->clickRow(1);
        QVERIFY(f->edit("YearEdit")->text().isEmpty());
        f->clickRow(0);
        QCOMPARE(f->edit("YearEdit")->text(), QStringLiteral("2026"));
        QCOMPARE(f->edit("MonthEdit")->text(), QStringLiteral("1"));
        QCOMPARE(f->edit("DayEdit")->text(), QStringLiteral("5"));
        QCOMPARE(f->edit("HourEdit")->text(), QStringLiteral("9"));
        QCOMPARE(f->edit("MinuteEdit")->text(), QStringLiteral("5"));
        // The row's columns counted in bytes: 17 + 10 + 17 + 16 + 20 + 30.
        QCOMPARE(f->window.entryRow(0).size(), 110);
        // The date and time take 15 bytes, and two blanks fill them up to the first column's 17.
        QVERIFY(f->window.entryRow(0).startsWith("2026/01/05 9:05  "));
    }

    // The message is stored as typed, over history entries that start the
    // same or differ only in case.
    void typedOverHistoryStoredAsTyped() {
        fillLookalikeHistories(f->state.settings);
        f->open();
        f->chooseNewList();
        f->clickRow(0);
        // The message is left empty here, because typeKeys() is to type it into the box that holds
        // the history.
        f->fillEntry(QStringLiteral("2026"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9"),
                     QStringLiteral("0"), 2, QString());
        typeKeys(f->combo("ComboBox4"), QStringLiteral("AB"));
        QCOMPARE(f->combo("ComboBox4")->currentText(), QStringLiteral("AB"));
        // A converts to 11 and B to 22. For this user's pager type 2 both fit in one piece, so no
        // slash stands between them; a user of type 1 would show 11/22.
        QCOMPARE(text(&f->window, "ConvertPanel"), QStringLiteral("1122"));
        click(&f->window, "AddReNewBtn");
        QCOMPARE(f->state.tables.timeCallList.CallMessage.toList(), QList<QByteArray>{"AB"});
    }

    // The message column is a fragment, looked for inside the whole box text. A blank part and an
    // impossible value lead to different messages, for the date as for the time.
    void entryChecks_data() {
        QTest::addColumn<QStringList>("fields"); // y, m, d, h, min
        QTest::addColumn<QString>("message");
        QTest::newRow("no day") << strings({"2026", "1", "", "9", "5"})
                                << QString::fromUtf8("送信日が正確に");
        QTest::newRow("month 13") << strings({"2026", "13", "5", "9", "5"})
                                  << QString::fromUtf8("正しい日付");
        // Letters pass the check for blank parts and are refused as an impossible date, with the
        // same message as month 13.
        QTest::newRow("letters") << strings({"2026", "a", "5", "9", "5"}) << QString::fromUtf8("正しい日付");
        QTest::newRow("no minute") << strings({"2026", "1", "5", "9", ""})
                                   << QString::fromUtf8("送信時間が正確に");
        // Hours end at 23, so 24:00 is refused and is not read as midnight of the next day.
        QTest::newRow("hour 24") << strings({"2026", "1", "5", "24", "0"}) << QString::fromUtf8("正しい時刻");
    }
    void entryChecks() {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        f->open();
        f->chooseNewList();
        f->clickRow(0);
        f->fillEntry(fields[0], fields[1], fields[2], fields[3], fields[4]);
        click(&f->window, "AddReNewBtn");
        QCOMPARE(f->boxes.boxes().size(), 1);
        QCOMPARE(f->boxes.boxes().at(0).kind, BoxKind::Warning);
        QVERIFY2(f->boxes.boxes().at(0).text.contains(message), qPrintable(f->boxes.boxes().at(0).text));
        // A refused entry must not reach the table in part; the list is as empty as before the
        // click.
        QCOMPARE(f->state.tables.timeCallList.rowCount(), 0);
    }

    // The reverse flag is "1" only while the box is shown: a one-piece
    // message hides and clears it.
    void reverseStoredOnlyWhenShown() {
        f->open();
        f->chooseNewList();
        f->clickRow(0);
        // User row 0 has pager type 1, for which AB makes two pieces, and the reverse box appears
        // only with more than one. The default user of type 2 would get a single piece and no box.
        f->fillEntry(QStringLiteral("2026"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9"),
                     QStringLiteral("0"), 0, QStringLiteral("AB"));
        auto* reverse = find<QCheckBox>(&f->window, "CheckBox1");
        QVERIFY(!reverse->isHidden());
        reverse->click();
        f->typeMessage(QStringLiteral("A"));
        QVERIFY(reverse->isHidden());
        click(&f->window, "AddReNewBtn");
        // The first entry has taken row 0, so row 1 is now the row for a new one.
        f->clickRow(1);
        f->fillEntry(QStringLiteral("2026"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9"),
                     QStringLiteral("0"), 0, QStringLiteral("AB"));
        // This click also proves that the box was cleared when it was hidden: had the earlier tick
        // survived, it would be removed here and the second entry stored as "0".
        reverse->click();
        click(&f->window, "AddReNewBtn");
        QCOMPARE(f->state.tables.timeCallList.CallReverse.toList(), (QList<QByteArray>{"0", "1"}));
    }

    // One hour after 23:30:41 is 0:30. The time menu fills in just hour and minute and leaves the
    // date alone, so the user needs the date menu as well to reach the next day.
    void timeShortcutPastMidnight() {
        f->wall.time = QDateTime(QDate(2026, 1, 5), QTime(23, 30, 41));
        f->open();
        f->chooseNewList();
        f->clickRow(0);
        const QList<QAction*> actions = f->window.timeMenu()->actions();
        QCOMPARE(actions.at(4)->text(), QString::fromUtf8("１時間後の時刻(&N)"));
        actions.at(4)->trigger();
        QCOMPARE(f->edit("HourEdit")->text(), QStringLiteral("0"));
        QCOMPARE(f->edit("MinuteEdit")->text(), QStringLiteral("30"));
        QVERIFY(f->edit("DayEdit")->text().isEmpty());
        // Counted from the clock's date, the 5th, and not from the time just filled in: the second
        // date command gives the 6th.
        f->window.dateMenu()->actions().at(1)->trigger();
        QCOMPARE(f->edit("DayEdit")->text(), QStringLiteral("6"));
    }

    // The name of a new list: forbidden characters refused as whole
    // characters, a name in use refused, the dialog shown again each time.
    void newListNames() {
        f->saveList("朝", {entry("2026/1/5", "10:00")});
        f->open();
        f->chooseNewList();
        f->clickRow(0);
        f->fillEntry(QStringLiteral("2026"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9"),
                     QStringLiteral("0"));
        click(&f->window, "AddReNewBtn");
        // One forbidden character, one name in use, one that must pass. In Shift-JIS both ソ and 表
        // end in the byte of the backslash, so a search for forbidden characters byte by byte
        // would refuse the third name as well.
        f->names = {QStringLiteral("a:b"), QString::fromUtf8("朝"), QString::fromUtf8("ソ表")};
        click(&f->window, "SaveBtn");
        const QStringList texts = f->boxes.texts();
        // Three names but two boxes: the last was accepted without a message.
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts[0].startsWith(QString::fromUtf8("名称に 【")));
        QCOMPARE(texts[1], QString::fromUtf8("朝 は既に使われています。\r違う名称にして下さい。"));
        // The box is emptied once its name has been used, so the next new list does not begin with
        // the old one.
        QVERIFY(f->inputBox.text().isEmpty());
        QCOMPARE(f->state.tables.timeCall.TimeCallName.toList(), (QList<QByteArray>{sj("朝"), sj("ソ表")}));
        QCOMPARE(f->state.tables.timeCall.TimeCallId.at(1), QByteArray("2"));
        QVERIFY(QFileInfo::exists(f->dirs.path(QString::fromUtf8("ソ表.TCF"))));
        TimeCallTable reread;
        // Read back from disk to show that the table of names was written too, beside the list's
        // own file, and not just changed in memory.
        QVERIFY(LoadTimeCallFile(reread, f->state.programDir));
        QCOMPARE(reread.rowCount(), 2);
        QCOMPARE(f->combo("ComboBox5")->currentText(), QString::fromUtf8("ソ表"));
        QVERIFY(enabled(&f->window, "TimeCallNameDelBtn"));
    }

    void cancelledNameSavesNothing() {
        f->open();
        f->chooseNewList();
        f->clickRow(0);
        f->fillEntry(QStringLiteral("2026"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9"),
                     QStringLiteral("0"));
        click(&f->window, "AddReNewBtn");
        // The entry is already in the list in memory at this point. Cancel must leave the table of
        // names alone and raise no message of its own.
        f->names = {QString()};
        click(&f->window, "SaveBtn");
        QCOMPARE(f->state.tables.timeCall.rowCount(), 0);
        QVERIFY(f->boxes.boxes().isEmpty());
    }

    void newListWithoutEntries() {
        f->open();
        f->chooseNewList();
        click(&f->window, "SaveBtn");
        // All recorded boxes are compared, so this message has to be the only one.
        QCOMPARE(f->boxes.texts(), QStringList{QString::fromUtf8("時刻呼出しリストが登録されていません。")});
    }

    // Saving a list whose entries were all deleted offers to delete it;
    // ｷｬﾝｾﾙ keeps its file as it was.
    void emptiedListAsksToDelete() {
        f->saveList("朝", {entry("2026/1/5", "10:00")});
        const QString file = f->dirs.path(QString::fromUtf8("朝.TCF"));
        const QByteArray before = f->dirs.readFile(QString::fromUtf8("朝.TCF"));
        f->open();
        f->combo("ComboBox5")->setCurrentIndex(0);
        f->clickRow(0);
        click(&f->window, "DelBtn");
        // What remains is the new entry row, and it becomes the current one.
        QCOMPARE(f->list()->count(), 1);
        QCOMPARE(f->list()->currentRow(), 0);
        f->boxes.queueAnswer(BoxAnswer::Cancel);
        click(&f->window, "SaveBtn");
        QCOMPARE(f->boxes.boxes().at(0).kind, BoxKind::Confirmation);
        QCOMPARE(
            f->boxes.boxes().at(0).text,
            QString::fromUtf8("時刻呼出しリストが全て削除されています。\r朝 を削除してもよろしいですか？"));
        QCOMPARE(f->dirs.readFile(QString::fromUtf8("朝.TCF")), before);
        // No answer is queued this time, so the recorder's default applies, which lets the
        // deletion go ahead. List file, name and selection have to go together.
        click(&f->window, "SaveBtn");
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(f->state.tables.timeCall.rowCount(), 0);
        QCOMPARE(f->combo("ComboBox5")->count(), 1);
        QVERIFY(!enabled(&f->window, "TimeCallNameDelBtn"));
    }

    // A list file or TIMECALL.ZDF the system will not write or delete: the
    // error box, and the editor shows what is on disk.
    void listFilesRefused_data() {
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("namesReadOnly"); // else the list's file cannot be deleted
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("stillChosen");
        // The new list's file comes first and the table of names fails after it. The new file must
        // then be gone again, 朝 is the one name listed, and the box is back on the entry for a new
        // list.
        QTest::newRow("new list, names not written") << true << true << strings({"朝"}) << false;
        // The list's file cannot be removed, so its name stays in the table and the list stays
        // chosen, ready for another try.
        QTest::newRow("list whose file stays") << false << false << strings({"朝"}) << true;
        // The file is already deleted when the names cannot be written. The editor drops the list
        // all the same, since there is nothing left to open.
        QTest::newRow("list deleted, names not written") << false << true << QStringList{} << false;
    }
    void listFilesRefused() {
        QFETCH(bool, create);
        QFETCH(bool, namesReadOnly);
        QFETCH(QStringList, listed);
        QFETCH(bool, stillChosen);
        f->saveList("朝", {entry("2026/1/5", "10:00")});
        // TIMECALL.ZDF has to exist before its permissions can be taken away. The refusal works
        // for an ordinary user; root may write to a read-only file.
        QVERIFY(SaveTimeCallFile(f->state.tables.timeCall, f->state.programDir));
        const QString file = f->dirs.path(QString::fromUtf8("朝.TCF"));
        if (namesReadOnly) {
            QVERIFY(QFile::setPermissions(f->dirs.path(QStringLiteral("TIMECALL.ZDF")), QFile::ReadOwner));
        } else {
            // A directory in the file's place: it cannot be deleted as a file.
            QVERIFY(QFile::remove(file));
            // The inner directory keeps the outer one from being empty, so a call that removes
            // empty directories fails on it as well.
            QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        }
        f->open();
        if (create) {
            f->chooseNewList();
            f->clickRow(0);
            f->fillEntry(QStringLiteral("2026"), QStringLiteral("1"), QStringLiteral("5"),
                         QStringLiteral("9"), QStringLiteral("0"));
            click(&f->window, "AddReNewBtn");
            f->names = {QString::fromUtf8("昼")};
            click(&f->window, "SaveBtn");
            QVERIFY(!QFileInfo::exists(f->dirs.path(QString::fromUtf8("昼.TCF"))));
        } else {
            f->combo("ComboBox5")->setCurrentIndex(0);
            f->boxes.clear(); // a directory does not load either
            click(&f->window, "TimeCallNameDelBtn");
        }
        QList<BoxKind> kinds;
        for (const BoxRecorder::Box& box : f->boxes.boxes())
            kinds.append(box.kind);
        // Creating asks nothing and reports just the error. Deleting asks for confirmation first,
        // which the recorder grants, and then reports.
        QCOMPARE(kinds, create ? QList<BoxKind>{BoxKind::Error}
                               : (QList<BoxKind>{BoxKind::Confirmation, BoxKind::Error}));
        QStringList names;
        // The last item is the entry for a new list and not a name, so it is left out.
        for (int i = 0; i < f->combo("ComboBox5")->count() - 1; ++i)
            names.append(f->combo("ComboBox5")->itemText(i));
        QCOMPARE(names, listed);
        // 0 is 朝, still chosen. 1 is the entry for a new list, which follows 朝. -1 means that
        // nothing is chosen after the deletion.
        QCOMPARE(f->combo("ComboBox5")->currentIndex(), stillChosen ? 0 : create ? 1 : -1);
        QCOMPARE(enabled(&f->window, "TimeCallNameDelBtn"), stillChosen);
    }

    void missingFile() {
        f->addName("夜");
        f->open();
        f->combo("ComboBox5")->setCurrentIndex(0);
        QCOMPARE(f->boxes.texts(), QStringList{QString::fromUtf8("夜.TCF ファイルが存在しません。")});
        QCOMPARE(f->boxes.boxes().at(0).kind, BoxKind::Error);
        // Not even the row for a new entry is shown, unlike a list that loaded and is empty.
        QCOMPARE(f->list()->count(), 0);
        QVERIFY(!enabled(&f->window, "CallBtn"));
        // Delete has to stay available, or a name whose file is lost could not be removed.
        QVERIFY(enabled(&f->window, "TimeCallNameDelBtn"));
        // Saved again as an empty file.
        click(&f->window, "SaveBtn");
        QVERIFY(QFileInfo::exists(f->dirs.path(QString::fromUtf8("夜.TCF"))));
    }

    // A user deleted since the list was saved shows as missing.
    void missingUserShown() {
        // No user in the fixture has the id "9". The entry is still loaded and listed, but no row
        // of the user box fits it, so the preview has no pager type and shows ERROR.
        f->saveList("朝", {entry("2026/1/5", "10:00", "9")});
        f->open();
        f->combo("ComboBox5")->setCurrentIndex(0);
        QVERIFY(f->list()->item(0)->text().contains(QString::fromUtf8("（ユーザなし）")));
        f->clickRow(0);
        QCOMPARE(f->combo("ComboBox2")->currentIndex(), -1);
        QCOMPARE(text(&f->window, "StatusLabel"), QStringLiteral("ERROR"));
        QCOMPARE(unreadPanel(&f->window), QString());
    }

    // "呼出し待機" arms a copy: the editor hides, the waiting window lists the
    // entries, and after "中断" the editor comes back as it was.
    void waitingAndBack() {
        f->saveList("朝", {entry("2026/1/5", "10:00"), entry("2026/1/5", "10:30", "1", "AB")});
        f->open();
        f->combo("ComboBox5")->setCurrentIndex(0);
        // A row other than the first is chosen so that the check after the return can tell a kept
        // selection from a fresh one.
        f->clickRow(1);
        click(&f->window, "CallBtn");
        QVERIFY(!f->window.isVisible());
        QVERIFY(f->waiting.isVisible());
        QVERIFY(f->waiting.isWaiting());
        auto* rows = find<QListWidget>(&f->waiting, "ListBox1");
        QCOMPARE(rows->count(), 2);
        // Stored as 2026/1/5 but shown with zeros. The blanks in front keep the place of the mark
        // that appears after the tick.
        QVERIFY(rows->item(0)->text().startsWith(QStringLiteral("   2026/01/05 10:00")));
        QVERIFY(enabled(&f->waiting, "CanselBtn"));
        QVERIFY(!enabled(&f->waiting, "CloseBtn"));
        // Three seconds past the first entry and nearly half an hour before the second, so a
        // single tick may mark just one row.
        f->wall.time = QDateTime(QDate(2026, 1, 5), QTime(10, 0, 3));
        f->waiting.waiter().tick();
        QVERIFY(rows->item(0)->text().startsWith(QString::fromUtf8("∂ 2026/01/05 10:00")));
        QVERIFY(!rows->item(1)->text().startsWith(QString::fromUtf8("∂")));
        QCOMPARE(unreadPanel(&f->waiting), QString());
        click(&f->waiting, "CanselBtn");
        QVERIFY(!f->waiting.isVisible());
        QVERIFY(!f->waiting.isWaiting());
        QVERIFY(f->window.isVisible());
        // Two entries and the row for a new one: the editor kept its list while it was hidden.
        QCOMPARE(f->list()->count(), 3);
        QCOMPARE(f->list()->currentRow(), 1);
        // Stopping with this button hangs up the modem even when nothing is being sent, unlike the
        // stop command of the tray menu in stopFromTray().
        QVERIFY(f->lines().contains(QStringLiteral("ATH0\r")));
    }

    // Completed: "中断" off, "閉じる" on; the close box stands for "中断" while waiting.
    void completionAndCloseBox() {
        // At 9:00 this entry is an hour late and the only one, so the first tick completes the
        // waiting.
        f->saveList("朝", {entry("2026/1/5", "8:00")});
        f->open();
        f->combo("ComboBox5")->setCurrentIndex(0);
        click(&f->window, "CallBtn");
        f->waiting.waiter().tick();
        QVERIFY(!enabled(&f->waiting, "CanselBtn"));
        QVERIFY(enabled(&f->waiting, "CloseBtn"));
        click(&f->waiting, "CloseBtn");
        QVERIFY(f->window.isVisible());

        // Set back by a day, the clock puts the same entry 24 hours ahead, so the unchanged list
        // can be armed again and really waits.
        f->wall.time = QDateTime(QDate(2026, 1, 4), QTime(8, 0));
        click(&f->window, "CallBtn");
        QVERIFY(f->waiting.isWaiting());
        // QDialog turns its close box and the Escape key into reject(), so calling it stands for
        // both.
        f->waiting.reject();
        QVERIFY(!f->waiting.isWaiting());
        QVERIFY(f->window.isVisible());
    }

    // "タスクトレイ >" and "待機画面を表示(&O)": waiting goes on throughout.
    void toTrayAndBack() {
        f->armOne();
        click(&f->waiting, "Button1");
        QVERIFY(f->waiting.taskTray().Registered());
        QVERIFY(!f->waiting.isVisible());
        QVERIFY(!f->window.isVisible());
        // The launcher goes out of sight together with the two windows, which leaves the tray icon
        // as the one way back. The show command must therefore bring the launcher back too.
        QVERIFY(!f->host.launcherVisible);
        QCOMPARE(f->tray.calls.last().tip, QString::fromUtf8("ZELQA [時刻呼出し待機中]"));
        QCOMPARE(f->tray.calls.last().id, 1);
        const QList<QAction*> menu = f->waiting.trayMenu()->actions();
        QCOMPARE(menu.at(0)->text(), QString::fromUtf8("待機画面を表示(&O)"));
        menu.at(0)->trigger();
        QVERIFY(f->host.launcherVisible);
        QVERIFY(f->waiting.isVisible());
        QVERIFY(!f->waiting.taskTray().Registered());
        QVERIFY(f->waiting.isWaiting());
        // Restored, the buttons are as they were.
        QVERIFY(enabled(&f->waiting, "CanselBtn"));
    }

    // A launcher that lives in the tray is asked, not the option.
    void launcherInTrayStaysThere() {
        // Here the launcher was hidden in the tray before the waiting began. The show command must
        // restore the waiting window without bringing up a launcher that was not on screen.
        f->host.taskTray = true;
        f->host.launcherVisible = false;
        f->armOne();
        click(&f->waiting, "Button1");
        f->waiting.trayMenu()->actions().at(0)->trigger();
        QVERIFY(!f->host.launcherVisible);
    }

    void stopFromTray() {
        f->armOne();
        click(&f->waiting, "Button1");
        // The count is taken after arming and moving to the tray, so the comparison at the end
        // covers just what the stop command writes.
        const qsizetype written = f->lines().size();
        f->waiting.trayMenu()->actions().at(1)->trigger();
        QCOMPARE(f->boxes.texts(), strings({"時刻呼出しの待機が中断されました。"}));
        QCOMPARE(f->boxes.boxes().at(0).kind, BoxKind::Warning);
        QVERIFY(!f->waiting.isWaiting());
        QVERIFY(!f->waiting.isVisible());
        QVERIFY(!f->waiting.taskTray().Registered());
        QVERIFY(f->window.isVisible());
        QVERIFY(f->host.launcherVisible);
        // Stopping also has to end the host's timer, not just the waiting state.
        QVERIFY(!f->host.timerActive);
        // No hang-up: the tray menu lets a send in progress finish.
        QCOMPARE(f->lines().size(), written);
    }

    // Either command from the real tray menu, by mouse or key: the icon
    // goes away under the command, and its window is not destroyed while
    // the press that opened the menu is still being delivered to it.
    void trayMenuCommands_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("show, mouse") << 0 << false;
        QTest::newRow("show, key") << 0 << true;
        QTest::newRow("stop, mouse") << 1 << false;
        QTest::newRow("stop, key") << 1 << true;
    }
    void trayMenuCommands() {
        QFETCH(int, command);
        QFETCH(bool, byKey);
        f->armOne();
        click(&f->waiting, "Button1");
        f->chooseFromTrayMenu(command, byKey);
        // The fake tray sets this flag when the icon's window is destroyed during delivery of its
        // own press. Removing the icon has to take effect after that press has returned.
        QVERIFY(!f->tray.destroyedDuringItsPress);
        QVERIFY(!f->waiting.taskTray().Registered());
        QVERIFY(!f->tray.iconWindow(f->waiting.taskTray()));
        if (command == 0) {
            QVERIFY(f->waiting.isVisible());
            QVERIFY(f->waiting.isWaiting());
        } else {
            QCOMPARE(f->boxes.texts(), strings({"時刻呼出しの待機が中断されました。"}));
            QVERIFY(!f->waiting.isWaiting());
            QVERIFY(f->window.isVisible());
        }
    }

    // The same from inside the engine's wait during a send: the send runs
    // to its end and the modem is hung up after its last dial.
    void trayMenuDuringSend_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("show") << 0;
        QTest::newRow("stop") << 1;
    }
    void trayMenuDuringSend() {
        QFETCH(int, command);
        // Already due at 9:00, so the tick below starts a send straight away.
        f->armOne("8:00");
        click(&f->waiting, "Button1");
        bool chosen = false;
        // The callback runs from the fake clock while tick() is still waiting for the modem, so
        // the menu is opened and used in the middle of the send. The check of chosen after the
        // tick proves that it happened.
        f->clock.at(1, [&] {
            f->chooseFromTrayMenu(command, false);
            chosen = true;
        });
        f->waiting.waiter().tick();
        QVERIFY(chosen);
        QVERIFY(!f->tray.destroyedDuringItsPress);
        // Holds for the stop command too: it ends the waiting but does not cut off the entry being
        // sent.
        QCOMPARE(f->waiting.waiter().entryState(0), TimeCallWaiter::EntryState::Sent);
        const QStringList lines = f->lines();
        // Starts at -1 so that a run without a dial is caught by the check after the loop;
        // otherwise a single hang-up anywhere would satisfy the comparison.
        qsizetype lastDial = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines.at(i).startsWith(QStringLiteral("ATD")))
                lastDial = i;
        QVERIFY(lastDial >= 0);
        QVERIFY2(lines.lastIndexOf(QStringLiteral("ATH0\r")) > lastDial, qPrintable(lines.join(u'|')));
        // Shown again, waiting went on and completed with its one entry;
        // stopped, nothing after the send ran.
        QCOMPARE(f->waiting.waiter().isComplete(), command == 0);
        // False in both rows for different reasons: completed after the show command, stopped by
        // the other.
        QVERIFY(!f->waiting.isWaiting());
    }

    // A tray that refuses the icon leaves the windows where they are.
    void trayRefused() {
        // The icon has to be accepted before anything is hidden. With the order reversed, a
        // refusal would leave the user with no window and no icon.
        f->tray.refuses = true;
        f->armOne();
        click(&f->waiting, "Button1");
        QCOMPARE(f->boxes.boxes().size(), 1);
        QVERIFY(f->waiting.isVisible());
        QVERIFY(f->host.launcherVisible);
        QVERIFY(!f->waiting.taskTray().Registered());
    }

    // Completed in the tray with the windows closing after the send: the
    // icon goes and the launcher comes back, so nothing is unreachable.
    void completesInTray() {
        f->state.settings.AfterWindowStatus = 0;
        f->armOne("8:00");
        click(&f->waiting, "Button1");
        f->waiting.waiter().tick();
        QVERIFY(f->waiting.waiter().isComplete());
        QVERIFY(!f->waiting.taskTray().Registered());
        QVERIFY(f->host.launcherVisible);
        QVERIFY(!f->waiting.isVisible());
        // Neither window comes back here, so the launcher is the one way into the program that is
        // left.
        QVERIFY(!f->window.isVisible());
        // Closed, the editor starts afresh next time.
        f->open();
        // No list is chosen and no row is shown, in contrast to waitingAndBack(), where the editor
        // was merely hidden and kept its list.
        QCOMPARE(f->list()->count(), 0);
    }

    void inputBoxOkNeedsText() {
        TfrmInputBox& box = f->inputBox;
        box.prepare(QString::fromUtf8("時刻呼出し名称入力"),
                    QString::fromUtf8("時刻呼出し名称を入力して下さい。"));
        box.show();
        click(&box, "OKBtn");
        // OK with an empty field does nothing and leaves the box open, so an accepted box always
        // has an answer.
        QVERIFY(box.isVisible());
        box.setText(QStringLiteral("x"));
        click(&box, "OKBtn");
        QVERIFY(!box.isVisible());
        QCOMPARE(box.answer(), QStringLiteral("x"));
        box.show();
        click(&box, "CancelBtn");
        // After Cancel answer() is empty while text() still holds what was typed. A caller must
        // read answer() to tell the two ways of closing apart.
        QVERIFY(box.answer().isEmpty());
        QCOMPARE(box.text(), QStringLiteral("x"));
    }

    // For a look under a real display server (xvfb-run with
    // QT_QPA_PLATFORM=xcb) with ZELQA_SCREENSHOT_DIR set; skipped otherwise.
    void screenshots() {
        const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
        if (out.isEmpty())
            QSKIP("ZELQA_SCREENSHOT_DIR is not set");
        Tables& t = f->state.tables;
        // The fixture's small tables are replaced by the shipped ones, so the pictures show real
        // names. Two users are needed because the entries below take their ids from rows 0 and 1.
        t.clear();
        const QString data = shippedDataDir() + QLatin1Char('/');
        QVERIFY(LoadBellFile(t.bell, data).ok());
        QVERIFY(LoadConvFile(t.conv, data).ok());
        QVERIFY(LoadFixFile(t.fix, data).ok());
        QVERIFY(LoadUserFile(t.user, data).ok());
        QVERIFY(t.user.rowCount() >= 2);
        const QByteArray u0 = t.user.UserId.at(0), u1 = t.user.UserId.at(1);
        f->saveList("朝の連絡", {{"2026/1/5", "9:30", "2", u0, sj("おはようございます"), "0"},
                                 {"2026/1/5", "10:00", "0", u1,
                                  sj("ホンジツノカイギハ15ジカラ3カイノダイカイギシツ"), "1"},
                                 {"2026/12/31", "23:59", "6", u0, sj("よいお年を"), "0"},
                                 {"2026/1/6", "0:00", "0", "99", sj("ABC"), "0"}});
        f->open();
        f->combo("ComboBox5")->setCurrentIndex(0);
        f->clickRow(1);
        QVERIFY(f->window.grab().save(out + QStringLiteral("/timecall.png")));
        // Between the first entry's 9:30 and the second's 10:00, so the picture of the waiting
        // window has one entry past its time above others that are still ahead.
        f->wall.time = QDateTime(QDate(2026, 1, 5), QTime(9, 45));
        click(&f->window, "CallBtn");
        QVERIFY(QTest::qWaitForWindowExposed(&f->waiting));
        f->waiting.waiter().tick();
        QVERIFY(f->waiting.grab().save(out + QStringLiteral("/waittimecall.png")));
        f->inputBox.prepare(QString::fromUtf8("時刻呼出し名称入力"),
                            QString::fromUtf8("時刻呼出し名称を入力して下さい。"));
        f->inputBox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f->inputBox));
        QVERIFY(f->inputBox.grab().save(out + QStringLiteral("/inputbox.png")));
    }

private:
    // Optional so that init() and cleanup() can build and destroy the fixture around each test; it
    // is empty between them.
    std::optional<EditorFixture> f;
};

// Creates the application object before any test runs, which the widgets in the fixture need. The
// class has Q_OBJECT and is defined in a .cpp, so the moc output must be included after it.
QTEST_MAIN(TestTimeCall)
#include "tst_timecall.moc"
