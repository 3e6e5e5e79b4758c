#include "widgets/ttasktray.h"

#include "widgets/popupmenu.h"
#include "store/sjis.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <utility>

EInvalidOperation::EInvalidOperation(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

QString trayTipText(const QString& tip) {
    // A tip that converts completely and fits comes back untouched. One that fails to convert goes
    // through the loop too, and may still come out whole if its counted length fits.
    if (const Result<QByteArray> bytes = sjis::fromUnicode(tip);
        bytes && bytes.value().size() <= kTrayTipMaxBytes)
        return tip;
    // Cut the text itself, character by character: decoding the cut bytes
    // would turn the spellings Shift-JIS shares (YEN SIGN, WAVE DASH, ...)
    // into the code page's own characters. A character Shift-JIS cannot hold
    // counts two bytes.
    QString shown;
    int used = 0;
    for (qsizetype i = 0; i < tip.size();) {
        // A surrogate pair is measured and copied as one character, so a cut never leaves half of
        // it behind; a high surrogate at the very end counts as a single unit.
        const qsizetype units = tip.at(i).isHighSurrogate() && i + 1 < tip.size() ? 2 : 1;
        const QString character = tip.mid(i, units);
        const Result<QByteArray> bytes = sjis::fromUnicode(character);
        const int length = bytes ? static_cast<int>(bytes.value().size()) : 2;
        // With 31 two-byte characters used is 62: another two-byte one would make 64 and ends the
        // loop, while a one-byte one still fits at 63. Nothing after the first misfit is tried, so
        // the result is always a prefix of the tip.
        if (used + length > kTrayTipMaxBytes)
            break;
        used += length;
        shown += character;
        i += units;
    }
    return shown;
}

namespace {

// ---- the icon registry -----------------------------------------------------

struct RegistryEntry {
    QString id; // decimal text
    TTaskTray* tray;
};

QList<RegistryEntry>& iconRegistry() {
    // Built on first use, so an instance created during static initialisation still finds a
    // constructed list. The entries do not own their objects; each destructor removes its own.
    static QList<RegistryEntry> entries;
    return entries;
}

TTaskTray* trayOfId(int id) {
    const QString text = QString::number(id);
    for (const RegistryEntry& entry : iconRegistry())
        if (entry.id == text)
            return entry.tray;
    return nullptr;
}

// Set while a notification is being handled, for every instance.
bool g_handlingNotification = false;

// ---- Qt's notification area -----------------------------------------------

class QtTrayArea : public TrayArea {
public:
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    bool addIcon(TTaskTray& tray) override {
        if (!isAvailable())
            return false;
        auto* icon = new QSystemTrayIcon(tray.Icon());
        icon->setToolTip(trayTipText(tray.TipString()));
        TTaskTray* owner = &tray;
        QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                         [owner](QSystemTrayIcon::ActivationReason reason) {
                             PostTrayNotification(owner->IconID(), trayMessageOf(reason));
                         });
        // From the event loop, as the mouse on the icon is: what the click
        // opens may take the icon out of the area.
        const QPointer<TTaskTray> clicked(owner);
        QObject::connect(icon, &QSystemTrayIcon::messageClicked, icon, [clicked] {
            QTimer::singleShot(0, clicked, [clicked] {
                if (clicked)
                    clicked->MessageClicked();
            });
        });
        icon->show();
        m_icons[&tray] = icon;
        return true;
    }

    bool modifyIcon(TTaskTray& tray) override {
        const auto found = m_icons.find(&tray);
        if (found == m_icons.end())
            return false;
        found->second->setIcon(tray.Icon());
        found->second->setToolTip(trayTipText(tray.TipString()));
        return true;
    }

    void deleteIcon(TTaskTray& tray) override {
        const auto found = m_icons.find(&tray);
        if (found == m_icons.end())
            return;
        found->second->hide();
        // The icon may be the sender of the notification being handled.
        found->second->disconnect();
        // Deletion waits for the event loop because the icon's own signal may still be on the call
        // stack. The map entry goes at once, so a following addIcon can store a fresh icon under
        // the same key.
        found->second->deleteLater();
        m_icons.erase(found);
    }

    bool showMessage(TTaskTray& tray, const QString& title, const QString& text) override {
        const auto found = m_icons.find(&tray);
        if (found == m_icons.end() || !QSystemTrayIcon::supportsMessages())
            return false;
        found->second->showMessage(title, text, QSystemTrayIcon::Information);
        return true;
    }

private:
    std::map<TTaskTray*, QSystemTrayIcon*> m_icons;
};

TrayArea*& installedArea() {
    static TrayArea* area = nullptr;
    return area;
}

} // namespace

