#pragma once

// Reloading and saving a set of data files.
//
// Every place that (re)reads data files does it the same way: empty the
// tables, load the files in a fixed order, go on past a missing file (its
// table stays empty and the program works on) and, once, note the Next
// Service passwords that could not be opened. A file that is there but
// cannot be read is different: its table is empty although the file is
// not, and saving that table would replace the user's file with nothing.
// The reload therefore ends with that file's error, and the caller decides
// what it means (start-up ends the program, a settings editor does not
// open). Nothing here shows anything: the reload returns what it could not
// load and why (ReloadOutcome), and the caller tells the user (the windows
// through widgets/outcomeboxes.h, the tools on standard error).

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
    // A missing file: its table stays empty and the reload goes on (true),
    // or it ends the reload with its error (false, for the command line).
    bool goOnWhenMissing = true;
    // Told of each missing file the reload goes on past, at once, before the
    // next file's progress text (start-up shows its box there). The file is
    // in ReloadOutcome::missing all the same.
    std::function<void(const Error& missing)> missing;
};

// What a reload could not load, and why.
struct ReloadOutcome {
    // The error of the file that ended the reload (a file that exists but
    // cannot be read, or a missing one with goOnWhenMissing false); that
    // table and the later ones are then empty.
    Status status;
    // The missing files the reload went on past, in load order, each with
    // its message ("[CONVERT.ZDF] ファイルが見つかりませんでした。").
    QList<Error> missing;
    // The Next Service passwords that could not be opened
    // (takeBellPasswordWarning); only after a reload that went through,
    // empty when there were none.
    QString passwordWarning;

    bool ok() const { return status.ok(); }
};

// Empties the tables of files and loads them again, in the order given.
ReloadOutcome reloadDataFiles(Tables& tables, const QString& programDir, const QList<DataFile>& files,
                              const ReloadReport& report = {});

// Writes the files in the order given and stops at the first that cannot be
// written, leaving it and the later ones as they were on disk.
Status saveDataFiles(const Tables& tables, const QString& programDir, const QList<DataFile>& files);
