#pragma once

// Application shell: from process start to the running message loop.
//
// main() creates the application (ZelqaApplication, which keeps exceptions
// from crossing the event loop), installs the widget box presenter and the
// Japanese font, creates the one AppState and hands it to Startup, which runs
// the start-up sequence, in this order:
//
//   name        application name "ZELQA" (help file "ZELQA.hlp")
//   settings    read the settings -> StartupHooks::readSettings
//   tray start  a start in the task tray (OpenWindow 1) keeps the launcher
//               hidden
//   launcher    create the launcher (its creation empties the tables and, for
//               a start in the task tray, registers the tray icon), the
//               splash and the version window
//   data dir    ProgramDir from the start directory, ending in "/"; remove
//               what killed saves left behind -> StartupHooks::removeLeftovers
//   splash      show the splash unless SplushWindowShow, let it paint
//   data files  load the eight data files in order, each after its progress
//               text; a missing file is reported in an error box and loading
//               goes on; a file that is there but cannot be read is reported
//               and start-up ends (its table would be empty, and the next save
//               would write over the file)
//   file types  the three progress texts of the .ZDF, .TCF and .ZBF file
//               types, then their registration in one go
//               -> StartupHooks::registerFileTypes; copy the port settings
//               into the launcher's Comm1 (SetupCommPort)
//   windows     "Form Createing...", the engine on Comm1, the window host,
//               and every window in kWindowRoles in that order: the icon
//               choice dialog and the progress window by start-up itself, the
//               others by StartupHooks::createWindows, each handed the host
//               and adopted by it; the launcher opens them through the host
//               (setWindowHost)
//   splash off  hide the splash
//   show        show the launcher unless it starts in the task tray and the
//               tray icon is there (without a notification area the launcher
//               is shown, with an information box saying why); main() runs
//               the event loop, whose first work is the launcher's first
//               activation, the login among its steps, whether or not the
//               display activates the window (tfrmmain.h)
//
// Every window lives from start-up to the end; closing the launcher ends the
// program. At the end the host destroys its windows, the progress window
// first; the launcher goes last, its destruction freeing the tables.

#include "store/result.h"
#include "widgets/windowhost.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class ShellWindowHost;
class TfrmAbout;
class TfrmChangeIcon;
class RealClock;
class TCommWriter;
class TfrmMain;
class TfrmMessageDetail;
class TransmitEngine;
class TfrmTitle;
struct AppState;

inline constexpr char kApplicationName[] = "ZELQA";
inline constexpr char kHelpFileName[] = "ZELQA.hlp";

// The settings start-up itself depends on.
struct StartupOptions {
    int openWindow = 0;      // "OpenWindow": 1 starts in the task tray with the launcher hidden
    bool hideSplash = false; // "SplushWindowShow": true starts without the splash window
};

// The steps other parts of the program plug into. Unset hooks do nothing.
struct StartupHooks {
    // "settings": reads every setting into the program's state and copies the
    // ones start-up needs into the options.
    std::function<void(StartupOptions&)> readSettings;
    // "data dir": removes the leftovers of saves killed half-way, once
    // ProgramDir is known.
    std::function<void()> removeLeftovers;
    // "file types": registers the three file types; a failure is shown in an error
    // box and start-up goes on.
    std::function<Status()> registerFileTypes;
    // "windows": creates the window of role with the host it is to reach the
    // rest of the program through, or returns nullptr while the program has
    // no such window. Called once for each role start-up does not create
    // itself, in the order of kWindowRoles.
    std::function<std::unique_ptr<QDialog>(WindowRole role, WindowHost& host)> createWindows;
    // The launcher's login check at its first activation, opening its dialog
    // through the host: false ends the program.
    std::function<bool(WindowHost& host)> loginCheck;
};

class Startup : public QObject {
    Q_OBJECT
public:
    // state: the tables and settings the program runs on, for the whole run.
    // startDir: the directory ProgramDir is taken from (the working directory,
    // or the one given with --dir).
    Startup(AppState& state, QString startDir, StartupOptions options = {}, StartupHooks hooks = {});
    ~Startup() override;

    // Runs the whole sequence above (all but the event loop). Call once. An error: a
    // data file could not be read; it has been shown, the splash is hidden,
    // the launcher was never shown, and the program is to end.
    Status run();

    const StartupOptions& options() const { return m_options; }
    TfrmMain* launcher() const { return m_launcher.get(); }
    TfrmTitle* splash() const { return m_splash.get(); }
    TfrmAbout* about() const { return m_about.get(); }
    TfrmChangeIcon* changeIcon() const;
    TransmitEngine* engine() const { return m_engine.get(); }
    TfrmMessageDetail* messageDetail() const;
    // The window host, once the "windows" step has run.
    ShellWindowHost* host() const { return m_host.get(); }
    // Every progress text in the order it was shown.
    const QStringList& progressLog() const { return m_progressLog; }

Q_SIGNALS:
    // A progress text was put into the splash window's label.
    void progress(const QString& text);

private:
    void setProgress(const QString& text);
    Status loadDataFiles();
    void registerFileTypes();
    void createWindows();

    AppState& m_state;
    QString m_startDir;
    StartupOptions m_options;
    StartupHooks m_hooks;
    bool m_showLauncher = true;
    std::unique_ptr<TfrmMain> m_launcher;
    std::unique_ptr<TfrmTitle> m_splash;
    std::unique_ptr<TfrmAbout> m_about;
    // The transmission engine writes through the launcher's Comm1.
    std::unique_ptr<TCommWriter> m_commWriter;
    std::unique_ptr<RealClock> m_engineClock;
    std::unique_ptr<TransmitEngine> m_engine;
    // Owns every window in kWindowRoles.
    std::unique_ptr<ShellWindowHost> m_host;
    QStringList m_progressLog;
};

// The program's own hooks on state: "settings" reads the settings into
// state.settings (a stored text Shift-JIS cannot hold is reported in a
// warning box) and takes OpenWindow and SplushWindowShow from them; "data
// dir" removes the leftovers of killed saves in the settings and data
// directories; "file types" writes the file-type keys that differ from the
// stored ones, and a machine hive that cannot be written is noted once on
// standard error while start-up goes on; "windows" creates each window of the
// calls and settings libraries on the host.
StartupHooks programHooks(AppState& state);
