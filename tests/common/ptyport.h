#pragma once

// A serial port for the launcher's Comm1 to open in tests: a pseudo-terminal
// (the master side stays open while it lives) and a lock directory of its
// own. With env set, ZELQA_COM1 names it, so no test ever opens a real port.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

// A new pseudo-terminal: returns its master side and puts the name of the
// other side in path. That side is closed again at once, as the program
// under test opens it by name; the master is non-blocking when asked, for a
// test that polls what the program wrote.
inline int openPtyMaster(QString& path, bool nonBlocking) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        qFatal("openpty failed");
    ::close(slave);
    if (nonBlocking)
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    path = QString::fromLocal8Bit(name);
    return master;
}

class PtyPort {
public:
    explicit PtyPort(bool env = false) : m_env(env) {
        m_master = openPtyMaster(path, false);
        qputenv("ZELQA_LOCK_DIR", QFile::encodeName(m_lockDir.path()));
        if (m_env)
            qputenv("ZELQA_COM1", QFile::encodeName(path));
        else
            qunsetenv("ZELQA_COM1");
    }
    ~PtyPort() {
        if (m_env)
            qunsetenv("ZELQA_COM1");
        qunsetenv("ZELQA_LOCK_DIR");
        ::close(m_master);
    }
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    QString path;

private:
    int m_master = -1;
    bool m_env;
    QTemporaryDir m_lockDir;
};
