#pragma once

// The command lines of ZELQA's programs, in one style. Long options as GNU
// programs take them ("--dir DIR" or "--dir=DIR"), "-h" for "--help", "--"
// ending the options. --help, and --version where the command takes it
// (Syntax::version), win wherever they stand (except as the value of another
// option), so they answer even beside a mistake.
// An unknown option, a missing value, a value given to a switch or an
// argument the program takes none of is refused with the option as typed and
// a hint to the help; the program puts its name in front and exits with
// kUsage.
//
// Only the program's own options are read: the toolkit is never handed the
// arguments, so no toolkit option is taken or listed, and each program writes
// its help text itself.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace cmdline {

// The exit status of bad usage, the same for every program.
inline constexpr int kUsage = 2;

struct Option {
    QString name;      // "--dir"
    QString valueName; // "DIR"; empty for a switch
    // Whether "--dir=" or "--dir ''" counts as given; false makes an empty
    // value a missing one.
    bool emptyAllowed = true;
};

enum class Positionals {
    None,             // every argument that is not an option is refused
    Any,              // kept in positional, options may come between them
    FirstEndsOptions, // the first (a command word) and everything after it go to positional
};

struct Syntax {
    QString command;       // what the hint names: "zelqa-page", "zelqa-page send"
    QList<Option> options; // besides --help and -h, which every command takes
    bool version = true;   // whether --version is one of them
    Positionals positionals = Positionals::None;
};

struct Parsed {
    bool help = false;
    bool version = false;
    // What is wrong, with the hint to the help; empty when nothing is.
    QString error;
    QStringList positional;
    // The options given, in order, by name; a switch has an empty value.
    QList<std::pair<QString, QString>> given;

    bool isSet(const QString& name) const;
    // The value given last ("" when none).
    QString value(const QString& name) const;
    QStringList values(const QString& name) const;
};

// arguments without the program's name.
Parsed parse(const QStringList& arguments, const Syntax& syntax);

// "使い方は zelqa-page --help で確かめてください。"
QString helpHint(const QString& command);

// The program's arguments as the system passed them (argv, without the
// program's name).
QStringList argumentsOf(int argc, char** argv);

} // namespace cmdline
