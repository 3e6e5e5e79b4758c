// The look-up dialogs on their own (what they show, OK, double-click and
// "ｷｬﾝｾﾙ" with a recording caller) and opened from the edit call, whose
// controls they fill through its caller interface without its change
// handlers running.

#include "calls/referencecaller.h"
#include "calls/tfrmeditcall.h"
#include "calls/tfrmreferencemessage.h"
#include "calls/tfrmreferencetel.h"

#include "callfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace callfixture;

namespace {

// Stands in for a calling window on both interfaces, so one object can be registered with either
// dialog. It stores what it is handed, in order, and acts on nothing, which lets a test check that
// nothing was taken as well as what was.
struct RecordingCaller : ReferenceTelCaller, ReferenceMessageCaller {
    void takeReferenceUser(const ReferenceUser& user) override { users.append(user); }
    void takeReferenceMessage(const QByteArray& text, bool byDoubleClick) override {
        messages.append({text, byDoubleClick});
    }
    QList<ReferenceUser> users;
    QList<std::pair<QByteArray, bool>> messages;
};

// The row must exist, since item() gives null for a row outside the list. No mouse event is
// involved, so the row does not have to be scrolled into view.
void doubleClickRow(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    // As the view does on a double-click: the item becomes current first.
    list->setCurrentItem(item);
    // Directly connected handlers have run when this returns, so a test can check the dialog on
    // its next line.
    Q_EMIT list->itemDoubleClicked(item);
}

// The edit call with the look-ups opened through the host, as the program's
// host does; pick decides what the user does in the dialog.
struct EditWithLookUps : Fixture {
    EditWithLookUps() {
        // Runs inside the edit call's button click and replaces a modal loop: show, pick, read the
        // result, hide. Nothing here waits for events, so pick has to finish the dialog itself. A
        // role other than ReferenceTel gets the message dialog.
        host.onOpen = [this](WindowRole role) {
            QDialog* dialog = role == WindowRole::ReferenceTel ? static_cast<QDialog*>(&tel)
                                                               : static_cast<QDialog*>(&message);
            dialog->show();
            pick(find<QListWidget>(dialog, "ListBox1"), dialog);
            // What the caller shows before its own refresh after the dialog.
            codeWhenTaken = text(&edit, "ConvertPanel");
            statusWhenTaken = text(&edit, "StatusLabel");
            addWhenTaken = enabled(&edit, "AddBtn");
            const int result = dialog->result();
            // OK and cancel have hidden the dialog already; this covers a pick that leaves it
            // open, so that it does not stay on screen once the edit call goes on.
            dialog->hide();
            return result;
        };
        edit.show();
    }
    QComboBox* combo(const char* name) { return find<QComboBox>(&edit, name); }

    TfrmReferenceTel tel{host};
    TfrmReferenceMessage message{host};
    TfrmEditCall edit{host};
    // Set it before clicking a look-up button: calling an empty std::function throws.
    std::function<void(QListWidget*, QDialog*)> pick;
    // These three are filled while the edit call is still waiting for the host to return. A check
    // after the click would see only the refreshed values: in editTakesUser the code is empty
    // here, but "1122" once the click is over.
    QString codeWhenTaken;
    QString statusWhenTaken;
    // Starts false, so a true shows that the host's handler ran and found the button enabled.
    bool addWhenTaken = false;
};

} // namespace

class TestReference : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingCutOff();
    void telShowsUser_data();
    void telShowsUser();
    void telTakesChosenUser();
    void messagePreview_data();
    void messagePreview();
    void messageTakesChosenMessage();
    void clickedRowFillsPanels();
    void cancelChangesNothing();
    void editTakesUser();
    void editTakesUserWithoutPagerType();
    void editTakesMessage();
    void editCancelChangesNothing();
};

// The panels take no more room than they are given; the windows are wide
// enough for what the panels must show.
void TestReference::nothingCutOff() {
    Fixture f;
    TfrmReferenceTel tel(f.host);
    TfrmReferenceMessage message(f.host);
    TfrmEditCall edit(f.host);
    for (QDialog* window :
         {static_cast<QDialog*>(&tel), static_cast<QDialog*>(&message), static_cast<QDialog*>(&edit)}) {
        window->show();
        QCOMPARE(controlOutside(window), QString());
    }
}

