#pragma once

// A window host for window tests (link zelqa_widgets): records what a window
// asks of the host and answers it, with a real progress window on the test's
// engine and a real, closed Comm1.
//
// openWindow answers through onOpen (Rejected when unset); reopenComm really
// closes and opens port, as the program's host does (point its device
// resolver at a pseudo-terminal, or at a missing file for an open error).

#include "modem/comm.h"
#include "widgets/tfrmmessagedetail.h"
#include "widgets/callrunner.h"
#include "widgets/windowhost.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class FakeWindowHost : public WindowHost {
public:
    explicit FakeWindowHost(TransmitEngine& engine) : detail(engine) {}

    int openWindow(WindowRole role) override {
        opened.append(role);
        return onOpen ? onOpen(role) : int(QDialog::Rejected);
    }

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

    TfrmMessageDetail detail;
    TComm port;
    std::function<int(WindowRole)> onOpen;
    QList<WindowRole> opened;
    int reopenCount = 0;
    bool launcherVisible = true;
    bool taskTray = false;
    bool timerActive = false;
    bool logMenuEnabled = true;
};