TrayArea& trayArea() {
    // The installed area is borrowed, not owned: whoever installs it keeps it alive. Qt's area is
    // constructed only when first needed without an installed one.
    if (TrayArea* area = installedArea())
        return *area;
    static QtTrayArea qtArea;
    return qtArea;
}

TrayArea* setTrayArea(TrayArea* area) {
    return std::exchange(installedArea(), area);
}

// Only presses and the left double-click can come from here; moves, releases and the other
// double-clicks reach the switch below only when HandleTrayNotification is called with their
// numbers directly.
int trayMessageOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayLeftButtonDown;
    case QSystemTrayIcon::Context:
        return TrayRightButtonDown;
    case QSystemTrayIcon::MiddleClick:
        return TrayMiddleButtonDown;
    case QSystemTrayIcon::DoubleClick:
        return TrayLeftButtonDblClk;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

void HandleTrayNotification(int iconId, int message) {
    const QPoint cursor = QCursor::pos();
    TTaskTray* tray = trayOfId(iconId);
    if (!tray || g_handlingNotification)
        return;
    // The flag is cleared when the scope ends, also when a handler throws; otherwise all later
    // notifications, for every icon, would be dropped.
    struct Guard {
        Guard() { g_handlingNotification = true; }
        ~Guard() { g_handlingNotification = false; }
    } guard;
    const int x = cursor.x();
    const int y = cursor.y();
    switch (message) {
    case TrayMouseMove:
        tray->MouseMove(x, y);
        break;
    case TrayLeftButtonDown:
        tray->MouseDown(Qt::LeftButton, Qt::LeftButton, x, y);
        break;
    case TrayLeftButtonUp:
        tray->MouseUp(Qt::LeftButton, Qt::LeftButton, x, y);
        break;
    case TrayLeftButtonDblClk:
        tray->DblClick(Qt::LeftButton);
        break;
    case TrayRightButtonDown:
        tray->MouseDown(Qt::RightButton, Qt::RightButton, x, y);
        break;
    case TrayRightButtonUp:
        tray->MouseUp(Qt::RightButton, Qt::RightButton, x, y);
        break;
    case TrayRightButtonDblClk:
        tray->DblClick(Qt::RightButton);
        break;
    case TrayMiddleButtonDown:
        tray->MouseDown(Qt::MiddleButton, Qt::MiddleButton, x, y);
        break;
    case TrayMiddleButtonUp:
        tray->MouseUp(Qt::MiddleButton, Qt::MiddleButton, x, y);
        break;
    default:
        break;
    }
}

void PostTrayNotification(int iconId, int message) {
    // Queued on the application, not on the area's window: that window may
    // be gone by the time the event loop comes round, the notification not.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [iconId, message] { HandleTrayNotification(iconId, message); },
        Qt::QueuedConnection);
}

// ---- TTaskTray -------------------------------------------------------------

TTaskTray::TTaskTray(QObject* owner) : QObject(owner) {
    QList<RegistryEntry>& registry = iconRegistry();
    // Counts on from the last entry, not from the highest identifier. With 1 and 2 registered and
    // the first changed to 3, the list reads 3, 2: the next candidate is 3, which is taken, so the
    // new instance gets 4.
    int id = registry.isEmpty() ? 1 : registry.last().id.toInt() + 1;
    // An identifier set by hand may already hold the next number.
    while (trayOfId(id))
        ++id;
    m_iconId = id;
    registry.append({QString::number(id), this});
}

TTaskTray::~TTaskTray() {
    // Must come first: the area may hold a pointer to this object. In a destructor the call runs
    // this class's version, not a subclass's override.
    DeleteIcon();
    QList<RegistryEntry>& registry = iconRegistry();
    const QString text = QString::number(m_iconId);
    for (qsizetype i = 0; i < registry.size(); ++i) {
        if (registry.at(i).id == text) {
            registry.removeAt(i);
            break;
        }
    }
}

QList<int> TTaskTray::registeredIds() {
    QList<int> ids;
    for (const RegistryEntry& entry : iconRegistry())
        ids.append(entry.id.toInt());
    return ids;
}

