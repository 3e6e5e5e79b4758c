#pragma once

// TTaskTray: an icon with a tooltip in the desktop's notification area (the
// task tray), kept up to date as its properties change, and the mouse on that
// icon turned into calls and popup menus.
//
// Every instance has an icon identifier (IconID), at least 1 and unique in
// the process; the identifiers in use are kept in one registry, in the order
// the instances were created. A new instance takes the last identifier in
// the registry + 1 (so identifiers are not reused while later ones live).
//
// The icon is shown while Registered is true and a picture is set. The
// notification area itself is a TrayArea: the program's is Qt's
// QSystemTrayIcon; tests install their own. Every notification about an icon
// goes through HandleTrayNotification with the icon's identifier and one of
// the mouse messages below, which finds the instance and dispatches; while
// one notification is being handled (a popup menu open, say) further ones
// are dropped. An area hands its notifications over with
// PostTrayNotification, so they are handled from the event loop and never
// inside the area's own event handling.
//
// Errors are raised as EInvalidOperation with the messages
// "0以下は指定できません", "同じアイコン識別子が有ります",
// "アイコンが指定されていません" and "タスクトレイに登録できません".

#include <QByteArray>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <exception>
#include <functional>

// An operation that is not allowed in the component's state. what() is the
// message in UTF-8.
class EInvalidOperation : public std::exception {
public:
    explicit EInvalidOperation(const QString& message);
    const char* what() const noexcept override { return m_utf8.constData(); }
    QString message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The tooltip as it is handed to the notification area: at most
// kTrayTipMaxBytes bytes in Shift-JIS, a longer text cut at the last whole
// character that fits (a character Shift-JIS cannot hold counts two bytes).
inline constexpr int kTrayTipMaxBytes = 63;
QString trayTipText(const QString& tip);

class TTaskTray;

// The notification area as the tray icons see it.
class TrayArea {
public:
    virtual ~TrayArea() = default;
    // Whether the desktop has a notification area at all.
    virtual bool isAvailable() const = 0;
    // Each returns false when the area refuses the icon.
    virtual bool addIcon(TTaskTray& tray) = 0;
    virtual bool modifyIcon(TTaskTray& tray) = 0;
    virtual void deleteIcon(TTaskTray& tray) = 0;
    // A balloon message from the icon, which is in the area; false when the
    // area cannot show one. A click on it calls tray's MessageClicked.
    virtual bool showMessage(TTaskTray& tray, const QString& title, const QString& text) {
        (void)tray;
        (void)title;
        (void)text;
        return false;
    }
};

// The area in use: the one installed, or Qt's.
TrayArea& trayArea();
// Installs an area (nullptr: Qt's again) and returns the previous one
// (nullptr when it was Qt's). Only while no icon is added.
TrayArea* setTrayArea(TrayArea* area);

// The mouse messages of a tray notification.
enum TrayMouseMessage : int {
    TrayMouseMove = 0x200,
    TrayLeftButtonDown = 0x201,
    TrayLeftButtonUp = 0x202,
    TrayLeftButtonDblClk = 0x203,
    TrayRightButtonDown = 0x204,
    TrayRightButtonUp = 0x205,
    TrayRightButtonDblClk = 0x206,
    TrayMiddleButtonDown = 0x207,
    TrayMiddleButtonUp = 0x208,
};

// Qt reports a press on the icon as an activation: left press (Trigger),
// right press (Context), middle press (MiddleClick), double-click. The
// message each stands for; 0 for a reason without one.
int trayMessageOf(QSystemTrayIcon::ActivationReason reason);

// A notification about the icon iconId: looks the icon up in the registry
// and dispatches message to it with the cursor's screen position. Unknown
// identifiers and messages are ignored, and so is any notification that
// arrives while one is still being handled.
void HandleTrayNotification(int iconId, int message);

// What a notification area calls from its own handler of the mouse on an
// icon. The notification is handled (HandleTrayNotification) from the event
// loop once that handler has returned, never inside it: what it runs (a
// popup menu and the command chosen there) may take the icon out of the
// area, and Qt's area then destroys the icon's own window, the one whose
// press is being delivered.
void PostTrayNotification(int iconId, int message);

class TTaskTray : public QObject {
    Q_OBJECT
public:
    // shift: the mouse buttons down (the only part of the shift state a tray
    // notification tells).
    using MouseEvent =
        std::function<void(TTaskTray* sender, Qt::MouseButton button, Qt::MouseButtons shift, int x, int y)>;
    using MouseMoveEvent = std::function<void(TTaskTray* sender, Qt::MouseButtons shift, int x, int y)>;
    using DblClickEvent = std::function<void(TTaskTray* sender, Qt::MouseButton button)>;

    explicit TTaskTray(QObject* owner = nullptr);
    ~TTaskTray() override;

    QMenu* PopupMenuL() const { return m_popupMenuL; }
    void SetPopupMenuL(QMenu* menu) { m_popupMenuL = menu; }
    QMenu* PopupMenuR() const { return m_popupMenuR; }
    void SetPopupMenuR(QMenu* menu) { m_popupMenuR = menu; }

    QString TipString() const { return m_tipString; }
    void SetTipString(const QString& tip);
    QIcon Icon() const { return m_icon; }
    void SetIcon(const QIcon& icon);
    int IconID() const { return m_iconId; }
    void SetIconID(int id);
    bool Registered() const { return m_registered; }
    void SetRegistered(bool registered);
    // Whether the icon is in the notification area now.
    bool Added() const { return m_added; }

    void SetOnDblClick(DblClickEvent handler) { m_onDblClick = std::move(handler); }
    void SetOnMouseMove(MouseMoveEvent handler) { m_onMouseMove = std::move(handler); }
    void SetOnMouseDown(MouseEvent handler) { m_onMouseDown = std::move(handler); }
    void SetOnMouseUp(MouseEvent handler) { m_onMouseUp = std::move(handler); }

    // A message from the icon (a notice that never waits for an answer):
    // false when the icon is not in the area or the area shows none. A click
    // on the message runs the handler given with it (the last message's).
    bool ShowMessage(const QString& title, const QString& text, std::function<void()> onClicked = {});
    // The area reports a click on the icon's message.
    void MessageClicked();

    // The identifiers in use, in registry order.
    static QList<int> registeredIds();

protected:
    friend void HandleTrayNotification(int iconId, int message);

    // Takes the icon out of the notification area; Registered becomes false.
    virtual void DeleteIcon();
    // Adds the icon, or brings the shown one up to date, when registered.
    virtual void UpdateIcon();
    virtual void DblClick(Qt::MouseButton button);
    // Brings the owner window to the front, fires OnMouseDown, then shows
    // PopupMenuL or PopupMenuR for the left or right button at (x, y).
    virtual void MouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
    virtual void MouseMove(int x, int y);
    virtual void MouseUp(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);

private:
    QPointer<QMenu> m_popupMenuL;
    QPointer<QMenu> m_popupMenuR;
    QString m_tipString;
    QIcon m_icon;
    int m_iconId = 0;
    bool m_registered = false;
    bool m_added = false;
    DblClickEvent m_onDblClick;
    MouseMoveEvent m_onMouseMove;
    MouseEvent m_onMouseDown;
    MouseEvent m_onMouseUp;
    std::function<void()> m_onMessageClicked;
};
