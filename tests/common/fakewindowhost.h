#pragma once

// A window host for window tests (link zelqa_widgets): the test's state and
// engine, records what a window asks of the host and answers it, with a real
// progress window on the engine and a real, closed Comm1.
//
// A host made with a state alone runs an engine of its own on a port that
// takes every write and on a virtual clock: for the windows that never send
// (the settings editors, the look-up dialogs).
//
// openWindow answers through onOpen (Rejected when unset); window() gives
// the windows the test put into windows; reopenComm really closes and opens
// port, as the program's host does (point its device resolver at a
// pseudo-terminal, or at a missing file for an open error).

#include "modem/clock.h"
#include "modem/comm.h"
#include "modem/engine.h"
#include "modem/portwriter.h"
#include "store/appstate.h"
#include "widgets/callrunner.h"
#include "widgets/tfrmmessagedetail.h"
#include "widgets/windowhost.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FakeWindowHost : public WindowHost {
    // The engine of a host made with a state alone.
    struct OwnEngine {
        class Port : public PortWriter {
        public:
            Status WriteText(const QByteArray&) override { return {}; }
        };
        explicit OwnEngine(AppState& state) : engine(state, port, clock) {}
        VirtualClock clock;
        Port port;
        TransmitEngine engine;
    };

    AppState& m_state;
    std::unique_ptr<OwnEngine> m_own;
    TransmitEngine& m_engine;

public:
    FakeWindowHost(AppState& state, TransmitEngine& engine)
        : m_state(state), m_engine(engine), detail(*this) {}
    explicit FakeWindowHost(AppState& state)
        : m_state(state), m_own(std::make_unique<OwnEngine>(state)), m_engine(m_own->engine), detail(*this) {}

    AppState& state() override { return m_state; }
    TransmitEngine& engine() override { return m_engine; }

    int openWindow(WindowRole role) override {
        opened.append(role);
        return onOpen ? onOpen(role) : int(QDialog::Rejected);
    }
    QDialog* window(WindowRole role) const override { return windows.value(role); }

    void showLauncher() override { launcherVisible = true; }
    void hideLauncher() override { launcherVisible = false; }
    bool inTaskTray() const override { return taskTray; }

    TfrmMessageDetail& messageDetail() override { return detail; }

    TComm& comm() override { return port; }
    Status reopenComm() override {
        ++reopenCount;
        return ::reopenComm(port);
    }

    void startTimeCallTimer() override { timerActive = true; }
    void stopTimeCallTimer() override { timerActive = false; }
    bool timeCallTimerActive() const override { return timerActive; }

    void setLogMenuEnabled(bool enabled) override { logMenuEnabled = enabled; }

    void showHistory(const QString& key) override { historyKeys.append(key); }
    void showNotice(const QString& title, const QString& text, const QString& key) override {
        notices.append({title, text, key});
    }

    // A desktop notice the host was asked to show.
    struct Notice {
        QString title;
        QString text;
        QString key;
    };

    TfrmMessageDetail detail;
    TComm port;
    std::function<int(WindowRole)> onOpen;
    QList<WindowRole> opened;
    QMap<WindowRole, QDialog*> windows;
    int reopenCount = 0;
    bool launcherVisible = true;
    bool taskTray = false;
    bool timerActive = false;
    bool logMenuEnabled = true;
    QList<Notice> notices;
    QStringList historyKeys; // each showHistory, in order
};
