// The pager settings window driven like a user: selecting lines, typing,
// choosing and pressing its buttons, on the program's tables of a test
// state with its own ProgramDir, every box answered by a recorder.

#include "settings/tfrmsetbell.h"
#include "store/appstate.h"
#include "store/datafiles.h"
#include "store/secretbox.h"
#include "settingsfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// The pager settings window over two pager categories; it loads the pager
// types, their tables, the users and the messages.
struct Fixture : SettingsFixture<TfrmSetBell> {
    // The list names the data files this window needs; the category table is not in it, so the
    // constructor fills that one by hand.
    Fixture()
        : SettingsFixture(
              {DataFile::Bell, DataFile::Conv, DataFile::Fix, DataFile::User, DataFile::Message}) {
        // The category box lists these rows in this order, so index 0 is 数字 and index 1 is カナ. A
        // pager type stores that index and not the ID: the row for カナ has ID 2, but a pager type
        // of that category holds "1".
        state.tables.kind.appendRow({"1", sj("数字"), "0", "10", "10", "30"});
        state.tables.kind.appendRow({"2", sj("カナ"), "0", "10", "10", "30"});
    }

    // Selects the placeholder of tab 1 and fills in a new pager type.
    void enterNewBell(const QString& name, const QString& max, int kind, int conv = -1, int fix = -1) {
        // The placeholder must be chosen first: until a line is chosen the fields are disabled,
        // and choosing one loads its values into them. The combo boxes take zero-based indexes,
        // and -1 leaves a box without a choice, which is how the checks for a refused add are
        // reached.
        selectLast("ListBox1");
        type("BellNameEdit", name);
        type("BellNumMaxEdit", max);
        combo("ComboBox1")->setCurrentIndex(conv);
        combo("ComboBox2")->setCurrentIndex(fix);
        combo("ComboBox3")->setCurrentIndex(kind);
    }
};

// The last line of the pager-type list, after all stored types; with n types it sits at index n,
// and adding a type pushes it down by one.
const QString kBellPlaceholder = u8("【新規ポケベル名称】");

} // namespace

// Qt Test runs the private slots in this order and calls each one that has a matching _data slot
// once per row of it. Each test builds its own Fixture, so no table, file or recorded box passes
// from one test to the next and the order does not matter.
class TestSetBell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsHaveNamesAndAccessibleNames();
    void addGivesNextId_data();
    void addGivesNextId();
    void arrowRules_data();
    void arrowRules();
    void focusMakesFirstLineCurrent();
    void clickOnCurrentLineShowsItAgain();
    void addChecks_data();
    void addChecks();
    void tableChoiceStoresIdOfFirstName();
    void deletedTableShowsNoChoiceAndUpdatesToMinusOne();
    void unreadableStoredValuesShowNoChoice();
    void deleteUsedByThreeUsers();
    void deleteUsedByUserAndMessageOkThenCancel();
    void deleteWithFailedUserSaveKeepsEverything();
    void moveThenEditDetails();
    void okWritesCancelDiscards();
    void passwordThatCannotBeProtected();
    void unreadableFileKeepsTheWindowClosed();
    void helpByTab();
    void conversionTab();
    void deleteTableUsedByTwo_data();
    void deleteTableUsedByTwo();
    void deleteAndMoveTablesKeepEntries();
    void deleteLastTableWithEntries_data();
    void deleteLastTableWithEntries();
    void focusTheProgramMovesChoosesNothing();
    void twentySecondTableIsAccepted();
    void screenshots();
};

// Opens the window with no pager types or tables, so each of the three lists with a placeholder
// shows only that. The second half guards accessibility: each line edit, combo box, list and check
// box needs a name a screen reader can speak.
void TestSetBell::controlsHaveNamesAndAccessibleNames() {
    Fixture f;
    f.open();
    QCOMPARE(f.window->windowTitle(), u8("ポケベル設定"));
    auto* tabs = f.find<QTabWidget>("PageControl1");
    QCOMPARE(tabs->count(), 4);
    QStringList captions;
    for (int i = 0; i < 4; ++i)
        captions.append(tabs->tabText(i));
    QCOMPARE(captions, (QStringList{u8("ポケベル種類"), u8("変換対応表"), u8("定型文"), u8("ポケベル詳細")}));
    QCOMPARE(f.lines("ListBox1"), QStringList{kBellPlaceholder});
    QCOMPARE(f.lines("ListBox2"), QStringList{u8("【新規変換表名称】")});
    QCOMPARE(f.lines("ListBox4"), QStringList{u8("【新規定型文名称】")});
    QCOMPARE(f.edit("PassWordEdit")->echoMode(), QLineEdit::Password);
    // Nameless controls are collected and not failed one by one, so a single run reports the
    // object names of all of them.
    QStringList unnamed;
    const QList<QWidget*> inputs = f.window->findChildren<QWidget*>();
    for (QWidget* w : inputs) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QListWidget*>(w) &&
            !qobject_cast<QCheckBox*>(w))
            continue;
        if (w->parent() && qobject_cast<QComboBox*>(w->parent()))
            continue; // a combo box's own line edit
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // Either source will do: a name set on the widget itself, or one that Qt's accessibility
        // interface works out, for example from a label that has the widget as its buddy.
        if (w->accessibleName().isEmpty() && (!a || a->text(QAccessible::Name).isEmpty()))
            unnamed.append(w->objectName());
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u8(", "))));
}

void TestSetBell::addGivesNextId_data() {
    QTest::addColumn<QList<QByteArray>>("ids");
    QTest::addColumn<QByteArray>("next");
    QTest::newRow("empty table") << QList<QByteArray>{} << QByteArray("1");
    // The order tells the possible rules apart: the next ID is the highest plus one, 5 + 1 = 6,
    // whereas the row count or the last ID plus one would both give 4.
    QTest::newRow("1, 5, 3") << QList<QByteArray>{"1", "5", "3"} << QByteArray("6");
}

