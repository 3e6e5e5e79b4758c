#pragma once

// A notification area for tests: records what the tray icons ask of it and
// accepts or refuses as told. Installed while it lives.

#include "widgets/ttasktray.h"

#include <QList>
#include <QString>

class FakeTrayArea : public TrayArea {
public:
    struct Call {
        QString op; // "add", "modify", "delete"
        int id;
        QString tip; // as handed to the area
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit FakeTrayArea(bool available = true) : available(available) { m_previous = setTrayArea(this); }
    ~FakeTrayArea() override { setTrayArea(m_previous); }
    FakeTrayArea(const FakeTrayArea&) = delete;
    FakeTrayArea& operator=(const FakeTrayArea&) = delete;

    bool available;
    // A desktop that has a notification area but does not take the icon.
    bool refuses = false;
    QList<Call> calls;

    bool isAvailable() const override { return available; }
    bool addIcon(TTaskTray& tray) override { return record(QStringLiteral("add"), tray) && takes(); }
    bool modifyIcon(TTaskTray& tray) override { return record(QStringLiteral("modify"), tray) && takes(); }
    void deleteIcon(TTaskTray& tray) override { record(QStringLiteral("delete"), tray); }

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
};
