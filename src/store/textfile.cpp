#include "store/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

namespace {

// ".BELL.ZDF.zelqa-tmp-" + kTempSuffixLength letters and digits.
constexpr char kTempMark[] = ".zelqa-tmp-";
constexpr int kTempSuffixLength = 6;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

Error readError(const QString& path, int errnum) {
    return {Error::Kind::Io,
            QString::fromUtf8("%1 を読み込めませんでした。\r%2").arg(shown(path), systemReason(errnum))};
}

Error writeError(const QString& path, int errnum) {
    return {Error::Kind::Io,
            QString::fromUtf8("%1 に書き込めませんでした。\r%2").arg(shown(path), systemReason(errnum))};
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

struct Dir {
    DIR* d = nullptr;
    ~Dir() {
        if (d)
            ::closedir(d);
    }
};

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file a save must replace: path itself, or the end of the chain of
// symbolic links it starts (which may not exist yet: a link to a file still
// to be created). Renaming over the link itself would turn it into a plain
// file and leave its target with the old contents.
Result<QByteArray> saveTarget(const QString& path) {
    QByteArray target = QFile::encodeName(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.constData(), &st) != 0) {
            if (errno == ENOENT)
                return target;
            return writeError(path, errno);
        }
        if (!S_ISLNK(st.st_mode))
            return target;
        QByteArray link(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(target.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            return writeError(path, errno);
        if (n >= link.size()) // changed meanwhile; read it again
            continue;
        link.truncate(n);
        target = link.startsWith('/') ? link : directoryOf(target) + '/' + link;
    }
    return writeError(path, ELOOP);
}

bool isTempName(QByteArrayView name) {
    const qsizetype mark = qsizetype(sizeof kTempMark) - 1;
    if (name.size() < 2 + mark + kTempSuffixLength || name.front() != '.')
        return false;
    const QByteArrayView suffix = name.last(kTempSuffixLength);
    if (!name.chopped(kTempSuffixLength).endsWith(QByteArrayView(kTempMark, mark)))
        return false;
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

QByteArray tempName(const QByteArray& target) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray name = target.left(slash + 1) + '.' + target.mid(slash + 1) + kTempMark;
    for (int i = 0; i < kTempSuffixLength; ++i)
        name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
    return name;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace

Result<QByteArray> read(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    Fd file{::open(native.constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return Error{Error::Kind::NotFound,
                         QString::fromUtf8("%1 が見つかりませんでした。").arg(shown(path))};
        return readError(path, err);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return readError(path, errno);
    if (S_ISDIR(st.st_mode))
        return readError(path, EISDIR);

    QByteArray bytes;
    // One read for a regular file; the loop also copes with files that grow
    // meanwhile and with devices that report no size.
    qsizetype capacity = S_ISREG(st.st_mode) ? qsizetype(st.st_size) + 1 : 4096;
    bytes.resize(capacity);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(file.fd, bytes.data() + used, size_t(bytes.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return readError(path, errno);
        }
        if (n == 0)
            break;
        used += n;
    }
    const char* eof = static_cast<const char*>(std::memchr(bytes.constData(), 0x1A, size_t(used)));
    if (eof)
        used = eof - bytes.constData();
    bytes.truncate(used);
    return bytes;
}

Status writeAtomically(const QString& path, const QByteArray& bytes) {
    const Result<QByteArray> resolved = saveTarget(path);
    if (!resolved.ok())
        return resolved.error();
    const QByteArray& target = resolved.value();

    // Keep the mode of the file being replaced; a new file gets the usual
    // mode for the user's umask. A file the user may not write is kept as it
    // is: the rename would replace it all the same, since that needs only
    // the directory's permission. A file nobody may write is taken as made
    // read-only on purpose, also when root saves it.
    mode_t mode = 0666;
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        if ((mode & 0222) == 0 || ::access(target.constData(), W_OK) != 0) {
            const int err = (mode & 0222) == 0 ? EACCES : errno;
            return Error{Error::Kind::Io,
                         QString::fromUtf8("%1 は書き込みが許可されていないため、保存しませんでした。\r%2")
                             .arg(shown(path), systemReason(err))};
        }
    }

    QByteArray temp;
    Fd file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temp = tempName(target);
        file.fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd < 0 && errno != EEXIST)
            return writeError(path, errno);
    }
    if (file.fd < 0)
        return writeError(path, EEXIST);

    const auto fail = [&](int err) -> Status {
        ::unlink(temp.constData());
        return writeError(path, err);
    };
    if (exists && S_ISREG(old.st_mode) && ::fchmod(file.fd, mode) != 0)
        return fail(errno);
    if (!writeAll(file.fd, bytes.constData(), bytes.size()))
        return fail(errno);
    if (::fsync(file.fd) != 0)
        return fail(errno);
    if (::close(file.release()) != 0)
        return fail(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(errno);

    // Make the rename itself durable; a failure here no longer loses data.
    Fd d{::open(directoryOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (d.fd >= 0)
        ::fsync(d.fd);
    return {};
}

QString findFile(const QString& dir, const QString& name) {
    const QString exact = dir + name;
    struct stat st {};
    if (::lstat(QFile::encodeName(exact).constData(), &st) == 0)
        return exact;
    const QByteArray wanted = QFile::encodeName(name);
    Dir d{::opendir(QFile::encodeName(dir).constData())};
    if (!d.d)
        return exact;
    QByteArray best;
    while (const dirent* e = ::readdir(d.d)) {
        const QByteArrayView entry(e->d_name);
        if (equalsIgnoringAsciiCase(entry, wanted) && (best.isEmpty() || entry < best))
            best = entry.toByteArray();
    }
    return best.isEmpty() ? exact : dir + QFile::decodeName(best);
}

int removeLeftovers(const QString& dir, std::chrono::seconds minAge) {
    Dir d{::opendir(QFile::encodeName(dir).constData())};
    if (!d.d)
        return 0;
    const int dirFd = ::dirfd(d.d);
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* e = ::readdir(d.d)) {
        if (!isTempName(QByteArrayView(e->d_name)))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || now - st.st_mtime < minAge.count())
            continue;
        if (::unlinkat(dirFd, e->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace textfile
