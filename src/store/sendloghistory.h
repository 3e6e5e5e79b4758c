#pragma once

// Reading the send log back as rows of the send history.
//
// The log is the one store/sendlog.h writes: Shift-JIS, two header lines,
// then one line per message sent: the date ("yy/MM/dd"), the time
// ("HH:mm:ss"), the recipient padded to 17 bytes, the number padded to 15
// bytes and the message. Logs are kept for years and copied between
// machines, so reading forgives what a writer or an editor did to them:
//
// - LF, CR LF and CR line ends all read (textfile::forEachLine);
// - a line cut short (a writer killed, a copy cut off) gives a row with
//   as much of the date, time, recipient and number as it still holds;
// - a line whose columns do not sit at their bytes (extra spaces, a
//   recipient longer than its column, another program's spacing) is read
//   by its words instead: date, time, the recipient up to the first word
//   that is a pager number, that number, and the rest as the message;
// - a line that reads as neither keeps its whole text as the message, so no
//   line of the file is lost. Only empty lines and the header lines are
//   skipped (also where a header sits inside the file, as when logs were
//   joined).
//
// Two-digit years 70-99 are 1970-1999, 00-69 are 2000-2069. A row's time is
// the local date and time with the local offset from UTC it had then
// (Qt::OffsetFromUTC): the same moment and wall-clock reading as local time,
// read without asking the C library's time zone code for every line. Every row is
// Outcome::Paged from Origin::SendLog, keyed "log:<line number>" (the first
// line of the file is 1), so the key of a line stays the same as the log
// grows.

#include "store/history.h"
#include "store/result.h"

#include <QByteArrayView>
#include <QString>

// The rows of the log's text (the file's bytes).
HistoryRows parseSendLogHistory(QByteArrayView bytes);

// The rows of the log at path. A log that does not exist yet has no rows;
// one that cannot be read gives the error (naming the file).
Result<HistoryRows> readSendLogHistory(const QString& path);
