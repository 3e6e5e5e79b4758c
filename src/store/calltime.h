#pragma once

// Dates and times of timed-call entries, and the fixed-width columns of the
// timed-call windows' rows.
//
// An entry keeps its send date and time as the user typed them ("2026/01/05",
// "9:5"): leading zeros optional, nothing else allowed. Everything that reads
// them goes through parseSendTime, so the editor's entry check and the
// waiting logic agree on what is a date: a text that is not one (month 13,
// letters, 24:00) is refused there, never taken for some other moment. The
// fire time set when waiting starts lives in CallFireTime as
// "yyyy/MM/dd HH:mm:ss" (formatFireTime / parseFireTime).

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>

namespace calltime {

// "1998/12/5" or "1998/12/05": year 1 to 9999, a real day of that month.
std::optional<QDate> parseDate(QByteArrayView text);
// "9:5" or "09:05": hour 0 to 23, minute 0 to 59.
std::optional<QTime> parseTime(QByteArrayView text);
// Both, as a local date and time with seconds zero; an invalid QDateTime
// when either cannot be read.
QDateTime parseSendTime(QByteArrayView date, QByteArrayView time);

// The fire time as CallFireTime keeps it, and back (invalid when unreadable).
QByteArray formatFireTime(const QDateTime& time);
QDateTime parseFireTime(QByteArrayView text);
// "yyyy/mm/dd hh:nn" as the waiting window shows it.
QByteArray shownFireTime(const QDateTime& time);

// The moment with its seconds (and milliseconds) dropped.
QDateTime toMinute(const QDateTime& time);

// text cut to width bytes, never inside a double-byte character, or padded
// with spaces to it: a column of a row in the fixed-pitch lists.
QByteArray fixedWidth(QByteArrayView text, int width);

} // namespace calltime