// Rows are positions in the user list. 田中 in row 3 still carries the id of a pager type that is
// gone, and must look just like 鈴木, who has none.
void TestReference::telShowsUser_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("red");
    QTest::newRow("with pager type") << 0 << u8(" 0312") << u8(" ﾃｽﾄ") << false;
    QTest::newRow("without") << 1 << u8(" 0456") << u8(" Not Select.") << true;
    QTest::newRow("deleted pager type") << 3 << u8(" 0111") << u8(" Not Select.") << true;
}

void TestReference::telShowsUser() {
    QFETCH(int, row);
    QFETCH(QString, number);
    QFETCH(QString, kind);
    QFETCH(bool, red);
    Fixture f;
    TfrmReferenceTel dialog(f.host);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), u8("ポケベル番号参照"));
    QListWidget* list = find<QListWidget>(&dialog, "ListBox1");
    QCOMPARE(list->accessibleName(), u8("ユーザリスト"));
    QCOMPARE(list->count(), 4);
    QVERIFY(text(&dialog, "BellNumberPanel").isEmpty());
    list->setCurrentRow(row);
    QCOMPARE(text(&dialog, "BellNumberPanel"), number);
    QCOMPARE(text(&dialog, "BellKindPanel"), kind);
    QCOMPARE(isRed(&dialog, "BellKindPanel"), red);
    QCOMPARE(unreadPanel(&dialog), QString());
}

void TestReference::telTakesChosenUser() {
    Fixture f;
    RecordingCaller caller;
    const ScopedReferenceCaller<ReferenceTelCaller> current(&caller);
    TfrmReferenceTel dialog(f.host);
    dialog.show();
    // Nothing chosen: OK does nothing and the dialog stays.
    click(&dialog, "OkBtn");
    QVERIFY(dialog.isVisible());
    QVERIFY(caller.users.isEmpty());
    doubleClickRow(find<QListWidget>(&dialog, "ListBox1"), 2);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(caller.users.size(), 1);
    QCOMPARE(caller.users.first().tel, QByteArray("0789"));
    QCOMPARE(caller.users.first().name, sj("佐藤"));
    QCOMPARE(caller.users.first().bellRow, 1);
    // Each opening starts from an empty choice.
    dialog.show();
    QVERIFY(text(&dialog, "BellNumberPanel").isEmpty());
    QCOMPARE(find<QListWidget>(&dialog, "ListBox1")->currentRow(), -1);
}

// A is 11 and B is 22, so AB gives two pieces joined by a slash, while X has no code. Without a
// pager type there is nothing to convert with, and the code panel stays empty instead of showing
// an error.
void TestReference::messagePreview_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("bell");
    QTest::addColumn<bool>("bellRed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("codeRed");
    QTest::newRow("converts") << 0 << u8(" ﾃｽﾄ") << false << u8(" 11/22") << false;
    QTest::newRow("does not convert") << 2 << u8(" ﾃｽﾄ") << false << u8(" Can not Convert.") << true;
    QTest::newRow("no pager type") << 3 << u8(" Not Select.") << true << QString() << false;
}

void TestReference::messagePreview() {
    QFETCH(int, row);
    QFETCH(QString, bell);
    QFETCH(bool, bellRed);
    QFETCH(QString, code);
    QFETCH(bool, codeRed);
    Fixture f;
    TfrmReferenceMessage dialog(f.host);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), u8("メッセージ参照"));
    QListWidget* list = find<QListWidget>(&dialog, "ListBox1");
    QCOMPARE(list->accessibleName(), u8("メッセージリスト"));
    list->setCurrentRow(row);
    QCOMPARE(text(&dialog, "BellNamePanel"), bell);
    QCOMPARE(isRed(&dialog, "BellNamePanel"), bellRed);
    QCOMPARE(text(&dialog, "ConvertPanel"), code);
    if (!code.isEmpty())
        QCOMPARE(isRed(&dialog, "ConvertPanel"), codeRed);
    QCOMPARE(unreadPanel(&dialog), QString());
    // Nor is the code read out once a message without a pager type clears it.
    list->setCurrentRow(3);
    QCOMPARE(unreadPanel(&dialog), QString());
}

