/*
 * Moves the entries of a timed-call list between memory and its .TCF file, and deletes that file.
 * Loading, saving and deleting each start at timeCallListPath, which refuses unusable names before
 * the disk is touched and otherwise picks the file. Bytes then pass through the parse and format
 * functions, which need no file. No path is kept between calls, so each one resolves the name
 * again.
 */
#include "store/timecallfile.h"

#include "store/fileformat.h"
#include "store/formatio.h"
#include "store/sjis.h"
#include "store/textfile.h"

#include <QFile>

#include <cerrno>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

// The characters the timed-call editor keeps out of a list name, plus NUL.
constexpr char16_t kForbidden[] = u"\\/:,;*><\"|";

} // namespace

bool hasForbiddenNameChar(const QByteArray& listName) {
    for (qsizetype i = 0; i < listName.size(); i += sjis::charLength(listName, i)) {
        // The cast through unsigned char keeps a byte such as 0xB1 at 0x00B1 instead of
        // sign-extending it where char is signed. The length less 1 leaves out the literal's
        // terminating zero, so a NUL byte is not matched here; timeCallListPath tests for it
        // separately.
        if (sjis::charLength(listName, i) == 1 &&
            std::char_traits<char16_t>::find(kForbidden, std::size(kForbidden) - 1,
                                             char16_t(static_cast<unsigned char>(listName[i]))))
            return true;
    }
    return false;
}

Result<QString> timeCallListPath(const QString& programDir, const QByteArray& listName) {
    const QString name = sjis::toUnicode(listName);
    const auto refuse = [&] {
        return Error{Error::Kind::Invalid,
                     QString::fromUtf8("時刻呼出し名称「%1」はファイル名に使えません。").arg(name)};
    };
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return refuse();
    for (const QChar c : name) {
        if (c.unicode() == 0 ||
            std::char_traits<char16_t>::find(kForbidden, std::size(kForbidden) - 1, c.unicode()))
            return refuse();
    }
    // Bytes that are not Shift-JIS would show as U+FFFD, and two different
    // names could then share one file.
    const Result<QByteArray> back = sjis::fromUnicode(name);
    if (!back.ok() || back.value() != listName)
        return refuse();
    // A list copied from Windows may be spelled "朝.tcf": use that file
    // rather than creating a second one beside it.
    return textfile::findFile(programDir, name + QStringLiteral(".TCF"));
}

Status LoadTimeCallList(TimeCallList& list, const QString& programDir, const QByteArray& listName) {
    // Cleared before the name is checked, so after any failure the list is empty, not still
    // holding its previous entries.
    list.clear();
    const Result<QString> path = timeCallListPath(programDir, listName);
    if (!path.ok())
        return path.error();
    const Result<QByteArray> text = textfile::read(path.value());
    if (!text.ok()) {
        if (text.error().kind == Error::Kind::NotFound)
            return Error{Error::Kind::NotFound,
                         sjis::toUnicode(listName) + QString::fromUtf8(".TCF ファイルが存在しません。")};
        return text.error();
    }
    ParseTimeCallList(list, text.value());
    return {};
}

void ParseTimeCallList(TimeCallList& list, QByteArrayView bytes) {
    list.clear();
    formatio::load(fileformat::kTimeCallList, list, textfile::beforeEndMark(bytes), true);
    // The in-memory columns keep pace with the stored ones.
    while (list.CallFireTime.count() < list.CallDate.count())
        list.CallFireTime.append(QByteArray());
    // Row i must be item i of every column, so both memory-only columns are padded to CallDate's
    // length: three entries read give three empty values in each.
    while (list.CallDone.count() < list.CallDate.count())
        list.CallDone.append(QByteArray());
}

Result<QByteArray> FormatTimeCallList(const TimeCallList& list, const QByteArray& listName) {
    return formatio::format(fileformat::kTimeCallList, list,
                            formatio::columnsOf(fileformat::kTimeCallList, list),
                            sjis::toUnicode(listName) + QStringLiteral(".TCF"));
}

Status SaveTimeCallList(const TimeCallList& list, const QString& programDir, const QByteArray& listName) {
    const Result<QString> path = timeCallListPath(programDir, listName);
    if (!path.ok())
        return path.error();
    // The whole text is built before the file is opened for writing, so a refused value leaves the
    // old file as it was.
    const Result<QByteArray> bytes = FormatTimeCallList(list, listName);
    if (!bytes.ok())
        return bytes.error();
    return textfile::writeAtomically(path.value(), bytes.value());
}

Status DeleteTimeCallListFile(const QString& programDir, const QByteArray& listName) {
    const Result<QString> path = timeCallListPath(programDir, listName);
    if (!path.ok())
        return path.error();
    // unlink removes a symbolic link itself, whereas saving writes through to its target.
    if (::unlink(QFile::encodeName(path.value()).constData()) != 0 && errno != ENOENT) {
        // Copied at once, because building the message may change errno.
        const int err = errno;
        return Error{
            Error::Kind::Io,
            QString::fromUtf8("%1 を削除できませんでした。\r%2").arg(path.value(), systemReason(err))};
    }
    return {};
}