// Adds a pager type through the fields and checks the whole stored row, then both lists that show
// it.
void TestSetBell::addGivesNextId() {
    QFETCH(QList<QByteArray>, ids);
    QFETCH(QByteArray, next);
    Fixture f;
    for (const QByteArray& id : ids)
        f.state.tables.bell.appendRow(bellRow(id, "P"));
    f.open();
    const int n = int(ids.size());
    f.enterNewBell(u8("新型"), u8("24"), 1);
    f.click("AddReNewBtn");
    QVERIFY(f.boxes.boxes().isEmpty());
    const BellTable& bell = f.state.tables.bell;
    QCOMPARE(bell.rowCount(), n + 1);
    // The row in column order: ID, name, three empty texts, maximum, conversion ID, phrase ID,
    // category index, then four values equal to those in the category rows, and last the four
    // details edited on tab 4. Without a choice the two table IDs are "-1", while the details
    // start as "0", "0", an empty password and "0".
    QCOMPARE(bell.row(n), (QList<QByteArray>{next, sj("新型"), "", "", "", "24", "-1", "-1", "1", "0", "10",
                                             "10", "30", "0", "0", "", "0"}));
    // With three types before, mid(3) leaves the new type and the placeholder below it. The new
    // type is the current line, so the next edit updates it and does not add another.
    QCOMPARE(f.lines("ListBox1").mid(n), (QStringList{u8("新型"), kBellPlaceholder}));
    QCOMPARE(f.list("ListBox1")->currentRow(), n);
    // One digit per button in the order named, 1 for enabled. Right after the add there is no edit
    // to store, so the add button is off, and the new line can be deleted.
    QCOMPARE(f.enabled({"AddReNewBtn", "DelBtn"}), u8("01"));
    // Tab 4 lists it too.
    QCOMPARE(f.lines("ListBox6").size(), n + 1);
}

void TestSetBell::arrowRules_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("line");
    // Two digits, up first and then down. A line can go up if a type is above it and down if a
    // type is below it; the placeholder neither moves nor counts as a neighbour, which is why the
    // last of three gives "10".
    QTest::addColumn<QString>("upDown");
    QTest::newRow("only pager type") << 1 << 0 << u8("00");
    QTest::newRow("first of three") << 3 << 0 << u8("01");
    QTest::newRow("middle of three") << 3 << 1 << u8("11");
    QTest::newRow("last of three") << 3 << 2 << u8("10");
    QTest::newRow("placeholder") << 3 << 3 << u8("00");
}

// Checks the buttons before a choice, after it and after an edit.
void TestSetBell::arrowRules() {
    QFETCH(int, rows);
    QFETCH(int, line);
    QFETCH(QString, upDown);
    Fixture f;
    for (int i = 0; i < rows; ++i)
        f.state.tables.bell.appendRow(bellRow(QByteArray::number(i + 1), "P"));
    f.open();
    // Opening the window chooses no line, so there is nothing for any of the four buttons to act
    // on.
    QCOMPARE(f.enabled({"UpBtn", "DownBtn", "AddReNewBtn", "DelBtn"}), u8("0000"));
    f.select("ListBox1", line);
    QCOMPARE(f.enabled({"UpBtn", "DownBtn"}), upDown);
    const bool placeholder = line == rows;
    QCOMPARE(f.enabled({"AddReNewBtn", "DelBtn"}), placeholder ? u8("10") : u8("01"));
    // An edit enables "< 追加（更新）" on a pager type.
    f.type("BellEndEdit", u8("##"));
    QCOMPARE(f.button("AddReNewBtn")->isEnabled(), true);
}

// After an add the arrows keep their state; a click on the line that is
// current already is a choice all the same and sets them by the arrow rule.
void TestSetBell::clickOnCurrentLineShowsItAgain() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("1", "A"));
    f.open();
    f.enterNewBell(u8("B"), u8("20"), 0);
    f.click("AddReNewBtn");
    QCOMPARE(f.state.tables.bell.rowCount(), 2);
    QListWidget* list = f.list("ListBox1");
    const int current = list->currentRow();
    QVERIFY(current >= 0);
    // The add was made from the placeholder, where both arrows are off, and they stay off although
    // B now has A above it.
    QCOMPARE(f.enabled({"UpBtn", "DownBtn"}), u8("00"));
    // The click goes to the viewport because that is the widget of an item view that receives
    // mouse events, and the item's rectangle is in its coordinates. The current row does not
    // change here, so a handler bound only to row changes would miss this click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(current)).center());
    QCOMPARE(list->currentRow(), current);
    QVERIFY(f.enabled({"UpBtn", "DownBtn"}) != u8("00"));
}

// Sends the focus event straight to the list, which gives the handler the Tab reason without
// depending on the tab order or on an active window.
void TestSetBell::focusMakesFirstLineCurrent() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("1", "A"));
    f.state.tables.bell.appendRow(bellRow("2", "B"));
    f.open();
    // Tabbing into the list makes its first line current: it is shown and
    // is the line the buttons act on.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(f.list("ListBox1"), &focus);
    QCOMPARE(f.edit("BellNameEdit")->text(), u8("A"));
    QVERIFY(f.list("ListBox1")->item(0)->isSelected());
    // A is the first of two, so only down and delete are on. The move that follows proves that the
    // buttons act on the line chosen by the focus.
    QCOMPARE(f.enabled({"UpBtn", "DownBtn", "DelBtn"}), u8("011"));
    f.click("DownBtn");
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("B"), u8("A"), kBellPlaceholder}));
}

