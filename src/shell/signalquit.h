#pragma once

// What the desktop program does with a signal that asks it to end (SIGTERM
// at logout, SIGHUP, SIGINT, SIGQUIT; StopSignals in modem/signalbridge.h
// brings them into the event loop): the same as a user who presses "中断"
// and then closes the launcher.
//
// A run in progress is stopped first: the engine's wait ends and it writes
// the hang-up. Only once the run has returned is the launcher closed and the
// event loop ended (the modal loops of windows too): ending the loops while
// the engine still waits would cut its pause short and dial on. The
// launcher's destruction then closes the port, which removes its lock file.

#include <QObject>
#include <QTimer>

#include <functional>

class TransmitEngine;

class SignalQuit : public QObject {
    Q_OBJECT
public:
    // engine: the program's engine, nullptr while start-up has not made it.
    // closeLauncher: closes the launcher when there is one.
    SignalQuit(std::function<TransmitEngine*()> engine, std::function<void()> closeLauncher,
               QObject* parent = nullptr);

    // A stop signal arrived; connect StopSignals::stopRequested here.
    void stop(int signalNumber);
    // The signal that is ending the program, 0 while none has come.
    int signalNumber() const { return m_signal; }
    // The exit status for it: 128 + its number, as a shell reports a process
    // a signal ended.
    int exitCode() const { return 128 + m_signal; }

private:
    void quitWhenIdle();

    std::function<TransmitEngine*()> m_engine;
    std::function<void()> m_closeLauncher;
    QTimer m_poll;
    int m_signal = 0;
};
