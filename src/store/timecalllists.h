#pragma once

// The saved timed-call lists as the editor works on them: the names in
// TimeCallTable (TIMECALL.ZDF), one .TCF file per name, and the entries of
// the one list held in memory (TimeCallList).
//
// A name and its file are kept in step. Creating a list writes its file
// first, so a name the file system will not take (one too long for a file
// name) is never listed; when TIMECALL.ZDF then cannot be written, the new
// row is dropped and the new file deleted again, since a file alone is a
// list no one can choose. Deleting goes the other way round: the file
// first, and only once it is gone the name.
//
// Entries are checked before they are stored: a date or time that is not
// one (month 13, letters, 24:00) is refused, so nothing unreadable is ever
// armed. Date and time are stored as typed ("2026/01/05", "9:5").
//
// Nothing here shows anything: a refusal comes back as an Error whose
// message is the text the user is to read.

#include "store/result.h"
#include "store/tables.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class TimeCallLists {
public:
    // One entry as the edit area holds it.
    struct Entry {
        QString year;
        QString month;
        QString day;
        QString hour;
        QString minute;
        int lag = -1;           // index of kTimeLagChoices; -1 for none
        qsizetype userRow = -1; // row of UserTable; -1 for none
        QByteArray message;
        bool reverse = false;
    };

    // What deleting a list did. removed is false when its file could not be
    // deleted: nothing changed, error says why. removed is true with an
    // error when the file and the name are gone but TIMECALL.ZDF could not
    // be written.
    struct Removal {
        bool removed = false;
        std::optional<Error> error;
    };

    // tables: the names, the list in memory, and the users and pager types
    // the entry rows show. Both are kept by reference.
    TimeCallLists(Tables& tables, const QString& programDir);

    // ---- the lists ----
    qsizetype listCount() const;
    QByteArray listName(qsizetype k) const;
    // Empties the list in memory, then loads list k from its file. A file
    // that is not there is an error naming it (Error::Kind::NotFound); the
    // list in memory stays empty on every error.
    Status open(qsizetype k);
    // Writes the list in memory as list k's file.
    Status save(qsizetype k) const;
    // Why the user's name for a new list cannot be taken, if it cannot:
    // forbidden characters, a name in use (typed is the name as typed, for
    // the message), a name that cannot be a file name.
    Status checkNewName(const QByteArray& name, const QString& typed) const;
    // Saves the list in memory as a new list of that name (checked first)
    // and lists it under a new TimeCallId; on an error nothing is left of
    // it, neither its row nor its file.
    Status create(const QByteArray& name);
    Removal remove(qsizetype k);

    // ---- the entries of the list in memory ----
    qsizetype entryCount() const;
    void clearEntries();
    // The six stored fields (CallDate ... CallReverse) of the entry, or the
    // first thing wrong with it, in the order the edit area is read.
    Result<QList<QByteArray>> checkEntry(const Entry& entry) const;
    // Stores the entry as entry r, or appends it when r is entryCount();
    // on an error (checkEntry's) nothing changes.
    Status putEntry(qsizetype r, const Entry& entry);
    // Exchanges the six stored fields of entries r and s.
    void exchangeEntries(qsizetype r, qsizetype s);
    void deleteEntry(qsizetype r);
    // Entry r as the edit area shows it: date and time as numbers without
    // leading zeros, or as stored when they do not read (an edited file);
    // -1 for a lag or user that names none.
    Entry shownEntry(qsizetype r) const;

    // The row of entry r in the fixed-pitch list: six columns counted in
    // bytes (date and time, lag, name, pager number, pager type, message),
    // which line up under headerRow().
    QByteArray entryRow(qsizetype r) const;
    static QByteArray headerRow();
    static constexpr int kRowBytes = 17 + 10 + 17 + 16 + 20 + 30;

private:
    Tables& m_tables;
    const QString& m_programDir;
};
