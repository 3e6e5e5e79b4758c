/*
 * Builds file contents from a kind and a variant number and saves them through the program's own
 * store code. save() is the entry point: it points the registry directory at the target folder,
 * then sends the kind down one of four paths. Data files go from generated text through the
 * matching parser into tables and on to the saver; the timed-call list is parsed the same way,
 * while the hive and the log get their values directly. Nothing depends on the clock or on chance,
 * so separate processes produce equal content.
 */
#include "savecases.h"

#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/sendlog.h"
#include "store/settings.h"
#include "store/tables.h"
#include "store/timecallfile.h"

#include <QDateTime>

namespace savecases {

namespace {

struct KindInfo {
    Kind kind;
    const char* tag;
    const char* fileName;
};

// The lookups below all scan this table, and allKinds() returns its order. A kind without a row
// would be left out of the tests and get an empty tag and file name.
const KindInfo kKinds[] = {
    {Kind::Bell, "BELL", "BELL.ZDF"},
    {Kind::Conv, "CONV", "Convert.ZDF"},
    {Kind::Fix, "FIX", "Fixed.ZDF"},
    {Kind::Pager, "KIND", "KIND.ZDF"},
    {Kind::User, "USER", "USER.ZDF"},
    {Kind::Group, "GROUP", "Group.ZDF"},
    {Kind::Message, "MESSAGE", "MESSAGE.ZDF"},
    {Kind::TimeCall, "TIMECALL", "TIMECALL.ZDF"},
    {Kind::TimeCallList, "TCF", "MORNING.TCF"},
    {Kind::Hive, "HIVE", "HKEY_CURRENT_USER.ini"},
    {Kind::SendLog, "LOG", "ZELQA.LOG"},
};

// Must stay in step with the MORNING.TCF entry above, which is where the tests look for the saved
// list.
const QByteArray kListName = QByteArrayLiteral("MORNING");
// "山田" in Shift-JIS: every row holds double-byte text too.
const QByteArray kYamada = QByteArrayLiteral("\x8e\x52\x93\x63");

int rowCount(int variant) {
    switch (variant) {
    case kFirst:
        return 150;
    case kSecond:
        return 190;
    case kSmall:
        return 8;
    // Takes kHuge, and any other number too, since the child process passes on whatever variant it
    // was given.
    default:
        return 1200;
    }
}

// Variant 1, row 12, column 3 gives "v1r12c3" plus the four name bytes, so no cell is the same in
// two variants.
QByteArray value(int variant, int row, int column) {
    return "v" + QByteArray::number(variant) + "r" + QByteArray::number(row) + "c" +
           QByteArray::number(column) + kYamada;
}

// The file's lines for a variant: every column filled, lists of two pairs
// or members where the format has them.
QByteArray rows(Kind kind, int variant) {
    QByteArray out;
    for (int r = 0; r < rowCount(variant); ++r) {
        QByteArrayList fields;
        fields << QByteArray::number(r) << value(variant, r, 1);
        switch (kind) {
        case Kind::Conv:
        case Kind::Fix:
            // The "2" counts the pairs that follow: columns 3 and 4, then 5 and 6.
            fields << "2" << value(variant, r, 3) << value(variant, r, 4) << value(variant, r, 5)
                   << value(variant, r, 6);
            break;
        case Kind::Group:
            fields << "2"
                   << "u" + QByteArray::number(r) << "u" + QByteArray::number(r + 1);
            break;
        default:
            for (int c = 2; c < 6; ++c)
                fields << value(variant, r, c);
        }
        out += fields.join('\t') + "\r\n";
    }
    return out;
}

Status saveDataFile(Kind kind, const QString& dir, int variant) {
    Tables tables;
    const QByteArray bytes = rows(kind, variant);
    // Bell is the starting value because its case below sets none.
    DataFile file = DataFile::Bell;
    switch (kind) {
    case Kind::Bell:
        ParseBellFile(tables.bell, bytes);
        break;
    case Kind::Conv:
        ParseConvFile(tables.conv, bytes);
        file = DataFile::Conv;
        break;
    case Kind::Fix:
        ParseFixFile(tables.fix, bytes);
        file = DataFile::Fix;
        break;
    case Kind::Pager:
        ParseKindFile(tables.kind, bytes);
        file = DataFile::Kind;
        break;
    case Kind::User:
        ParseUserFile(tables.user, bytes);
        file = DataFile::User;
        break;
    case Kind::Group:
        ParseGroupFile(tables.group, bytes);
        file = DataFile::Group;
        break;
    case Kind::Message:
        ParseMessageFile(tables.message, bytes);
        file = DataFile::Message;
        break;
    // Only TimeCall gets here, as save() handles the list, the hive and the log itself.
    default:
        ParseTimeCallFile(tables.timeCall, bytes);
        file = DataFile::TimeCall;
        break;
    }
    // Names just the one file, because the other tables are empty here and the tests expect no
    // other file in the folder.
    return saveDataFiles(tables, dir, {file});
}

Settings settingsOf(int variant) {
    Settings s;
    s.UsesCommPort = variant;
    // Variants 0, 1 and 2 give 40 "A", 80 "B" and 120 "C" after the ATZ; kHuge gives 60000 "D".
    s.StartAtCommand = "ATZ" + QByteArray(variant == kHuge ? 60000 : 40 * (variant + 1), 'A' + char(variant));
    s.OutTransmissionExec = QStringLiteral("viewer-%1").arg(variant);
    s.NormalDetail = variant % 2 == 0;
    return s;
}

QByteArray logMessage(int variant) {
    // A long message: the line spans more than one write when writes are cut short.
    return "msg" + QByteArray::number(variant) + QByteArray(variant == kHuge ? 70000 : 1500, 'm') + kYamada;
}

// Handed to WriteSendLog as its clock. logLine() spells out the same moment as text, so change
// both together.
QDateTime logTime() {
    return QDateTime(QDate(2026, 12, 20), QTime(9, 5, 3));
}

} // namespace

QList<Kind> allKinds() {
    QList<Kind> out;
    for (const KindInfo& k : kKinds)
        out.append(k.kind);
    return out;
}

QString tagOf(Kind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.tag);
    return {};
}

