#pragma once

// The desktop program's command line, decided before the toolkit starts:
// QApplication needs a display and aborts without one, and "zelqa --help"
// or "zelqa --version" in a terminal or a script must work all the same.
// Their texts go to standard output; an argument that is not ours is told on
// standard error (and in a box as well when there is a screen to show one).

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action {
        Run,     // start the program in startDir
        Help,    // print helpText(), exit 0
        Version, // print versionText(), exit 0
        Refuse,  // print message on standard error, exit 2
    };
    Action action = Action::Run;
    QString startDir;
    QString message; // Refuse: what is wrong, with the usage line
};

// arguments: the program's, its name first. --help (-h) and --version win
// wherever they stand (except as the DIR of --dir); otherwise the rules of
// startDirFromArguments (startup.h).
CommandLine parseCommandLine(const QStringList& arguments, const QString& workingDir);

QString helpText();
QString versionText();

// Whether a box can be shown: a display to connect to, and not one of the
// platforms without a screen (offscreen, minimal), where a box would wait for
// an answer nobody can give.
bool canShowBoxes();
