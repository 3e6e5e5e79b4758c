/*
 * Brings the program up step by step and takes it down again in a set order. Startup::run reads
 * the settings, makes the launcher, splash and about windows, loads the data files, prepares the
 * port, then builds the engine and the windows that share it through one host. Work that touches
 * settings, the registry or the concrete windows goes through StartupHooks, which programHooks
 * fills for the real program; most hooks are tested before use, so one left empty skips its step.
 * The objects point at one another without owning, so the order of creation in run and of release
 * in the destructor both matter.
 */
#include "shell/startup.h"

#include "calls/callwindows.h"
#include "calls/tfrminputbox.h"
#include "calls/tfrmtimecall.h"
#include "calls/tfrmwaittimecall.h"
#include "modem/clock.h"
#include "modem/comm.h"
#include "modem/engine.h"
#include "modem/portwriter.h"
#include "widgets/tfrmmessagedetail.h"
#include "settings/tfrmconfirmpassword.h"
#include "settings/tfrmloginpassword.h"
#include "settings/tfrmsetbell.h"
#include "settings/tfrmsetdial.h"
#include "settings/tfrmsetloginpassword.h"
#include "settings/tfrmsetmessage.h"
#include "settings/tfrmsetmodem.h"
#include "settings/tfrmsetoption.h"
#include "shell/tfrmabout.h"
#include "shell/tfrmchangeicon.h"
#include "shell/tfrmmain.h"
#include "shell/tfrmtitle.h"
#include "shell/windowhostimpl.h"
#include "store/appstate.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "widgets/messagebox.h"
#include "store/filetypes.h"
#include "store/paths.h"
#include "store/registry.h"
#include "store/settings.h"
#include "store/textfile.h"
#include "widgets/outcomeboxes.h"

#include <QCoreApplication>

namespace {

// Start-up runs before the main event loop, so windows repaint in the meantime only when this is
// called.
void processPendingEvents() {
    QCoreApplication::processEvents();
}

void showFailure(const Status& status) {
    if (!status.ok())
        ShowMessage(BoxKind::Error, status.error().message);
}

// Every window of the calls and settings libraries, on the host.
std::unique_ptr<QDialog> createProgramWindow(WindowRole role, WindowHost& host) {
    switch (role) {
    case WindowRole::SetBell:
        return std::make_unique<TfrmSetBell>(host);
    case WindowRole::SetDial:
        return std::make_unique<TfrmSetDial>(host);
    case WindowRole::SetMessage:
        return std::make_unique<TfrmSetMessage>(host);
    case WindowRole::SetModem:
        return std::make_unique<TfrmSetModem>(host);
    case WindowRole::TimeCall:
        return std::make_unique<TfrmTimeCall>(host);
    case WindowRole::InputBox:
        return std::make_unique<TfrmInputBox>(host);
    case WindowRole::WaitTimeCall:
        return std::make_unique<TfrmWaitTimeCall>(host);
    case WindowRole::SetOption:
        return std::make_unique<TfrmSetOption>(host);
    case WindowRole::SetLoginPassword:
        return std::make_unique<TfrmSetLoginPassword>(host);
    case WindowRole::ConfirmPassword:
        return std::make_unique<TfrmConfirmPassword>(host);
    case WindowRole::LoginPassword:
        return std::make_unique<TfrmLoginPassword>(host);
    // ChangeIcon and MessageDetail don't arrive here from Startup::createWindows, which builds
    // those two itself.
    default:
        return createCallWindow(role, host);
    }
}

} // namespace

// Only stores its arguments; the state is kept by reference and must outlive this object.
Startup::Startup(AppState& state, QString startDir, StartupOptions options, StartupHooks hooks)
    : m_state(state), m_startDir(std::move(startDir)), m_options(options), m_hooks(std::move(hooks)) {}

