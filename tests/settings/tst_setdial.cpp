// The user settings window driven like a user: users with their pager
// numbers and pager types, groups with their member lists, OK and Cancel,
// on the program's tables of a test state with its own ProgramDir.

#include "settings/tfrmsetdial.h"
#include "modem/dialstring.h"
#include "settingsfixture.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

namespace {

// Each placeholder is the line after the last entry of its list: ListBox1 for users, ListBox2 for
// groups, ListBox3 for members. Choosing it starts an add, so with n entries the add line has
// index n. The texts are compared whole, so they must match the window's to the character.
const QString kUserPlaceholder = u8("【新規ユーザ名称】");
const QString kGroupPlaceholder = u8("【新規グループ名称】");
const QString kMemberPlaceholder = u8("【新規グループユーザ】");

// Gives the tests two pager types, so index 0 of ComboBox1 stands for ID "1" and index 1 for ID
// "2". The tests put their rows into the tables before opening the window, which fills its lists
// from them.
struct Fixture : SettingsFixture<TfrmSetDial> {
    Fixture() {
        state.tables.bell.appendRow(bellRow("1", "数字"));
        state.tables.bell.appendRow(bellRow("2", "カナ"));
    }
    // The columns are ID, name, pager number and the ID of the pager type. The default "1" is the
    // fixture's first type; a test passes "" or an ID with no row to get a user whose type cannot
    // be found.
    void addUser(const char* id, const char* name, const char* tel = "0312", const char* bell = "1") {
        state.tables.user.appendRow({id, sj(name), tel, bell});
    }
    // Members are user IDs, not names, and repeats are kept. The row has to be appended first,
    // because the loop adds to the member list of the last group.
    void addGroup(const char* id, const char* name, const QList<QByteArray>& members) {
        state.tables.group.appendRow({id, sj(name)});
        for (const QByteArray& m : members)
            state.tables.group.GroupUser.last().append(m);
    }
    void groupTab() { find<QTabWidget>("PageControl1")->setCurrentIndex(1); }
    // Reads the table rather than ListBox3, so a check can tell what is stored from what is shown.
    QList<QByteArray> members(int g) { return state.tables.group.GroupUser.at(g).toList(); }
};

} // namespace

// Each test builds its own Fixture, so no tables, files or recorded boxes pass from one test to
// the next.
class TestSetDial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsOnOpening();
    void userChecks_data();
    void userChecks();
    void addAndUpdateUser();
    void twoPagerTypesOfOneName();
    void userWithDeletedPagerType();
    void deleteUserInGroups_data();
    void deleteUserInGroups();
    void moveUserThenChooseMember();
    void memberButtonsAfterSwitchingGroups();
    void membersAddReplaceMoveDelete();
    void deleteSecondOfThreeGroups();
    void groupIdAfterFourIsFive();
    void addAndMoveGroups();
    void textShiftJisCannotHoldIsRefusedAsTyped();
    void boxClosingDoesNotReload();
    void okWritesCancelRestores();
    void unreadableFileKeepsTheWindowClosed();
    void helpByTab();
    void screenshots();
};

// Opening the window selects no line, so everything that acts on a selected entry has to be off
// although a user and a group exist.
void TestSetDial::controlsOnOpening() {
    Fixture f;
    f.addUser("1", "山田");
    f.addGroup("1", "営業", {"1"});
    f.open();
    QCOMPARE(f.window->windowTitle(), u8("ユーザ設定"));
    auto* tabs = f.find<QTabWidget>("PageControl1");
    QCOMPARE(tabs->tabText(0), u8("ユーザ情報"));
    QCOMPARE(tabs->tabText(1), u8("グループ情報"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("山田"), kUserPlaceholder}));
    QCOMPARE(f.lines("ListBox2"), (QStringList{u8("営業"), kGroupPlaceholder}));
    // Without a selected group there is nothing to add a member to, so even the member placeholder
    // is missing.
    QVERIFY(f.lines("ListBox3").isEmpty());
    QCOMPARE(f.combo("ComboBox1")->count(), 2);
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), -1);
    QCOMPARE(f.combo("ComboBox2")->itemText(0), u8("山田"));
    // The result has one digit per named button, in the order of the list, with 1 for enabled. A
    // failing comparison therefore shows which button differs.
    QCOMPARE(f.enabled({"UserUpBtn", "UserDownBtn", "UserAddReNewBtn", "UserDelBtn", "GroupUpBtn",
                        "GroupDownBtn", "GroupAddReNewBtn", "GroupDelBtn", "GroupUpBtn2", "GroupDownBtn2",
                        "GroupAddReNewBtn2", "GroupDelBtn2"}),
             u8("000000000000"));
    for (const char* control : {"UserNameEdit", "UserTelEdit", "GroupNameEdit"})
        QVERIFY2(!f.edit(control)->isEnabled(), control);
    QVERIFY(!f.combo("ComboBox1")->isEnabled());
    QVERIFY(!f.combo("ComboBox2")->isEnabled());
    // The two captions differ in their brackets: half-width here, full-width on the user tab. The
    // comparison is exact, so making them alike in the window breaks this test.
    QCOMPARE(f.button("GroupAddReNewBtn")->text(), u8("追加(更新)"));
    QCOMPARE(f.button("UserAddReNewBtn")->text(), u8("< 追加（更新）"));
    const QStringList unnamed = f.unnamedInputs();
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u8(", "))));
}

