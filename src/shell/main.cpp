// ZELQA's entry: the application, the process-wide state and the start-up
// sequence (see startup.h), then the event loop.

#include "shell/boxpresenter.h"
#include "shell/helpviewer.h"
#include "shell/startup.h"
#include "shell/tfrmmain.h"
#include "shell/zelqaapplication.h"
#include "store/appstate.h"
#include "store/messagebox.h"

#include <QDir>
#include <QIcon>

int main(int argc, char** argv) {
    // 1: the toolkit and the program's own units.
    ZelqaApplication application(argc, argv);
    Q_INIT_RESOURCE(icons); // the pictures live in the static shell library
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zelqa.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelqa")); // packaging/zelqa.desktop
    installWidgetBoxPresenter();
    installHelpPresenter();
    applyJapaneseFont(application);
    AppState state;
    setApp(&state);

    const Result<QString> startDir =
        startDirFromArguments(QCoreApplication::arguments(), QDir::currentPath());
    if (!startDir) {
        ShowMessage(BoxKind::Error, startDir.error().message);
        return 2;
    }

    int code = 1;
    {
        Startup startup(startDir.value(), {}, programHooks());
        try {
            // An unreadable data file has been shown; the program ends.
            if (!startup.run().ok())
                return 1;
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
    }
    setApp(nullptr);
    return code;
}
