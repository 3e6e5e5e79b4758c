#pragma once

// Where the transmission engine writes its AT command lines.
//
// The engine, its wait routine and the progress window's "閉じる" write
// through PortWriter, so tests can record the lines instead of sending them.
// TCommWriter is the program's own: it writes to a TComm (Comm1) and turns the
// port's exceptions into an error carrying the port's message, which the
// engine shows after trying to hang up. When the port closed itself after a
// stalled write, TCommWriter opens it again for the next call's first line;
// the hang-up that ends the failed call is not sent, since dropping DTR has
// hung the modem up already. Nor is a hang-up sent to a port whose device has
// gone away: there is no line to hang up, and "閉じる" must not fail on it.

#include "store/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class TComm;

class PortWriter {
public:
    virtual ~PortWriter() = default;
    // Writes the bytes as they are (the line's "\r" included by the caller).
    virtual Status WriteText(const QByteArray& text) = 0;
    // The modem's answer lines that came since the last call (the echo of the
    // lines written left out), oldest first; never waits. A port that has
    // no receive side gives none.
    virtual QList<QByteArray> TakeAnswers() { return {}; }
    // An error when the port can no longer reach the modem (its device has
    // gone away), so a pause need not wait for its end to find out; never
    // waits.
    virtual Status CheckLine() { return {}; }
    // How many bytes have come back from the modem since the port was
    // opened, echoes included; nullopt for a port that has no receive side
    // (then silence tells nothing).
    virtual std::optional<quint64> BytesHeard() { return std::nullopt; }
    // The device the port writes to, for messages ("" when unknown).
    virtual QString DeviceName() const { return QString(); }
    // Lets the port go after the modem turned out not to be there; the
    // next write opens it again.
    virtual void Release() {}
};

class TCommWriter : public PortWriter {
public:
    explicit TCommWriter(TComm& comm) : m_comm(comm) {}
    Status WriteText(const QByteArray& text) override;
    QList<QByteArray> TakeAnswers() override;
    Status CheckLine() override;
    std::optional<quint64> BytesHeard() override;
    QString DeviceName() const override;
    void Release() override;
    TComm& comm() const { return m_comm; }

private:
    TComm& m_comm;
    bool m_released = false; // closed by Release: the next write opens it again
};
