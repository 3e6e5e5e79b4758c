#pragma once

// A sender that works the queue through one modem: one page at a time (the
// modem is one line), the earliest due first, through the program's transmission engine,
// so the calls, their AT lines and the send log are those of the desktop
// program and zelqa-page.
//
// For each page it opens the port, claims the page (Sending), then calls each
// recipient not yet paged in a run of its own and records that recipient's
// outcome at once, and lets the port go again after the page, so the desktop
// program and zelqa-page can use the line between pages. Each run of the
// engine writes the same lines as one run over all recipients would: a
// recipient's first call has no next-process wait before it.
//
// What becomes of a page:
// - every recipient paged (also when only its send-log line failed: the page
//   went out, and calling again would page twice): Sent;
// - a recipient the modem refused (BUSY, NO CARRIER, ...) or a port error:
//   the page waits and is tried again, the first time after
//   firstRetryDelayMs, each further time after twice the delay before; after
//   `attempts` calls it is Failed with the reason;
// - a recipient that can no longer be dialled at all (its message does not
//   convert with the tables as they are now, its number holds what a modem
//   must not be sent): Failed at once, nothing to retry;
// - the port held by another program (its lock, flock or exclusive mode):
//   the page is not claimed and not counted; the sender looks again after
//   busyRetryMs. Another program's lock is never broken (a stale one, left
//   by a process that is gone, is taken over as every program does);
// - stop() during a call: the engine hangs up, nothing is logged for the
//   recipient in progress, and the page waits again (the cut-off call counts
//   among its attempts; a page is never failed for it), unless the line
//   dialling that recipient's message had gone out: then it may have been
//   paged, and the page is MaybeSent, not called again unless resendUnsure.
//   The same for a port that fails after that line. The queue records each
//   recipient's message dial before it goes out, so a process killed
//   mid-call leaves the same answer for the next start (pagequeue.h);
// - the port held by the desktop program or another one, or its lock file
//   not a file (a FIFO at its name): the page waits, not counted, and the
//   listing says why (PageQueue::markHeld).
//
// Due times are wall-clock times (UTC), read through the sender's clock;
// the engine's pauses go through its EngineClock. Tests hand in a fixed wall
// clock and a VirtualClock and call runDue() themselves.
//
// Everything runs on the thread that owns the sender. The engine's pauses
// run that thread's event loop; a poke() or the timer firing meanwhile is
// remembered, not run nested. Several senders on one queue each go on a
// thread of their own, with their own connection (PageQueue::openAnother),
// so their modems call at the same time (the gateway's SenderThread);
// senders that share a thread take turns, a page each, since a call begun
// inside another call's pause would hold that call's line still.

#include "modem/clock.h"
#include "modem/engine.h"
#include "modem/portwriter.h"
#include "queue/pagequeue.h"
#include "store/sendlog.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct AppState;
struct Settings;
class TComm;

// How the sender reaches the modem: opened before a page, closed after it.
// writer() is the same object for the port's whole life (the engine keeps it).
class QueuePort {
public:
    enum class Opened {
        Ok,
        Busy,   // another program holds the device: try again later, not a failed call
        Failed, // the device cannot be used (missing, not a port, refused settings)
    };
    struct OpenResult {
        Opened state = Opened::Ok;
        QString error; // for Busy and Failed: the port's message
    };

    virtual ~QueuePort() = default;
    virtual OpenResult open() = 0;
    virtual void close() = 0;
    virtual PortWriter& writer() = 0;
    // The device's path, for the queue's record of who sent a page (empty:
    // not known).
    virtual QString device() const { return {}; }
};

// The modem of the settings (SetupCommPort), or devicePath when one is given
// (--device), as zelqa-page opens it. A device held by another program is
// Busy with a reason that names it ("the desktop program", or the holder's
// program name and PID from the lock file); so is a lock file that is not
// a plain file, which someone must remove.
class DevicePort : public QueuePort {
public:
    explicit DevicePort(const Settings& settings, const QString& devicePath = {});
    ~DevicePort() override;
    DevicePort(const DevicePort&) = delete;
    DevicePort& operator=(const DevicePort&) = delete;

    OpenResult open() override;
    void close() override;
    PortWriter& writer() override;
    QString device() const override;

private:
    const Settings& m_settings;
    QString m_devicePath;
    std::unique_ptr<TComm> m_comm;
    std::unique_ptr<TCommWriter> m_writer;
};

// Why the port of device is busy, for the log and the listing: who holds
// it, from its lock file, or else the port's own message.
QString heldBy(const QString& device, const QString& portMessage);

