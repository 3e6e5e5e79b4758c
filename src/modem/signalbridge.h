#pragma once

// The signals that end a run, turned into a Qt signal on the event loop.
//
// A terminal closed under a call (SIGHUP), Ctrl+C (SIGINT), Ctrl+\ (SIGQUIT)
// and a logout or kill (SIGTERM) must not end the process in the middle of
// a call: the modem would stay off-hook, the lock file would stay behind and
// the port would stay in exclusive mode. While a StopSignals lives, those
// four signals no longer end the process; each one emits stopRequested() on
// the thread that created the bridge, where the program stops as "中断" does
// (the engine's wait writes the hang-up) and then quits normally, closing the
// port and releasing its lock.
//
// SIGPIPE is ignored as well: a terminal or pipe reader that went away makes
// a write to standard error fail with EPIPE, which is no reason to drop a
// call.
//
// How it works: the signal handler only stores the signal number and writes
// one byte to a non-blocking pipe (both async-signal-safe); a QSocketNotifier
// on the pipe's other end wakes the event loop, also from inside the engine's
// nested waits. Handlers are installed with SA_RESTART, so system calls of
// the rest of the program are not cut short by them.
//
// Use (once QCoreApplication exists, on the user-interface thread):
//
//     StopSignals stop;
//     if (!stop.isActive()) { ... stop.errorString() ... }
//     QObject::connect(&stop, &StopSignals::stopRequested, &app, [&](int signalNumber) {
//         engine.requestCancel();   // or: close the windows, then app.quit()
//     });
//
// A signal that arrives before the event loop runs is not lost: received()
// tells it, and stopRequested() is still emitted once the loop runs. Only
// one StopSignals may exist at a time; the destructor puts the previous
// dispositions back.

#include <QObject>
#include <QString>

class QSocketNotifier;

// Opens /dev/null on each of standard input, output and error that is closed
// (a service manager or a script may start a program without them). Call it
// first thing in main(): otherwise the next descriptor the program opens
// takes that number, and what is written to standard error lands in it: in
// the pipe above, where it reads as a stop signal, or in the port itself.
void OpenMissingStandardStreams();

class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe or a handler could not be set up (errorString()
    // says why); the process then keeps the default dispositions.
    bool isActive() const { return m_active; }
    QString errorString() const { return m_error; }

    // True once one of the four signals has arrived, even before the event
    // loop has delivered it.
    static bool received();
    // The last signal that arrived (SIGTERM, ...), 0 when none did.
    static int lastSignal();

Q_SIGNALS:
    // Emitted once per signal that arrived (several quick ones may be
    // merged into one emission).
    void stopRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
    bool m_active = false;
    QString m_error;
};
