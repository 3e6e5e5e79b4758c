#pragma once

// The serial port component.
//
// TComm owns one serial device: Open takes it exclusively and configures it,
// Write sends bytes to the modem, Close lets it go. The program only ever
// writes (AT command lines); what comes back is collected as the modem's
// answer lines (Answers()), which nothing waits for. While the
// port is open a watch thread (TCommWatch) waits on the device and reports
// its events through DoCommReceive / DoCommTransmit / DoCommEvent, which call
// the OnComm* handlers on that thread. The port shows nothing: a handler's
// failure is reported by errorOccurred, as a serial library does, and
// everything else by the exceptions below.
//
// On Linux:
// - Port n is the device that the resolver names for it; by default the
//   "Settings Device" map ("COM1".."COM4", ZELQA_COM1..4), see SetupCommPort.
// - Open keeps other programs off the device three ways, as Linux serial
//   tools do: flock() on the open file (holds against root too), the
//   terminal's exclusive mode (TIOCEXCL) and the UUCP lock file (commlock.h).
// - The line is raw (no echo, no line editing, no CR/LF translation), CLOCAL,
//   with HUPCL so the kernel drops DTR and a real modem hangs up even when
//   the program dies. The speed goes through termios2, which takes any
//   number of bits per second (14400 has no POSIX constant).
// - DTR/DSR handshake, the queue sizes, the XON/XOFF thresholds and the event
//   bits of older drivers have no Linux counterpart: they are kept as
//   properties without effect. OutQueueSize still bounds a single Write.
// - Open reads the line settings back after applying them: a speed, data
//   bits, parity, stop bits, flow control or DTR the device refuses or
//   silently changes is an open error naming the setting. A pseudo-terminal's driver
//   always keeps 8 data bits and no parity, and has no DTR: those are not
//   held against it (the virtual modem and the tests run on one).
// - Write sends each line whole: a write asked for while one is under way
//   (from an event handled meanwhile, say a hang-up button) waits for it and
//   goes out right after. A line that cannot get out within the write limit
//   closes the port, so DTR drops and the modem hangs up; TCommWriter opens
//   it again for the next call.
// - Close lets what was written leave the port first (bounded, since flow
//   control can hold a line for ever), so a closing ATH0 is not discarded.

#include <QByteArray>
#include <QFlags>
#include "modem/answers.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// ---- exceptions ----------------------------------------------------------

// Raised by the port. Callers that own the user's attention show message()
// (what() is the same text in UTF-8); one that is not caught reaches the
// program's error handler, which shows it in an error box. A "\r" in the
// text is a line break.
class ECommError : public std::exception {
public:
    explicit ECommError(const QString& message);
    const char* what() const noexcept override { return m_utf8.constData(); }
    QString message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// "オープンエラー ErrorCode = -1", then a line with the device and the
// system's reason, and a hint where one helps. ErrorCode is what the open
// call returned (-1); SystemError the errno behind it.
class ECommOpenError : public ECommError {
public:
    ECommOpenError(int errorCode, int systemError, const QString& device, const QString& detail = {});
    int ErrorCode;
    int SystemError;
    QString Device;
};

// "入出力エラー ErrorCode = %d" with the system's error number, then a line
// with the device and the system's reason.
class ECommReadWriteError : public ECommError {
public:
    ECommReadWriteError(int errorCode, const QString& device, const QString& detail = {});
    int ErrorCode;
    QString Device;
};

// ---- line settings ---------------------------------------------------------

enum TCommParityBits : quint8 { cpbNone, cpbOdd, cpbEven, cpbMark, cpbSpace };
enum TCommByteSize : quint8 { cbs4, cbs5, cbs6, cbs7, cbs8 }; // data bits = ordinal + 4
enum TCommStopBits : quint8 { csb1, csb15, csb2 };

// Sets are bit sets with bit i for ordinal i.
enum TCommFlowControl : quint8 {
    cfcDtrDsr = 1u << 0,
    cfcRtsCts = 1u << 1,
    cfcXonXoff = 1u << 2,
};
Q_DECLARE_FLAGS(TCommFlowControls, TCommFlowControl)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCommFlowControls)

