// Popup menus shown through PopupMenuAt (the real QMenu::exec) are on the
// accessibility tree while shown: under the application, as popup menus with
// their items; a menu bar's menus stay under their items only.

#include "widgets/popupmenu.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {

QAccessibleInterface* application() {
    return QAccessible::queryAccessibleInterface(qApp);
}

// The application's child for menu, or nullptr.
QAccessibleInterface* applicationChildOf(QMenu* menu) {
    QAccessibleInterface* app = application();
    for (int i = 0; i < app->childCount(); ++i)
        if (QAccessibleInterface* child = app->child(i); child && child->object() == menu)
            return child;
    return nullptr;
}

} // namespace

class TestPopupMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installPopupMenuAccessibility(); }
    void shownPopupMenuIsUnderTheApplication();
};

void TestPopupMenu::shownPopupMenuIsUnderTheApplication() {
    QMainWindow window;
    QMenu* bar = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    bar->addAction(QStringLiteral("終了(&X)"));
    QMenu menu(&window);
    menu.addAction(QStringLiteral("開く(&O)"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("ヘルプ(&H)"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!applicationChildOf(&menu));

    QAccessible::Role role = QAccessible::NoRole;
    QStringList items;
    int index = -2;
    int expected = -1;
    bool barMenuListed = true;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, &menu, [&] {
        if (QApplication::activePopupWidget() != &menu)
            return;
        look.stop();
        if (QAccessibleInterface* shown = applicationChildOf(&menu)) {
            role = shown->role();
            for (int i = 0; i < shown->childCount(); ++i)
                items.append(shown->child(i)->text(QAccessible::Name));
            index = application()->indexOfChild(shown);
            for (int i = 0; i < application()->childCount(); ++i)
                if (application()->child(i) == shown)
                    expected = i;
        }
        // The menu bar's menu, shown as well, is not listed twice.
        bar->popup(window.mapToGlobal(QPoint(0, 0)));
        barMenuListed = applicationChildOf(bar) != nullptr;
        bar->close();
        menu.close();
    });
    look.start();
    PopupMenuAt(&menu, window.mapToGlobal(QPoint(20, 20)));

    QCOMPARE(role, QAccessible::PopupMenu);
    QCOMPARE(items, (QStringList{QStringLiteral("開く(O)"), QString(), QStringLiteral("ヘルプ(H)")}));
    QCOMPARE(index, expected);
    QVERIFY(!barMenuListed);
    // Closed, it is gone again.
    QVERIFY(!applicationChildOf(&menu));
}

QTEST_MAIN(TestPopupMenu)
#include "tst_popupmenu.moc"
