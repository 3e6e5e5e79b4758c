#include "widgets/popupmenu.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

MenuPresenter& presenter() {
    static MenuPresenter current;
    return current;
}

// A menu bar or another menu leads to it: it is found under that one's item.
bool reachedThroughAMenu(QMenu* menu) {
    for (QObject* object : menu->menuAction()->associatedObjects())
        if (qobject_cast<QMenu*>(object) || qobject_cast<QMenuBar*>(object))
            return true;
    return false;
}

// The popup menus shown now that nothing else leads to, in window order.
QList<QMenu*> shownPopupMenus() {
    QList<QMenu*> menus;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget);
            menu && menu->isVisible() && !reachedThroughAMenu(menu))
            menus.append(menu);
    return menus;
}

// Qt's application interface (its windows, popups left out), then the shown
// popup menus.
class ApplicationWithPopupMenus : public QAccessibleApplication {
public:
    int childCount() const override { return windowCount() + int(shownPopupMenus().size()); }

    QAccessibleInterface* child(int index) const override {
        const int windows = windowCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu*> menus = shownPopupMenus();
        index -= windows;
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const int window = QAccessibleApplication::indexOfChild(child);
        if (window >= 0 || !child)
            return window;
        const qsizetype menu = shownPopupMenus().indexOf(qobject_cast<QMenu*>(child->object()));
        return menu < 0 ? -1 : windowCount() + int(menu);
    }

private:
    int windowCount() const { return QAccessibleApplication::childCount(); }
};

QAccessibleInterface* applicationInterface(const QString&, QObject* object) {
    if (object && object == QCoreApplication::instance())
        return new ApplicationWithPopupMenus;
    return nullptr;
}

} // namespace

void PopupMenuAt(QMenu* menu, const QPoint& globalPos) {
    if (!menu)
        return;
    if (const MenuPresenter& present = presenter())
        present(menu, globalPos);
    else
        menu->exec(globalPos);
}

MenuPresenter setMenuPresenter(MenuPresenter presenter_) {
    return std::exchange(presenter(), std::move(presenter_));
}

void installPopupMenuAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&applicationInterface);
    // Made already (by a test's application, say): Qt keeps the first
    // interface it made for an object, so that one goes.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(application);
        if (made && !dynamic_cast<ApplicationWithPopupMenus*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}
