#pragma once

// The desktop program as a user starts it, for end-to-end tests of a call:
// start-up with the program's own windows and window host, the launcher's
// Comm1 on a running zelqa-modem-sim (ZELQA_MODEM_SIM is its path), the
// program's state and a ProgramDir of the test's own, and every box
// answered by a recorder. Each call opens with "ATZ" and ends with "AT", so
// the modem's lines show where one call ends and the next begins.
//
//     LauncherOnModemSim program;
//     QVERIFY(program.start());
//     ... program.host()->window(role), program.launcher()->openWindowOf(role) ...
//     program.stop(); // the program ends; the modem's lines and the files stay
//     QTRY_COMPARE(program.receivedLines(), expected);

#include "modem/comm.h"
#include "shell/startup.h"
#include "shell/tfrmmain.h"
#include "shell/windowhostimpl.h"
#include "store/appstate.h"
#include "boxrecorder.h"
#include "modemsim.h"
#include "testsupport.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

class LauncherOnModemSim {
public:
    LauncherOnModemSim() {
        qputenv("ZELQA_COM1", QFile::encodeName(sim.link));
        qputenv("ZELQA_LOCK_DIR", QFile::encodeName(m_lockDir.path()));
    }
    ~LauncherOnModemSim() { stop(); }
    LauncherOnModemSim(const LauncherOnModemSim&) = delete;
    LauncherOnModemSim& operator=(const LauncherOnModemSim&) = delete;

    // Starts the program once the virtual modem runs; true when Comm1 is
    // open. The data files are missing, so the tables are empty for the
    // test to fill, and the start-up's boxes about them are forgotten.
    [[nodiscard]] bool start() {
        if (!sim.waitReady()) {
            qWarning("zelqa-modem-sim did not start");
            return false;
        }
        StartupHooks hooks;
        hooks.createWindows = programHooks(state).createWindows;
        m_startup.emplace(state, dirs.programDir(), StartupOptions{.openWindow = 0, .hideSplash = true},
                          hooks);
        if (!m_startup->run().ok())
            return false;
        if (!QTest::qWaitFor([this] { return launcher()->comm1().IsOpen(); }))
            return false;
        state.settings.StartAtCommand = "ATZ";
        state.settings.EndAtCommand = "AT";
        boxes.clear();
        return true;
    }
    // Ends the program; the virtual modem, its record and ProgramDir stay
    // for the test's checks.
    void stop() {
        if (m_stopped)
            return;
        m_stopped = true;
        m_startup.reset();
        qunsetenv("ZELQA_COM1");
        qunsetenv("ZELQA_LOCK_DIR");
    }

    TfrmMain* launcher() const { return m_startup->launcher(); }
    ShellWindowHost* host() const { return m_startup->host(); }

    // The lines the modem received, in order.
    QStringList receivedLines() const {
        QStringList lines;
        for (const auto& [t, line] : sim.lines())
            lines.append(line);
        return lines;
    }

    AppState state;
    TempDirs dirs;
    ModemSim sim;
    BoxRecorder boxes;

private:
    QTemporaryDir m_lockDir;
    std::optional<Startup> m_startup;
    bool m_stopped = false;
};
