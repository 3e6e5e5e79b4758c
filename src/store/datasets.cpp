/*
 * Ties each DataFile value to its file name, progress text, table, loader and saver, and runs
 * reloads and saves of a whole set through those mappings. A reload clears the tables of the set,
 * then loads file by file in the caller's order and sorts each failure into one to go past or one
 * that ends it. A save walks its list the same way and stops at the first error. The rows live in
 * the caller's Tables. The switches have no default label, so a compiler can point out an
 * enumerator that was added but not handled.
 */
#include "store/datasets.h"

#include "store/datafiles.h"
#include "store/fileformat.h"

QString dataFileName(DataFile file) {
    switch (file) {
    case DataFile::Bell:
        return QString::fromLatin1(zdf::kBellFile);
    case DataFile::Conv:
        return QString::fromLatin1(zdf::kConvFile);
    case DataFile::Fix:
        return QString::fromLatin1(zdf::kFixFile);
    case DataFile::Kind:
        return QString::fromLatin1(zdf::kKindFile);
    case DataFile::User:
        return QString::fromLatin1(zdf::kUserFile);
    case DataFile::Group:
        return QString::fromLatin1(zdf::kGroupFile);
    case DataFile::Message:
        return QString::fromLatin1(zdf::kMessageFile);
    case DataFile::TimeCall:
        return QString::fromLatin1(zdf::kTimeCallFile);
    }
    return {};
}

QString loadingText(DataFile file) {
    // The splash has always spelt these in mixed case, unlike the files.
    switch (file) {
    case DataFile::Bell:
        return QStringLiteral("Loading Bell.ZDF...");
    case DataFile::Conv:
        return QStringLiteral("Loading Convert.ZDF...");
    case DataFile::Fix:
        return QStringLiteral("Loading Fixed.ZDF...");
    case DataFile::Kind:
        return QStringLiteral("Loading Kind.ZDF...");
    case DataFile::User:
        return QStringLiteral("Loading User.ZDF...");
    case DataFile::Group:
        return QStringLiteral("Loading Group.ZDF...");
    case DataFile::Message:
        return QStringLiteral("Loading Message.ZDF...");
    case DataFile::TimeCall:
        return QStringLiteral("Loading TimeCall.ZDF...");
    }
    return {};
}

namespace {

// Gives the table as its base class, so that the reload can clear it without knowing which columns
// it has.
TableBase& tableOf(Tables& t, DataFile file) {
    switch (file) {
    case DataFile::Bell:
        return t.bell;
    case DataFile::Conv:
        return t.conv;
    case DataFile::Fix:
        return t.fix;
    case DataFile::Kind:
        return t.kind;
    case DataFile::User:
        return t.user;
    case DataFile::Group:
        return t.group;
    case DataFile::Message:
        return t.message;
    case DataFile::TimeCall:
        return t.timeCall;
    }
    // There is no table to hand back for a value outside the enumerators, so reaching this point
    // is undefined behaviour in a release build; file must be a real DataFile.
    Q_UNREACHABLE();
}

Status load(Tables& t, const QString& dir, DataFile file) {
    switch (file) {
    case DataFile::Bell:
        return LoadBellFile(t.bell, dir);
    case DataFile::Conv:
        return LoadConvFile(t.conv, dir);
    case DataFile::Fix:
        return LoadFixFile(t.fix, dir);
    case DataFile::Kind:
        return LoadKindFile(t.kind, dir);
    case DataFile::User:
        return LoadUserFile(t.user, dir);
    case DataFile::Group:
        return LoadGroupFile(t.group, dir);
    case DataFile::Message:
        return LoadMessageFile(t.message, dir);
    case DataFile::TimeCall:
        return LoadTimeCallFile(t.timeCall, dir);
    }
    // A default Status counts as success, as at the end of saveDataFiles.
    return {};
}

Status save(const Tables& t, const QString& dir, DataFile file) {
    switch (file) {
    case DataFile::Bell:
        return SaveBellFile(t.bell, dir);
    case DataFile::Conv:
        return SaveConvFile(t.conv, dir);
    case DataFile::Fix:
        return SaveFixFile(t.fix, dir);
    case DataFile::Kind:
        return SaveKindFile(t.kind, dir);
    case DataFile::User:
        return SaveUserFile(t.user, dir);
    case DataFile::Group:
        return SaveGroupFile(t.group, dir);
    case DataFile::Message:
        return SaveMessageFile(t.message, dir);
    case DataFile::TimeCall:
        return SaveTimeCallFile(t.timeCall, dir);
    }
    return {};
}

} // namespace

// Example: Bell, Conv and User are asked for and Conv is missing. With goOnWhenMissing true, User
// is still loaded, missing holds one error and status stays ok. With it false, the reload ends at
// Conv and User stays empty from the clearing loop.
ReloadOutcome reloadDataFiles(Tables& tables, const QString& programDir, const QList<DataFile>& files,
                              const ReloadReport& report) {
    ReloadOutcome outcome;
    // Every table of the set is emptied first, so a reload that ends early
    // never leaves the rows of an earlier opening behind.
    for (const DataFile file : files)
        tableOf(tables, file).clear();
    for (const DataFile file : files) {
        // Both callbacks are optional, and calling an empty std::function would throw.
        if (report.progress)
            report.progress(loadingText(file));
        Status loaded = load(tables, programDir, file);
        if (loaded.ok())
            continue;
        if (loaded.error().kind == Error::Kind::NotFound && report.goOnWhenMissing) {
            outcome.missing.append(loaded.error());
            if (report.missing)
                report.missing(loaded.error());
            continue;
        }
        // Leaving here skips the password warning below, so the outcome carries the error alone.
        outcome.status = std::move(loaded);
        return outcome;
    }
    outcome.passwordWarning = takeBellPasswordWarning();
    return outcome;
}

// Files written before a failure are not rolled back: with Conv, Fix and Group, a failing Fix
// leaves the new Conv on disk and Group untried.
Status saveDataFiles(const Tables& tables, const QString& programDir, const QList<DataFile>& files) {
    for (const DataFile file : files)
        if (Status saved = save(tables, programDir, file); !saved)
            return saved;
    return {};
}