// The launcher goes last: its destruction frees the tables.
Startup::~Startup() {
    // The host exists only once createWindows has begun, so after a failed data load this block is
    // skipped. When it exists the launcher does too, and it must let go of the host pointer before
    // the host is freed.
    if (m_host) {
        m_launcher->setWindowHost(nullptr);
        m_host->destroyWindows();
        m_host.reset();
    }
    // The engine was built on references to the clock and the writer, so it goes before them; the
    // writer was built on the launcher's port, so it goes before the launcher.
    m_engine.reset();
    m_engineClock.reset();
    m_commWriter.reset();
    m_about.reset();
    m_splash.reset();
    m_launcher.reset();
}

// Only a failed data load gives an error status. Failures of the file type registration or the
// tray are shown, and start-up carries on.
Status Startup::run() {
    // name
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));

    // settings
    if (m_hooks.readSettings)
        m_hooks.readSettings(m_options);

    // tray start
    m_showLauncher = m_options.openWindow != 1;

    // launcher
    m_launcher = std::make_unique<TfrmMain>(m_state, m_options.openWindow == 1 ? TfrmMain::Start::TaskTray
                                                                               : TfrmMain::Start::Window);
    m_splash = std::make_unique<TfrmTitle>();
    m_about = std::make_unique<TfrmAbout>();
    // The opener holds a bare pointer; m_about keeps ownership and lives until the destructor.
    m_launcher->setAboutOpener([about = m_about.get()] { about->exec(); });

    // data dir
    m_state.programDir = programDirFrom(m_startDir);
    // Must follow the assignment of programDir, because the program's hook cleans up in that
    // directory.
    if (m_hooks.removeLeftovers)
        m_hooks.removeLeftovers();

    // splash
    if (!m_options.hideSplash)
        m_splash->show();
    processPendingEvents();

    // data files
    if (Status loaded = loadDataFiles(); !loaded) {
        // The splash stays on top of everything: out of the way of the box.
        m_splash->hide();
        ShowMessage(BoxKind::Error, loaded.error().message);
        // Returning here leaves the engine and the host null, a state the destructor and the
        // accessors allow for.
        return loaded;
    }

    // file types
    registerFileTypes();
    // Uses the settings read at the top of run, so the port has to be set up after that hook.
    SetupCommPort(m_launcher->comm1(), m_state.settings);
    showPortErrorsOf(m_launcher->comm1());

    // windows
    setProgress(QStringLiteral("Form Createing..."));
    processPendingEvents();
    m_commWriter = std::make_unique<TCommWriter>(m_launcher->comm1());
    m_engineClock = std::make_unique<RealClock>();
    m_engine = std::make_unique<TransmitEngine>(m_state, *m_commWriter, *m_engineClock);
    createWindows();

    // splash off
    m_splash->hide();

    // show: a start in the task tray on a desktop without one shows the
    // launcher after all, and says why.
    if (m_showLauncher || !m_launcher->inTaskTray())
        m_launcher->show();
    if (const QString failure = m_launcher->trayFailure(); !failure.isEmpty())
        ShowMessage(BoxKind::Information, failure);
    return {};
}

void Startup::createWindows() {
    m_host = std::make_unique<ShellWindowHost>(*m_launcher, m_state, *m_engine);
    // Roles are created in the order of kWindowRoles; one for which no window results is not
    // adopted by the host.
    for (const WindowRole role : kWindowRoles) {
        std::unique_ptr<QDialog> window;
        switch (role) {
        case WindowRole::ChangeIcon:
            window = std::make_unique<TfrmChangeIcon>(*m_host, *m_launcher);
            break;
        case WindowRole::MessageDetail: {
            auto detail = std::make_unique<TfrmMessageDetail>(*m_host);
            // The engine gets a plain pointer, taken before the move below. Moving the unique_ptr
            // hands over ownership but leaves the window at the same address, so the pointer stays
            // good.
            m_engine->setObserver(detail.get());
            window = std::move(detail);
            break;
        }
        default:
            if (m_hooks.createWindows)
                window = m_hooks.createWindows(role, *m_host);
            break;
        }
        if (window)
            m_host->adopt(role, std::move(window));
    }
    // Done after the loop, so the launcher gets a host that already holds its windows.
    m_launcher->setWindowHost(m_host.get());
    // Captures this and looks up m_host when called, so the check may run only while the host
    // exists.
    if (m_hooks.loginCheck)
        m_launcher->setLoginCheck([this] { return m_hooks.loginCheck(*m_host); });
}

