/*
 * Runs one thread that turns activity on an open port into calls on the owning TComm. Start
 * creates the eventfd and then the thread; Run loops over poll(), drains input, compares modem
 * lines and error counters with their last sample, and hands what it found to Dispatch. Both sides
 * share the owner's active flag, event mask and pending-transmit flag, which Run reads afresh each
 * round. A lost port leaves its error code in the owner's m_lostError and ends the loop.
 */
#include "modem/commwatch.h"

#include "modem/comm.h"
#include "modem/serialline.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr unsigned kLineChangeEvents = evCts | svDsr | evRlsd | evRing;
constexpr unsigned kCounterEvents = evBreak | evErr;
constexpr int kLinePollMs = 100;
constexpr int kTxEmptyPollMs = 20;

} // namespace

TCommWatch::TCommWatch(int portFd, TComm* owner) : m_fd(portFd), m_owner(owner) {
    // Received characters are reported from now on, whatever EventMask holds.
    m_owner->m_portEventMask |= evRxchar;
}

// The thread polls m_wake, so it has to be joined before that descriptor is closed. The port
// descriptor is left open here.
TCommWatch::~TCommWatch() {
    Stop();
    if (m_wake >= 0)
        ::close(m_wake);
}

bool TCommWatch::Start() {
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        return false;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        // Callers read the cause from errno, so the exception's code is copied there.
        errno = e.code().value();
        return false;
    }
    return true;
}

// The eventfd keeps its count until it is read, so a wake sent before the thread reaches poll() is
// not lost, and several in a row merge into one.
void TCommWatch::Wake() {
    if (m_wake < 0)
        return;
    const uint64_t one = 1;
    // Only fails when the counter is already huge, and then the thread is
    // woken anyway.
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

// The owner's m_active must already be false: a wake alone makes Run go round again, and join()
// would then keep waiting. Must be called from another thread, as a thread cannot join itself.
void TCommWatch::Stop() {
    if (!m_thread.joinable())
        return;
    Wake();
    m_thread.join();
}

void TCommWatch::Run() {
    char sink[4096];
    int lines = 0;
    // These first samples are the baseline, so the state found at start is not reported as a
    // change.
    const bool haveLines = serialline::modemLines(m_fd, lines);
    serialline::LineCounters counters;
    const bool haveCounters = serialline::lineCounters(m_fd, counters);

    while (m_owner->m_active) {
        const unsigned mask = m_owner->m_portEventMask;
        int timeout = -1;
        if (((mask & kLineChangeEvents) && haveLines) || ((mask & kCounterEvents) && haveCounters))
            timeout = kLinePollMs;
        // Checked last so that the shorter wait wins: with line events and a pending transmit both
        // active, the round takes 20 ms, not 100.
        if ((mask & evTxempty) && m_owner->m_txPending)
            timeout = kTxEmptyPollMs;

        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            m_owner->m_lostError = errno;
            break;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
            continue; // look at the active flag and the mask again
        }
        if (fds[0].revents & POLLNVAL) {
            m_owner->m_lostError = EBADF;
            break;
        }

        unsigned events = 0;
        int lostError = 0;
        if (fds[0].revents & POLLIN) {
            if (mask & evRxchar) {
                events |= evRxchar;
                Dispatch(evRxchar);
            }
            // Nobody else reads the port: take what came so poll() sleeps
            // again, and keep it as the modem's answers.
            for (;;) {
                // The loop ends on EAGAIN, so it relies on a non-blocking port descriptor.
                const ssize_t n = ::read(m_fd, sink, sizeof sink);
                if (n > 0) {
                    m_owner->m_answers.feed(QByteArray(sink, n));
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n == 0) // a terminal that has been hung up reads as end of file
                    lostError = EIO;
                else if (errno != EAGAIN && errno != EWOULDBLOCK)
                    lostError = errno;
                break;
            }
        }
        if (!lostError && (fds[0].revents & (POLLHUP | POLLERR)))
            lostError = EIO;
        if (lostError) {
            m_owner->m_lostError = lostError;
            break;
        }
        // Line and counter changes are not lost by skipping ahead, since their old samples stay in
        // place for a later round.
        if (events)
            continue;

        if ((mask & evTxempty) && m_owner->m_txPending) {
            int queued = 0;
            if (!serialline::outputQueued(m_fd, queued) || queued == 0) {
                // Cleared before the handler runs, so a transmit started inside it can set the
                // flag again.
                m_owner->m_txPending = false;
                Dispatch(evTxempty);
                continue;
            }
        }

        if (haveLines && (mask & kLineChangeEvents)) {
            int now = 0;
            if (serialline::modemLines(m_fd, now)) {
                const int changed = now ^ lines;
                if (changed & serialline::kLineCts)
                    events |= evCts;
                if (changed & serialline::kLineDsr)
                    events |= svDsr;
                if (changed & serialline::kLineCarrier)
                    events |= evRlsd;
                // Ring counts on its rising edge alone: 0 to 1 reports evRing, 1 to 0 does not.
                if ((changed & serialline::kLineRing) && (now & serialline::kLineRing))
                    events |= evRing;
                lines = now;
            }
        }
        if (haveCounters && (mask & kCounterEvents)) {
            serialline::LineCounters now;
            if (serialline::lineCounters(m_fd, now)) {
                // Several breaks between two samples give one event: a count going from 2 to 5
                // sets evBreak once.
                if (now.breaks != counters.breaks)
                    events |= evBreak;
                if (now.errors != counters.errors)
                    events |= evErr;
                counters = now;
            }
        }
        events &= mask;
        if (events)
            Dispatch(events);
    }
    m_finished = true;
}

// An exception from an event handler is the owner's errorOccurred; the
// watch loop goes on.
void TCommWatch::Dispatch(unsigned events) {
    // An exception leaving the thread function would terminate the whole process.
    try {
        if (events & evRxchar)
            m_owner->DoCommReceive();
        else if (events & evTxempty)
            m_owner->DoCommTransmit();
        else
            m_owner->DoCommEvent();
    } catch (const ECommError& e) {
        Q_EMIT m_owner->errorOccurred(e.message());
    } catch (const std::exception& e) {
        Q_EMIT m_owner->errorOccurred(QString::fromUtf8(e.what()));
    } catch (...) {
        Q_EMIT m_owner->errorOccurred(
            QString::fromUtf8("通信イベントの処理中に不明なエラーが発生しました。"));
    }
}