void TestReference::messageTakesChosenMessage() {
    Fixture f;
    RecordingCaller caller;
    const ScopedReferenceCaller<ReferenceMessageCaller> current(&caller);
    TfrmReferenceMessage dialog(f.host);
    dialog.show();
    click(&dialog, "OkBtn");
    QVERIFY(dialog.isVisible());
    find<QListWidget>(&dialog, "ListBox1")->setCurrentRow(1);
    click(&dialog, "OkBtn");
    QVERIFY(!dialog.isVisible());
    dialog.show();
    doubleClickRow(find<QListWidget>(&dialog, "ListBox1"), 0);
    // The double-click is told apart: the broadcast call keeps its "<追加" then.
    QCOMPARE(caller.messages, (QList<std::pair<QByteArray, bool>>{{"A", false}, {"AB", true}}));
}

// A row clicked with the mouse fills the panels as the arrow keys do.
void TestReference::clickedRowFillsPanels() {
    Fixture f;
    TfrmReferenceTel tel(f.host);
    TfrmReferenceMessage message(f.host);
    const auto clickRow = [](QDialog* dialog, int row) {
        QListWidget* list = find<QListWidget>(dialog, "ListBox1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    tel.show();
    clickRow(&tel, 0);
    QCOMPARE(text(&tel, "BellNumberPanel"), u8(" 0312"));
    QCOMPARE(text(&tel, "BellKindPanel"), u8(" ﾃｽﾄ"));
    clickRow(&tel, 1);
    QCOMPARE(text(&tel, "BellNumberPanel"), u8(" 0456"));
    QCOMPARE(text(&tel, "BellKindPanel"), u8(" Not Select."));
    QVERIFY(isRed(&tel, "BellKindPanel"));
    QTest::keyClick(find<QListWidget>(&tel, "ListBox1"), Qt::Key_Down);
    QCOMPARE(text(&tel, "BellNumberPanel"), u8(" 0789"));

    message.show();
    clickRow(&message, 0);
    QCOMPARE(text(&message, "BellNamePanel"), u8(" ﾃｽﾄ"));
    QCOMPARE(text(&message, "ConvertPanel"), u8(" 11/22"));
    clickRow(&message, 3);
    QCOMPARE(text(&message, "BellNamePanel"), u8(" Not Select."));
    QVERIFY(text(&message, "ConvertPanel").isEmpty());
    QTest::keyClick(find<QListWidget>(&message, "ListBox1"), Qt::Key_Up);
    QCOMPARE(text(&message, "ConvertPanel"), u8(" Can not Convert."));
}

void TestReference::cancelChangesNothing() {
    Fixture f;
    RecordingCaller caller;
    const ScopedReferenceCaller<ReferenceTelCaller> tel(&caller);
    const ScopedReferenceCaller<ReferenceMessageCaller> message(&caller);
    TfrmReferenceTel telDialog(f.host);
    TfrmReferenceMessage messageDialog(f.host);
    for (QDialog* dialog : {static_cast<QDialog*>(&telDialog), static_cast<QDialog*>(&messageDialog)}) {
        dialog->show();
        find<QListWidget>(dialog, "ListBox1")->setCurrentRow(0);
        click(dialog, "CanselBtn");
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }
    QVERIFY(caller.users.isEmpty());
    QVERIFY(caller.messages.isEmpty());
}

void TestReference::editTakesUser() {
    EditWithLookUps f;
    f.pick = [](QListWidget* list, QDialog* dialog) {
        list->setCurrentRow(2); // 佐藤, ﾛﾝｸﾞ
        click(dialog, "OkBtn");
    };
    // With ﾃｽﾄ chosen, AB converts to "11/22". The code panel and status thus hold values that the
    // look-up either clears or leaves standing.
    choose(&f.edit, "ComboBox1", 0);
    f.combo("ComboBox3")->lineEdit()->setText(u8("AB"));
    QCOMPARE(text(&f.edit, "ConvertPanel"), u8("11/22"));
    click(&f.edit, "Button3");
    QCOMPARE(f.host.opened, QList<WindowRole>{WindowRole::ReferenceTel});
    // As the dialog left it: the code emptied, and no change handler ran:
    // the pager type's would have converted for ﾛﾝｸﾞ at once.
    QVERIFY(f.codeWhenTaken.isEmpty());
    // Still the count for ﾃｽﾄ, 4 digits against its maximum of 2, which shows that the status had
    // not been worked out again yet.
    QCOMPARE(f.statusWhenTaken, u8("4/2"));
    QVERIFY(f.addWhenTaken);
    QCOMPARE(f.combo("TelNumberCmb")->currentText(), u8("0789[佐藤]"));
    // The same row number that the dialog hands over as bellRow.
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), 1);
    QCOMPARE(items(f.combo("ComboBox2")), (QStringList{u8("[12] ｵﾊﾖｳ"), u8("[34] ｵﾔｽﾐ")}));
    QCOMPARE(f.combo("ComboBox2")->currentIndex(), 0);
    // Then the edit call refreshed itself.
    QCOMPARE(text(&f.edit, "ConvertPanel"), u8("1122"));
    QVERIFY(enabled(&f.edit, "CallBtn"));
    // The registration must end with the look-up, or a later dialog could call a window that no
    // longer exists.
    QVERIFY(!referenceTelCaller());
}