void TestSetBell::addChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("max");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("fix");
    QTest::addColumn<bool>("kindFile");
    QTest::addColumn<QString>("box"); // "" for none
    QTest::addColumn<bool>("added");
    const QString stop = u8("追加(更新)を中断しました。");
    const QString maxBox = u8("最大文字数は必ず入力が必要です。\r\r    ") + stop;
    const QString kindBox = u8("種別は必ず入力が必要です。") + stop;
    const QString wholeBox = u8("最大文字数には 1 以上の整数を半角数字で入力してください。\r\r    ") + stop;
    const QString fixBox =
        u8("定型文を使うポケベルの最大文字数には 4 以上の整数を入力してください。\r\r    ") + stop;
    // The name is checked first: with an empty one nothing is added and no box appears, even when
    // the maximum and the category are absent too.
    QTest::newRow("empty name and maximum") << u8("") << u8("") << -1 << -1 << true << u8("") << false;
    QTest::newRow("empty name") << u8("") << u8("20") << 0 << -1 << true << u8("") << false;
    QTest::newRow("empty maximum") << u8("A") << u8("") << 0 << -1 << true << maxBox << false;
    QTest::newRow("no category") << u8("A") << u8("20") << -1 << -1 << true << kindBox << false;
    // With an empty category table the box has nothing to choose, so this ends in the same message
    // as a category left unchosen.
    QTest::newRow("KIND.ZDF missing") << u8("A") << u8("20") << -1 << -1 << false << kindBox << false;
    QTest::newRow("maximum 0") << u8("A") << u8("0") << 0 << -1 << true << wholeBox << false;
    QTest::newRow("maximum not a number") << u8("A") << u8("2a") << 0 << -1 << true << wholeBox << false;
    // Full-width digits are refused like letters; they are not converted to half-width ones.
    QTest::newRow("maximum full-width") << u8("A") << u8("２０") << 0 << -1 << true << wholeBox << false;
    // The limit of 4 holds only for a pager type with a phrase table. This row and the next give
    // both sides of it, 3 refused and 4 accepted; the last row shows that 1 is enough without
    // phrases.
    QTest::newRow("maximum 3 with phrases") << u8("A") << u8("3") << 0 << 0 << true << fixBox << false;
    QTest::newRow("maximum 4 with phrases") << u8("A") << u8("4") << 0 << 0 << true << u8("") << true;
    QTest::newRow("maximum 1 without phrases") << u8("A") << u8("1") << 0 << -1 << true << u8("") << true;
}

// Runs one add per data row and compares the full list of boxes, so a second message after the
// expected one would fail as well.
void TestSetBell::addChecks() {
    QFETCH(QString, name);
    QFETCH(QString, max);
    QFETCH(int, kind);
    QFETCH(int, fix);
    QFETCH(bool, kindFile);
    QFETCH(QString, box);
    QFETCH(bool, added);
    Fixture f;
    // The Fixture has already added two categories, so the state without any is made by clearing
    // them, and this has to happen before the window opens and fills its box.
    if (!kindFile)
        f.state.tables.kind.clear();
    // Gives the phrase box one entry, so that index 0 in the data rows is a real choice.
    f.state.tables.fix.appendRow({"1", sj("定型")});
    f.open();
    f.enterNewBell(name, max, kind, -1, fix);
    f.click("AddReNewBtn");
    QCOMPARE(f.boxes.texts(), box.isEmpty() ? QStringList{} : QStringList{box});
    if (!box.isEmpty())
        QCOMPARE(f.boxes.boxes().at(0).kind, BoxKind::Error);
    QCOMPARE(f.state.tables.bell.rowCount(), added ? 1 : 0);
    // What the user typed stays when the add is refused.
    QCOMPARE(f.edit("BellNumMaxEdit")->text(), max);
}

void TestSetBell::tableChoiceStoresIdOfFirstName() {
    Fixture f;
    f.state.tables.conv.appendRow({"4", sj("同名")});
    f.state.tables.conv.appendRow({"9", sj("同名")});
    f.open();
    // Index 1 is the second 同名, the one with ID 9. The stored ID is still 4, because it is looked
    // up by name and the first match wins; equal names therefore cannot be told apart by a choice.
    f.enterNewBell(u8("A"), u8("20"), 0, 1);
    f.click("AddReNewBtn");
    QCOMPARE(f.state.tables.bell.BellConv.at(0), QByteArray("4"));
    QCOMPARE(f.state.tables.bell.BellFix.at(0), QByteArray("-1"));
}

void TestSetBell::deletedTableShowsNoChoiceAndUpdatesToMinusOne() {
    Fixture f;
    f.state.tables.conv.appendRow({"1", sj("表")});
    f.state.tables.fix.appendRow({"2", sj("定型")});
    // After ID, name and maximum come the conversion ID, the phrase ID and the category index. The
    // empty conversion ID is what deleting a table leaves in the pager types that used it.
    f.state.tables.bell.appendRow(bellRow("1", "A", "20", "", "2", "1"));
    f.open();
    f.select("ListBox1", 0);
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), -1);
    QCOMPARE(f.combo("ComboBox2")->currentText(), u8("定型"));
    QCOMPARE(f.combo("ComboBox3")->currentText(), u8("カナ"));
    QCOMPARE(f.edit("BellNumMaxEdit")->text(), u8("20"));
    // Loading a line into the fields must not count as an edit, or choosing a line would already
    // offer an update.
    QVERIFY(!f.button("AddReNewBtn")->isEnabled());
    f.type("BellNameEdit", u8("B"));
    f.click("AddReNewBtn");
    // Only the name was typed, yet the update writes the fields back as a whole: the empty
    // conversion ID becomes "-1", the value for no choice, while the phrase ID 2 and the category
    // index 1 are found again and kept.
    QCOMPARE(f.state.tables.bell.row(0).mid(0, 9),
             (QList<QByteArray>{"1", "B", "", "#", "", "20", "-1", "2", "1"}));
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("B"), kBellPlaceholder}));
    QCOMPARE(f.list("ListBox1")->currentRow(), 0);
    QVERIFY(!f.button("AddReNewBtn")->isEnabled());
    QCOMPARE(f.lines("ListBox6"), QStringList{u8("B")});
}

// Stored values outside the known choices must show as an empty box and not turn into some default
// that a later OK would save.
void TestSetBell::unreadableStoredValuesShowNoChoice() {
    Fixture f;
    QList<QByteArray> row = bellRow("1", "A", "20", "-1", "-1", "x");
    // Column 13 is the announcement cancel setting, 14 the password service and 16 BellRusuBell.
    // Only the "1" in column 14 is a valid choice, so only that box shows one.
    row[13] = "yes";
    row[14] = "1";
    row[16] = "7";
    f.state.tables.bell.appendRow(row);
    f.open();
    f.select("ListBox1", 0);
    QCOMPARE(f.combo("ComboBox3")->currentIndex(), -1);
    f.find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    f.select("ListBox6", 0);
    QCOMPARE(f.combo("AnoCancelCmb")->currentIndex(), -1);
    QCOMPARE(f.combo("PassServiceCmb")->currentIndex(), 1);
    QCOMPARE(f.combo("RusuBellCmb")->currentIndex(), -1);
    // Kept as stored until the user chooses.
    QCOMPARE(f.state.tables.bell.BellAnoCancel.at(0), QByteArray("yes"));
    // Tab 4 has no update button in its path: a choice goes into the table at once. Only the
    // changed column is written, so the "7" beside it stays as it was stored.
    f.combo("AnoCancelCmb")->setCurrentIndex(1);
    QCOMPARE(f.state.tables.bell.BellAnoCancel.at(0), QByteArray("1"));
    QCOMPARE(f.state.tables.bell.BellRusuBell.at(0), QByteArray("7"));
}