// The column bell is an index in ComboBox1, not a pager type ID, and -1 means no choice. An empty
// focus means that the focus is not checked.
void TestSetDial::userChecks_data() {
    QTest::addColumn<bool>("placeholder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<int>("bell");
    QTest::addColumn<QString>("box"); // "" for none
    QTest::addColumn<QString>("focus");
    const QString noTel = u8("ポケベル番号が入力されていません。");
    const QString noBell = u8("ポケベル種類が選択されていません。");
    // The pager number is tested before the name and the pager type.
    QTest::newRow("nothing entered") << true << u8("") << u8("") << -1 << noTel << u8("UserTelEdit");
    QTest::newRow("no number, a type") << true << u8("山田") << u8("") << 0 << noTel << u8("UserTelEdit");
    // The name is empty here too, yet the box is about the pager type, so the type is tested
    // before the name.
    QTest::newRow("no pager type") << true << u8("") << u8("0312") << -1 << noBell << u8("ComboBox1");
    // Number and type are in order, so only the empty name stops the add, and it does so without a
    // box.
    QTest::newRow("no name on an add") << true << u8("") << u8("0312") << 0 << u8("") << u8("");
    // The missing pager type is not reported, so the characters of the number are tested before
    // the type. The box names the semicolon, the first character it refuses in "03;ATZ".
    QTest::newRow("semicolon ends the dial")
        << true << u8("") << u8("03;ATZ") << -1
        << u8("ポケベル番号に使えない文字「;」があります。") + dialstring::allowedCharacters()
        << u8("UserTelEdit");
    // Both digits are full-width; the box names only the first of them.
    QTest::newRow("full-width digit")
        << false << u8("山田") << u8("０３") << 0
        << u8("ポケベル番号に使えない文字「０」があります。") + dialstring::allowedCharacters()
        << u8("UserTelEdit");
    // An update accepts an empty name, so here the missing pager type is the only reason to stop.
    QTest::newRow("number no pager type on update")
        << false << u8("") << u8("0312") << -1 << noBell << u8("ComboBox1");
}

// Every row describes an entry that must not be stored, be it an add or an update, so the checks
// on the table at the end are the same for all.
void TestSetDial::userChecks() {
    QFETCH(bool, placeholder);
    QFETCH(QString, name);
    QFETCH(QString, tel);
    QFETCH(int, bell);
    QFETCH(QString, box);
    QFETCH(QString, focus);
    Fixture f;
    // The stored user has no pager type, so selecting him leaves ComboBox1 without a choice, and
    // the update row with -1 really starts from none.
    f.addUser("1", "山田", "0312", "");
    f.open();
    f.select("ListBox1", placeholder ? 1 : 0);
    f.type("UserNameEdit", name);
    f.type("UserTelEdit", tel);
    f.choose("ComboBox1", bell);
    // Taken after the typing and before the click, so the comparison below covers just what the
    // button does.
    const QList<QByteArray> before = f.state.tables.user.row(0);
    f.click("UserAddReNewBtn");
    QCOMPARE(f.boxes.texts(), box.isEmpty() ? QStringList{} : QStringList{box});
    if (!box.isEmpty())
        QCOMPARE(f.boxes.boxes().at(0).kind, BoxKind::Error);
    // Asks the window for its focus widget, not the application: that one is known even when the
    // window is not the active one.
    if (!focus.isEmpty())
        QCOMPARE(f.window->focusWidget()->objectName(), focus);
    // The count shows that no row was added, the comparison after it that the existing one was not
    // changed.
    QCOMPARE(f.state.tables.user.rowCount(), 1);
    QCOMPARE(f.state.tables.user.row(0), before);
    // What the user typed stays.
    QCOMPARE(f.edit("UserTelEdit")->text(), tel);
}

// Follows one user through an add and another through an update, and checks that the lists on the
// group tab keep up with both.
void TestSetDial::addAndUpdateUser() {
    Fixture f;
    // The ID 4 in the first row tells apart two ways of numbering: the new user gets 5, one more
    // than the ID in use, and not 2, his place in the list.
    f.addUser("4", "山田");
    f.addGroup("1", "営業", {"4"});
    f.open();
    f.select("ListBox1", 1);
    QCOMPARE(f.window->focusWidget(), f.edit("UserNameEdit"));
    f.type("UserNameEdit", u8("佐藤"));
    // Holds the punctuation the number check has to let through: hyphen, brackets, comma, # and *.
    f.type("UserTelEdit", u8("03-1234(5678),#*"));
    f.choose("ComboBox1", 1);
    f.click("UserAddReNewBtn");
    QVERIFY(f.boxes.boxes().isEmpty());
    // Index 1 of ComboBox1 was chosen, so the ID of the second pager type is stored.
    QCOMPARE(f.state.tables.user.row(1), (QList<QByteArray>{"5", sj("佐藤"), "03-1234(5678),#*", "2"}));
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("山田"), u8("佐藤"), kUserPlaceholder}));
    QCOMPARE(f.list("ListBox1")->currentRow(), 1);
    // The entry just added stays selected. Its add button is off until the next edit, while it can
    // already be deleted.
    QCOMPARE(f.enabled({"UserAddReNewBtn", "UserDelBtn"}), u8("01"));
    // The member choice offers the new user at once.
    QCOMPARE(f.combo("ComboBox2")->count(), 2);

    // An update takes an empty name and enables only after an edit.
    f.select("ListBox1", 0);
    QCOMPARE(f.edit("UserTelEdit")->text(), u8("0312"));
    QCOMPARE(f.combo("ComboBox1")->currentText(), u8("数字"));
    QVERIFY(!f.button("UserAddReNewBtn")->isEnabled());
    f.type("UserNameEdit", u8(""));
    QVERIFY(f.button("UserAddReNewBtn")->isEnabled());
    f.click("UserAddReNewBtn");
    QCOMPARE(f.state.tables.user.row(0), (QList<QByteArray>{"4", "", "0312", "1"}));
    QCOMPARE(f.lines("ListBox1").at(0), u8(""));
    QVERIFY(!f.button("UserAddReNewBtn")->isEnabled());
    // The group on the other tab shows the user's new name.
    f.groupTab();
    // The group stores only the ID 4; the name is looked up for the list, so the member's line is
    // now empty but still there, before the placeholder.
    f.select("ListBox2", 0);
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8(""), kMemberPlaceholder}));
}

