#include "store/timecallfile.h"

#include "store/sjis.h"
#include "store/textfile.h"

#include <QFile>

#include <array>
#include <iterator>
#include <string>
#include <cerrno>

#include <unistd.h>

namespace {

// The characters the timed-call editor keeps out of a list name, plus NUL.
constexpr char16_t kForbidden[] = u"\\/:,;*><\"|";

QByteArray bytesOf(QByteArrayView v) {
    return v.isEmpty() ? QByteArray() : v.toByteArray();
}

} // namespace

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
    return programDir + name + QStringLiteral(".TCF");
}

Status LoadTimeCallList(TimeCallList& list, const QString& programDir, const QByteArray& listName) {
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
    list.reserve(textfile::lineCountHint(text.value()));
    std::array<QByteArrayView, 6> values;
    textfile::forEachLine(text.value(), [&](QByteArrayView line) {
        if (line.isEmpty())
            return;
        textfile::splitFields(line, values.data(), 6);
        list.CallDate.append(bytesOf(values[0]));
        list.CallTime.append(bytesOf(values[1]));
        list.CallLag.append(bytesOf(values[2]));
        list.CallUser.append(bytesOf(values[3]));
        list.CallMessage.append(bytesOf(values[4]));
        list.CallReverse.append(bytesOf(values[5]));
        list.CallFireTime.append(QByteArray());
        list.CallDone.append(QByteArray());
    });
    return {};
}

Status SaveTimeCallList(const TimeCallList& list, const QString& programDir, const QByteArray& listName) {
    const Result<QString> path = timeCallListPath(programDir, listName);
    if (!path.ok())
        return path.error();
    const ColumnList* const stored[] = {&list.CallDate, &list.CallTime,    &list.CallLag,
                                        &list.CallUser, &list.CallMessage, &list.CallReverse};
    QByteArray out;
    qsizetype size = 0;
    for (const ColumnList* c : stored)
        for (const QByteArray& v : *c)
            size += v.size() + 1;
    out.reserve(size + list.rowCount());
    for (qsizetype r = 0; r < list.rowCount(); ++r) {
        for (int i = 0; i < 6; ++i) {
            const QByteArray& v = stored[i]->at(r);
            Q_ASSERT(!v.contains('\t') && !v.contains('\r') && !v.contains('\n'));
            if (i)
                out.append('\t');
            out.append(v);
        }
        out.append("\r\n", 2);
    }
    return textfile::writeAtomically(path.value(), out);
}

Status DeleteTimeCallListFile(const QString& programDir, const QByteArray& listName) {
    const Result<QString> path = timeCallListPath(programDir, listName);
    if (!path.ok())
        return path.error();
    if (::unlink(QFile::encodeName(path.value()).constData()) != 0 && errno != ENOENT) {
        const int err = errno;
        return Error{
            Error::Kind::Io,
            QString::fromUtf8("%1 を削除できませんでした。\r%2").arg(path.value(), systemReason(err))};
    }
    return {};
}
