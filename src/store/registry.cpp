#include "store/registry.h"

#include "store/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// QSettings only says "AccessError"; find the system's reason by trying what
// its save does: reach the directory, open the file, write a file beside it.
QString writeFailureReason(const QString& fileName) {
    const QByteArray file = QFile::encodeName(fileName);
    const QByteArray dir = QFile::encodeName(QFileInfo(fileName).absolutePath());
    struct stat st {};
    if (::stat(dir.constData(), &st) != 0)
        return systemReason(errno);
    if (!S_ISDIR(st.st_mode))
        return systemReason(ENOTDIR);
    off_t size = 0;
    if (::stat(file.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return systemReason(EISDIR);
        size = st.st_size;
        const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return systemReason(errno);
        ::close(fd);
    }
    QByteArray probe = dir + "/.zelqa-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return systemReason(errno);
    // A full disk or a file size limit only shows when writing about as much
    // as the save wrote.
    int err = 0;
    const std::vector<char> block(4096, ' ');
    for (off_t written = 0; written < size + 4096 && err == 0;) {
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
    if (err != 0)
        return systemReason(err);
    return QString::fromUtf8("原因は分かりません。");
}

Error writeError(const QString& fileName) {
    return Error{Error::Kind::Io, QString::fromUtf8("設定ファイル「%1」に書き込めませんでした。\r%2")
                                      .arg(QDir::toNativeSeparators(fileName), writeFailureReason(fileName))};
}

// The per-user file holds the login digest: create it private before
// QSettings' first save, which keeps the permissions of the file it replaces.
Status createPrivate(const QString& fileName) {
    const QByteArray file = QFile::encodeName(fileName);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno == EEXIST)
        return {};
    return Error{Error::Kind::Io, QString::fromUtf8("設定ファイル「%1」を作成できませんでした。\r%2")
                                      .arg(QDir::toNativeSeparators(fileName), systemReason(errno))};
}

} // namespace

Registry::Registry(Hive hive) : Registry(hive, configDir()) {}

Registry::Registry(Hive hive, const QString& dir)
    : m_hive(hive), m_fileName(QDir(dir).filePath(hiveFileName(hive))) {}

QString Registry::hiveFileName(Hive hive) {
    return hive == Hive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER.ini")
                                     : QStringLiteral("HKEY_LOCAL_MACHINE.ini");
}

std::optional<QString> Registry::value(const QString& key, const QString& name) const {
    const QSettings store(m_fileName, QSettings::IniFormat);
    const QVariant v = store.value(settingsKey(key, name));
    if (!v.isValid())
        return std::nullopt;
    // A hand-written value with commas comes back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

Status Registry::setValue(const QString& key, const QString& name, const QString& value) {
    return setValues({RegistryValue{key, name, value}});
}

Status Registry::setValues(const QList<RegistryValue>& values) {
    if (m_hive == Hive::CurrentUser && QFileInfo(m_fileName).dir().exists()) {
        if (Status st = createPrivate(m_fileName); !st)
            return st;
    }

    QSettings store(m_fileName, QSettings::IniFormat);
    struct Previous {
        QString key;
        QVariant value;
    };
    QList<Previous> previous;
    previous.reserve(values.size());
    for (const RegistryValue& v : values) {
        const QString k = settingsKey(v.key, v.name);
        previous.append({k, store.value(k)});
        store.setValue(k, v.value);
    }
    store.sync();
    if (store.status() == QSettings::NoError)
        return {};

    // QSettings keeps unsaved changes in a cache shared by every instance on
    // the file and would show them to later reads and write them with the
    // next save. Put the file's own values back in place of ours.
    Error error = writeError(m_fileName);
    for (qsizetype i = previous.size() - 1; i >= 0; --i) {
        if (previous[i].value.isValid())
            store.setValue(previous[i].key, previous[i].value);
        else
            store.remove(previous[i].key);
    }
    return error;
}