// Pins down what is stored when two pager types share a name: the ID of the first row with that
// name. Index 1 is the row with ID 3, yet the user gets 7.
void TestSetDial::twoPagerTypesOfOneName() {
    Fixture f;
    f.state.tables.bell.clear();
    f.state.tables.bell.appendRow(bellRow("7", "同名"));
    f.state.tables.bell.appendRow(bellRow("3", "同名"));
    f.open();
    f.select("ListBox1", 0);
    f.type("UserNameEdit", u8("山田"));
    f.type("UserTelEdit", u8("0312"));
    f.choose("ComboBox1", 1);
    f.click("UserAddReNewBtn");
    QCOMPARE(f.state.tables.user.UserBell.at(0), QByteArray("7"));
}

// Covers both ways a user can be without a usable type: an empty ID, and the ID 9 that no row of
// the pager types has. Neither may pick some other type in its place.
void TestSetDial::userWithDeletedPagerType() {
    Fixture f;
    f.addUser("1", "山田", "0312", "");
    f.addUser("2", "鈴木", "0313", "9");
    f.open();
    for (int line : {0, 1}) {
        f.select("ListBox1", line);
        QCOMPARE(f.combo("ComboBox1")->currentIndex(), -1);
        // The box has to stay enabled, or the user could not be given a new type.
        QVERIFY(f.combo("ComboBox1")->isEnabled());
    }
    f.type("UserTelEdit", u8("0314"));
    f.click("UserAddReNewBtn");
    QCOMPARE(f.boxes.texts(), QStringList{u8("ポケベル種類が選択されていません。")});
    // A refused update is refused whole: the new number is not stored without a type either.
    QCOMPARE(f.state.tables.user.UserTel.at(1), QByteArray("0313"));
    f.choose("ComboBox1", 0);
    f.click("UserAddReNewBtn");
    // The number typed before the refusal is still in the field, so choosing a type is enough to
    // store both.
    QCOMPARE(f.state.tables.user.row(1), (QList<QByteArray>{"2", sj("鈴木"), "0314", "1"}));
}

// The user deleted is always 鈴木 with the ID 2. The columns groups and after hold the member IDs of
// the two groups before and after a deletion that goes through.
void TestSetDial::deleteUserInGroups_data() {
    QTest::addColumn<QList<QList<QByteArray>>>("groups");
    QTest::addColumn<QString>("question"); // "" for none
    QTest::addColumn<QList<QList<QByteArray>>>("after");
    using Groups = QList<QList<QByteArray>>;
    QTest::newRow("in no group") << Groups{{"1"}, {}} << u8("") << Groups{{"1"}, {}};
    QTest::newRow("in one group")
        << Groups{{"1", "2"}, {"1"}}
        << u8("ユーザ [ 鈴木 ] は グループ [ 総務 ] "
              "に登録されています。\r同時にグループからの削除も行ってもいいですか？")
        << Groups{{"1"}, {"1"}};
    // The question counts groups, not entries: 2 appears three times but in two groups. All its
    // entries go, so {2, 1, 2} becomes {1} and {2} becomes empty.
    QTest::newRow("in two groups, twice in one")
        << Groups{{"2", "1", "2"}, {"2"}}
        << u8("ユーザ [ 鈴木 ] は 2 "
              "種類のグループに登録されています。\r同時にグループからの削除も行ってもいいですか？")
        << Groups{{"1"}, {}};
}

