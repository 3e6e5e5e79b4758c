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
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray lockContent(pid_t pid) {
    char text[32];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return QByteArray(text);
}

// The PID a lock file holds; 0 when it holds no number.
pid_t readHolder(int fd) {
    char buffer[64] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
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

void sleepMs(int ms) {
    const timespec pause{0, ms * 1000000L};
    ::nanosleep(&pause, nullptr);
}

QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return u8("FIFO");
    if (S_ISLNK(mode))
        return u8("シンボリックリンク");
    if (S_ISDIR(mode))
        return u8("ディレクトリ");
    if (S_ISSOCK(mode))
        return u8("ソケット");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return u8("装置ファイル");
    return u8("特殊なファイル");
}

QString notAFile(const QByteArray& lockPath, mode_t mode) {
    return u8("ロックファイル %1 "
              "が通常のファイルではありません（%2）。ほかのユーザーが置いたものかもしれません。"
              "管理者に削除を依頼してください。")
        .arg(QFile::decodeName(lockPath), kindOf(mode));
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// Whether the name still points to the file behind fd.
bool stillNamed(const QByteArray& path, const Identity& identity) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && identityOf(st) == identity;
}

// A complete lock under a temporary name of ours. The lock directory is
// shared by all users: whatever already has this name (our own leftover, or
// a link someone planted) is removed, never followed, and the file is made
// fresh.
bool writeTemporary(const QByteArray& temporary, const QByteArray& content, Identity& identity) {
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool written = writeAll(fd, content) && ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        return false;
    }
    identity = identityOf(st);
    return true;
}

enum class Create { Done, Exists, Failed };

// Creates the lock file with its content in place, so no other program ever
// sees it empty: written under a temporary name first, then linked.
Create createLock(const QByteArray& temporary, const QByteArray& lockPath, const QByteArray& content,
                  Identity& identity) {
    if (!writeTemporary(temporary, content, identity))
        return Create::Failed;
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
    const int direct =
        ::open(lockPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (direct < 0)
        return errno == EEXIST ? Create::Exists : Create::Failed;
    struct stat st {};
    const bool ok = writeAll(direct, content) && ::fstat(direct, &st) == 0;
    ::close(direct);
    if (!ok) {
        ::unlink(lockPath.constData());
        return Create::Failed;
    }
    identity = identityOf(st);
    return Create::Done;
}

// flock() on a lock file, given up after a short while: anyone who can read
// the file may hold it, and a contender holds it only for a few system calls.
bool lockBriefly(int fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        sleepMs(2);
    }
    return false;
}

// An open lock file that has been checked to be a plain file.
class OpenLock {
public:
    enum class Result { Open, Gone, Refused };

    ~OpenLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    Result open(const QByteArray& path, QString& problem) {
        // Looked at before it is opened: opening a device node planted here
        // could do things of its own.
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            if (errno == ENOENT)
                return Result::Gone;
            problem =
                u8("ロックファイル %1 を調べられません: %2").arg(QFile::decodeName(path), reason(errno));
            return Result::Refused;
        }
        if (!S_ISREG(st.st_mode)) {
            problem = notAFile(path, st.st_mode);
            return Result::Refused;
        }
        // O_NONBLOCK and O_NOFOLLOW: what was swapped in since lstat() can
        // neither freeze the open (a FIFO) nor lead elsewhere (a link).
        m_fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            if (error == ENOENT)
                return Result::Gone;
            problem =
                error == ELOOP
                    ? notAFile(path, S_IFLNK)
                    : u8("ロックファイル %1 を読めません: %2").arg(QFile::decodeName(path), reason(error));
            return Result::Refused;
        }
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            problem = notAFile(path, st.st_mode);
            return Result::Refused;
        }
        m_identity = identityOf(st);
        return Result::Open;
    }

    int fd() const { return m_fd; }
    const Identity& identity() const { return m_identity; }

private:
    int m_fd = -1;
    Identity m_identity;
};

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
    m_problem.clear();
    const QString name = lockFileName(devicePath);
    for (const QString& dir : lockDirectories()) {
        if (::access(QFile::encodeName(dir).constData(), W_OK) != 0)
            continue;
        // The first writable directory is the one every program looks in.
        return inDirectory(dir, name);
    }
    return Outcome::Skipped;
}

CommLockFile::Outcome CommLockFile::inDirectory(const QString& dir, const QString& name) {
    const QByteArray content = lockContent(::getpid());
    const QByteArray lockPath = QFile::encodeName(dir + QLatin1Char('/') + name);
    const QByteArray temporary = QFile::encodeName(dir) + "/LTMP." + QByteArray::number(::getpid());
    const auto locked = [&](const Identity& identity) {
        m_path = QFile::decodeName(lockPath);
        m_device = identity.device;
        m_inode = identity.inode;
        return Outcome::Locked;
    };
    const auto held = [&](pid_t holder) {
        m_holder = holder;
        m_heldPath = QFile::decodeName(lockPath);
        return Outcome::Held;
    };

    // Each round either ends or saw the lock file change under it (released,
    // or taken over by another program); a few are plenty.
    for (int round = 0; round < 20; ++round) {
        Identity ours;
        const Create created = createLock(temporary, lockPath, content, ours);
        if (created == Create::Done)
            return locked(ours);
        if (created == Create::Failed)
            return Outcome::Skipped;

        OpenLock existing;
        const OpenLock::Result opened = existing.open(lockPath, m_problem);
        if (opened == OpenLock::Result::Gone)
            continue;
        if (opened == OpenLock::Result::Refused)
            return Outcome::Refused;
        const pid_t holder = readHolder(existing.fd());
        if (holder != ::getpid() && isRunning(holder))
            return held(holder);

        // Stale: whoever holds the file's flock decides, the others wait and
        // look again.
        if (!lockBriefly(existing.fd()))
            continue;
        if (!stillNamed(lockPath, existing.identity()))
            continue; // replaced meanwhile: see who holds it now
        const pid_t still = readHolder(existing.fd());
        if (still != ::getpid() && isRunning(still))
            return held(still); // rewritten in place by a program of another kind
        if (!writeTemporary(temporary, content, ours))
            return Outcome::Skipped;
        if (::rename(temporary.constData(), lockPath.constData()) == 0)
            return locked(ours);
        // Not ours to replace (another user's file in a sticky directory):
        // the device is still guarded by flock() and exclusive mode.
        ::unlink(temporary.constData());
        return Outcome::Skipped;
    }
    m_problem =
        u8("ロックファイル %1 が使用中に何度も入れ替わりました。しばらくしてからもう一度開いてください。")
            .arg(QFile::decodeName(lockPath));
    return Outcome::Refused;
}

void CommLockFile::release() {
    if (m_path.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(m_path);
    const Identity ours{m_device, m_inode};
    m_path.clear();
    OpenLock lock;
    QString problem;
    if (lock.open(path, problem) != OpenLock::Result::Open || !(lock.identity() == ours) ||
        readHolder(lock.fd()) != ::getpid())
        return;
    // Under the file's flock, so a program that is deciding about this file
    // right now is not left holding a name that we remove.
    if (lockBriefly(lock.fd()) && stillNamed(path, ours))
        ::unlink(path.constData());
}
