#pragma once

// The desktop program's command line, decided before the toolkit starts:
// QApplication needs a display and aborts without one, and "zelqa --help"
// or "zelqa --version" in a terminal or a script must work all the same.
// Their texts go to standard output; an argument that is not ours is told on
// standard error (and in a box as well when there is a screen to show one).
// The style is every program's (store/cmdline.h).

#include "store/result.h"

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
    QString startDir; // Run: "" for the user's data directory (store/paths.h)
    QString message;  // Refuse: what is wrong, with the hint to --help
};

// arguments: the program's, its name first. --help (-h) and --version win
// wherever they stand (except as the DIR of --dir); otherwise the rules of
// startDirFromArguments.
CommandLine parseCommandLine(const QStringList& arguments, const QString& workingDir);

// The directory ProgramDir is taken from, from the program's arguments (the
// program name first): DIR of "--dir DIR" or "--dir=DIR" (relative to the
// working directory), or "" without --dir: the user's data directory. An
// unknown option or argument, a missing DIR or a directory that does not
// exist is an error with a message for the user.
Result<QString> startDirFromArguments(const QStringList& arguments, const QString& workingDir);

QString helpText();
QString versionText();

// Why the program cannot show its windows, or "" when it may try: no
// display named for the platform the toolkit would use. Checked before
// QApplication, which aborts without one; offscreen, minimal and the other
// platforms without a display are passed through.
QString missingDisplay();

// The text for a platform that was named but could not be started (the
// toolkit found no display at DISPLAY, say).
QString unreachableDisplay();

// Whether a box can be shown: a display to connect to, and not one of the
// platforms without a screen (offscreen, minimal), where a box would wait for
// an answer nobody can give.
bool canShowBoxes();
