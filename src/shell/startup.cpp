#include "shell/startup.h"

#include "modem/clock.h"
#include "modem/comm.h"
#include "modem/engine.h"
#include "modem/portwriter.h"
#include "modem/tfrmmessagedetail.h"
#include "shell/tfrmabout.h"
#include "shell/tfrmchangeicon.h"
#include "shell/tfrmmain.h"
#include "shell/tfrmtitle.h"
#include "store/appstate.h"
#include "store/datafiles.h"
#include "store/messagebox.h"
#include "store/filetypes.h"
#include "store/paths.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

void processPendingEvents() {
    QCoreApplication::processEvents();
}

void showFailure(const Status& status) {
    if (!status.ok())
        ShowMessage(BoxKind::Error, status.error().message);
}

} // namespace

Startup::Startup(QString startDir, StartupOptions options, StartupHooks hooks)
    : m_startDir(std::move(startDir)), m_options(options), m_hooks(std::move(hooks)) {}

// The launcher goes last: its destruction frees the tables.
Startup::~Startup() {
    if (m_engine)
        setTransmitEngine(nullptr);
    m_messageDetail.reset();
    m_engine.reset();
    m_engineClock.reset();
    m_commWriter.reset();
    m_changeIcon.reset();
    m_about.reset();
    m_splash.reset();
    m_launcher.reset();
}

void Startup::run() {
    // 2
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));

    // 3
    if (m_hooks.readSettings)
        m_hooks.readSettings(m_options);

    // 4
    m_showLauncher = m_options.openWindow != 1;

    // 5
    m_launcher = std::make_unique<TfrmMain>(m_options.openWindow == 1 ? TfrmMain::Start::TaskTray
                                                                      : TfrmMain::Start::Window);
    m_splash = std::make_unique<TfrmTitle>();
    m_about = std::make_unique<TfrmAbout>();
    m_launcher->setWindowOpener(LauncherWindow::About, [about = m_about.get()] { about->exec(); });

    // 6
    app().programDir = programDirFrom(m_startDir);

    // 7
    if (!m_options.hideSplash)
        m_splash->show();
    processPendingEvents();

    // 8
    loadDataFiles();

    // 9
    registerFileTypes();
    SetupCommPort(m_launcher->comm1(), app().settings);

    // 10
    setProgress(QStringLiteral("Form Createing..."));
    processPendingEvents();
    m_changeIcon = std::make_unique<TfrmChangeIcon>(m_launcher.get());
    m_launcher->setWindowOpener(LauncherWindow::ChangeIcon,
                                [changeIcon = m_changeIcon.get()] { changeIcon->exec(); });
    m_commWriter = std::make_unique<TCommWriter>(m_launcher->comm1());
    m_engineClock = std::make_unique<RealClock>();
    m_engine = std::make_unique<TransmitEngine>(app(), *m_commWriter, *m_engineClock);
    setTransmitEngine(m_engine.get());
    m_messageDetail = std::make_unique<TfrmMessageDetail>(*m_engine);
    m_engine->setObserver(m_messageDetail.get());
    if (m_hooks.createWindows)
        m_hooks.createWindows();

    // 11
    m_splash->hide();

    // 12: a start in the task tray on a desktop without one shows the
    // launcher after all, and says why.
    if (m_showLauncher || !m_launcher->inTaskTray())
        m_launcher->show();
    if (const QString failure = m_launcher->trayFailure(); !failure.isEmpty())
        ShowMessage(BoxKind::Information, failure);
}

void Startup::setProgress(const QString& text) {
    m_splash->setProgressText(text);
    m_progressLog.append(text);
    Q_EMIT progress(text);
}

void Startup::loadDataFiles() {
    Tables& tables = app().tables;
    const QString& dir = app().programDir;
    const struct {
        const char* text;
        std::function<Status()> load;
    } steps[] = {
        {"Loading Bell.ZDF...", [&] { return LoadBellFile(tables.bell, dir); }},
        {"Loading Convert.ZDF...", [&] { return LoadConvFile(tables.conv, dir); }},
        {"Loading Fixed.ZDF...", [&] { return LoadFixFile(tables.fix, dir); }},
        {"Loading Kind.ZDF...", [&] { return LoadKindFile(tables.kind, dir); }},
        {"Loading User.ZDF...", [&] { return LoadUserFile(tables.user, dir); }},
        {"Loading Group.ZDF...", [&] { return LoadGroupFile(tables.group, dir); }},
        {"Loading Message.ZDF...", [&] { return LoadMessageFile(tables.message, dir); }},
        {"Loading TimeCall.ZDF...", [&] { return LoadTimeCallFile(tables.timeCall, dir); }},
    };
    for (const auto& step : steps) {
        setProgress(QString::fromLatin1(step.text));
        processPendingEvents();
        showFailure(step.load());
    }
    // A protected Next Service password that could not be opened is kept as
    // stored; the user is told once.
    if (const QString warning = takeBellPasswordWarning(); !warning.isEmpty())
        ShowMessage(BoxKind::Warning, warning);
}

void Startup::registerFileTypes() {
    const struct {
        const char* text;
        FileType type;
    } steps[] = {
        {"Saveing ZDF Registry...", FileType::Zdf},
        {"Saveing TCF Registry...", FileType::Tcf},
        {"Saveing ZBF Registry...", FileType::Zbf},
    };
    for (const auto& step : steps) {
        setProgress(QString::fromLatin1(step.text));
        processPendingEvents();
        if (m_hooks.registerFileType)
            showFailure(m_hooks.registerFileType(step.type));
    }
}

StartupHooks programHooks() {
    StartupHooks hooks;
    hooks.readSettings = [](StartupOptions& options) {
        Settings& settings = app().settings;
        for (const QString& warning : LoadSettings(settings))
            ShowMessage(BoxKind::Warning, warning);
        options.openWindow = settings.OpenWindow;
        options.hideSplash = settings.SplushWindowShow;
    };
    hooks.registerFileType = [](FileType type) -> Status {
        const QString& dir = app().programDir;
        switch (type) {
        case FileType::Zdf:
            reportFileTypeFailure(RegisterZdfType(dir));
            break;
        case FileType::Tcf:
            reportFileTypeFailure(RegisterTcfType(dir));
            break;
        case FileType::Zbf:
            reportFileTypeFailure(RegisterZbfType(dir));
            break;
        }
        return {};
    };
    return hooks;
}

Result<QString> startDirFromArguments(const QStringList& arguments, const QString& workingDir) {
    const QString usage = QString::fromUtf8("使い方: zelqa [--dir ディレクトリ]");
    const QString option = QStringLiteral("--dir");
    QString dir;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == option) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return Error{Error::Kind::Invalid,
                             QString::fromUtf8("--dir の後にディレクトリを指定してください。\r") + usage};
            dir = arguments.at(++i);
        } else if (arg.startsWith(option + QLatin1Char('='))) {
            dir = arg.mid(option.size() + 1);
            if (dir.isEmpty())
                return Error{Error::Kind::Invalid,
                             QString::fromUtf8("--dir の後にディレクトリを指定してください。\r") + usage};
        } else {
            return Error{Error::Kind::Invalid, QString::fromUtf8("[%1] 不明な引数です。\r").arg(arg) + usage};
        }
    }
    if (dir.isEmpty())
        return workingDir;
    const QString absolute = QDir(workingDir).absoluteFilePath(dir);
    if (!QFileInfo(absolute).isDir())
        return Error{Error::Kind::NotFound, QString::fromUtf8("[%1] ディレクトリが見つかりませんでした。")
                                                .arg(QDir::toNativeSeparators(dir))};
    return absolute;
}
