#pragma once

// Popup menus of the launcher and the tray icons are shown through
// PopupMenuAt, so tests can see which menu would open where (and choose an
// entry) without blocking on QMenu::exec.

#include <QPoint>

#include <functional>

class QMenu;

using MenuPresenter = std::function<void(QMenu* menu, const QPoint& globalPos)>;

// Shows menu at the screen position and returns when it has closed (an entry
// chosen has run by then). Without a presenter installed: QMenu::exec.
void PopupMenuAt(QMenu* menu, const QPoint& globalPos);

// Installs a presenter and returns the previous one (empty: QMenu::exec).
MenuPresenter setMenuPresenter(MenuPresenter presenter);