void TestReference::editTakesUserWithoutPagerType() {
    EditWithLookUps f;
    f.pick = [](QListWidget* list, QDialog* dialog) {
        list->setCurrentRow(1); // 鈴木
        click(dialog, "OkBtn");
    };
    // Chosen first so that the fall to -1 and the emptied phrase list below are real changes, not
    // the opening state.
    choose(&f.edit, "ComboBox1", 0);
    click(&f.edit, "Button3");
    QCOMPARE(f.combo("TelNumberCmb")->currentText(), u8("0456[鈴木]"));
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), -1);
    QCOMPARE(f.combo("ComboBox2")->count(), 0);
    QVERIFY(enabled(&f.edit, "AddBtn"));
    QVERIFY(!enabled(&f.edit, "CallBtn"));
    // "<追加" without a pager type does nothing.
    click(&f.edit, "AddBtn");
    QVERIFY(f.combo("ComboBox3")->currentText().isEmpty());
}

void TestReference::editTakesMessage() {
    EditWithLookUps f;
    f.pick = [](QListWidget* list, QDialog* dialog) {
        list->setCurrentRow(0); // AB
        click(dialog, "OkBtn");
    };
    choose(&f.edit, "ComboBox1", 0);
    // With the number and pager type in place, only the message is missing, so the call button at
    // the end depends on what the dialog delivers.
    f.combo("TelNumberCmb")->lineEdit()->setText(u8("0312"));
    click(&f.edit, "Button1");
    QCOMPARE(f.host.opened, QList<WindowRole>{WindowRole::ReferenceMessage});
    QCOMPARE(f.combo("ComboBox3")->currentText(), u8("AB"));
    // The dialog has the edit call refresh itself; "<追加" is off until a
    // phrase or pager type is chosen again.
    QCOMPARE(f.codeWhenTaken, u8("11/22"));
    QVERIFY(!enabled(&f.edit, "AddBtn"));
    QCOMPARE(text(&f.edit, "StatusLabel"), u8("4/2"));
    QVERIFY(enabled(&f.edit, "CallBtn"));
    QVERIFY(!referenceMessageCaller());
}

void TestReference::editCancelChangesNothing() {
    EditWithLookUps f;
    f.pick = [](QListWidget* list, QDialog* dialog) {
        list->setCurrentRow(0);
        click(dialog, "CanselBtn");
    };
    // Everything set here differs from what row 0 would bring (山田 with ﾃｽﾄ, and "AB"), so a choice
    // taken despite the cancel would show in the snapshot.
    choose(&f.edit, "ComboBox1", 1);
    f.combo("TelNumberCmb")->lineEdit()->setText(u8("0312[X]"));
    f.combo("ComboBox3")->lineEdit()->setText(u8("A"));
    // Reads the controls anew at each call. The button state goes in as text, so that one list
    // comparison covers all of them.
    const auto snapshot = [&f] {
        return QStringList{f.combo("TelNumberCmb")->currentText(),
                           f.combo("ComboBox1")->currentText(),
                           f.combo("ComboBox2")->currentText(),
                           f.combo("ComboBox3")->currentText(),
                           text(&f.edit, "ConvertPanel"),
                           text(&f.edit, "StatusLabel"),
                           QString::number(enabled(&f.edit, "AddBtn"))};
    };
    const QStringList before = snapshot();
    click(&f.edit, "Button3");
    QCOMPARE(snapshot(), before);
    click(&f.edit, "Button1");
    // Compared with the same starting values, so neither look-up, nor the two in a row, may leave
    // a trace.
    QCOMPARE(snapshot(), before);
}

QTEST_MAIN(TestReference)
#include "tst_reference.moc"