void TestSetBell::deleteUsedByThreeUsers() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("1", "A"));
    f.state.tables.bell.appendRow(bellRow("2", "B"));
    // Three users refer to pager type 2 through their last column. The fourth refers to type 1 and
    // must keep its reference, which shows that only matching users are changed.
    for (const char* id : {"1", "2", "3"})
        f.state.tables.user.appendRow({id, sj("利用者"), "0312", "2"});
    f.state.tables.user.appendRow({"4", sj("他"), "0313", "1"});
    f.open();
    f.select("ListBox1", 1);
    f.click("DelBtn");
    // With several users the question gives their number; with a single one it gives the user's
    // name, as the next test shows.
    QCOMPARE(f.boxes.texts(),
             QStringList{u8("ポケベル [ B ] は設定されている 3 "
                            "種類のユーザで使用されています。\r削除を行ってもいいですか？")});
    QCOMPARE(f.boxes.boxes().at(0).kind, BoxKind::Warning);
    QCOMPARE(f.boxes.boxes().at(0).buttons, BoxButtons::OkCancel);
    // The last pager type gone: the placeholder is selected.
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("A"), kBellPlaceholder}));
    QCOMPARE(f.list("ListBox1")->currentRow(), 1);
    QCOMPARE(f.enabled({"AddReNewBtn", "DelBtn"}), u8("10"));
    f.click("CancelBtn");
    // Written at once, kept after Cancel; the pager type itself comes back.
    UserTable users;
    QVERIFY(LoadUserFile(users, f.state.programDir));
    // The user file is saved during the delete and not on OK, so Cancel brings back pager type B
    // but not the three references to it.
    QCOMPARE(users.UserBell.toList(), (QList<QByteArray>{"", "", "", "1"}));
    QCOMPARE(f.state.tables.bell.rowCount(), 2);
}

// References are handled one table at a time, users before messages, each with its own question.
// Stopping at the second question does not undo what the first one already did.
void TestSetBell::deleteUsedByUserAndMessageOkThenCancel() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("1", "A"));
    f.state.tables.bell.appendRow(bellRow("2", "B"));
    f.state.tables.user.appendRow({"1", sj("山田"), "0312", "1"});
    f.state.tables.message.appendRow({"1", sj("至急"), "1"});
    f.open();
    f.select("ListBox1", 0);
    // Answers are used in the order queued: Ok for the user question, Cancel for the message
    // question.
    f.boxes.queueAnswer(BoxAnswer::Ok);
    f.boxes.queueAnswer(BoxAnswer::Cancel);
    f.click("DelBtn");
    QCOMPARE(
        f.boxes.texts(),
        (QStringList{u8("ポケベル [ A ] は ユーザ [ 山田 ] で使用されています。\r削除を行ってもいいですか？"),
                     u8("ポケベル [ A ] は メッセージ [ 至急 ] "
                        "で使用されています。\r削除を行ってもいいですか？")}));
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("A"), u8("B"), kBellPlaceholder}));
    // The user's reference is gone in memory and in the file although pager type A stays, while
    // the message still refers to it.
    QCOMPARE(f.state.tables.user.UserBell.at(0), QByteArray());
    QCOMPARE(f.state.tables.message.MessageBell.at(0), QByteArray("1"));
    UserTable users;
    QVERIFY(LoadUserFile(users, f.state.programDir));
    QCOMPARE(users.UserBell.at(0), QByteArray());
    // The window goes on as usual after the stopped delete.
    f.type("BellEndEdit", u8("*"));
    QVERIFY(f.button("AddReNewBtn")->isEnabled());
}

// When the user file cannot be written, the delete stops and the reference in memory keeps its old
// value, so table and file still agree.
void TestSetBell::deleteWithFailedUserSaveKeepsEverything() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("1", "A"));
    f.state.tables.user.appendRow({"1", sj("山田"), "0312", "1"});
    f.open();
    // A directory in place of USER.ZDF cannot be replaced.
    QVERIFY(QFile::remove(f.dirs.path(u8("USER.ZDF"))));
    QVERIFY(QDir(f.dirs.programDir()).mkdir(u8("USER.ZDF")));
    f.select("ListBox1", 0);
    f.click("DelBtn");
    // The first box is the question about the user, the second the error that names the file.
    QCOMPARE(f.boxes.texts().size(), 2);
    QCOMPARE(f.boxes.boxes().at(1).kind, BoxKind::Error);
    QVERIFY2(f.boxes.texts().at(1).contains(u8("USER.ZDF")), qPrintable(f.boxes.texts().at(1)));
    QCOMPARE(f.state.tables.user.UserBell.at(0), QByteArray("1"));
    QCOMPARE(f.state.tables.bell.rowCount(), 1);
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("A"), kBellPlaceholder}));
}

