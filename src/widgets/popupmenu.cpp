/*
 * Sends each popup request to the presenter held in a function-local static or, when that is
 * empty, to QMenu::exec; a null menu is ignored.
 */
#include "widgets/popupmenu.h"

#include <QMenu>

namespace {

MenuPresenter& presenter() {
    static MenuPresenter current;
    return current;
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