void TTaskTray::SetTipString(const QString& tip) {
    if (tip == m_tipString)
        return;
    m_tipString = tip;
    UpdateIcon();
}

void TTaskTray::SetIcon(const QIcon& icon) {
    // Equal cache keys mean the same icon data, so nothing is redrawn. Setting a null icon when
    // none is set ends here as well.
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    if (icon.isNull()) {
        m_icon = QIcon();
        // This also clears Registered, so a picture set later stays hidden until
        // SetRegistered(true) is called again.
        DeleteIcon();
        return;
    }
    m_icon = icon;
    UpdateIcon();
}

void TTaskTray::SetIconID(int id) {
    if (id < 1)
        throw EInvalidOperation(QString::fromUtf8("0以下は指定できません"));
    // Tested before the registry lookup, which would find this very object and report its own
    // identifier as a duplicate.
    if (id == m_iconId)
        return;
    if (trayOfId(id))
        throw EInvalidOperation(QString::fromUtf8("同じアイコン識別子が有ります"));
    if (m_registered) {
        DeleteIcon();
        // DeleteIcon has just cleared the flag; without restoring it, the UpdateIcon call at the
        // end would return early and the icon would stay away.
        m_registered = true;
    }
    const QString oldText = QString::number(m_iconId);
    for (RegistryEntry& entry : iconRegistry()) {
        if (entry.id == oldText) {
            // The entry is renamed in place, so its position is kept. If it is the last one, the
            // next new instance counts on from this number.
            entry.id = QString::number(id);
            break;
        }
    }
    m_iconId = id;
    UpdateIcon();
}

void TTaskTray::SetRegistered(bool registered) {
    if (registered == m_registered)
        return;
    if (!registered) {
        DeleteIcon();
        return;
    }
    if (m_icon.isNull())
        throw EInvalidOperation(QString::fromUtf8("アイコンが指定されていません"));
    // Set before the call because UpdateIcon does nothing for an unregistered object.
    m_registered = true;
    UpdateIcon();
}

void TTaskTray::DeleteIcon() {
    // The area is told only about an icon it accepted; both flags are cleared either way, so
    // repeated calls do no harm.
    if (m_added)
        trayArea().deleteIcon(*this);
    m_added = false;
    m_registered = false;
}

void TTaskTray::UpdateIcon() {
    if (!m_registered)
        return;
    TrayArea& area = trayArea();
    // m_added selects between the two calls and is set only after success, so after a refused add
    // the next update tries addIcon again, not modifyIcon.
    const bool ok = m_added ? area.modifyIcon(*this) : area.addIcon(*this);
    if (!ok)
        throw EInvalidOperation(QString::fromUtf8("タスクトレイに登録できません"));
    m_added = true;
}

bool TTaskTray::ShowMessage(const QString& title, const QString& text, std::function<void()> onClicked) {
    if (!m_added || !trayArea().showMessage(*this, title, text))
        return false;
    m_onMessageClicked = std::move(onClicked);
    return true;
}

void TTaskTray::MessageClicked() {
    if (m_onMessageClicked)
        m_onMessageClicked();
}

void TTaskTray::DblClick(Qt::MouseButton button) {
    if (m_onDblClick)
        m_onDblClick(this, button);
}

void TTaskTray::MouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y) {
    // What runs below (pending events, the handler) may destroy this icon.
    const QPointer<TTaskTray> self(this);
    // With the owner window in front, a popup menu closes when the user
    // clicks elsewhere.
    if (auto* window = qobject_cast<QWidget*>(parent());
        window && window->isWindow() && window->isVisible()) {
        window->raise();
        window->activateWindow();
        QCoreApplication::processEvents();
    }
    if (self && m_onMouseDown)
        m_onMouseDown(this, button, shift, x, y);
    if (!self)
        return;
    if (button == Qt::LeftButton && m_popupMenuL)
        PopupMenuAt(m_popupMenuL, QPoint(x, y));
    else if (button == Qt::RightButton && m_popupMenuR)
        PopupMenuAt(m_popupMenuR, QPoint(x, y));
}

void TTaskTray::MouseMove(int x, int y) {
    if (m_onMouseMove)
        m_onMouseMove(this, Qt::NoButton, x, y);
}

void TTaskTray::MouseUp(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y) {
    if (m_onMouseUp)
        m_onMouseUp(this, button, shift, x, y);
}