void TestSetDial::deleteUserInGroups() {
    QFETCH(QList<QList<QByteArray>>, groups);
    QFETCH(QString, question);
    QFETCH(QList<QList<QByteArray>>, after);
    // Every row runs with both answers. Where no question is asked the queued answer is not used,
    // and the user must be deleted in both rounds.
    for (const BoxAnswer answer : {BoxAnswer::Cancel, BoxAnswer::Ok}) {
        Fixture f;
        f.addUser("1", "山田");
        f.addUser("2", "鈴木");
        f.addUser("3", "佐藤");
        // The question for a single group names it, so the first group is called 総務 whenever 鈴木 is
        // in it, to match the text expected in that row.
        f.addGroup("1", groups.at(0) == QList<QByteArray>{"1"} ? "営業" : "総務", groups.at(0));
        f.addGroup("2", "営業", groups.at(1));
        f.open();
        f.select("ListBox1", 1);
        // Has to be queued before the click, since the box is answered while the click is still
        // being handled.
        f.boxes.queueAnswer(answer);
        f.click("UserDelBtn");
        QCOMPARE(f.boxes.texts(), question.isEmpty() ? QStringList{} : QStringList{question});
        if (!question.isEmpty()) {
            QCOMPARE(f.boxes.boxes().at(0).kind, BoxKind::Warning);
            QCOMPARE(f.boxes.boxes().at(0).buttons, BoxButtons::OkCancel);
        }
        const bool deleted = question.isEmpty() || answer == BoxAnswer::Ok;
        // On Cancel both groups keep their members, on OK both are cleaned: there is no half-done
        // state.
        QCOMPARE(f.members(0), deleted ? after.at(0) : groups.at(0));
        QCOMPARE(f.members(1), deleted ? after.at(1) : groups.at(1));
        QCOMPARE(f.lines("ListBox1"),
                 deleted ? (QStringList{u8("山田"), u8("佐藤"), kUserPlaceholder})
                         : (QStringList{u8("山田"), u8("鈴木"), u8("佐藤"), kUserPlaceholder}));
        QCOMPARE(f.state.tables.user.rowCount(), deleted ? 2 : 3);
        // The next user is shown, or the stopped one still is.
        QCOMPARE(f.list("ListBox1")->currentRow(), 1);
        QCOMPARE(f.edit("UserNameEdit")->text(), deleted ? u8("佐藤") : u8("鈴木"));
        QCOMPARE(f.combo("ComboBox2")->count(), deleted ? 2 : 3);
        // Nothing is written before OK.
        UserTable users;
        // Loads the file into a table of its own, because the program's table has already changed.
        QVERIFY(LoadUserFile(users, f.state.programDir));
        QCOMPARE(users.rowCount(), 3);
    }
}

// Moving a user changes the order of the table, of ListBox1 and of ComboBox2 together. Were the
// last one left in the old order, choosing a member by index would store the wrong ID.
void TestSetDial::moveUserThenChooseMember() {
    Fixture f;
    f.addUser("1", "山田");
    f.addUser("2", "鈴木");
    f.addGroup("1", "営業", {"1"});
    f.open();
    f.select("ListBox1", 1);
    // 鈴木 is the last user, so he can only go up: the placeholder below him is no place to move to.
    QCOMPARE(f.enabled({"UserUpBtn", "UserDownBtn"}), u8("10"));
    f.click("UserUpBtn");
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("鈴木"), u8("山田"), kUserPlaceholder}));
    QCOMPARE(f.list("ListBox1")->currentRow(), 0);
    QCOMPARE(f.edit("UserNameEdit")->text(), u8("鈴木"));
    QCOMPARE(f.enabled({"UserUpBtn", "UserDownBtn"}), u8("01"));
    // The ID travels with its row and is not renumbered, as the groups refer to users by it.
    QCOMPARE(f.state.tables.user.UserId.toList(), (QList<QByteArray>{"2", "1"}));

    f.groupTab();
    f.select("ListBox2", 0);
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("山田"), kMemberPlaceholder}));
    f.select("ListBox3", 0);
    QCOMPARE(f.combo("ComboBox2")->currentText(), u8("山田"));
    f.select("ListBox3", 1);
    // After the move index 0 is 鈴木. A box still in the old order would add 山田 a second time.
    f.choose("ComboBox2", 0);
    QCOMPARE(f.combo("ComboBox2")->currentText(), u8("鈴木"));
    f.click("GroupAddReNewBtn2");
    QCOMPARE(f.members(0), (QList<QByteArray>{"1", "2"}));
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("山田"), u8("鈴木"), kMemberPlaceholder}));
}

