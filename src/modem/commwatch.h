#pragma once

// The watch thread of an open TComm.
//
// It sleeps in poll() on the port and on an eventfd. Close (or a change of
// the event mask) writes to the eventfd, so the thread wakes at once; Close
// then joins it before the port is released, so the thread never touches a
// closed descriptor. Each round it turns what poll() saw into port events
// and calls the owner's DoCommReceive, DoCommTransmit or DoCommEvent.
//
// Received bytes are always read off the port after the owner has been told
// how many there are (the component has no read of its own): a readable port
// left unread would wake poll() again at once. The thread only polls with a
// time-out while events are asked for that the driver cannot signal through
// poll() (modem line changes, output queue empty, breaks and line errors);
// otherwise it sleeps until something happens.
//
// A device that goes away (hang-up, a USB modem unplugged) ends the loop;
// the owner is marked so its next Write fails with a clear error. An
// exception from a handler is the owner's errorOccurred signal, emitted on
// this thread; the loop goes on.

#include <atomic>
#include <thread>

class TComm;

class TCommWatch {
public:
    TCommWatch(int portFd, TComm* owner);
    ~TCommWatch();
    TCommWatch(const TCommWatch&) = delete;
    TCommWatch& operator=(const TCommWatch&) = delete;

    // False with errno set when the thread could not be started.
    bool Start();
    // Makes the thread look at the owner's state again (active flag, event
    // mask).
    void Wake();
    // Wakes the thread and waits until it has left its loop.
    void Stop();
    bool Finished() const { return m_finished; }

private:
    void Run();
    void Dispatch(unsigned events);

    int m_fd;
    int m_wake = -1;
    TComm* m_owner;
    std::thread m_thread;
    std::atomic<bool> m_finished = false;
};