// The order of the types is shared by tab 1, tab 4 and the table. Edits on tab 4 go by row, so
// after a move they must reach the row that moved and not the one that used to be there.
void TestSetBell::moveThenEditDetails() {
    Fixture f;
    QList<QByteArray> a = bellRow("1", "A");
    QList<QByteArray> b = bellRow("2", "B");
    b[13] = "1";
    b[15] = "4321";
    f.state.tables.bell.appendRow(a);
    f.state.tables.bell.appendRow(b);
    f.open();
    f.select("ListBox1", 1);
    f.click("UpBtn");
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("B"), u8("A"), kBellPlaceholder}));
    QCOMPARE(f.list("ListBox1")->currentRow(), 0);
    QCOMPARE(f.edit("BellNameEdit")->text(), u8("B"));
    QCOMPARE(f.enabled({"UpBtn", "DownBtn"}), u8("01"));
    QCOMPARE(f.state.tables.bell.BellId.toList(), (QList<QByteArray>{"2", "1"}));

    // The move fills this list anew with no line chosen, so its detail fields are off until one is
    // selected.
    QCOMPARE(f.lines("ListBox6"), (QStringList{u8("B"), u8("A")}));
    QVERIFY(!f.combo("AnoCancelCmb")->isEnabled());
    f.select("ListBox6", 0);
    QCOMPARE(f.combo("AnoCancelCmb")->currentText(), u8("ｱﾅｳﾝｽ･ｷｬﾝｾﾙ文字を送信する"));
    QCOMPARE(f.combo("PassServiceCmb")->currentText(), u8("パスワード機能を使用しない"));
    QCOMPARE(f.edit("PassWordEdit")->text(), u8("4321"));
    f.combo("PassServiceCmb")->setCurrentIndex(1);
    f.type("PassWordEdit", u8("99"));
    // Row 0 is B after the move. The slice from column 13 holds cancel setting, password service,
    // password and BellRusuBell: the two edits are in it, and A in row 1 is untouched.
    QCOMPARE(f.state.tables.bell.row(0).mid(13), (QList<QByteArray>{"1", "1", "99", "0"}));
    QCOMPARE(f.state.tables.bell.row(1).mid(13), (QList<QByteArray>{"0", "0", "", "0"}));

    // Cancel: after reopening nothing of it is left.
    f.click("CancelBtn");
    QVERIFY(!f.window->isVisible());
    f.openAgain();
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("A"), u8("B"), kBellPlaceholder}));
    // B is back at index 1, with service 0 and password 4321 in place of the edited 1 and 99.
    f.select("ListBox6", 1);
    QCOMPARE(f.combo("PassServiceCmb")->currentIndex(), 0);
    QCOMPARE(f.edit("PassWordEdit")->text(), u8("4321"));
}

// One window object is used for both ways out: first OK, whose result is read back from the file,
// then a delete that is thrown away.
void TestSetBell::okWritesCancelDiscards() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("1", "A"));
    f.open();
    f.enterNewBell(u8("B"), u8("30"), 0);
    f.click("AddReNewBtn");
    f.find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    // Index 1 is the type just added, since this list holds A and B and no placeholder.
    f.select("ListBox6", 1);
    f.type("PassWordEdit", u8("2468"));
    f.click("OKBtn");
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.window->result(), int(QDialog::Accepted));
    BellTable bell;
    QVERIFY(LoadBellFile(bell, f.state.programDir));
    QCOMPARE(bell.BellName.toList(), (QList<QByteArray>{"A", "B"}));
    // Loading gives the password back in plain form, so this comparison and the raw file check
    // below together show that it is sealed on saving and opened on loading.
    QCOMPARE(bell.BellPassWord.at(1), QByteArray("2468"));
    // Stored protected, not as typed.
    QVERIFY(!f.dirs.readFile(u8("BELL.ZDF")).contains("2468"));

    f.openAgain();
    // It was closed on tab 4; each opening starts on the first tab again.
    QCOMPARE(f.find<QTabWidget>("PageControl1")->currentIndex(), 0);
    f.select("ListBox1", 0);
    f.click("DelBtn");
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("B"), kBellPlaceholder}));
    // Calls the dialog's own reject instead of pressing the cancel button, and it has to bring A
    // back just the same.
    f.window->reject(); // Esc and the close box
    QCOMPARE(f.state.tables.bell.BellName.toList(), (QList<QByteArray>{"A", "B"}));
    QVERIFY(f.boxes.boxes().isEmpty());
}

void TestSetBell::passwordThatCannotBeProtected() {
    Fixture f;
    QList<QByteArray> row = bellRow("1", "A");
    row[15] = "5555";
    f.state.tables.bell.appendRow(row);
    f.save(); // seals the password with a new key
    // The key damaged: the stored password cannot be opened, and a typed one
    // cannot be protected.
    QFile key(secretbox::keyFilePath());
    // Truncating first leaves a key file that exists but holds only five bytes, so the failure
    // comes from a bad key and not from an absent one.
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    const QByteArray before = f.dirs.readFile(u8("BELL.ZDF"));
    // A password that cannot be opened is no reason to keep the window shut: the user gets a
    // warning with the count and can still work on the other settings.
    f.openAgain();
    QCOMPARE(f.boxes.boxes().size(), 1);
    QCOMPARE(f.boxes.boxes().at(0).kind, BoxKind::Warning);
    QVERIFY2(f.boxes.texts().at(0).contains(u8("パスワードを 1 件開けませんでした")),
             qPrintable(f.boxes.texts().at(0)));
    f.select("ListBox6", 0);
    f.type("PassWordEdit", u8("1111"));
    f.click("OKBtn");
    QCOMPARE(f.boxes.boxes().size(), 2);
    QCOMPARE(f.boxes.boxes().at(1).kind, BoxKind::Error);
    // A failed save leaves the window open and the file byte for byte as before. The typed
    // password also stays in the table, so nothing the user entered is lost.
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.dirs.readFile(u8("BELL.ZDF")), before);
    QCOMPARE(f.state.tables.bell.BellPassWord.at(0), QByteArray("1111"));
}

// If one of the tables cannot be loaded, the window must not stay open: an OK on partly loaded
// tables could overwrite good files.
void TestSetBell::unreadableFileKeepsTheWindowClosed() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("1", "A"));
    f.save();
    QVERIFY(QFile::remove(f.dirs.path(u8("Convert.ZDF"))));
    QVERIFY(QDir(f.dirs.programDir()).mkdir(u8("Convert.ZDF")));
    const QByteArray bellBefore = f.dirs.readFile(u8("BELL.ZDF"));
    f.openAgain();
    QCOMPARE(f.boxes.texts().size(), 1);
    QVERIFY2(f.boxes.texts().at(0).contains(u8("ポケベル設定は開けません")),
             qPrintable(f.boxes.texts().at(0)));
    // QTRY_VERIFY keeps the event loop running while it checks, so the window may also close a
    // moment after the opening call has returned.
    QTRY_VERIFY(!f.window->isVisible());
    QCOMPARE(f.window->result(), int(QDialog::Rejected));
    // Nothing was written over the files.
    QCOMPARE(f.dirs.readFile(u8("BELL.ZDF")), bellBefore);
    // Asked again after the window has closed, since closing must not raise a second box.
    QCOMPARE(f.boxes.texts().size(), 1);
}

