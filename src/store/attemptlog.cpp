/*
 * Writes and reads a tab-separated text record of paging attempts. appendAttempts() turns a batch
 * into escaped lines and writes them in one go; readAttemptHistory() splits such lines, drops the
 * broken and the paged ones and gives the rest in file order. Both depend on the same field order,
 * outcome codes and escapes, so a change on one side must be made on the other, with files already
 * written in mind.
 */
#include "store/attemptlog.h"

#include "store/sjis.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Counts the closing "." too and must match the list in appendAttempts(): the reader skips lines
// with another number of fields.
constexpr qsizetype kFields = 10;
const char kEndField[] = ".";

QString outcomeCode(HistoryRow::Outcome outcome) {
    switch (outcome) {
    case HistoryRow::Outcome::Paged:
        return u8("paged");
    case HistoryRow::Outcome::Unconfirmed:
        return u8("unconfirmed");
    case HistoryRow::Outcome::MaybePaged:
        return u8("maybe-paged");
    case HistoryRow::Outcome::NotPaged:
        return u8("not-paged");
    }
    return u8("not-paged");
}

bool outcomeOfCode(const QByteArray& code, HistoryRow::Outcome* outcome) {
    static const std::pair<const char*, HistoryRow::Outcome> codes[] = {
        {"paged", HistoryRow::Outcome::Paged},
        {"unconfirmed", HistoryRow::Outcome::Unconfirmed},
        {"maybe-paged", HistoryRow::Outcome::MaybePaged},
        {"not-paged", HistoryRow::Outcome::NotPaged},
    };
    for (const auto& [text, value] : codes)
        if (code == text) {
            *outcome = value;
            return true;
        }
    return false;
}

// Can work byte by byte because the bytes of a multi-byte UTF-8 character are all 0x80 or above
// and never look like one of the four escaped ones. Afterwards a raw tab or LF in the file can
// only be a separator: a, tab, b is written as the four bytes a, backslash, t, b.
QByteArray escaped(const QString& text) {
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // A lone backslash at the end of a field stands for itself.
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        switch (field.at(++i)) {
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        // A doubled backslash comes back as one here; an unknown pair just loses its backslash.
        default:
            out += field.at(i);
        }
    }
    return QString::fromUtf8(out);
}

// Unique across the processes writing the same record: the time, the process
// and a count within it.
QString newId(const QDateTime& when) {
    // fetchAndAddRelaxed() gives the old value, so the first id of a process ends in "-1". Relaxed
    // order is enough, as the numbers need only differ.
    static QAtomicInteger<quint32> count;
    return QStringLiteral("%1-%2-%3")
        .arg(when.toMSecsSinceEpoch())
        .arg(QCoreApplication::applicationPid())
        .arg(count.fetchAndAddRelaxed(1) + 1);
}

QString recordPath(const QString& programDir) {
    return QDir(programDir).filePath(attemptLogFileName());
}

} // namespace

QString attemptLogFileName() {
    return QStringLiteral("ZELQAATTEMPTS.LOG");
}

Result<QStringList> appendAttempts(const QString& programDir, const QList<Attempt>& attempts,
                                   const QString& source) {
    QStringList keys;
    if (attempts.isEmpty())
        return keys;
    const QString path = recordPath(programDir);
    // Reading is needed as well as appending, to look at the last byte below. The owner-only
    // permissions take effect when this open creates the file.
    QFile file(path);
    // Unbuffered: the lines go out in one write, whole, in append mode.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Error{Error::Kind::Io, u8("試行の記録 %1 を開けません: %2").arg(path, file.errorString())};

    QByteArray lines;
    // A line cut short by a writer that was killed is closed off, so this
    // call's first line starts whole.
    if (const qint64 size = file.size(); size > 0 && file.seek(size - 1)) {
        // A stump becomes a short line that the reader skips; one that lacked just its line end
        // becomes whole. The seek does not move the write, which append mode puts at the end of
        // the file.
        char last = 0;
        if (file.read(&last, 1) == 1 && last != '\n')
            lines += '\n';
    }
    for (const Attempt& attempt : attempts) {
        const QString id = newId(attempt.when);
        keys.append(QStringLiteral("attempt:") + id);
        const QList<QByteArray> fields = {
            escaped(id),
            escaped(attempt.when.toString(Qt::ISODateWithMs)),
            escaped(outcomeCode(attempt.outcome)),
            escaped(attempt.reasonCode),
            escaped(source),
            escaped(sjis::toUnicode(attempt.name)),
            escaped(sjis::toUnicode(attempt.number)),
            escaped(sjis::toUnicode(attempt.message)),
            escaped(attempt.reason),
            QByteArray(kEndField),
        };
        lines += fields.join('\t') + '\n';
    }
    // A short write counts as a failure too; no keys are returned then, although some lines may be
    // in the file.
    if (file.write(lines) != lines.size())
        return Error{Error::Kind::Io, u8("試行の記録 %1 に書き込めません: %2").arg(path, file.errorString())};
    return keys;
}

HistoryRows readAttemptHistory(const QString& programDir, QString* error) {
    HistoryRows rows;
    const QString path = recordPath(programDir);
    QFile file(path);
    if (!file.exists())
        return rows;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u8("試行の記録 %1 を読めません: %2").arg(path, file.errorString());
        return rows;
    }
    const QByteArray content = file.readAll();
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            break; // cut last line
        const QByteArray line = content.mid(start, end - start);
        start = end + 1;
        // Split before unescaping: a tab inside a field is still backslash and t here and cannot
        // be taken for a separator.
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != kFields || fields.last() != kEndField)
            continue;
        HistoryRow row;
        if (!outcomeOfCode(fields.at(2), &row.outcome) || row.outcome == HistoryRow::Outcome::Paged)
            continue;
        row.when = QDateTime::fromString(unescaped(fields.at(1)), Qt::ISODateWithMs).toLocalTime();
        if (!row.when.isValid())
            continue;
        // Built like the key appendAttempts() returns, so a row can be found by that key.
        row.key = QStringLiteral("attempt:") + unescaped(fields.at(0));
        row.recipient = unescaped(fields.at(5));
        row.number = unescaped(fields.at(6));
        row.message = unescaped(fields.at(7));
        row.reason = unescaped(fields.at(8));
        row.origin = HistoryRow::Origin::Attempts;
        rows.append(row);
    }
    return rows;
}