struct SenderOptions {
    int attempts = 3;                 // calls of a page before it is Failed (at least 1)
    qint64 firstRetryDelayMs = 60000; // after the first failed call; doubled after each further one
    qint64 busyRetryMs = 5000;        // while another program holds the port
    bool resendUnsure = false;        // also call pages cut off mid-call (MaybeSent)
    // With several devices on one queue: after this many device failures in
    // a row (the port cannot be opened, fails during a call, the modem
    // stays silent, or it finds no dial tone before any digit of a message)
    // the sender rests, out of rotation, for restMs, doubled
    // after each further failed return (at most 16 x). A page claimed when
    // its device failed waits again for another device, its attempts as
    // they were. 0: the one device's failures are the page's failed calls.
    int deviceFailures = 0;
    qint64 restMs = 60000;
};

// The delay before the next try after `failedCalls` failed calls (1 = the
// first): first, 2 x first, 4 x first, ...
qint64 retryDelayMs(const SenderOptions& options, int failedCalls);

class QueueSender : public QObject {
    Q_OBJECT

public:
    // queue, state, port and clock must outlive the sender. state provides
    // the tables, the settings and ProgramDir (the send log) as the engine
    // reads them.
    QueueSender(PageQueue& queue, AppState& state, QueuePort& port, EngineClock& clock,
                SenderOptions options = {}, QObject* parent = nullptr);
    ~QueueSender() override;
    QueueSender(const QueueSender&) = delete;
    QueueSender& operator=(const QueueSender&) = delete;

    // Wall-clock "now" for due times (UTC); the default is the system's.
    void setWallClock(QueueClock now);
    // The send log's time stamps (the engine's).
    void setLogClock(LogClock clock);
    // The engine's progress (nullptr: nowhere).
    void setObserver(TransmitObserver* observer);
    // Runs before each page is called, e.g. to read the tables again after
    // an edit; an error is a failed call of that page with the error as its
    // reason.
    void setBeforePage(std::function<Status()> beforePage);
    // The device name recorded on each page it claims (empty: the port's).
    void setDeviceName(const QString& name);
    QString deviceName() const;
    // Arms the timer on the queue as it is (call once at start-up).
    void start();
    // A page was queued: look at the queue as soon as the event loop runs,
    // so a page due now goes at once.
    void poke();
    // Works every page due now, one after another, then arms the timer for
    // the next. Returns how many pages were called or ended. Nothing when a
    // run is already under way (it looks again when it ends) or after stop().
    int runDue();
    // Ends the call in progress (the engine hangs up) and takes no more
    // pages; stopped() follows once no call is under way, at once when none is.
    void stop();
    bool isSending() const { return m_sending; }
    // Taken out of rotation after its device failed, until restingUntil().
    bool isResting() const { return m_restUntil.has_value(); }
    std::optional<QDateTime> restingUntil() const { return m_restUntil; }
    // When the timer looks at the queue next; empty while nothing waits.
    std::optional<QDateTime> nextWake() const { return m_nextWake; }
    TransmitEngine& engine() { return m_engine; }

Q_SIGNALS:
    // A page was claimed and its calls begin.
    void pageStarted(qint64 id);
    // A page's calls ended: Sent, Failed, or Waiting for a retry (detail:
    // the reason and when), for the log on standard error.
    void pageEnded(qint64 id, PageState state, const QString& detail);
    // The port is held by another program (told once while the wait lasts)
    // or the queue cannot be read; the sender tries again later.
    void problem(const QString& text);
    // The device failed during a claimed page, which waits again for
    // another sender: look at the queue.
    void pageReturned(qint64 id);
    // Taken out of rotation (resting: the log line says why and for how
    // long) or back in it.
    void rotationChanged(bool resting, const QString& text);
    void stopped();

private:
    enum class Outcome { Done, Nothing, Later, Stop, DeviceFailed };
    Outcome sendOne(const QueuedPage& page);
    void finishPage(const QueuedPage& page, bool retryable, const QString& reason);
    void arm(const QDateTime& now, std::optional<QDateTime> busyUntil);
    QDateTime now() const;
    void deviceFailed(const QString& reason);
    void deviceWorked();

    PageQueue& m_queue;
    AppState& m_state;
    QueuePort& m_port;
    TransmitEngine m_engine;
    SenderOptions m_options;
    QueueClock m_now;
    std::function<Status()> m_beforePage;
    QTimer m_timer;
    // While a page is in a call on a queue with leases (PostgreSQL): renews
    // the claim every third of the lease, so other gateways leave it alone.
    QTimer m_leaseTimer;
    qint64 m_leasedPage = 0;
    std::optional<QDateTime> m_nextWake;
    bool m_sending = false;
    bool m_waitingForPort = false; // the port was busy at the last look (told once)
    bool m_stopping = false;
    QString m_deviceName;
    int m_deviceFailures = 0;             // in a row
    int m_rests = 0;                      // rests in a row (the back-off)
    std::optional<QDateTime> m_restUntil; // out of rotation until then
};