// One help button serves all tabs, so the help context has to follow the current tab.
void TestSetBell::helpByTab() {
    Fixture f;
    f.open();
    for (int tab = 0; tab < 4; ++tab) {
        f.find<QTabWidget>("PageControl1")->setCurrentIndex(tab);
        f.click("HelpBtn");
    }
    QList<int> contexts;
    for (const HelpRecorder::Request& r : f.help.requests())
        contexts.append(r.context);
    QCOMPARE(contexts, (QList<int>{7, 15, 16, 17}));
}

// One pass through the conversion tab: tables on the left in ListBox2, the entries of the chosen
// table in ListBox3. The phrase tab gets a shorter check at the end, and OK then writes
// everything.
void TestSetBell::conversionTab() {
    Fixture f;
    f.state.tables.conv.appendRow({"7", sj("旧表")});
    f.open();
    // Without a chosen table there is not even a placeholder, because a new entry would have no
    // table to go into.
    QVERIFY(f.lines("ListBox3").isEmpty());
    QCOMPARE(f.enabled({"ConvUpBtn", "ConvDownBtn", "ConvAddReNewBtn", "ConvDelBtn"}), u8("0000"));
    // A table added after ID 7 gets 8; its entry list holds the placeholder.
    f.select("ListBox2", 1);
    QVERIFY(f.lines("ListBox3").isEmpty());
    f.type("ConvNameEdit", u8("新表"));
    f.click("ConvAddReNewBtn");
    QCOMPARE(f.state.tables.conv.ConvId.toList(), (QList<QByteArray>{"7", "8"}));
    QCOMPARE(f.lines("ListBox2"), (QStringList{u8("旧表"), u8("新表"), u8("【新規変換表名称】")}));
    QCOMPARE(f.lines("ListBox3"), QStringList{u8("【新規変換】")});
    // Up, down, add, delete: the new table is the last of two, so it can go up but not down, and
    // it has no edit waiting to be stored.
    QCOMPARE(f.enabled({"ConvUpBtn", "ConvDownBtn", "ConvAddReNewBtn", "ConvDelBtn"}), u8("1001"));
    // The pager-type tab offers it at once.
    QCOMPARE(f.combo("ComboBox1")->count(), 2);

    f.select("ListBox3", 0);
    f.type("OrgEdit", u8("12"));
    f.type("DstEdit", u8("ア"));
    f.click("ConvAddReNewBtn2");
    f.select("ListBox3", 1);
    // An entry needs only one of its two fields, so this one without a code is stored; only when
    // both are empty does the button do nothing.
    f.type("DstEdit", u8("イ")); // no code
    f.click("ConvAddReNewBtn2");
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("12  →  ア"), u8("  →  イ"), u8("【新規変換】")}));
    // ConvOrg holds one list of codes per table in table order, so index 1 means the entries of
    // 新表.
    QCOMPARE(f.state.tables.conv.ConvOrg.at(1).toList(), (QList<QByteArray>{"12", ""}));
    // Both fields empty: nothing.
    f.select("ListBox3", 2);
    f.click("ConvAddReNewBtn2");
    QCOMPARE(f.state.tables.conv.ConvOrg.at(1).count(), 2);
    // Update, move, delete (no question; the last one selects the placeholder).
    f.select("ListBox3", 0);
    QCOMPARE(f.enabled({"ConvUpBtn2", "ConvDownBtn2", "ConvAddReNewBtn2", "ConvDelBtn2"}), u8("0101"));
    f.type("OrgEdit", u8("13"));
    f.click("ConvAddReNewBtn2");
    f.click("ConvDownBtn2");
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("  →  イ"), u8("13  →  ア"), u8("【新規変換】")}));
    QCOMPARE(f.list("ListBox3")->currentRow(), 1);
    // The deleted entry was in row 1, and the placeholder moves up into that place. The row number
    // is therefore the same before and after, and only the buttons show that the line is now the
    // placeholder.
    f.click("ConvDelBtn2");
    QCOMPARE(f.list("ListBox3")->currentRow(), 1);
    QCOMPARE(f.enabled({"ConvAddReNewBtn2", "ConvDelBtn2"}), u8("10"));
    QCOMPARE(f.state.tables.conv.ConvDst.at(1).toList(), QList<QByteArray>{sj("イ")});
    QVERIFY(f.boxes.boxes().isEmpty());

    // Rename accepts the empty name; the pager-type tab follows.
    f.select("ListBox2", 0);
    f.type("ConvNameEdit", u8(""));
    f.click("ConvAddReNewBtn");
    QCOMPARE(f.state.tables.conv.ConvName.at(0), QByteArray());
    QCOMPARE(f.combo("ComboBox1")->itemText(0), u8(""));

    // The fixed-phrase tab's lines have one space each side.
    f.select("ListBox4", 0);
    f.type("FixNameEdit", u8("定型"));
    f.click("FixAddReNewBtn");
    f.select("ListBox5", 0);
    f.type("FixOrgEdit", u8("01"));
    f.type("FixDstEdit", u8("至急連絡"));
    f.click("FixAddReNewBtn2");
    QCOMPARE(f.lines("ListBox5"), (QStringList{u8("01 → 至急連絡"), u8("【新規定型文】")}));

    f.click("OKBtn");
    ConvTable conv;
    QVERIFY(LoadConvFile(conv, f.state.programDir));
    QCOMPARE(conv.ConvName.toList(), (QList<QByteArray>{"", sj("新表")}));
    QCOMPARE(conv.ConvDst.at(1).toList(), QList<QByteArray>{sj("イ")});
}

void TestSetBell::deleteTableUsedByTwo_data() {
    QTest::addColumn<bool>("fixTab");
    QTest::addColumn<QString>("question");
    // The two questions differ in more than the first word: the conversion text has no spaces
    // inside the brackets, the phrase text has one on each side.
    QTest::newRow("conversion") << false
                                << u8("変換表 [表] は設定されている 2 "
                                      "種類のポケベルで使用されています。\r削除を行ってもいいですか？");
    QTest::newRow("fixed phrase") << true
                                  << u8("定型文 [ 表 ] は設定されている 2 "
                                        "種類のポケベルで使用されています。\r削除を行ってもいいですか？");
}

