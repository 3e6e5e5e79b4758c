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

#include <QString>

#include <sys/types.h>

class CommLockFile {
public:
    enum class Outcome {
        Locked,  // the lock file is ours (path())
        Skipped, // no lock directory could be written
        Held,    // a running process holds the device (holder())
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

    // LCK..<name> for a device: the path below /dev with "/" turned into "_"
    // (after following symbolic links), so /dev/ttyUSB0 gives LCK..ttyUSB0 and
    // /dev/pts/3 gives LCK..pts_3.
    static QString lockFileName(const QString& devicePath);
    static QStringList lockDirectories();

private:
    QString m_path;
    pid_t m_holder = 0;
    QString m_heldPath;
};