enum TCommEvent : quint16 {
    evRxchar = 1u << 0,  // a character arrived
    evRxflag = 1u << 1,  // the event character arrived (no Linux counterpart)
    evTxempty = 1u << 2, // the output queue ran empty
    evCts = 1u << 3,     // CTS changed
    svDsr = 1u << 4,     // DSR changed
    evRlsd = 1u << 5,    // carrier detect changed
    evBreak = 1u << 6,   // a break was received
    evErr = 1u << 7,     // framing, overrun or parity error
    evRing = 1u << 8,    // ring indicator
    evPerr = 1u << 9,    // printer error (none on a serial line)
    evCtss = 1u << 10,   // the four line-state bits of older drivers:
    evDsrs = 1u << 11,   //   kept in the mask, never reported
    evRlsds = 1u << 12,
    evRingte = 1u << 13,
};
Q_DECLARE_FLAGS(TCommEventMask, TCommEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCommEventMask)

class TCommWatch;
class CommLockFile;

class TComm : public QObject {
    Q_OBJECT
public:
    using CommEventHandler = std::function<void(TComm* sender, TCommEventMask eventMask)>;
    using CommSizeHandler = std::function<void(TComm* sender, quint16 size)>;
    // Port number -> device file; an empty path means "no such port".
    using DeviceResolver = std::function<QString(int port)>;

    explicit TComm(QObject* owner = nullptr);
    ~TComm() override;

    // Plain fields: they take effect at the next Open.
    quint8 Port = 1;
    quint16 BaudRateUserDefined = 9600;
    quint16 InQueueSize = 4096;  // kept, without effect
    quint16 OutQueueSize = 4096; // also the largest single Write

    // Properties: stored, and applied at once while the port is open (a
    // value the device refuses raises ECommError, the value stays stored).
    int BaudRate() const { return m_baudRate; }
    void SetBaudRate(int value);
    TCommByteSize byteSize() const { return m_byteSize; }
    void SetbyteSize(TCommByteSize value);
    TCommParityBits ParityBits() const { return m_parityBits; }
    void SetParityBits(TCommParityBits value);
    TCommStopBits StopBits() const { return m_stopBits; }
    void SetStopBits(TCommStopBits value);
    TCommFlowControls FlowControls() const { return m_flowControls; }
    void SetFlowControls(TCommFlowControls value);
    int ReceiveNotifySize() const { return m_receiveNotifySize; }
    void SetReceiveNotifySize(int value);
    int SendNotifySize() const { return m_sendNotifySize; }
    void SetSendNotifySize(int value);
    TCommEventMask EventMask() const { return TCommEventMask::fromInt(m_eventMask); }
    void SetEventMask(TCommEventMask value);

    // The handlers run on the watch thread; one that touches windows must
    // hand its work to the user-interface thread. They may be set at any
    // time.
    void SetOnCommEvent(CommEventHandler handler);
    void SetOnCommReceive(CommSizeHandler handler);
    void SetOnCommTransmit(CommSizeHandler handler);

    // Which device a port number opens. The default resolver reads the
    // defaults of the "Settings Device" map and ZELQA_COM1..4; SetupCommPort
    // installs one on the user's settings.
    void SetDeviceResolver(DeviceResolver resolver);
    QString DevicePath() const; // the device Port resolves to now

    // Opens and configures the port; nothing when it is open already.
    // Raises ECommOpenError when the device cannot be had.
    void Open();
    // Lets the port go; nothing when it is closed.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The device has gone away (unplugged, hung up): every Write fails until
    // the port is closed and opened again. Asks the device itself when the
    // watch thread has not reported it yet, so a call started right after an
    // unplug opens the port again instead of writing into the lost one.
    bool IsLost() const;
    // The error every Write gives once the port is lost (the same text).
    QString LostMessage() const;