// A member selected in one group must not stay selected when another is shown, or the member
// buttons would act on a line of the wrong list.
void TestSetDial::memberButtonsAfterSwitchingGroups() {
    Fixture f;
    f.addUser("1", "山田");
    f.addUser("2", "鈴木");
    f.addGroup("1", "営業", {"1", "2"});
    f.addGroup("2", "総務", {"2"});
    f.open();
    f.groupTab();
    f.select("ListBox2", 0);
    QCOMPARE(f.enabled({"GroupUpBtn", "GroupDownBtn", "GroupAddReNewBtn", "GroupDelBtn"}), u8("0101"));
    f.select("ListBox3", 1);
    QCOMPARE(f.enabled({"GroupUpBtn2", "GroupDownBtn2", "GroupAddReNewBtn2", "GroupDelBtn2"}), u8("1001"));
    QVERIFY(f.combo("ComboBox2")->isEnabled());
    f.select("ListBox2", 1);
    QCOMPARE(f.enabled({"GroupUpBtn", "GroupDownBtn", "GroupAddReNewBtn", "GroupDelBtn"}), u8("1001"));
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("鈴木"), kMemberPlaceholder}));
    QCOMPARE(f.list("ListBox3")->currentRow(), -1);
    QCOMPARE(f.enabled({"GroupUpBtn2", "GroupDownBtn2", "GroupAddReNewBtn2", "GroupDelBtn2"}), u8("0000"));
    QVERIFY(!f.combo("ComboBox2")->isEnabled());
    QCOMPARE(f.combo("ComboBox2")->currentIndex(), -1);
    QCOMPARE(f.edit("GroupNameEdit")->text(), u8("総務"));
    // On the placeholder the member list is empty.
    f.select("ListBox2", 2);
    QVERIFY(f.lines("ListBox3").isEmpty());
    QCOMPARE(f.enabled({"GroupAddReNewBtn", "GroupDelBtn"}), u8("10"));
    QCOMPARE(f.window->focusWidget(), f.edit("GroupNameEdit"));
}

// Takes the member list through all its buttons. Each step builds on the table left by the one
// before, so their order matters.
void TestSetDial::membersAddReplaceMoveDelete() {
    Fixture f;
    f.addUser("1", "山田");
    f.addUser("2", "鈴木");
    f.addGroup("1", "営業", {});
    f.open();
    f.groupTab();
    f.select("ListBox2", 0);
    QCOMPARE(f.lines("ListBox3"), QStringList{kMemberPlaceholder});
    f.select("ListBox3", 0);
    QCOMPARE(f.enabled({"GroupAddReNewBtn2", "GroupDelBtn2"}), u8("10"));
    // Nothing chosen: nothing happens.
    f.click("GroupAddReNewBtn2");
    QVERIFY(f.members(0).isEmpty());
    // The same user twice is accepted.
    for (int n = 0; n < 2; ++n) {
        f.selectLast("ListBox3");
        f.choose("ComboBox2", 0);
        f.click("GroupAddReNewBtn2");
        QCOMPARE(f.enabled({"GroupAddReNewBtn2", "GroupDelBtn2"}), u8("01"));
    }
    QCOMPARE(f.members(0), (QList<QByteArray>{"1", "1"}));
    QCOMPARE(f.list("ListBox3")->currentRow(), 1);
    // Replace the second by 鈴木, then move it up.
    f.choose("ComboBox2", 1);
    // Choosing another user for an existing member turns the button on as a replacement; deleting
    // stays possible.
    QCOMPARE(f.enabled({"GroupAddReNewBtn2", "GroupDelBtn2"}), u8("11"));
    f.click("GroupAddReNewBtn2");
    QCOMPARE(f.members(0), (QList<QByteArray>{"1", "2"}));
    // The arrows follow the next selection, as after every add.
    QCOMPARE(f.enabled({"GroupUpBtn2", "GroupDownBtn2"}), u8("00"));
    f.clickLine("ListBox3", 1);
    f.click("GroupUpBtn2");
    QCOMPARE(f.members(0), (QList<QByteArray>{"2", "1"}));
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("鈴木"), u8("山田"), kMemberPlaceholder}));
    QCOMPARE(f.list("ListBox3")->currentRow(), 0);
    QCOMPARE(f.combo("ComboBox2")->currentText(), u8("鈴木"));
    QCOMPARE(f.enabled({"GroupUpBtn2", "GroupDownBtn2"}), u8("01"));
    // Removing the last member selects the placeholder; no question.
    f.select("ListBox3", 1);
    f.click("GroupDelBtn2");
    QCOMPARE(f.members(0), QList<QByteArray>{"2"});
    QCOMPARE(f.list("ListBox3")->currentRow(), 1);
    QCOMPARE(f.enabled({"GroupAddReNewBtn2", "GroupDelBtn2"}), u8("10"));
    QCOMPARE(f.combo("ComboBox2")->currentIndex(), -1);
    QVERIFY(f.boxes.boxes().isEmpty());
}

