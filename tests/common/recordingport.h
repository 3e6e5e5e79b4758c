#pragma once

// A port writer for engine tests: every write with the virtual time it was
// made at, and a failure from the n-th write on when asked.

#include "modem/clock.h"
#include "modem/portwriter.h"
#include "testsupport.h"

#include <QStringList>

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
        return {};
    }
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

private:
    const EngineClock& m_clock;
};
