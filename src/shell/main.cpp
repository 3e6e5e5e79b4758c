// ZELQA's entry: the command line, then the application, the program's
// state and the start-up sequence (see startup.h), then the event loop.

#include "modem/crashhangup.h"
#include "modem/signalbridge.h"
#include "shell/boxpresenter.h"
#include "shell/commandline.h"
#include "shell/helpviewer.h"
#include "shell/signalquit.h"
#include "shell/startup.h"
#include "shell/tfrmmain.h"
#include "shell/zelqaapplication.h"
#include "store/appstate.h"
#include "store/cmdline.h"
#include "store/paths.h"
#include "widgets/messagebox.h"
#include "widgets/popupmenu.h"

#include <QDir>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// While the toolkit starts: a platform that cannot start (no display at
// DISPLAY, say) is a fatal message of the toolkit, which would abort. It is
// told in the program's words and the program ends as it does without a
// display. What else the toolkit says meanwhile is held back and passed on
// once it has started, so a failed start shows only the program's line.
class PlatformStartWatch {
public:
    // exitCode: what the program ends with when the platform cannot start.
    explicit PlatformStartWatch(int exitCode) {
        s_exitCode = exitCode;
        s_previous = qInstallMessageHandler(&PlatformStartWatch::handle);
    }
    ~PlatformStartWatch() {
        qInstallMessageHandler(s_previous);
        for (const Held& held : std::as_const(s_held))
            s_previous ? s_previous(held.type, QMessageLogContext(), held.text) : print(stderr, held.text);
        s_held.clear();
    }
    PlatformStartWatch(const PlatformStartWatch&) = delete;
    PlatformStartWatch& operator=(const PlatformStartWatch&) = delete;

private:
    struct Held {
        QtMsgType type;
        QString text;
    };
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            print(stderr, QStringLiteral("zelqa: ") + unreachableDisplay());
            std::_Exit(s_exitCode);
        }
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        s_held.append({type, category.isEmpty() || category == QLatin1String("default")
                                 ? text
                                 : category + QStringLiteral(": ") + text});
    }
    static inline int s_exitCode = 1;
    static inline QtMessageHandler s_previous = nullptr;
    static inline QList<Held> s_held;
};

} // namespace

int main(int argc, char** argv) {
    // Before anything is opened (signalbridge.h).
    OpenMissingStandardStreams();
    // A crash, of the window layer or anything else, still hangs up a call
    // in progress (crashhangup.h).
    if (!crashhangup::install())
        std::perror("zelqa: クラッシュ時に回線を切る処理を登録できません");
    // A terminal or a pipe that has gone away is no reason to end, least of
    // all during a call.
    std::signal(SIGPIPE, SIG_IGN);

    // Before the toolkit: it needs a display, and these do not.
    const CommandLine command = parseCommandLine(
        QStringList{QStringLiteral("zelqa")} + cmdline::argumentsOf(argc, argv), QDir::currentPath());
    switch (command.action) {
    case CommandLine::Action::Help:
        print(stdout, helpText());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Action::Refuse:
        print(stderr, QStringLiteral("zelqa: ") + command.message);
        // And in a box below when there is a screen: nobody reads standard
        // error of a program started from a desktop launcher.
        if (!canShowBoxes() || !missingDisplay().isEmpty())
            return 2;
        break;
    case CommandLine::Action::Run:
        break;
    }

    // The toolkit would abort without a display (exit 134, in its own
    // words); there is nothing to show the program in, so it says so and ends.
    if (const QString missing = missingDisplay(); !missing.isEmpty()) {
        print(stderr, QStringLiteral("zelqa: ") + missing);
        return 1;
    }

    // Before the toolkit asks for the application's accessible interface.
    installPopupMenuAccessibility();
    // 1: the toolkit and the program's own units. The toolkit gets none of
    // the arguments: they are read above, and it would act on its own
    // options among them (-style, -reverse, even as the DIR of --dir).
    int toolkitArgc = 1;
    std::optional<ZelqaApplication> started;
    {
        const PlatformStartWatch watch(command.action == CommandLine::Action::Refuse ? 2 : 1);
        started.emplace(toolkitArgc, argv);
    }
    ZelqaApplication& application = *started;
    Q_INIT_RESOURCE(icons); // the pictures live in the static shell library
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zelqa.svg")));
    // The menu entry is named after the AppStream id (packaging/CMakeLists.txt).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.zelqa"));
    installWidgetBoxPresenter();
    installHelpPresenter();
    applyJapaneseFont(application);
    installQtTranslations(application);
    if (command.action == CommandLine::Action::Refuse) {
        ShowMessage(BoxKind::Error, command.message);
        return 2;
    }
    // From here a logout or a closed terminal ends the program the way the
    // user would (signalquit.h): a call is hung up, the port's lock removed.
    StopSignals stopSignals;
    if (!stopSignals.isActive())
        print(stderr, QStringLiteral("zelqa: ") + stopSignals.errorString());
    // Without --dir, the user's data directory, filled with the shipped
    // data the first time.
    QString startDir = command.startDir;
    if (startDir.isEmpty()) {
        const Result<datadir::Chosen> chosen = datadir::choose(QString());
        if (!chosen) {
            ShowMessage(BoxKind::Error, chosen.error().message);
            return 1;
        }
        if (!chosen.value().note.isEmpty())
            print(stderr, QStringLiteral("zelqa: ") + chosen.value().note);
        startDir = chosen.value().dir;
    }
    AppState state;

    int code = 1;
    {
        Startup startup(state, startDir, {}, programHooks(state));
        SignalQuit signalQuit([&startup] { return startup.engine(); },
                              [&startup] {
                                  if (TfrmMain* launcher = startup.launcher())
                                      launcher->close();
                              });
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &signalQuit, &SignalQuit::stop);
        try {
            // An unreadable data file has been shown; the program ends.
            if (!startup.run().ok())
                return 1;
            // A signal that came during start-up ends the program now.
            if (signalQuit.signalNumber() != 0)
                return signalQuit.exitCode();
        } catch (const std::exception& error) {
            // Start-up runs outside the event loop, so nothing else would catch it.
            showExceptionBox(error);
            return 1;
        } catch (...) {
            showUnknownExceptionBox();
            return 1;
        }
        // Closing the launcher ends the program even while a modeless window is
        // open, and only that: in the task tray the launcher is hidden, and
        // closing a window opened from the tray menu must not end it.
        QApplication::setQuitOnLastWindowClosed(false);
        QObject::connect(startup.launcher(), &TfrmMain::closed, &application, &QCoreApplication::quit);
        code = ZelqaApplication::exec();
        if (signalQuit.signalNumber() != 0)
            code = signalQuit.exitCode();
    }
    return code;
}