// Names, IDs and member lists have to be removed at the same index. If the lists were left behind,
// 三 would now show 鈴木, the member of the deleted 二.
void TestSetDial::deleteSecondOfThreeGroups() {
    Fixture f;
    f.addUser("1", "山田");
    f.addUser("2", "鈴木");
    f.addUser("3", "佐藤");
    f.addGroup("1", "一", {"1"});
    f.addGroup("2", "二", {"2"});
    f.addGroup("3", "三", {"3", "1"});
    f.open();
    f.groupTab();
    f.select("ListBox2", 1);
    f.click("GroupDelBtn");
    // The deleted group had a member, yet no question is asked: that is done only for users who
    // are in groups.
    QVERIFY(f.boxes.boxes().isEmpty());
    QCOMPARE(f.lines("ListBox2"), (QStringList{u8("一"), u8("三"), kGroupPlaceholder}));
    QCOMPARE(f.list("ListBox2")->currentRow(), 1);
    QCOMPARE(f.edit("GroupNameEdit")->text(), u8("三"));
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("佐藤"), u8("山田"), kMemberPlaceholder}));
    QCOMPARE(f.members(1), (QList<QByteArray>{"3", "1"}));
    QCOMPARE(f.state.tables.group.GroupId.toList(), (QList<QByteArray>{"1", "3"}));
    // Deleting the last group selects the placeholder.
    f.click("GroupDelBtn");
    QCOMPARE(f.list("ListBox2")->currentRow(), 1);
    QVERIFY(f.lines("ListBox3").isEmpty());
}

// The IDs 4 and 2 are out of order on purpose: the new one is the largest plus one, so 5, and not
// 3, which both the last ID plus one and the row count plus one would give.
void TestSetDial::groupIdAfterFourIsFive() {
    Fixture f;
    f.addGroup("4", "一", {});
    f.addGroup("2", "二", {});
    f.open();
    f.groupTab();
    f.selectLast("ListBox2");
    f.type("GroupNameEdit", u8("三"));
    f.click("GroupAddReNewBtn");
    QCOMPARE(f.state.tables.group.row(2), (QList<QByteArray>{"5", sj("三")}));
    QCOMPARE(f.lines("ListBox2"), (QStringList{u8("一"), u8("二"), u8("三"), kGroupPlaceholder}));
}

// Builds 21 groups with the IDs 4, 2 and then 5 to 23, so a further group has to get 24 although
// it is only the 22nd.
void TestSetDial::addAndMoveGroups() {
    Fixture f;
    f.addUser("1", "山田");
    f.addGroup("4", "一", {"1"});
    f.addGroup("2", "二", {});
    for (int g = 3; g <= 21; ++g)
        f.addGroup(QByteArray::number(g + 2).constData(), "他", {});
    f.open();
    f.groupTab();
    // Empty name: nothing.
    f.selectLast("ListBox2");
    f.click("GroupAddReNewBtn");
    QCOMPARE(f.state.tables.group.rowCount(), 21);
    f.type("GroupNameEdit", u8("二十二"));
    f.click("GroupAddReNewBtn");
    QVERIFY(f.boxes.boxes().isEmpty());
    // The 22nd group: one more than the largest ID, and no members.
    QCOMPARE(f.state.tables.group.rowCount(), 22);
    QCOMPARE(f.state.tables.group.GroupId.at(21), QByteArray("24"));
    QCOMPARE(f.lines("ListBox3"), QStringList{kMemberPlaceholder});
    QCOMPARE(f.list("ListBox2")->currentRow(), 21);
    QCOMPARE(f.enabled({"GroupAddReNewBtn", "GroupDelBtn"}), u8("01"));
    // Gives the new group a member, so that the file read at the end shows the member list of the
    // last row too.
    f.select("ListBox3", 0);
    f.choose("ComboBox2", 0);
    f.click("GroupAddReNewBtn2");

    // Moving the first group down: its members go with it.
    f.select("ListBox2", 0);
    f.click("GroupDownBtn");
    QCOMPARE(f.lines("ListBox2").mid(0, 2), (QStringList{u8("二"), u8("一")}));
    // Name, ID and members change places as one: the group with the ID 4 is now in row 1 and still
    // has 山田.
    QCOMPARE(f.state.tables.group.GroupId.toList().mid(0, 2), (QList<QByteArray>{"2", "4"}));
    QCOMPARE(f.list("ListBox2")->currentRow(), 1);
    QCOMPARE(f.lines("ListBox3"), (QStringList{u8("山田"), kMemberPlaceholder}));
    QCOMPARE(f.enabled({"GroupUpBtn", "GroupDownBtn"}), u8("11"));
    // Rename takes the empty name.
    f.type("GroupNameEdit", u8(""));
    f.click("GroupAddReNewBtn");
    QCOMPARE(f.state.tables.group.GroupName.at(1), QByteArray());
    QCOMPARE(f.lines("ListBox2").at(1), u8(""));

    f.click("OKBtn");
    // Read from the file, not from the program's table, so this also shows that the new order and
    // the lists of both changed groups were written.
    GroupTable group;
    QVERIFY(LoadGroupFile(group, f.state.programDir));
    QCOMPARE(group.rowCount(), 22);
    QCOMPARE(group.GroupUser.at(21).toList(), QList<QByteArray>{"1"});
    QCOMPARE(group.GroupUser.at(1).toList(), QList<QByteArray>{"1"});
}