    // Sends all count bytes, or raises. While it waits for the device it
    // keeps the user interface responsive; a Write called from an event
    // handled meanwhile is queued and sent right after this one.
    void Write(const char* buffer, qsizetype count);
    void WriteText(const QByteArray& text) { Write(text.constData(), text.size()); }

    // The device that Open took, for messages and tests; empty while closed.
    QString OpenDevice() const { return m_openDevice; }

    // Write closed the port because a line could not get out within the
    // write limit (the modem is off or flow control holds the line). Cleared
    // by Open and by Close.
    bool ClosedAfterStall() const { return m_closedAfterStall; }
    // The port's watch thread is running; false once Close has joined it or
    // its loop has ended because the device went away.
    bool WatchThreadRunning() const;

    // The modem's answer lines, filled by the watch thread from what it reads
    // off the port; emptied when the port is opened.
    AnswerCollector& Answers() { return m_answers; }

Q_SIGNALS:
    // An OnComm* handler raised an exception with message; the watch goes
    // on. Emitted on the watch thread, so a receiver on the user-interface
    // thread gets it queued (the program shows it in a box, outcomeboxes.h).
    void errorOccurred(const QString& message);

protected:
    // Called on the watch thread. A subclass that overrides them must Close
    // in its own destructor, before its part of the object is gone.
    virtual void DoCommEvent();
    virtual void DoCommReceive();
    virtual void DoCommTransmit();

private:
    friend class TCommWatch;

    // Each returns what the device refused, empty when it took the setting.
    QString applySpeed();
    QString applyByteSize();
    QString applyParity();
    QString applyStopBits();
    QString applyFlowControl();
    void applyEventMask();
    void applySetting(QString (TComm::*apply)());
    void writeWhole(const char* buffer, qsizetype count);
    void closePort(bool drain);
    void purgeQueues();
    void releasePort();
    [[noreturn]] void failOpen(int systemError, const QString& device, const QString& detail = {});
    ECommReadWriteError writeError(int systemError) const;
    [[noreturn]] void failWrite(int systemError);

    int m_baudRate = 9600;
    TCommByteSize m_byteSize = cbs8;
    TCommParityBits m_parityBits = cpbNone;
    TCommStopBits m_stopBits = csb1;
    TCommFlowControls m_flowControls = cfcRtsCts;
    int m_receiveNotifySize = 3072;
    int m_sendNotifySize = 1024;
    std::atomic<quint16> m_eventMask = 0; // read by DoCommEvent on the watch thread

    int m_fd = -1;
    bool m_pseudoTerminal = false;
    quint32 m_appliedSpeed = 9600; // what the driver runs the line at
    quint32 m_openedCount = 0;     // tells a port opened again apart
    QString m_openDevice;
    bool m_writing = false;     // a Write is sending its line
    QList<QByteArray> m_queued; // lines asked for meanwhile, in order
    bool m_closedAfterStall = false;
    std::unique_ptr<CommLockFile> m_lock;
    std::unique_ptr<TCommWatch> m_watch;
    DeviceResolver m_resolver;

    // Shared with the watch thread.
    std::atomic<bool> m_active = false;
    std::atomic<quint16> m_portEventMask = 0; // the events the port reports now
    std::atomic<bool> m_txPending = false;    // written since the last evTxempty
    std::atomic<int> m_lostError = 0;         // errno once the device has gone
    mutable std::mutex m_handlerMutex;
    CommEventHandler m_onCommEvent;
    CommSizeHandler m_onCommReceive;
    CommSizeHandler m_onCommTransmit;
    AnswerCollector m_answers;
};

struct Settings;

// Copies the modem settings into the port: UsesCommPort 0..3 -> Port 1..4,
// UsesCommSpeed 0..5 -> BaudRateUserDefined 1200, 2400, 9600, 14400, 19200,
// 38400; other values leave the field as it is. Also makes the port open
// the devices of the settings' "Settings Device" map. Neither opens nor
// closes the port.
void SetupCommPort(TComm& comm, const Settings& settings);
