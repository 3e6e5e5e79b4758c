#pragma once

// Popup menus of the launcher, the tray icons and the call windows are shown
// through PopupMenuAt, so tests can see which menu would open where (and
// choose an entry) without blocking on QMenu::exec.
//
// A screen reader finds a shown popup menu under the application: Qt's own
// application interface leaves every popup window out of its children, so a
// menu that no menu bar or other menu leads to would be on no path from the
// application down (the menu bar's menus hang under their items).
// installPopupMenuAccessibility puts the shown ones back, each with its role
// (popup menu) and its items.

#include <QPoint>

#include <functional>

class QMenu;

using MenuPresenter = std::function<void(QMenu* menu, const QPoint& globalPos)>;

// Shows menu at the screen position and returns when it has closed (an entry
// chosen has run by then). Without a presenter installed: QMenu::exec.
void PopupMenuAt(QMenu* menu, const QPoint& globalPos);

// Installs a presenter and returns the previous one (empty: QMenu::exec).
MenuPresenter setMenuPresenter(MenuPresenter presenter);

// Lists the shown popup menus among the application's accessible children,
// after its windows. Call it once, before the application object is made
// (or at least before anything has asked for the application's interface).
void installPopupMenuAccessibility();
