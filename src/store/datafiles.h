#pragma once

// The eight data files in ProgramDir, one table each.
//
// Format shared by all: Shift-JIS text, one row per line, fields separated by
// single tabs, CR LF line ends, no header and no quoting. Each file's columns
// are described once, in fileformat.h. Reading ends a line at an LF, a CR LF
// or a lone CR (see textfile.h) and stops at a 0x1A byte. A loader appends to
// its table (callers that reload clear the table first), one row per line (an
// empty line is a row of empty values).
//
// Field i of a line goes to column i. On a line with more fields than its
// format, the field after the last tab goes to the last column and the ones
// between are dropped (a BELL.ZDF line of 18 fields loses field 17); a line
// with fewer fields gets empty values for the columns it lacks, so the
// columns always stay of equal length. Convert.ZDF and Fixed.ZDF hold ID,
// name, the pair count (not used when reading; written from the lists) and
// then code and text of each pair; a table without pairs is written
// "ID TAB name TAB 0 TAB", and a code whose text is missing gets an empty
// text, so the two lists of a row stay of equal length. Group.ZDF holds ID,
// name, the member count and the members; a group without members is written
// "ID TAB name TAB 0".
//
// A file is looked for under its own name and, when that is missing, under
// the same name in any ASCII case (bell.zdf); the saver writes back to the
// file found, so no second file appears beside it.
//
// A saver writes the whole new file beside the old one and then replaces it
// in one step, so a failed save leaves the previous file as it was. It writes
// nothing when a value holds a tab, CR or LF (Error::Kind::Invalid naming the
// file, the row and the column), when the file exists but the user may not
// write it, or when it cannot be written; a symbolic link is saved through
// to its target.
//
// The Next Service password (field 16 of BELL.ZDF) is stored protected with a
// per-user key (see secretbox.h). In memory BellPassWord holds the password
// as typed. LoadBellFile opens every protected field; a plain field (a file
// written without protection) is taken as it is and is sealed by the next
// SaveBellFile. A protected field that cannot be opened (key missing or
// damaged, data damaged) stays in the table exactly as read, so the next save
// writes it back unchanged: LoadBellFile still succeeds, and the text to show
// about it is kept for takeBellPasswordWarning(). A password is never
// replaced by an empty one, and SaveBellFile writes nothing when it cannot
// protect a typed password (no usable key).
//
// Every function returns a Status whose error message is the text to show the
// user: for a missing file the program's own "[BELL.ZDF] ファイルが見つかり
// ませんでした。" (Error::Kind::NotFound), otherwise the file's name and the
// system's reason. A file that exists but cannot be read is Error::Kind::Io.

#include "store/fileformat.h"
#include "store/result.h"
#include "store/tables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

Status LoadBellFile(BellTable& table, const QString& programDir);
Status LoadConvFile(ConvTable& table, const QString& programDir);
Status LoadFixFile(FixTable& table, const QString& programDir);
Status LoadKindFile(KindTable& table, const QString& programDir);
Status LoadUserFile(UserTable& table, const QString& programDir);
Status LoadGroupFile(GroupTable& table, const QString& programDir);
Status LoadMessageFile(MessageTable& table, const QString& programDir);
Status LoadTimeCallFile(TimeCallTable& table, const QString& programDir);

Status SaveBellFile(const BellTable& table, const QString& programDir);
// The message about protected passwords the last loads could not open, or ""
// (and clears it). Each such field is reported only once per run, however
// often BELL.ZDF is reloaded; the start-up shows it in a warning box.
QString takeBellPasswordWarning();
Status SaveConvFile(const ConvTable& table, const QString& programDir);
Status SaveFixFile(const FixTable& table, const QString& programDir);
Status SaveKindFile(const KindTable& table, const QString& programDir);
Status SaveUserFile(const UserTable& table, const QString& programDir);
Status SaveGroupFile(const GroupTable& table, const QString& programDir);
Status SaveMessageFile(const MessageTable& table, const QString& programDir);
Status SaveTimeCallFile(const TimeCallTable& table, const QString& programDir);

// The same on a file's bytes instead of the file, for checking the format
// without a disk: Parse* appends what the loader reads from those bytes (cut
// at 0x1A, any line ends; ParseBellFile opens the protected passwords) and
// Format* gives the bytes the saver would write, or the error it would report
// (FormatBellFile seals the typed passwords).
void ParseBellFile(BellTable& table, QByteArrayView bytes);
void ParseConvFile(ConvTable& table, QByteArrayView bytes);
void ParseFixFile(FixTable& table, QByteArrayView bytes);
void ParseKindFile(KindTable& table, QByteArrayView bytes);
void ParseUserFile(UserTable& table, QByteArrayView bytes);
void ParseGroupFile(GroupTable& table, QByteArrayView bytes);
void ParseMessageFile(MessageTable& table, QByteArrayView bytes);
void ParseTimeCallFile(TimeCallTable& table, QByteArrayView bytes);

Result<QByteArray> FormatBellFile(const BellTable& table);
Result<QByteArray> FormatConvFile(const ConvTable& table);
Result<QByteArray> FormatFixFile(const FixTable& table);
Result<QByteArray> FormatKindFile(const KindTable& table);
Result<QByteArray> FormatUserFile(const UserTable& table);
Result<QByteArray> FormatGroupFile(const GroupTable& table);
Result<QByteArray> FormatMessageFile(const MessageTable& table);
Result<QByteArray> FormatTimeCallFile(const TimeCallTable& table);