// Runs the same steps on the conversion and the phrase tab; the data row only selects the control
// names, the table and the column that refers to it.
void TestSetBell::deleteTableUsedByTwo() {
    QFETCH(bool, fixTab);
    QFETCH(QString, question);
    const char* tables = fixTab ? "ListBox4" : "ListBox2";
    const char* del = fixTab ? "FixDelBtn" : "ConvDelBtn";
    const char* nameEdit = fixTab ? "FixNameEdit" : "ConvNameEdit";
    const char* add = fixTab ? "FixAddReNewBtn" : "ConvAddReNewBtn";
    Fixture f;
    // The cast gives both branches the type TableBase&; two different table classes have no common
    // type that the conditional operator could find by itself.
    TableBase& table = fixTab ? static_cast<TableBase&>(f.state.tables.fix) : f.state.tables.conv;
    table.appendRow({"3", sj("表")});
    for (const char* id : {"1", "2"})
        f.state.tables.bell.appendRow(bellRow(id, "P", "20", fixTab ? "-1" : "3", fixTab ? "3" : "-1"));
    f.open();
    // A reference to the live column and not a copy, so the comparisons below see what the delete
    // has changed.
    const ColumnList& refs = fixTab ? f.state.tables.bell.BellFix : f.state.tables.bell.BellConv;

    // Cancel: the table stays and the tab works on.
    f.select(tables, 0);
    f.boxes.queueAnswer(BoxAnswer::Cancel);
    f.click(del);
    QCOMPARE(f.boxes.texts(), QStringList{question});
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(refs.toList(), (QList<QByteArray>{"3", "3"}));
    f.type(nameEdit, u8("表2"));
    QVERIFY(f.button(add)->isEnabled());

    // No answer is queued this time, and the delete goes through. Both pager types lose their
    // reference, which becomes empty and not "-1".
    f.click(del);
    QCOMPARE(table.rowCount(), 0);
    QCOMPARE(refs.toList(), (QList<QByteArray>{"", ""}));
    QCOMPARE(f.list(tables)->currentRow(), 0); // the placeholder
    f.select("ListBox1", 1);
    // The pager-type tab has to drop the deleted table from its box as well, or a choice could
    // store an ID that no longer exists.
    QCOMPARE(f.combo(fixTab ? "ComboBox2" : "ComboBox1")->currentIndex(), -1);
    QCOMPARE(f.combo(fixTab ? "ComboBox2" : "ComboBox1")->count(), 0);
}

// Entries are kept in lists parallel to the table rows, so each move or delete of a table must do
// the same to them. The names T1, c1, x1 and so on show at once if they come apart.
void TestSetBell::deleteAndMoveTablesKeepEntries() {
    Fixture f;
    ConvTable& conv = f.state.tables.conv;
    for (const char* id : {"1", "2", "3"}) {
        conv.appendRow({id, QByteArray("T") + id});
        // The row has to be appended first, because that is what makes the list of the new table
        // the last one.
        conv.ConvOrg.last().append(QByteArray("c") + id);
        conv.ConvDst.last().append(QByteArray("x") + id);
    }
    f.state.tables.bell.appendRow(bellRow("1", "P", "20", "2"));
    f.open();
    // Moving the second table up: its entries and the pager type's choice
    // go with it.
    f.select("ListBox2", 1);
    f.click("ConvUpBtn");
    QCOMPARE(f.lines("ListBox2").mid(0, 3), (QStringList{u8("T2"), u8("T1"), u8("T3")}));
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("c2  →  x2"), u8("【新規変換】")}));
    f.select("ListBox1", 0);
    // The pager type refers to ID 2 and not to a position, so it still shows T2 although T2 went
    // from index 1 to index 0.
    QCOMPARE(f.combo("ComboBox1")->currentText(), u8("T2"));
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), 0);
    // Deleting the first table: the new first one shows its own entries.
    f.select("ListBox2", 0);
    f.click("ConvDelBtn");
    QCOMPARE(f.boxes.texts().size(), 1); // used by P
    QCOMPARE(f.lines("ListBox2").mid(0, 2), (QStringList{u8("T1"), u8("T3")}));
    // The current row is 0 before and after the delete, but it is another table now, so the entry
    // list has to be filled again without a change of the row number.
    QCOMPARE(f.list("ListBox2")->currentRow(), 0);
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("c1  →  x1"), u8("【新規変換】")}));
    // T3 is now in row 1, and its code c3 must have moved there with it.
    QCOMPARE(conv.ConvOrg.at(1).toList(), QList<QByteArray>{"c3"});
}

void TestSetBell::deleteLastTableWithEntries_data() {
    QTest::addColumn<bool>("fixTab");
    QTest::newRow("conversion") << false;
    QTest::newRow("fixed phrase") << true;
}

