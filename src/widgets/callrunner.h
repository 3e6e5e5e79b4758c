#pragma once

// One call runner for the five ways a call starts.
//
// Every call window does the same around the engine: show the progress
// window when the options say so, run the engine, run it again while the
// user asks for a retry (reading the reverse box again each time), close the
// progress window after the run and perhaps itself. CallRunner does that
// once, for all of them, and adds what the plain sequence lacks:
// - Comm1 is opened again before a run when it is closed (its first opening
//   failed) or lost (the device went away); when that fails too, the open
//   error is reported and nothing runs.
// - A second start while a run is in progress (the window stays responsive
//   during the engine's pauses) is refused; runningChanged lets the window
//   disable "呼出し" meanwhile.
// - The result is the engine's TransmitOutcome. After a port or send-log
//   error (or a refused run) the caller stops there: the progress window
//   stays as it was and the after-send options are not applied.
// - Each outcome goes to the runner's outcome handler the moment it is
//   known: a refused start, a port that cannot be opened again, the end of
//   every run (before the progress window closes). By default that shows
//   its boxes (ShowTransmitOutcome, widgets/outcomeboxes.h); the timed calls
//   of an unattended waiting window keep the texts with the entry instead,
//   so waiting never stops at a box.
// - Every run's attempts go to the record of attempts (store/attemptlog.h)
//   as the run ends, before the outcome handler sees it; a call whose port
//   cannot be opened records each recipient as not paged. A record that
//   cannot be written is kept as lastRecordStatus() and stops nothing.
// - A call that ends with recipients not paged while the launcher lives in
//   the task tray (nobody may be watching the call window) also gives a
//   desktop notice (WindowHost::showNotice) naming them. The timed calls
//   give their own notices (calls/timecallwaiter.h).
//
// The one hang-up of the call windows' "閉じる" and the waiting window's
// "中断" is hangUpAndCancel (modem/hangup.h, shared with the progress
// window): it writes "ATH0\r" and stops a run in progress, or, when the
// write fails, returns the port's error, which hangUp() shows, reporting
// false so the window stays open.

#include "modem/engine.h"
#include "modem/hangup.h"
#include "store/attemptlog.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

class QWidget;
class TComm;
class WindowHost;
struct Settings;

enum class CallMode { Normal, Edit, Continue, Same, Time };

// The three option rules. Each option is 0 (every call mode), 1 (none) or
// 2 (the call mode's own flag decides); another value counts as 1.
// "DetailStatus" with NormalDetail .. TimeDetail: the progress window is shown
// before the run.
bool showsDetailBefore(CallMode mode, const Settings& settings);
// "AfterDetailStatus" with NormalDetailAfter .. TimeDetailAfter: the progress
// window is closed after the run.
bool closesDetailAfter(CallMode mode, const Settings& settings);
// "AfterWindowStatus" with NormalAfter .. TimeAfter: the call window (for
// timed calls: the waiting window and the editor, once waiting is complete)
// is closed after the send.
bool closesWindowAfter(CallMode mode, const Settings& settings);

// The port can take a write: open, and its device has not gone away.
bool commUsable(const TComm& comm);
// Closes the port when it is open and opens it again. The error carries the
// port's own text.
Status reopenComm(TComm& comm);

// The parallel lists of one call (entry r of the last three describes
// recipient r), owned by the caller for the whole call.
struct CallLists {
    QList<QByteArray> messages;
    QList<QByteArray> bellIds;
    QList<QByteArray> numbers;
    QList<QByteArray> names;
};

class CallRunner : public QObject {
    Q_OBJECT
public:
    // The reverse box's state, read again before every run.
    using ReverseState = std::function<bool()>;
    // What is done with each outcome the moment it is known (see above).
    using OutcomeHandler = std::function<void(const TransmitOutcome& outcome)>;

    // Runs the host's engine. The host's settings are read when they are
    // used, so an option changed between two calls counts.
    CallRunner(CallMode mode, WindowHost& host, QObject* parent = nullptr);

    CallMode mode() const { return m_mode; }
    // Replaces the default handler, which shows the outcome's boxes.
    void setOutcomeHandler(OutcomeHandler handler) { m_outcomeHandler = std::move(handler); }

    // One call: the port, the progress window, the runs until no retry is
    // asked, the progress window closed when the options say so. Every
    // outcome goes to the outcome handler as it comes. caller is the window
    // the progress window is shown for (see TfrmMessageDetail::showFor). A
    // start refused because another call is running (Failure::Busy) sent
    // nothing, so a timed entry can be tried again at the next tick.
    TransmitOutcome run(const CallLists& lists, const ReverseState& reverse, QWidget* caller);

    bool isRunning() const { return m_running; }

    // The attempts recorded for the last call (all its runs), each with its
    // key in the record ("attempt:<id>"; empty when the record could not be
    // written), and whether writing the record failed.
    struct RecordedAttempt {
        Attempt attempt;
        QString key;
    };
    const QList<RecordedAttempt>& lastAttempts() const { return m_recorded; }
    const Status& lastRecordStatus() const { return m_recordStatus; }

    // After run(): true when the caller is to close itself, the options
    // closing the call window after this send; the progress window has been
    // closed then as well. Always false after a port, send-log or input
    // error and after a refused start.
    bool closeAfterSend(const TransmitOutcome& outcome);

    // hangUpAndCancel, and a run in progress is not started again for a retry
    // already asked (the window that pressed "閉じる" is gone). False, with
    // the port's error shown, when the hang-up cannot be written.
    bool hangUp();

Q_SIGNALS:
    void runningChanged(bool running);

private:
    void setRunning(bool running);
    void record(const QList<Attempt>& attempts);
    void noticeNotPaged(const TransmitOutcome& outcome);

    CallMode m_mode;
    WindowHost& m_host;
    TransmitEngine& m_engine;
    const Settings& m_settings;
    OutcomeHandler m_outcomeHandler;
    bool m_running = false;
    bool m_hungUp = false; // "閉じる" during this call
    QList<RecordedAttempt> m_recorded;
    Status m_recordStatus;
};

// The lines of a notice about a call's recipients not paged (or not
// confirmed, or maybe paged): "山田 (0312): reason", one a line; empty when
// every recipient was paged.
QString notPagedNoticeText(const QList<CallRunner::RecordedAttempt>& attempts,
                           const TransmitOutcome& outcome);
// The record key of the first attempt that did not page, or empty.
QString firstNotPagedKey(const QList<CallRunner::RecordedAttempt>& attempts);
