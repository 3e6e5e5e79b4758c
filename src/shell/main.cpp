// ZELQA's entry: the command line, then the application, the process-wide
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
#include "widgets/messagebox.h"
#include "widgets/popupmenu.h"

#include <QDir>
#include <QIcon>

#include <csignal>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    // Before anything is opened (signalbridge.h).
    OpenMissingStandardStreams();
    // A crash, of the window layer or anything else, still hangs up a call
    // in progress (crashhangup.h).
    crashhangup::install();
    // A terminal or a pipe that has gone away is no reason to end, least of
    // all during a call.
    std::signal(SIGPIPE, SIG_IGN);

    // Before the toolkit: it needs a display, and these do not.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = parseCommandLine(arguments, QDir::currentPath());
    switch (command.action) {
    case CommandLine::Action::Help:
        print(stdout, helpText());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Action::Refuse:
        print(stderr, QStringLiteral("zelqa: ") +
                          QString(command.message).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        // And in a box below when there is a screen: nobody reads standard
        // error of a program started from a desktop launcher.
        if (!canShowBoxes())
            return 2;
        break;
    case CommandLine::Action::Run:
        break;
    }

    // Before the toolkit asks for the application's accessible interface.
    installPopupMenuAccessibility();
    // 1: the toolkit and the program's own units.
    ZelqaApplication application(argc, argv);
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
    AppState state;
    setApp(&state);

    int code = 1;
    {
        Startup startup(command.startDir, {}, programHooks());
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
    setApp(nullptr);
    return code;
}