// Deleting the only table by a click on its "削除": disabling the button
// moves the focus on, into the entry list that still shows the deleted
// table's entries. None of them may be taken for the line chosen.
void TestSetBell::deleteLastTableWithEntries() {
    QFETCH(bool, fixTab);
    const char* tables = fixTab ? "ListBox4" : "ListBox2";
    const char* entries = fixTab ? "ListBox5" : "ListBox3";
    const char* nameEdit = fixTab ? "FixNameEdit" : "ConvNameEdit";
    Fixture f;
    f.open();
    f.window->activateWindow();
    // Focus changes only take effect in an active window, and this test depends on them.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.find<QTabWidget>("PageControl1")->setCurrentIndex(fixTab ? 2 : 1);
    f.select(tables, 0);
    f.type(nameEdit, u8("表"));
    f.click(fixTab ? "FixAddReNewBtn" : "ConvAddReNewBtn");
    f.select(entries, 0);
    // Choosing the placeholder puts the focus into the first field, ready for typing.
    QCOMPARE(QApplication::focusWidget(), f.edit(fixTab ? "FixOrgEdit" : "OrgEdit"));
    f.type(fixTab ? "FixOrgEdit" : "OrgEdit", u8("01"));
    f.type(fixTab ? "FixDstEdit" : "DstEdit", u8("ア"));
    f.click(fixTab ? "FixAddReNewBtn2" : "ConvAddReNewBtn2");
    // A click on the table, current already, lists its entries anew with
    // none of them current.
    QListWidget* tableList = f.list(tables);
    QTest::mouseClick(tableList->viewport(), Qt::LeftButton, {},
                      tableList->visualItemRect(tableList->item(0)).center());
    QCOMPARE(f.lines(entries).size(), 2);
    QCOMPARE(f.list(entries)->currentRow(), -1);

    // A real mouse click gives the button the focus, so that disabling it during the delete makes
    // Qt pass the focus on.
    QTest::mouseClick(f.button(fixTab ? "FixDelBtn" : "ConvDelBtn"), Qt::LeftButton);
    QCOMPARE(fixTab ? f.state.tables.fix.rowCount() : f.state.tables.conv.rowCount(), 0);
    QCOMPARE(f.list(tables)->currentRow(), 0); // the placeholder
    QVERIFY(f.lines(entries).isEmpty());
    QCOMPARE(f.list(entries)->currentRow(), -1);
    // The focus ends in the name field because the placeholder of the table list is chosen, not in
    // the entry fields, which are off without a table.
    QCOMPARE(QApplication::focusWidget(), f.edit(nameEdit));
    QVERIFY(!f.edit(fixTab ? "FixOrgEdit" : "OrgEdit")->isEnabled());
    // The window works on: a new table and its first entry.
    f.type(nameEdit, u8("新"));
    f.click(fixTab ? "FixAddReNewBtn" : "ConvAddReNewBtn");
    // The one line is the placeholder for a new entry; nothing is left of the deleted table's
    // entries.
    QCOMPARE(f.lines(entries).size(), 1);
}

// Only the user's own moves of the focus choose a line: switching the tab
// while a field of it has the focus puts the focus into the pager-type list
// and must leave it as the opening filled it.
void TestSetBell::focusTheProgramMovesChoosesNothing() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("1", "A"));
    f.state.tables.conv.appendRow({"1", sj("表")});
    f.open();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto* tabs = f.find<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(1);
    f.select("ListBox2", 1); // the placeholder: the focus goes to the name field
    QCOMPARE(QApplication::focusWidget(), f.edit("ConvNameEdit"));
    // Hiding the page takes the focus from the name field, and Qt hands it on to the list. This is
    // no Tab key or click by the user, so no line may be chosen.
    tabs->setCurrentIndex(0);
    QCOMPARE(QApplication::focusWidget(), f.list("ListBox1"));
    QCOMPARE(f.list("ListBox1")->currentRow(), -1);
    QVERIFY(f.list("ListBox1")->selectedItems().isEmpty());
    QVERIFY(!f.edit("BellNameEdit")->isEnabled());
    QCOMPARE(f.enabled({"UpBtn", "DownBtn", "AddReNewBtn", "DelBtn"}), u8("0000"));
    // Tabbing away and back is the user's: the first line is chosen.
    QTest::keyClick(f.list("ListBox1"), Qt::Key_Backtab);
    // The key goes to whichever widget got the focus from the Backtab, so the test does not depend
    // on which one comes before the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.list("ListBox1"));
    QCOMPARE(f.edit("BellNameEdit")->text(), u8("A"));
    QCOMPARE(f.enabled({"DelBtn"}), u8("1"));
}

void TestSetBell::twentySecondTableIsAccepted() {
    Fixture f;
    for (int i = 1; i <= 21; ++i)
        f.state.tables.fix.appendRow({QByteArray::number(i), "F" + QByteArray::number(i)});
    f.open();
    f.select("ListBox4", 21);
    f.type("FixNameEdit", u8("F22"));
    f.click("FixAddReNewBtn");
    QCOMPARE(f.state.tables.fix.rowCount(), 22);
    f.select("ListBox5", 0);
    f.type("FixOrgEdit", u8("22"));
    f.click("FixAddReNewBtn2");
    f.click("OKBtn");
    FixTable fix;
    QVERIFY(LoadFixFile(fix, f.state.programDir));
    QCOMPARE(fix.rowCount(), 22);
    // The table has to survive saving and loading together with its own entry, which has a code
    // and no phrase; index 21 is the last table.
    QCOMPARE(fix.FixOrg.at(21).toList(), QList<QByteArray>{"22"});
}

// The four tabs with the shipped data, for a look at the layout; run under
// Xvfb with ZELQA_SCREENSHOT_DIR set. Skipped otherwise.
void TestSetBell::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    QFont font(QStringList{u8("IPAGothic"), u8("Noto Sans CJK JP"), u8("IPAPGothic")});
    QApplication::setFont(font);
    Fixture f;
    // QFile::copy does not overwrite, so a target that exists already would fail this check. The
    // files have to be in place before the window opens and reads them.
    for (const char* file : {"BELL.ZDF", "Convert.ZDF", "Fixed.ZDF", "KIND.ZDF", "USER.ZDF", "MESSAGE.ZDF"})
        QVERIFY(QFile::copy(shippedDataDir() + u8("/") + u8(file), f.dirs.path(u8(file))));
    // Takes out the Fixture's two categories so that the box shows those of the shipped file.
    f.state.tables.kind.clear();
    QVERIFY(LoadKindFile(f.state.tables.kind, f.state.programDir));
    f.openAgain();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* tabs = f.find<QTabWidget>("PageControl1");
    // A line is chosen in each list so that the pictures show filled fields. The tables come
    // before their entries, since ListBox3 and ListBox5 are filled only by a choice in ListBox2
    // and ListBox4.
    f.select("ListBox1", 0);
    f.select("ListBox2", 0);
    f.select("ListBox3", 0);
    f.select("ListBox4", 0);
    f.select("ListBox5", 0);
    f.select("ListBox6", 0);
    for (int tab = 0; tab < 4; ++tab) {
        tabs->setCurrentIndex(tab);
        // Gives the event loop time to lay out and paint the page just shown before it is grabbed.
        QTest::qWait(100);
        QVERIFY(f.window->grab().save(out + QStringLiteral("/setbell-tab%1.png").arg(tab + 1)));
    }
}

// Supplies main with an application object and the test run. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSetBell)
#include "tst_setbell.moc"
