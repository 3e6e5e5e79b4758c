#pragma once

// A running zelqa-modem-sim on a link in a temporary directory, for the tests
// that talk to the virtual modem. ZELQA_MODEM_SIM is the program's path.

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

class ModemSim {
public:
    explicit ModemSim(const QStringList& extra = {}) {
        link = m_dir.filePath(QStringLiteral("modem"));
        record = m_dir.filePath(QStringLiteral("record.jsonl"));
        m_process.start(QString::fromUtf8(ZELQA_MODEM_SIM),
                        QStringList{QStringLiteral("--link"), link, QStringLiteral("--record"), record} +
                            extra);
    }
    ~ModemSim() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    ModemSim(const ModemSim&) = delete;
    ModemSim& operator=(const ModemSim&) = delete;

    // True once the simulator runs and its link is there.
    bool waitReady() {
        if (!m_process.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && !QFileInfo(link).isSymLink())
            QTest::qWait(10);
        return QFileInfo(link).isSymLink();
    }
    // SIGTERM, as a user's kill would; true when it ended cleanly.
    bool stop() {
        m_process.terminate();
        return m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    // Every object of the record, in order.
    QList<QJsonObject> records() const {
        QList<QJsonObject> result;
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                result.append(QJsonDocument::fromJson(line).object());
        return result;
    }
    // The lines received, each with its time stamp in ms.
    QList<std::pair<qint64, QString>> lines() const {
        QList<std::pair<qint64, QString>> result;
        for (const QJsonObject& object : records())
            if (object.contains(QStringLiteral("line")))
                result.append({object.value(QStringLiteral("t")).toInteger(),
                               object.value(QStringLiteral("line")).toString()});
        return result;
    }
    QString output() { return QString::fromUtf8(m_process.readAllStandardOutput()); }

    QString link;
    QString record;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};
