// The list editors' focus rule: a list that gets the focus with no line
// current makes its first line current, and that is a choice only when the
// user moved the focus there while the editor is not filling its controls.

#include "widgets/listeditor.h"

#include "testsupport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QListWidget>
#include <QTest>

class TestListEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focusChoosesOnlyForTheUser_data();
    void focusChoosesOnlyForTheUser();
};

void TestListEditor::focusChoosesOnlyForTheUser_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("guard");
    QTest::addColumn<int>("chosen");
    QTest::newRow("tab") << int(Qt::TabFocusReason) << true << 0;
    QTest::newRow("backtab") << int(Qt::BacktabFocusReason) << true << 0;
    QTest::newRow("shortcut") << int(Qt::ShortcutFocusReason) << true << 0;
    // A click chooses the line under the mouse by itself.
    QTest::newRow("mouse") << int(Qt::MouseFocusReason) << true << -1;
    QTest::newRow("set by the program") << int(Qt::OtherFocusReason) << true << -1;
    QTest::newRow("window activated") << int(Qt::ActiveWindowFocusReason) << true << -1;
    QTest::newRow("popup closed") << int(Qt::PopupFocusReason) << true << -1;
    QTest::newRow("tab while filling") << int(Qt::TabFocusReason) << false << -1;
}

void TestListEditor::focusChoosesOnlyForTheUser() {
    QFETCH(int, reason);
    QFETCH(bool, guard);
    QFETCH(int, chosen);
    QListWidget list;
    ListEditor editor(&list, nullptr, nullptr, u8("【新規】"));
    bool on = guard;
    QList<int> lines;
    editor.onLineChosen(&list, on, [&](int line) { lines.append(line); });
    editor.fill({u8("A"), u8("B")});

    QFocusEvent focus(QEvent::FocusIn, Qt::FocusReason(reason));
    QApplication::sendEvent(&list, &focus);
    QCOMPARE(lines, chosen < 0 ? QList<int>{} : QList<int>{chosen});
    QCOMPARE(editor.current(), chosen);
    QCOMPARE(list.selectedItems().size(), chosen < 0 ? 0 : 1);

    // Left with no line current, the list still makes one current for the
    // user's next Tab.
    if (chosen < 0) {
        on = true;
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&list, &out);
        QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(&list, &tab);
        QCOMPARE(lines, QList<int>{0});
        QVERIFY(list.item(0)->isSelected());
    }
}

QTEST_MAIN(TestListEditor)
#include "tst_listeditor.moc"
