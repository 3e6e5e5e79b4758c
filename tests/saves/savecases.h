#pragma once

// The saves the killed-save and disk-full tests exercise: every data file, a
// timed-call list, the settings hive and the send log, each with a few
// variants of its content. Shared by the test and by the child process it
// kills, so both write exactly the same bytes.

#include "store/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace savecases {

enum class Kind { Bell, Conv, Fix, Pager, User, Group, Message, TimeCall, TimeCallList, Hive, SendLog };

// Variants: kFirst and kSecond are large enough to need many writes when
// writes are cut short; kSmall and kHuge are for a filesystem that holds the
// one and not the other.
enum Variant { kFirst = 0, kSecond = 1, kSmall = 2, kHuge = 3 };

QList<Kind> allKinds();
QString tagOf(Kind kind);
// False when tag names no kind.
bool kindFromTag(const QString& tag, Kind* kind);

// The file the save writes, inside dir (the program directory, which the
// tests also use as the settings directory).
QString fileNameOf(Kind kind);

// True for the send log, which is appended to rather than replaced.
inline bool isAppended(Kind kind) {
    return kind == Kind::SendLog;
}

// The variant a save in a loop takes turns with kFirst: kSecond, and for the
// send log kHuge, whose line takes long enough to write that kills land
// inside it.
inline int loopVariant(Kind kind) {
    return isAppended(kind) ? kHuge : kSecond;
}

// Saves the variant into dir (ending in "/") the way the program does: a
// data file through its saver, the list through SaveTimeCallList, the hive
// through SaveSettings, and one line appended to the send log. Sets
// ZELQA_REGISTRY_DIR to dir.
Status save(Kind kind, const QString& dir, int variant);

// The send log's line for a variant, with its CR LF.
QByteArray logLine(int variant);

} // namespace savecases
