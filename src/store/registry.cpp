#include "store/registry.h"

#include "store/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A save's work file is ".<hive>.zelqa-tmp-XXXXXX" (as the data files'
// are named), with QSettings' ".lock" and its own temporary file behind it:
// plainly ours, and found again by removeRegistryLeftovers.
QString workPrefix(Hive hive) {
    return QLatin1Char('.') + Registry::hiveFileName(hive) + QStringLiteral(".zelqa-tmp-");
}

// Stands for the unnamed value in a key's group; a real value named "@" is
// encoded as "%40" and cannot meet it.
const QString kDefaultValueName = QStringLiteral("@");

QString encodeComponent(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'%':
            out += QStringLiteral("%25");
            break;
        case u'/':
            out += QStringLiteral("%2F");
            break;
        case u'\\':
            out += QStringLiteral("%5C");
            break;
        case u'@':
            out += QStringLiteral("%40");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// "\SoftWare\VESK\ZELQA" -> "SoftWare/VESK/ZELQA" (QSettings' own separator).
QString groupOf(const QString& keyPath) {
    const QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QStringList encoded;
    encoded.reserve(parts.size());
    for (const QString& p : parts)
        encoded.append(encodeComponent(p));
    return encoded.join(QLatin1Char('/'));
}

QString settingsKey(const QString& keyPath, const QString& name) {
    const QString group = groupOf(keyPath);
    const QString leaf = name.isEmpty() ? kDefaultValueName : encodeComponent(name);
    return group.isEmpty() ? leaf : group + QLatin1Char('/') + leaf;
}

// QSettings only says "AccessError" (and, in Qt 6.4, reports success when the
// final flush of a small file fails); find the system's reason by trying what
// a save does: reach the directory and write a file of about that size there.
QString writeFailureReason(const QString& fileName, qint64 size) {
    const QByteArray dir = QFile::encodeName(QFileInfo(fileName).absolutePath());
    struct stat st {};
    if (::stat(dir.constData(), &st) != 0)
        return systemReason(errno);
    if (!S_ISDIR(st.st_mode))
        return systemReason(ENOTDIR);
    QByteArray probe = dir + "/.zelqa-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return systemReason(errno);
    int err = 0;
    const std::vector<char> block(4096, ' ');
    for (qint64 written = 0; written < size + 4096 && err == 0;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0)
            err = errno;
        else
            written += n;
    }
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    ::unlink(probe.constData());
    return err != 0 ? systemReason(err) : QString::fromUtf8("原因は分かりません。");
}

Error writeError(const QString& fileName, const QString& reason) {
    return Error{Error::Kind::Io, QString::fromUtf8("設定ファイル「%1」に書き込めませんでした。\r%2")
                                      .arg(QDir::toNativeSeparators(fileName), reason)};
}

using ValueMap = QMap<QString, QVariant>;

struct ParsedIni {
    ValueMap values;
    bool wellFormed = true; // false: some lines could not be read and are not in values
};

// Every key and value of an INI text, parsed by QSettings from a file of a
// name never used before. QSettings keeps every file it has seen in a
// process-wide cache, trusted as long as size and time stamp look the same,
// so the real hive file is never opened through it.
Result<ParsedIni> parseIni(const QByteArray& bytes) {
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("zelqa-ini-XXXXXX.ini")));
    if (!file.open()) {
        return Error{
            Error::Kind::Io,
            QString::fromUtf8("作業用の一時ファイルを作成できませんでした。\r%1").arg(file.errorString())};
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file.handle(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            return Error{Error::Kind::Io,
                         QString::fromUtf8("作業用の一時ファイルに書き込めませんでした。\r%1")
                             .arg(systemReason(errno))};
        }
        done += n;
    }
    file.close();
    ParsedIni parsed;
    const QSettings ini(file.fileName(), QSettings::IniFormat);
    const QStringList keys = ini.allKeys(); // parses the file; status() tells how that went
    parsed.wellFormed = ini.status() == QSettings::NoError;
    for (const QString& k : keys)
        parsed.values.insert(k, ini.value(k));
    return parsed;
}

