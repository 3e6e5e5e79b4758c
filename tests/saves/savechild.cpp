// The process the killed-save tests kill. It saves one kind of file and can
// be stopped at an exact step of the save:
//
//   zelqa-savechild steps KIND DIR VARIANT [N]
//       saves VARIANT once and prints the steps it took ("w" a write to a
//       file, "s" a sync, "r" a rename, "l" a link, "t" a truncation, "e"
//       the end); with
//       N it kills itself with SIGKILL at step N instead (1-based), and at a
//       write it first writes half of what was asked, so the file is cut
//       inside the data
//   zelqa-savechild loop KIND DIR
//       saves the first variant and loopVariant() in turn until it is killed,
//       printing "ready" once the first save is done
//   zelqa-savechild diskfull KIND DIR [new]
//       mounts a 64 KiB tmpfs on DIR in a mount namespace of its own, saves
//       the small variant (not with "new"), fills the rest of the filesystem,
//       saves the huge
//       variant and prints what it found: the save's outcome, whether the
//       file is unchanged and the names left in DIR (a failed save must not
//       need the next start to clean up after it)
//
// Writes are cut to at most kChunk bytes while a save runs, so a save takes
// many steps and the kills land inside the data, not only around it. The
// cuts are short writes every writer must already cope with.

#include "savecases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 700;

bool g_armed = false;
long g_killAt = 0; // 0: never
long g_steps = 0;
std::string g_trace;

template <class F> F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

[[noreturn]] void die() {
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// Counts a step; true when this is the one to be killed at.
bool step(char what) {
    if (!g_armed)
        return false;
    ++g_steps;
    g_trace += what;
    return g_killAt != 0 && g_steps == g_killAt;
}

bool isRegularFile(int fd) {
    struct stat st {};
    return fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The library's own calls of these resolve to the definitions below, which
// count each step and hand the call on to the C library.
extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (!g_armed || !isRegularFile(fd))
        return next(fd, buf, count);
    if (count > kChunk)
        count = kChunk;
    if (step('w')) {
        if (count / 2 > 0)
            next(fd, buf, count / 2);
        die();
    }
    return next(fd, buf, count);
}

extern "C" int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    if (step('s'))
        die();
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    if (step('s'))
        die();
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    if (step('r'))
        die();
    return next(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    if (step('r'))
        die();
    return next(fromDir, from, toDir, to);
}

// A temporary file made without a name gets one here; the step comes after
// the call, so a kill leaves the named file behind.
extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = next(fromDir, from, toDir, to, flags);
    if (step('l'))
        die();
    return result;
}

extern "C" int ftruncate(int fd, off_t length) {
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    if (step('t'))
        die();
    return next(fd, length);
}

extern "C" int ftruncate64(int fd, off64_t length) {
    static const auto next = real<int (*)(int, off64_t)>("ftruncate64");
    if (step('t'))
        die();
    return next(fd, length);
}

namespace {

int usage() {
    std::fprintf(stderr, "usage: zelqa-savechild steps|loop|diskfull KIND DIR [VARIANT [N]]\n");
    return 2;
}

Status armedSave(savecases::Kind kind, const QString& dir, int variant) {
    g_armed = true;
    const Status status = savecases::save(kind, dir, variant);
    g_armed = false;
    return status;
}

// A mount namespace of our own (through a user namespace when not root), so
// the small filesystem goes away with this process.
bool enterMountNamespace(std::string* why) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            *why = std::string("no mount namespace: ") + std::strerror(errno);
            return false;
        }
        const auto put = [](const char* file, const std::string& text) {
            QFile f(QString::fromLatin1(file));
            return f.open(QIODevice::WriteOnly) &&
                   f.write(text.data(), qint64(text.size())) == qint64(text.size());
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            *why = "cannot map the user into the user namespace";
            return false;
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Fills the filesystem of dir with one file; true when it is full.
bool fill(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(512, 'f');
    bool full = false;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    // Single bytes, down to the last one the filesystem takes.
    while (::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
    return full;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int diskFull(savecases::Kind kind, const QString& dirArg, bool fresh) {
    const QByteArray mountPoint = QFile::encodeName(QDir(dirArg).absolutePath());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
        std::printf("skip cannot mount a tmpfs: %s\n", std::strerror(errno));
        return 0;
    }
    const QString dir = QDir(dirArg).absolutePath() + QLatin1Char('/');
    const QString file = dir + savecases::fileNameOf(kind);

    const Status first = fresh ? Status() : savecases::save(kind, dir, savecases::kSmall);
    if (!first.ok()) {
        std::printf("setup-failed %s\n", first.error().message.toUtf8().constData());
        return 1;
    }
    const QByteArray before = readAll(file);
    if (!fill(dir)) {
        std::printf("setup-failed cannot fill the filesystem\n");
        return 1;
    }
    const Status status = savecases::save(kind, dir, savecases::kHuge);
    QFile::remove(dir + QStringLiteral("filler"));
    const QByteArray after = readAll(file);

    std::printf("status %s\n", status.ok() ? "ok" : "failed");
    if (!status.ok())
        std::printf("message %s\n", QString(status.error().message)
                                        .replace(QLatin1Char('\r'), QLatin1Char('|'))
                                        .toUtf8()
                                        .constData());
    std::printf("intact %d\n", int(after == before));
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::printf("files %s\n", names.join(QLatin1Char('/')).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    savecases::Kind kind;
    if (!savecases::kindFromTag(QString::fromLatin1(argv[2]), &kind))
        return usage();
    if (mode == "diskfull") {
        // Before Qt starts: a user namespace needs a process of one thread.
        std::string why;
        if (!enterMountNamespace(&why)) {
            std::printf("skip %s\n", why.c_str());
            return 0;
        }
        QCoreApplication app(argc, argv);
        return diskFull(kind, QString::fromLocal8Bit(argv[3]), argc > 4 && std::string(argv[4]) == "new");
    }
    QCoreApplication app(argc, argv);
    const QString dir = QDir(QString::fromLocal8Bit(argv[3])).absolutePath() + QLatin1Char('/');
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    if (mode == "steps" && argc >= 5) {
        g_killAt = argc >= 6 ? std::atol(argv[5]) : 0;
        const Status status = armedSave(kind, dir, std::atoi(argv[4]));
        g_armed = true;
        if (step('e'))
            die();
        if (!status.ok()) {
            std::printf("failed %s\n", status.error().message.toUtf8().constData());
            return 1;
        }
        std::printf("%s\n", g_trace.c_str());
        return 0;
    }
    if (mode == "loop") {
        for (long i = 0;; ++i) {
            const Status status =
                armedSave(kind, dir, i % 2 == 0 ? savecases::loopVariant(kind) : savecases::kFirst);
            if (!status.ok()) {
                std::printf("failed %s\n", status.error().message.toUtf8().constData());
                return 1;
            }
            if (i == 0)
                std::printf("ready\n");
        }
    }
    return usage();
}
