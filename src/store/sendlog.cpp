#include "store/sendlog.h"

#include "store/sjis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The size of the log's whole lines: the file's size, or where its last
// line end is when the file stops inside a line. A ZELQA killed while it
// wrote a line leaves such a cut line; 0 when not even the header is whole.
Result<qint64> wholeLinesSize(int fd, qint64 size) {
    char block[4096];
    for (qint64 end = size; end > 0;) {
        const qint64 start = std::max<qint64>(0, end - qint64(sizeof block));
        const ssize_t n = ::pread(fd, block, size_t(end - start), off_t(start));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error{Error::Kind::Io, systemReason(errno)};
        }
        if (n != end - start)
            return Error{Error::Kind::Io, systemReason(EIO)};
        const void* lf = ::memrchr(block, '\n', size_t(n));
        if (lf)
            return start + (static_cast<const char*>(lf) - block) + 1;
        end = start;
    }
    return 0;
}

QByteArray padded(QByteArray text, qsizetype width) {
    while (text.size() < width)
        text.append(' ');
    return text;
}

Status startDetached(const QString& program, const QStringList& arguments) {
    if (!program.contains(QLatin1Char('/')) && QStandardPaths::findExecutable(program).isEmpty()) {
        return Error{
            Error::Kind::NotFound,
            QString::fromUtf8("送信ログを表示するプログラム「%1」が見つかりませんでした。").arg(program)};
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return {};
    return Error{Error::Kind::Io,
                 QString::fromUtf8("送信ログを表示するプログラム「%1」を起動できませんでした。\r%2")
                     .arg(program, process.errorString())};
}

} // namespace

QByteArray sendLogHeaderLine1() {
    return sjis::fromUnicodeLiteral(
        QString::fromUtf8(" 送信日   送信時      送信相手       ベル番号      送信メッセージ"));
}

QByteArray sendLogHeaderLine2() {
    return QByteArrayLiteral(
        "--------+--------+----------------+--------------+-----------------------------");
}

Result<QString> sendLogPath(const Settings& settings, const QString& programDir) {
    const QString& name = settings.OutTransmissionName;
    if (name.isEmpty()) {
        return Error{Error::Kind::Invalid, QString::fromUtf8("送信ログのファイル名が設定されていません。\rオ"
                                                             "プション設定でファイル名を指定してください。")};
    }
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0))) {
        return Error{
            Error::Kind::Invalid,
            QString::fromUtf8(
                "送信ログのファイル名「%1」は使えません。\rフォルダを含まないファイル名を指定してください。")
                .arg(name)};
    }
    return programDir + name;
}

Status WriteSendLog(const Settings& settings, const QString& programDir, const QByteArray& message,
                    const QByteArray& number, const QByteArray& name, const LogClock& clock) {
    if (!settings.OutTransmission)
        return {};
    Result<QString> path = sendLogPath(settings, programDir);
    if (!path)
        return path.error();

    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    QString time = now.time().toString(QStringLiteral("H:mm:ss"));
    if (time.size() == 7)
        time.prepend(QLatin1Char('0'));
    QByteArray line = sjis::fromUnicodeLiteral(now.date().toString(QStringLiteral("yy/MM/dd"))) + ' ' +
                      sjis::fromUnicodeLiteral(time) + ' ' + padded(name, 17) + padded(number, 15) + message +
                      kLineEnd;

    const QString shown = QDir::toNativeSeparators(path.value());
    QFile file(path.value());
    bool existed = file.exists();
    // Append also for the writer that creates it: another may add its line
    // between the creation and this writer's lock.
    const auto open = [&file](bool exists) {
        return file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered |
                         (exists ? QIODevice::NotOpen : QIODevice::NewOnly));
    };
    bool opened = open(existed);
    if (!opened && !existed && file.exists()) {
        // Another writer (the gateway's next modem) created it a moment ago:
        // this line goes after its line.
        existed = true;
        opened = open(true);
    }
    if (!opened) {
        return Error{Error::Kind::Io,
                     QString::fromUtf8("送信ログ「%1」を開けないため、送信の記録を書き込めませんでした。\r%2")
                         .arg(shown, file.errorString())};
    }
    // Another ZELQA or zelqa-page may be adding a line right now: wait for
    // it, so its line is whole before the end of the file is looked at.
    while (::flock(file.handle(), LOCK_EX) != 0 && errno == EINTR) {
    }
    // A line cut short by a killed writer is taken back before this one is
    // added, so every line of the log stays whole; a log cut inside its
    // header (or created and never written) gets the header again. A file
    // this call created may already hold the line of a writer that came
    // first: the header then is already there.
    const Result<qint64> whole = wholeLinesSize(file.handle(), file.size());
    if (!whole) {
        return Error{
            Error::Kind::Io,
            QString::fromUtf8("送信ログ「%1」を読み込めないため、送信の記録を書き込めませんでした。\r%2")
                .arg(shown, whole.error().message)};
    }
    const qint64 oldSize = whole.value();
    if (oldSize < file.size() && !file.resize(oldSize)) {
        return Error{Error::Kind::Io,
                     QString::fromUtf8("送信ログ「%1」に送信の記録を書き込めませんでした。\r%2")
                         .arg(shown, file.errorString())};
    }
    if (oldSize == 0)
        line.prepend(sendLogHeaderLine1() + kLineEnd + sendLogHeaderLine2() + kLineEnd);

    // Written straight to the descriptor: QFile reports a short write
    // without the system's reason.
    int err = 0;
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(file.handle(), line.constData() + done, size_t(line.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        done += n;
    }
    if (err == 0 && ::fsync(file.handle()) != 0 && errno != EINVAL)
        err = errno;
    if (err == 0)
        return {};

    // Take back a partly written line, so the file holds only whole lines.
    const QString reason = systemReason(err);
    if (existed || oldSize > 0) {
        file.resize(oldSize);
        file.close();
    } else {
        file.close();
        file.remove();
    }
    return Error{
        Error::Kind::Io,
        QString::fromUtf8("送信ログ「%1」に送信の記録を書き込めませんでした。\r%2").arg(shown, reason)};
}

Status OpenSendLog(const Settings& settings, const QString& programDir, const ProcessStarter& start) {
    Result<QString> path = sendLogPath(settings, programDir);
    if (!path)
        return path.error();
    if (!QFileInfo::exists(path.value())) {
        return Error{Error::Kind::NotFound, QString::fromUtf8("送信ログ「%1」はまだありません。")
                                                .arg(QDir::toNativeSeparators(path.value()))};
    }

    QStringList words = QProcess::splitCommand(settings.OutTransmissionExec);
    if (words.isEmpty()) {
        return Error{
            Error::Kind::Invalid,
            QString::fromUtf8(
                "送信ログを表示するプログラムが設定されていません。\rオプション設定で指定してください。")};
    }
    // The Windows viewer of old settings files: hand the log to the desktop's
    // viewer instead (its options mean nothing there).
    if (words.first().compare(QLatin1String("NotePad.exe"), Qt::CaseInsensitive) == 0 &&
        QStandardPaths::findExecutable(words.first()).isEmpty()) {
        words = {QStringLiteral("xdg-open")};
    }
    const QString program = words.takeFirst();
    words.append(path.value());
    return start ? start(program, words) : startDetached(program, words);
}