// The hive file's bytes: empty when it does not exist; nullopt when it exists
// but cannot be read (it must then not be replaced).
std::optional<QByteArray> readHive(const QString& fileName, QString* reason) {
    const QFileInfo info(fileName);
    if (info.isDir()) {
        *reason = systemReason(EISDIR);
        return std::nullopt;
    }
    QFile file(fileName);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

Registry::Registry(Hive hive) : Registry(hive, configDir()) {}

Registry::Registry(Hive hive, const QString& dir)
    : m_hive(hive), m_fileName(QDir(dir).filePath(hiveFileName(hive))) {}

QString Registry::hiveFileName(Hive hive) {
    return hive == Hive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER.ini")
                                     : QStringLiteral("HKEY_LOCAL_MACHINE.ini");
}

RegistryView Registry::read() const {
    QString reason;
    const std::optional<QByteArray> bytes = readHive(m_fileName, &reason);
    if (!bytes)
        return RegistryView();
    return parse(*bytes);
}

RegistryView Registry::parse(const QByteArray& bytes) {
    RegistryView view;
    if (bytes.isEmpty())
        return view;
    // A hand-edited file with a broken line still gives the lines it has.
    Result<ParsedIni> parsed = parseIni(bytes);
    if (parsed)
        view.m_values = std::move(parsed).value().values;
    return view;
}

std::optional<QString> RegistryView::value(const QString& key, const QString& name) const {
    const auto it = m_values.constFind(settingsKey(key, name));
    if (it == m_values.constEnd())
        return std::nullopt;
    // A hand-written value with commas comes back as a list.
    if (it->typeId() == QMetaType::QStringList)
        return it->toStringList().join(QLatin1Char(','));
    return it->toString();
}

Status Registry::setValue(const QString& key, const QString& name, const QString& value) {
    return setValues({RegistryValue{key, name, value}});
}

// The new file is made beside the hive file (mode 0600: the user's hive holds
// the login digest), written by QSettings, read back and checked, and only
// then put in place of the old one, so a failure leaves the old file whole.
Status Registry::setValues(const QList<RegistryValue>& values) {
    QString reason;
    const std::optional<QByteArray> old = readHive(m_fileName, &reason);
    if (!old)
        return writeError(m_fileName, reason);
    Result<ParsedIni> parsed = old->isEmpty() ? Result<ParsedIni>(ParsedIni()) : parseIni(*old);
    if (!parsed)
        return writeError(m_fileName, parsed.error().message);
    // A file with lines that do not parse is not replaced: those lines would
    // be lost. It was edited by hand; it is mended by hand.
    if (!parsed.value().wellFormed) {
        return writeError(
            m_fileName,
            QString::fromUtf8(
                "ファイルに読み取れない行があります。ファイルを直してから設定し直してください。"));
    }
    const ValueMap stored = std::move(parsed).value().values;
    ValueMap map = stored;
    for (const RegistryValue& v : values)
        map.insert(settingsKey(v.key, v.name), v.value);
    // Every start-up registers the file types again: a hive that already
    // holds every value is left alone, not rewritten and synced to disk.
    if (map == stored)
        return {};

    QByteArray temp = QFile::encodeName(QFileInfo(m_fileName).dir().filePath(workPrefix(m_hive))) + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return writeError(m_fileName, systemReason(errno));
    ::close(fd);
    const QString tempName = QFile::decodeName(temp);
    auto fail = [&](const QString& why) {
        ::unlink(temp.constData());
        QFile::remove(tempName + QStringLiteral(".lock"));
        return writeError(m_fileName, why);
    };

    {
        QSettings ini(tempName, QSettings::IniFormat);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return fail(writeFailureReason(m_fileName, old->size()));
    }

    QFile written(tempName);
    if (!written.open(QIODevice::ReadOnly))
        return fail(written.errorString());
    const QByteArray bytes = written.readAll();
    written.close();
    const Result<ParsedIni> check = parseIni(bytes);
    if (!check || !check.value().wellFormed || check.value().values != map)
        return fail(writeFailureReason(m_fileName, bytes.size() + old->size()));

    const int syncFd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (syncFd < 0 || ::fsync(syncFd) != 0) {
        const int err = errno;
        if (syncFd >= 0)
            ::close(syncFd);
        return fail(systemReason(err));
    }
    ::close(syncFd);
    if (::rename(temp.constData(), QFile::encodeName(m_fileName).constData()) != 0)
        return fail(systemReason(errno));
    return {};
}

namespace {

// Removes the regular files of dir that match one of the patterns, that
// wanted() accepts by name and that were last changed over a minute ago.
// The patterns keep a large temporary folder from being looked at file by
// file.
template <class Wanted> void removeOldFiles(const QString& dir, const QStringList& patterns, Wanted wanted) {
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - 60;
    const QDir directory(dir);
    const QStringList names = directory.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!wanted(name))
            continue;
        const QByteArray path = QFile::encodeName(directory.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= cutoff ||
            st.st_uid != ::geteuid())
            continue;
        ::unlink(path.constData());
    }
}

} // namespace

void removeRegistryLeftovers(const QString& dir) {
    const QStringList prefixes = {workPrefix(Hive::CurrentUser), workPrefix(Hive::LocalMachine)};
    removeOldFiles(dir, {prefixes.at(0) + QLatin1Char('*'), prefixes.at(1) + QLatin1Char('*')},
                   [&](const QString& name) {
                       return name.startsWith(prefixes.at(0)) || name.startsWith(prefixes.at(1));
                   });
    // The new key secretbox writes under "secret.key.new<hex>" and links into
    // place, left by a process killed before it could remove its name.
    static const QRegularExpression keyWork(QStringLiteral("^secret\\.key\\.new[0-9a-f]{1,8}$"));
    removeOldFiles(dir, {QStringLiteral("secret.key.new*")},
                   [](const QString& name) { return keyWork.match(name).hasMatch(); });
    // The copies parseIni hands to QSettings, left in the temporary folder
    // by a process killed while it read or wrote a hive.
    static const QRegularExpression parseCopy(QStringLiteral("^zelqa-ini-[A-Za-z0-9]{6}\\.ini$"));
    removeOldFiles(QDir::tempPath(), {QStringLiteral("zelqa-ini-*.ini")},
                   [](const QString& name) { return parseCopy.match(name).hasMatch(); });
}
