#include "modem/commlock.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

QByteArray lockContent(pid_t pid) {
    char text[32];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return QByteArray(text);
}

// The PID a lock file names; 0 when the file is gone or holds no number.
pid_t readHolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[64] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    // Some programs write the PID as a 4-byte binary number (old UUCP style).
    if (n == 4 && static_cast<unsigned char>(buffer[3]) < ' ') {
        int binary = 0;
        std::memcpy(&binary, buffer, 4);
        return binary;
    }
    return static_cast<pid_t>(std::strtol(buffer, nullptr, 10));
}

bool isRunning(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool writeAll(int fd, const QByteArray& bytes) {
    return ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

enum class Create { Done, Exists, Failed };

// Creates the lock file with its content in place, so no other program ever
// sees it empty: written under a temporary name first, then linked.
Create createLock(const QByteArray& dir, const QByteArray& lockPath, const QByteArray& content) {
    const QByteArray temporary = dir + "/LTMP." + QByteArray::number(::getpid());
    // The lock directory is shared by all users: whatever already has this
    // name (our own leftover, or a link someone planted) is removed, never
    // followed, and the file is made fresh.
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return Create::Failed;
    const bool written = writeAll(fd, content);
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        return Create::Failed;
    }
    if (::link(temporary.constData(), lockPath.constData()) == 0) {
        ::unlink(temporary.constData());
        return Create::Done;
    }
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linkError == EEXIST)
        return Create::Exists;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP)
        return Create::Failed;
    // A file system without hard links.
    const int direct = ::open(lockPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (direct < 0)
        return errno == EEXIST ? Create::Exists : Create::Failed;
    const bool ok = writeAll(direct, content);
    ::close(direct);
    if (!ok) {
        ::unlink(lockPath.constData());
        return Create::Failed;
    }
    return Create::Done;
}

} // namespace

CommLockFile::~CommLockFile() {
    release();
}

QStringList CommLockFile::lockDirectories() {
    const QString fromEnvironment = qEnvironmentVariable("ZELQA_LOCK_DIR");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment};
    return {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")};
}

QString CommLockFile::lockFileName(const QString& devicePath) {
    QString device = QFileInfo(devicePath).canonicalFilePath();
    if (device.isEmpty())
        device = devicePath;
    const QString dev = QStringLiteral("/dev/");
    QString name = device.startsWith(dev) ? device.mid(dev.size()) : QFileInfo(device).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

CommLockFile::Outcome CommLockFile::acquire(const QString& devicePath) {
    release();
    m_holder = 0;
    m_heldPath.clear();
    const QByteArray content = lockContent(::getpid());
    const QString name = lockFileName(devicePath);
    for (const QString& dir : lockDirectories()) {
        const QByteArray dirBytes = QFile::encodeName(dir);
        if (::access(dirBytes.constData(), W_OK) != 0)
            continue;
        const QByteArray lockPath = QFile::encodeName(dir + QLatin1Char('/') + name);
        // A few rounds: a stale lock removed here may be retaken by another
        // program at the same moment.
        for (int round = 0; round < 3; ++round) {
            const Create created = createLock(dirBytes, lockPath, content);
            if (created == Create::Done) {
                m_path = QFile::decodeName(lockPath);
                return Outcome::Locked;
            }
            if (created == Create::Failed)
                break;
            const pid_t holder = readHolder(lockPath);
            if (holder != ::getpid() && isRunning(holder)) {
                m_holder = holder;
                m_heldPath = QFile::decodeName(lockPath);
                return Outcome::Held;
            }
            ::unlink(lockPath.constData());
        }
        // The first writable directory is the one every program looks in.
        return Outcome::Skipped;
    }
    return Outcome::Skipped;
}

void CommLockFile::release() {
    if (m_path.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(m_path);
    if (readHolder(path) == ::getpid())
        ::unlink(path.constData());
    m_path.clear();
}
