#pragma once

// A notification area for tests: records what the tray icons ask of it and
// accepts or refuses as told. Installed while it lives.
//
// Like Qt's own area, it stands each added icon in a small window of its own
// (iconWindow(), a hidden one): a mouse press there reports the notification the way Qt's
// area does, and taking the icon out of the area destroys that window at
// once, as QSystemTrayIcon::hide() does. A window destroyed while its own
// press is still being delivered is what crashes a real desktop; the area
// records it in destroyedDuringItsPress.

#include "widgets/ttasktray.h"

#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>

class FakeTrayIconWindow : public QWidget {
public:
    FakeTrayIconWindow(TTaskTray& tray, bool& destroyedDuringPress)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_tray(tray),
          m_destroyedDuringPress(destroyedDuringPress) {
        setObjectName(QStringLiteral("FakeTrayIcon"));
        resize(22, 22);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const int message = event->button() == Qt::LeftButton    ? TrayLeftButtonDown
                            : event->button() == Qt::RightButton ? TrayRightButtonDown
                                                                 : TrayMiddleButtonDown;
        bool& destroyed = m_destroyedDuringPress;
        const QPointer<FakeTrayIconWindow> self(this);
        PostTrayNotification(m_tray.IconID(), message);
        // Qt's window goes on with the event here (for the right button, a
        // context-menu event to itself).
        if (!self) {
            destroyed = true;
            return;
        }
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            PostTrayNotification(m_tray.IconID(), TrayLeftButtonDblClk);
    }

private:
    TTaskTray& m_tray;
    bool& m_destroyedDuringPress;
};

class FakeTrayArea : public TrayArea {
public:
    struct Call {
        QString op; // "add", "modify", "delete"
        int id;
        QString tip; // as handed to the area
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit FakeTrayArea(bool hasArea = true) : available(hasArea) { m_previous = setTrayArea(this); }
    ~FakeTrayArea() override { setTrayArea(m_previous); }
    FakeTrayArea(const FakeTrayArea&) = delete;
    FakeTrayArea& operator=(const FakeTrayArea&) = delete;

    bool available;
    // A desktop that has a notification area but does not take the icon.
    bool refuses = false;
    QList<Call> calls;

    // Set when an icon's window was destroyed while its own press was being delivered.
    bool destroyedDuringItsPress = false;

    bool isAvailable() const override { return available; }
    bool addIcon(TTaskTray& tray) override {
        if (!(record(QStringLiteral("add"), tray) && takes()))
            return false;
        // Never shown: it would take the activation from the windows under test.
        m_windows[&tray] = std::make_unique<FakeTrayIconWindow>(tray, destroyedDuringItsPress);
        return true;
    }
    bool modifyIcon(TTaskTray& tray) override { return record(QStringLiteral("modify"), tray) && takes(); }
    void deleteIcon(TTaskTray& tray) override {
        record(QStringLiteral("delete"), tray);
        m_windows.erase(&tray);
    }

    // The balloon messages shown, "title|text" each.
    QStringList messages;
    bool showMessage(TTaskTray& tray, const QString& title, const QString& text) override {
        if (!iconWindow(tray))
            return false;
        messages.append(title + QLatin1Char('|') + text);
        return true;
    }

    // The window standing for tray's icon while it is in the area, or nullptr.
    QWidget* iconWindow(const TTaskTray& tray) const {
        const auto found = m_windows.find(&tray);
        return found == m_windows.end() ? nullptr : found->second.get();
    }

    QStringList ops() const {
        QStringList list;
        for (const Call& call : calls)
            list.append(call.op);
        return list;
    }

private:
    bool takes() const { return available && !refuses; }
    bool record(const QString& op, TTaskTray& tray) {
        calls.append({op, tray.IconID(), trayTipText(tray.TipString())});
        return true;
    }

    TrayArea* m_previous = nullptr;
    std::map<const TTaskTray*, std::unique_ptr<FakeTrayIconWindow>> m_windows;
};
