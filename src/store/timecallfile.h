#pragma once

// Timed-call list files: ProgramDir + list name + ".TCF", one entry per line,
// six tab-separated fields (date, time, lag, user, message, reverse), Shift-JIS
// with CR LF; an empty list is an empty file. The columns are described in
// fileformat.h; lines are read and files replaced as textfile.h says (any
// line end, links saved through, a file the user may not write kept). When
// the file of a list is missing, one whose name matches ignoring ASCII case
// ("朝.tcf") is used instead.
//
// A list name comes from TIMECALL.ZDF or from the user; one that is empty,
// "." or "..", or holds a path separator or one of \ / : , ; * > " < | never
// becomes a path: every function here refuses it (Error::Kind::Invalid).

#include "store/result.h"
#include "store/tables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The time-lag choices, by the index an entry keeps in CallLag: the text the
// timed-call windows show, and the bound of the random shift of the send time
// in millionths of a day (the shift is less than the bound, either way).
struct TimeLagChoice {
    const char* text; // UTF-8
    int shiftBound;
};
inline constexpr TimeLagChoice kTimeLagChoices[] = {
    {"なし", 0},      {"± 1分", 694},   {"± 5分", 3472},  {"±10分", 6944},
    {"±20分", 13888}, {"±30分", 20833}, {"±60分", 41666},
};

// True when the name holds one of the characters \ / : , ; * > " < |, compared
// as whole characters: a double-byte character never matches by its second
// byte (the 0x5C of "ソ" is not a backslash).
bool hasForbiddenNameChar(const QByteArray& listName);

// The file of a list (under its own spelling or one found ignoring ASCII
// case), or an error when the name cannot be a file name.
Result<QString> timeCallListPath(const QString& programDir, const QByteArray& listName);

// Empties the list, then reads the file; CallFireTime and CallDone are empty
// for every entry. Blank lines are skipped.
Status LoadTimeCallList(TimeCallList& list, const QString& programDir, const QByteArray& listName);
// Replaces the file (atomically) with the six stored fields of every entry.
// A value holding a tab, CR or LF is refused (Error::Kind::Invalid naming the
// list, the entry and the column) and nothing is written.
Status SaveTimeCallList(const TimeCallList& list, const QString& programDir, const QByteArray& listName);
// The same on a list file's bytes instead of the file: ParseTimeCallList
// empties the list and reads the bytes as LoadTimeCallList reads the file's;
// FormatTimeCallList gives the bytes SaveTimeCallList would write (listName
// only names the list in its error).
void ParseTimeCallList(TimeCallList& list, QByteArrayView bytes);
Result<QByteArray> FormatTimeCallList(const TimeCallList& list, const QByteArray& listName);
// Deletes the list's file (a file already gone is not an error).
Status DeleteTimeCallListFile(const QString& programDir, const QByteArray& listName);
