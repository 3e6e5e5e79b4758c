#pragma once

// Where ZELQA keeps things: its configuration directory, and the data
// directory every program works in.
//
// The data directory (the data files, the send log, the timed-call lists,
// the gateway's queue) is the one named with --dir; without it, the user's
// own, $XDG_DATA_HOME/zelqa (~/.local/share/zelqa). The first program that
// starts on the user's directory while it holds no data file copies in the
// data shipped with the program, so a new user finds pager types, messages
// and an example user to start from, and the installed files are never
// changed. A directory that holds a data file is the user's and is never
// written over.

#include "store/result.h"

#include <QString>

// ZELQA's configuration directory: $ZELQA_REGISTRY_DIR when set (tests and
// portable installs), otherwise <user config dir>/ZELQA. Created on demand
// with mode 0700.
QString configDir();

// ProgramDir from a directory: absolute, always ending in "/".
QString programDirFrom(const QString& dir);

namespace datadir {

// The user's data directory: $XDG_DATA_HOME/zelqa, or ~/.local/share/zelqa
// when XDG_DATA_HOME is unset or not an absolute path (as the XDG base
// directory rules have it, and as the desktop launcher reads it).
QString userDir();

// The directory of the shipped data, or "" when there is none: the first of
// <program dir>/../share/zelqa/data (an installed tree, under any prefix),
// <program dir>/../../share/zelqa/data (the build tree, which keeps a copy at
// its top, two levels above each program) and zelqa/data in each of the
// system's data directories ($XDG_DATA_DIRS) that holds a data file.
QString shippedDir();

// Whether dir holds a data file or a timed-call list (*.ZDF, *.TCF, in any
// case).
bool holdsDataFiles(const QString& dir);

enum class Seeding {
    InUse,          // dir already held data files: left as it was
    Seeded,         // the shipped data was copied in
    NothingShipped, // no shipped data to copy: dir holds none
};

// Makes dir (mode 0700, like the rest of a user's private data) when it is
// missing, then, when it holds no data file, copies in each data file of
// shipped ("" for none). A file already there is never written over, so
// two programs starting at once, or a file made meanwhile, lose nothing.
// Each file is copied under a temporary name and renamed into place, so an
// interrupted copy leaves no half-written data file behind.
Result<Seeding> seed(const QString& dir, const QString& shipped);

// The data directory a program works in, as ProgramDir (ending in "/"),
// with a line for standard error saying what first use did ("" when nothing).
struct Chosen {
    QString dir;
    QString note;
};

// The directory of --dir (option, relative to the working directory), which
// must exist; or, without --dir (option empty), the user's directory, made
// and seeded from the shipped data on first use.
Result<Chosen> choose(const QString& option);

// The lines a command-line program adds to "[USER.ZDF] ファイルが見つかりませんでした。":
// where it looked, and how to name another directory.
QString searchedHint(const QString& dir);

} // namespace datadir
