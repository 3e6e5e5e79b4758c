#pragma once

// What the tests of the built zelqa-snppd share: the program in the
// foreground on a port of its own, and a data directory with the office's
// users and groups, its own lock directory and its queue to look into.

#include "modemsim.h"
#include "snppclient.h"

#include "queue/pagequeue.h"
#include "store/settings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>

// One zelqa-snppd in the foreground on a port of its own.
class Daemon {
public:
    Daemon(const QString& dir, quint16 port, const QStringList& extra = {}) : m_port(port) {
        m_process.start(QString::fromUtf8(ZELQA_SNPPD),
                        QStringList{u8("--foreground"), u8("--dir"), dir, u8("--listen"),
                                    u8("127.0.0.1:") + QString::number(port)} +
                            extra);
    }
    ~Daemon() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // True once it said so on standard error.
    bool waitFor(const QString& text, int waitMs = 10000) {
        return QTest::qWaitFor(
                   [&] { return err().contains(text) || m_process.state() == QProcess::NotRunning; },
                   waitMs) &&
               err().contains(text);
    }
    bool waitServing() { return waitFor(u8("起動しました")); }
    // Everything it wrote on standard error so far.
    QString err() {
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        return m_err;
    }
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    // The exit code once it ended by itself, -1 otherwise.
    int waitEnded(int waitMs = 10000) {
        const bool ended = m_process.waitForFinished(waitMs);
        err();
        if (!ended || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port;
    QString m_err;
};

// A test's data directory for the gateway: the office's users and groups, a
// lock directory of its own (ZELQA_LOCK_DIR while it lives), and calls that
// end with "ATZ", so the modem's lines show where one call ends.
class GatewayDirs : public TempDirs {
public:
    GatewayDirs() {
        qputenv("ZELQA_LOCK_DIR", QFile::encodeName(m_lockDir.path()));
        writeOfficeData(programDir());
        Settings settings;
        settings.EndAtCommand = "ATZ";
        m_saved = SaveSettings(settings).ok();
    }
    ~GatewayDirs() { qunsetenv("ZELQA_LOCK_DIR"); }
    GatewayDirs(const GatewayDirs&) = delete;
    GatewayDirs& operator=(const GatewayDirs&) = delete;

    // The settings could be written.
    bool ready() const { return m_saved; }
    QString lockDir() const { return m_lockDir.path(); }

    // The queue's pages as another program sees them; none when it cannot
    // be opened.
    QList<QueuedPage> pages() const {
        Result<std::unique_ptr<PageQueue>> queue = PageQueue::openShared(programDir());
        if (!queue)
            return {};
        const Result<QList<QueuedPage>> listed = queue.value()->list();
        return listed ? listed.value() : QList<QueuedPage>{};
    }

private:
    QTemporaryDir m_lockDir;
    bool m_saved = false;
};

// How many times the modem received line.
inline int countLines(const ModemSim& sim, const QString& line) {
    int count = 0;
    for (const auto& [t, text] : sim.lines())
        count += text == line ? 1 : 0;
    return count;
}
