#pragma once

// A port writer for engine tests: every write with the virtual time it was
// made at, and a failure from the n-th write on when asked. What the modem
// answers is scripted through onWrite, which feeds bytes to answers (at
// once, or later through a VirtualClock action).

#include "modem/answers.h"
#include "modem/clock.h"
#include "modem/portwriter.h"
#include "testsupport.h"

#include <QStringList>

#include <functional>
#include <utility>

// Records every write with the virtual time it was made at; can be told to
// fail from the n-th write on.
class RecordingPort : public PortWriter {
public:
    explicit RecordingPort(const EngineClock& clock) : m_clock(clock) {}
    Status WriteText(const QByteArray& text) override {
        writes.append({m_clock.tickCount(), text});
        if (failFrom >= 0 && writes.size() > failFrom)
            return Error{Error::Kind::Io, QString::fromUtf8("入出力エラー ErrorCode = 5")};
        answers.wrote(text);
        if (onWrite)
            onWrite(writes.size() - 1, text);
        return {};
    }
    QList<QByteArray> TakeAnswers() override { return answers.take(); }
    // Only a port told it has a receive side can tell a silent modem.
    std::optional<quint64> BytesHeard() override {
        return receives ? std::optional<quint64>(answers.bytesHeard()) : std::nullopt;
    }
    QString DeviceName() const override { return QStringLiteral("/dev/ttyTEST0"); }
    void Release() override { ++releases; }
    // "time line" per write, the "\r" taken off (every write must end in one).
    QStringList lines() const {
        QStringList result;
        for (const auto& [t, text] : writes) {
            if (!text.endsWith('\r'))
                result.append(QStringLiteral("no CR: ") + QString::fromLatin1(text));
            else
                result.append(QString::number(t) + QLatin1Char(' ') + QString::fromLatin1(text.chopped(1)));
        }
        return result;
    }

    QList<std::pair<qint64, QByteArray>> writes;
    qsizetype failFrom = -1;
    AnswerCollector answers;
    bool receives = false;
    int releases = 0;
    // Called after each successful write with its index and bytes.
    std::function<void(qsizetype index, const QByteArray& text)> onWrite;

private:
    const EngineClock& m_clock;
};
