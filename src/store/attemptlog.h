#pragma once

// The record of attempts: every page the desktop program or zelqa-page tried
// to send, with how it ended, in ProgramDir + "ZELQAATTEMPTS.LOG" beside the
// send log. The send log keeps only what was sent, in the fixed columns other
// tools read; this file adds the attempts that were refused, failed, not
// confirmed or cut off, so the send history can show them.
//
// The file is UTF-8, one line per attempt, only ever appended to. A line is
// ten tab-separated fields: the attempt's id, the time (ISO 8601 with the
// offset), the outcome ("paged", "unconfirmed", "maybe-paged", "not-paged"),
// the engine's reason code, the program that wrote it, the recipient, the
// number, the message, the reason in words, and "." closing the line. A
// backslash, tab, CR or LF inside a field is written "\\", "\t", "\r", "\n".
//
// Appending never waits for the disk (no sync: a lost line costs a history
// entry, never a call) and one call appends all its lines with a single
// write in append mode, so the desktop program and zelqa-page may both write
// at once. A writer killed mid-line leaves a line without its closing "."
// and line end: the next writer starts on a fresh line, and the reader skips
// every line that is not whole. The file may be deleted at any time; the
// next attempt starts a new one.

#include "store/history.h"
#include "store/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One attempt to page one recipient with one message.
struct Attempt {
    QDateTime when;     // local time
    QByteArray name;    // Shift-JIS, as handed to the engine
    QByteArray number;  // Shift-JIS
    QByteArray message; // Shift-JIS
    HistoryRow::Outcome outcome = HistoryRow::Outcome::Paged;
    QString reason;     // empty when paged
    QString reasonCode; // the engine's reason code ("busy", ...); empty when paged
};

// "ZELQAATTEMPTS.LOG"
QString attemptLogFileName();

// Appends attempts to ProgramDir's record, written by source ("zelqa",
// "zelqa-page"). Returns each attempt's key ("attempt:<id>", in the order
// given), or the error naming the file; nothing is retried or shown.
Result<QStringList> appendAttempts(const QString& programDir, const QList<Attempt>& attempts,
                                   const QString& source);

// The attempts of ProgramDir's record that did not page (a paged attempt is
// in the send log already), oldest first, as rows of origin Attempts. A
// missing file gives no rows and no error; a file that cannot be read gives
// no rows and the error in *error (when given).
HistoryRows readAttemptHistory(const QString& programDir, QString* error = nullptr);
