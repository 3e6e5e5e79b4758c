#pragma once

// The send log: one line for every message sent to a recipient, appended to
// ProgramDir + "OutTransmissionName" in Shift-JIS with CR LF line ends.
//
// A new file starts with a two-line header; each line is the date
// ("yy/MM/dd"), the time ("HH:mm:ss"), the recipient padded with spaces to
// 17 bytes, the pager number padded to 15 bytes, and the message. The file is
// opened and closed for every line and only ever grows, but for one thing: a
// line left cut short at its end by a writer that was killed is taken back
// before the next line is added, so each line of the log is whole or absent.
//
// "OutTransmissionName" must be a bare file name: a name that is empty, "."
// or "..", or that holds a "/" or "\", is refused with a message, so the log
// can never be written or opened outside ProgramDir.

#include "store/result.h"
#include "store/settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The current local time; tests hand in a fixed one.
using LogClock = std::function<QDateTime()>;

// ProgramDir + "OutTransmissionName", or the message why that name cannot be
// used (Error::Kind::Invalid). programDir is absolute and ends in "/".
Result<QString> sendLogPath(const Settings& settings, const QString& programDir);

// Appends one line for message, number and name (Shift-JIS bytes as handed to
// the engine), creating the file with its header first when it does not
// exist. Does nothing when "OutTransmission" is off. A write that fails is
// undone (the file keeps exactly what it held, a file this call created is
// removed) and the error names the file and the system's reason.
Status WriteSendLog(const Settings& settings, const QString& programDir, const QByteArray& message,
                    const QByteArray& number, const QByteArray& name, const LogClock& clock = {});

// Starts a program without a shell; the error says why it could not be started.
using ProcessStarter = std::function<Status(const QString& program, const QStringList& arguments)>;

// Shows the log in the viewer "OutTransmissionExec": the text is split into
// program and arguments as a shell splits words, and the log's full path is
// added as one more argument of its own, so no file name can change what
// runs. A stored "NotePad.exe" that is not on the PATH becomes "xdg-open".
// start defaults to QProcess::startDetached. Reports a log that does not
// exist yet, an empty viewer and a viewer that cannot be started.
Status OpenSendLog(const Settings& settings, const QString& programDir, const ProcessStarter& start = {});

// The two header lines, without their line ends (Shift-JIS).
QByteArray sendLogHeaderLine1();
QByteArray sendLogHeaderLine2();