// Inserts text at the cursor instead of setting the whole field, so the text already there can be
// checked after a refusal.
void TestSetDial::textShiftJisCannotHoldIsRefusedAsTyped() {
    Fixture f;
    f.open();
    f.select("ListBox1", 0);
    QLineEdit* name = f.edit("UserNameEdit");
    name->insert(u8("山田"));
    name->insert(u8("😀"));
    QCOMPARE(name->text(), u8("山田"));
    // The box may come only once the event loop runs, so its count is waited for. The counts of
    // this test add up from field to field.
    QTRY_COMPARE(f.boxes.texts().size(), 1);
    QVERIFY2(f.boxes.texts().at(0).contains(u8("😀")), qPrintable(f.boxes.texts().at(0)));
    QCOMPARE(f.boxes.boxes().at(0).kind, BoxKind::Warning);
    // A tab or a line end would split the row in the file.
    QLineEdit* tel = f.edit("UserTelEdit");
    tel->insert(u8("0312\t1"));
    // The insert is refused as a whole: the digits before and after the tab do not get in either.
    QCOMPARE(tel->text(), u8(""));
    QTRY_COMPARE(f.boxes.texts().size(), 2);
    f.groupTab();
    f.select("ListBox2", 0);
    f.edit("GroupNameEdit")->insert(u8("한국"));
    QCOMPARE(f.edit("GroupNameEdit")->text(), u8(""));
    QTRY_COMPARE(f.boxes.texts().size(), 3);
}

// If activating the window filled it from the tables again, the edits would be lost each time an
// error box closes: the name would be back to 山田.
void TestSetDial::boxClosingDoesNotReload() {
    Fixture f;
    f.addUser("1", "山田");
    f.open();
    f.select("ListBox1", 0);
    f.type("UserNameEdit", u8("山本"));
    f.type("UserTelEdit", u8(""));
    f.click("UserAddReNewBtn");
    QCOMPARE(f.boxes.texts().size(), 1);
    // The window manager activates the window again as the box closes.
    QEvent activate(QEvent::WindowActivate);
    // The event is sent directly, so the test does not depend on a window manager to activate the
    // window.
    QApplication::sendEvent(f.window.get(), &activate);
    QCOMPARE(f.edit("UserNameEdit")->text(), u8("山本"));
    QCOMPARE(f.list("ListBox1")->currentRow(), 0);
    f.type("UserTelEdit", u8("0399"));
    f.click("UserAddReNewBtn");
    // The name typed before the box and the number typed after it are stored together.
    QCOMPARE(f.state.tables.user.row(0), (QList<QByteArray>{"1", sj("山本"), "0399", "1"}));
}

