#pragma once

// Reloading and saving a set of data files, with the boxes that go with it.
//
// Every place that (re)reads data files does it the same way: empty the
// tables, load the files in a fixed order, tell the user about a missing file
// (its table stays empty and the program works on) and, once, about Next
// Service passwords that could not be opened. A file that is there but cannot
// be read is different: its table is empty although the file is not, and
// saving that table would replace the user's file with nothing. The reload
// therefore ends with that file's error, and the caller decides what it
// means (start-up ends the program, a settings editor does not open).

#include "store/result.h"
#include "store/tables.h"

#include <QList>
#include <QString>

#include <functional>

enum class DataFile { Bell, Conv, Fix, Kind, User, Group, Message, TimeCall };

// The name the file is opened under in ProgramDir ("BELL.ZDF").
QString dataFileName(DataFile file);
// The start-up's progress text for loading it ("Loading Bell.ZDF...").
QString loadingText(DataFile file);

struct ReloadReport {
    // Called before each file is loaded, with its loadingText().
    std::function<void(const QString& text)> progress;
    // A missing file: shown in an error box and the reload goes on (true),
    // or it ends the reload with its error (false, for the command line).
    bool missingInBox = true;
    // Where the password warning goes; a warning box when unset.
    std::function<void(const QString& warning)> passwordWarning;
};

// Empties the tables of files and loads them again, in the order given.
// Ends at a file that exists but cannot be read (or, with missingInBox
// false, at a missing one) and returns its error; that table and the later
// ones are then empty. The password warning comes only after a reload that
// succeeded.
Status reloadDataFiles(Tables& tables, const QString& programDir, const QList<DataFile>& files,
                       const ReloadReport& report = {});

// Writes the files in the order given and stops at the first that cannot be
// written, leaving it and the later ones as they were on disk.
Status saveDataFiles(const Tables& tables, const QString& programDir, const QList<DataFile>& files);