// The match is case-sensitive, and *kind is left untouched when it fails.
bool kindFromTag(const QString& tag, Kind* kind) {
    for (const KindInfo& k : kKinds) {
        if (tag == QLatin1String(k.tag)) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

QString fileNameOf(Kind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return QString::fromUtf8(k.fileName);
    return {};
}

// The name and the number take 4 bytes each, hence 13 and 11 spaces.
QByteArray logLine(int variant) {
    // As WriteSendLog lays it out: date, time, name padded to 17 bytes,
    // number padded to 15, message.
    return "26/12/20 09:05:03 " + kYamada + QByteArray(13, ' ') + "0312" + QByteArray(11, ' ') +
           logMessage(variant) + "\r\n";
}

Status save(Kind kind, const QString& dir, int variant) {
    // Set on every call because SaveSettings is given no folder, and one test process saves into
    // many.
    qputenv("ZELQA_REGISTRY_DIR", dir.toLocal8Bit());
    switch (kind) {
    case Kind::TimeCallList: {
        TimeCallList list;
        QByteArray bytes;
        for (int r = 0; r < rowCount(variant); ++r) {
            // The day runs from 1 to 28 and starts over at row 28, so the date stays valid for any
            // row count.
            bytes += "2026/12/" + QByteArray::number(1 + r % 28) + "\t09:00\t" + QByteArray::number(r % 7) +
                     "\t" + value(variant, r, 3) + "\t" + value(variant, r, 4) + "\t" +
                     QByteArray::number(r % 2) + "\r\n";
        }
        ParseTimeCallList(list, bytes);
        return SaveTimeCallList(list, dir, kListName);
    }
    case Kind::Hive:
        return SaveSettings(settingsOf(variant));
    case Kind::SendLog:
        return WriteSendLog(Settings(), dir, logMessage(variant), "0312", kYamada, logTime);
    default:
        return saveDataFile(kind, dir, variant);
    }
}

} // namespace savecases
