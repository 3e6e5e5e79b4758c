#pragma once

// The rows the send history shows, as CSV: UTF-8 with a byte order mark (so
// spreadsheet programs set to a Japanese code page read it as UTF-8), a
// header row, CR LF line ends, and a field quoted (its quotes doubled) when
// it holds a comma, a quote, a CR or an LF, as RFC 4180 has it. A
// recipient, message or reason that starts like a spreadsheet formula (=, +,
// -, @, a tab or a CR) gets a ' in front, so opening the file runs nothing.

#include <QByteArray>

class HistoryModel;

QByteArray historyCsv(const HistoryModel& model);
