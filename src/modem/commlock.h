#pragma once

// The UUCP lock file that Linux serial programs (minicom, picocom, cu,
// ModemManager's tools) use to keep out of each other's way: a file
// LCK..<device name> in the lock directory holding the owner's PID in the
// HDB format, ten characters (the number right-aligned) and a newline.
//
// The lock directory is $ZELQA_LOCK_DIR when set, otherwise the first of
// /run/lock and /var/lock that this user may write to. On many systems
// neither is writable for ordinary users; the lock file is then skipped and
// the port is still protected by flock() and exclusive mode.
//
// The directory is shared by every local user, so nothing found there is
// trusted: a lock file is only ever opened without following links and
// without blocking, and anything but a plain file under its name (a FIFO
// would freeze a plain open) is refused. A stale lock (its process is gone)
// is taken over under flock() on that very file: the one contender that gets
// it checks that the name still points to the file it locked and that the
// holder is still gone, then renames its own complete lock over it. The
// others wait their turn, find the name replaced and see the new holder
// running, so exactly one of them ends up with the device.

#include <QString>

#include <sys/types.h>

class CommLockFile {
public:
    enum class Outcome {
        Locked,  // the lock file is ours (path())
        Skipped, // no lock directory could be written
        Held,    // a running process holds the device (holder())
        Refused, // the lock file cannot be trusted or read (problem())
    };

    CommLockFile() = default;
    ~CommLockFile();
    CommLockFile(const CommLockFile&) = delete;
    CommLockFile& operator=(const CommLockFile&) = delete;

    // Takes the lock for the device; a lock left by a process that no longer
    // exists is taken over.
    Outcome acquire(const QString& devicePath);
    // Removes the lock file when it is still ours.
    void release();

    QString path() const { return m_path; }
    pid_t holder() const { return m_holder; }
    QString heldPath() const { return m_heldPath; } // the other program's lock file
    QString problem() const { return m_problem; }   // why a lock file was refused

    // LCK..<name> for a device: the path below /dev with "/" turned into "_"
    // (after following symbolic links), so /dev/ttyUSB0 gives LCK..ttyUSB0 and
    // /dev/pts/3 gives LCK..pts_3.
    static QString lockFileName(const QString& devicePath);
    static QStringList lockDirectories();

private:
    Outcome inDirectory(const QString& dir, const QString& name);

    QString m_path;
    dev_t m_device = 0; // which file is ours, so a replaced one is left alone
    ino_t m_inode = 0;
    pid_t m_holder = 0;
    QString m_heldPath;
    QString m_problem;
};