void TestSetDial::okWritesCancelRestores() {
    Fixture f;
    f.addUser("1", "山田");
    f.addGroup("1", "営業", {"1"});
    f.open();
    // Both files are read after opening and before the first edit, as the state that Cancel has to
    // leave untouched.
    const QByteArray userFile = f.dirs.readFile(u8("USER.ZDF"));
    const QByteArray groupFile = f.dirs.readFile(u8("Group.ZDF"));
    // Changes on both tabs, then Cancel.
    f.select("ListBox1", 0);
    f.click("UserDelBtn");
    f.groupTab();
    f.select("ListBox2", 1);
    f.type("GroupNameEdit", u8("総務"));
    f.click("GroupAddReNewBtn");
    f.click("CancelBtn");
    QVERIFY(!f.window->isVisible());
    // The edits went into the program's own tables, so Cancel has to bring back the rows there;
    // leaving the files alone would not be enough.
    QCOMPARE(f.state.tables.user.UserName.toList(), QList<QByteArray>{sj("山田")});
    QCOMPARE(f.state.tables.group.GroupName.toList(), QList<QByteArray>{sj("営業")});
    QCOMPARE(f.members(0), QList<QByteArray>{"1"});
    QCOMPARE(f.dirs.readFile(u8("USER.ZDF")), userFile);
    QCOMPARE(f.dirs.readFile(u8("Group.ZDF")), groupFile);

    f.openAgain();
    // The window was closed on the group tab and must come up on the user tab again.
    QCOMPARE(f.find<QTabWidget>("PageControl1")->currentIndex(), 0);
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("山田"), kUserPlaceholder}));
    QCOMPARE(f.lines("ListBox2"), (QStringList{u8("営業"), kGroupPlaceholder}));
    f.selectLast("ListBox1");
    f.type("UserNameEdit", u8("鈴木"));
    f.type("UserTelEdit", u8("0456"));
    f.choose("ComboBox1", 1);
    f.click("UserAddReNewBtn");
    f.groupTab();
    f.select("ListBox2", 0);
    f.select("ListBox3", 1);
    // Index 1 is 鈴木, added a moment ago on the other tab and not yet in any file.
    f.choose("ComboBox2", 1);
    f.click("GroupAddReNewBtn2");
    f.click("OKBtn");
    QCOMPARE(f.window->result(), int(QDialog::Accepted));
    UserTable users;
    GroupTable groups;
    QVERIFY(LoadUserFile(users, f.state.programDir));
    QVERIFY(LoadGroupFile(groups, f.state.programDir));
    // Both tabs are written by the one OK: the new user with ID 2, and the group that refers to
    // him by this ID.
    QCOMPARE(users.row(1), (QList<QByteArray>{"2", sj("鈴木"), "0456", "2"}));
    QCOMPARE(groups.GroupUser.at(0).toList(), (QList<QByteArray>{"1", "2"}));
    // Esc and the close box are Cancel too.
    f.openAgain();
    f.select("ListBox1", 0);
    f.click("UserDelBtn");
    // Qt calls reject() for Esc, and for closing a dialog that is shown. The user deleted just
    // before must be back: two rows, as after the last OK.
    f.window->reject();
    QCOMPARE(f.state.tables.user.rowCount(), 2);
}

void TestSetDial::unreadableFileKeepsTheWindowClosed() {
    Fixture f;
    f.addUser("1", "山田");
    f.save();
    QVERIFY(QFile::remove(f.dirs.path(u8("Group.ZDF"))));
    // A directory in the file's place cannot be read as a file whatever the rights of the account
    // running the test, unlike a file with its permissions taken away.
    QVERIFY(QDir(f.dirs.programDir()).mkdir(u8("Group.ZDF")));
    const QByteArray userFile = f.dirs.readFile(u8("USER.ZDF"));
    f.openAgain();
    QCOMPARE(f.boxes.texts().size(), 1);
    QVERIFY2(f.boxes.texts().at(0).contains(u8("ユーザ設定は開けません")), qPrintable(f.boxes.texts().at(0)));
    // The window may close only once the event loop runs, so this waits instead of testing at
    // once.
    QTRY_VERIFY(!f.window->isVisible());
    QCOMPARE(f.window->result(), int(QDialog::Rejected));
    // USER.ZDF could be read, but must not be rewritten just because the other file failed.
    QCOMPARE(f.dirs.readFile(u8("USER.ZDF")), userFile);
}

void TestSetDial::helpByTab() {
    Fixture f;
    f.open();
    f.click("HelpBtn");
    f.groupTab();
    f.click("HelpBtn");
    QCOMPARE(f.help.requests().size(), 2);
    // The help topic depends on the tab shown at the click: context 9 for the users, 18 for the
    // groups.
    QCOMPARE(f.help.requests().at(0).context, 9);
    QCOMPARE(f.help.requests().at(1).context, 18);
}

// Both tabs with the shipped data, for a look at the layout; run under Xvfb
// with ZELQA_SCREENSHOT_DIR set. Skipped otherwise.
void TestSetDial::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    QFont font(QStringList{u8("IPAGothic"), u8("Noto Sans CJK JP"), u8("IPAPGothic")});
    QApplication::setFont(font);
    Fixture f;
    // QFile::copy does not replace an existing file, so nothing may have been saved into the
    // program directory before this loop.
    for (const char* file : {"BELL.ZDF", "USER.ZDF", "Group.ZDF"})
        QVERIFY(QFile::copy(shippedDataDir() + u8("/") + u8(file), f.dirs.path(u8(file))));
    f.state.tables.bell.clear();
    // The fixture's two pager types make way for the shipped ones, so that the IDs in the shipped
    // user file find their types.
    QVERIFY(LoadBellFile(f.state.tables.bell, f.state.programDir));
    // Opens the window on the files just copied; the tables of this fixture have no users or
    // groups to show.
    f.openAgain();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.select("ListBox1", 0);
    QTest::qWait(100);
    QVERIFY(f.window->grab().save(out + u8("/setdial-users.png")));
    f.groupTab();
    f.select("ListBox2", 0);
    f.select("ListBox3", 0);
    QTest::qWait(100);
    QVERIFY(f.window->grab().save(out + u8("/setdial-groups.png")));
}

// Provides the main function with a QApplication, which widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSetDial)
#include "tst_setdial.moc"
