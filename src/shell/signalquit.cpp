#include "shell/signalquit.h"

#include "modem/engine.h"

#include <QCoreApplication>
#include <QThread>

SignalQuit::SignalQuit(std::function<TransmitEngine*()> engine, std::function<void()> closeLauncher,
                       QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_closeLauncher(std::move(closeLauncher)) {
    // The run ends from inside the engine's own waits; looking again a little
    // later is the one way to learn that it has returned to its caller.
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &SignalQuit::quitWhenIdle);
}

void SignalQuit::stop(int signalNumber) {
    if (m_signal == 0)
        m_signal = signalNumber;
    quitWhenIdle();
}

void SignalQuit::quitWhenIdle() {
    // Asked again at every look: a window that calls several times in a row
    // may have started its next run since.
    if (TransmitEngine* engine = m_engine ? m_engine() : nullptr; engine && engine->isRunning()) {
        engine->requestCancel();
        if (!m_poll.isActive())
            m_poll.start();
        return;
    }
    m_poll.stop();
    if (m_closeLauncher)
        m_closeLauncher();
    // Ends the modal loops (a box, a settings window) with the main one. With
    // no loop running (start-up) main() sees signalNumber() itself: exit()
    // there would make every later loop return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(exitCode());
}