TfrmChangeIcon* Startup::changeIcon() const {
    // The unchecked cast relies on createWindows adopting a TfrmChangeIcon under this role; before
    // the host is made the result is null.
    return m_host ? static_cast<TfrmChangeIcon*>(m_host->window(WindowRole::ChangeIcon)) : nullptr;
}

TfrmMessageDetail* Startup::messageDetail() const {
    return m_host ? static_cast<TfrmMessageDetail*>(m_host->window(WindowRole::MessageDetail)) : nullptr;
}

void Startup::setProgress(const QString& text) {
    // Needs the splash object even when it is not displayed, which is why run creates it
    // regardless of hideSplash.
    m_splash->setProgressText(text);
    m_progressLog.append(text);
    Q_EMIT progress(text);
}

Status Startup::loadDataFiles() {
    ReloadReport report;
    // Handling events after each text lets the splash show it before the load of the next file
    // blocks again.
    report.progress = [this](const QString& text) {
        setProgress(text);
        processPendingEvents();
    };
    // Each missing file's box comes before the next file's progress text.
    report.missing = &ShowMissingFileBox;
    const ReloadOutcome loaded =
        reloadDataFiles(m_state.tables, m_state.programDir,
                        {DataFile::Bell, DataFile::Conv, DataFile::Fix, DataFile::Kind, DataFile::User,
                         DataFile::Group, DataFile::Message, DataFile::TimeCall},
                        report);
    if (loaded.ok()) {
        ShowPasswordWarningBox(loaded.passwordWarning);
        return {};
    }
    // The file is there but its rows are not in the table: going on would
    // let the next save of that table replace the user's file with an empty
    // one.
    const Error& error = loaded.status.error();
    // Keeps the kind of the original error and adds the closing sentence after a carriage return,
    // so run can show both in one box.
    return Error{error.kind, error.message + QString::fromUtf8(
                                                 "\rデータファイルを読み込めないため、ZELQA を終了します。")};
}

// The three texts still go by in order, but the registration is one write
// (none when nothing changed): three separate writes would each replace and
// sync the machine hive at every start.
void Startup::registerFileTypes() {
    for (const char* text :
         {"Saveing ZDF Registry...", "Saveing TCF Registry...", "Saveing ZBF Registry..."}) {
        setProgress(QString::fromLatin1(text));
        processPendingEvents();
    }
    // The texts above are shown even without this hook.
    if (m_hooks.registerFileTypes)
        showFailure(m_hooks.registerFileTypes());
}

// The hooks capture the state by reference, so it must outlive every copy of them; main declares
// it ahead of the Startup.
StartupHooks programHooks(AppState& state) {
    StartupHooks hooks;
    hooks.readSettings = [&state](StartupOptions& options) {
        Settings& settings = state.settings;
        for (const QString& warning : LoadSettings(settings))
            ShowMessage(BoxKind::Warning, warning);
        // A value of 1 makes run start the launcher in the task tray; any other value shows its
        // window.
        options.openWindow = settings.OpenWindow;
        options.hideSplash = settings.SplushWindowShow;
    };
    hooks.removeLeftovers = [&state] {
        removeRegistryLeftovers(configDir());
        textfile::removeLeftovers(state.programDir);
    };
    hooks.registerFileTypes = [&state] {
        reportFileTypeFailure(RegisterFileTypes(state.programDir));
        // The failure has been reported by the line above, so an OK status keeps showFailure from
        // putting up a second box.
        return Status();
    };
    hooks.createWindows = &createProgramWindow;
    hooks.loginCheck = [](WindowHost& host) { return RunLoginCheck(host, host.state().settings); };
    return hooks;
}
