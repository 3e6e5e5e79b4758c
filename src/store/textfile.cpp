#include "store/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

namespace {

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
    const QByteArray target = QFile::encodeName(path);

    // Keep the mode of the file being replaced; a new file gets the usual
    // mode for the user's umask.
    mode_t mode = 0666;
    struct stat old {};
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

    QByteArray temp;
    Fd file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temp = target + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        file.fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (file.fd < 0 && errno != EEXIST)
            return writeError(path, errno);
    }
    if (file.fd < 0)
        return writeError(path, EEXIST);

    const auto fail = [&](int err) -> Status {
        ::unlink(temp.constData());
        return writeError(path, err);
    };
    if (S_ISREG(old.st_mode) && ::fchmod(file.fd, mode) != 0)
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
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    Fd d{::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (d.fd >= 0)
        ::fsync(d.fd);
    return {};
}

} // namespace textfile
