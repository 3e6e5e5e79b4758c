#pragma once

// The last line of defence against a modem left off-hook: a crash.
//
// Every orderly way out of a call hangs up (the engine's end of a run,
// "中断", the stop signals of signalbridge.h, TComm::Close). A fault in the
// program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL) or an abort (SIGABRT, a
// failed assertion, std::terminate) ends the process before any of them
// can run. While the handlers installed here live, such a signal first
// writes "ATH0\r" to every serial port that is open and drops its DTR, and
// then ends the process exactly as it would have ended (the same signal,
// core dump and exit status; a handler that was installed before, a
// sanitizer's say, still gets the signal).
//
// The handler may run at any moment, in the middle of malloc or of a Qt
// call, so it does only what is async-signal-safe: it reads the open
// descriptors from a small table of lock-free atomics, which TComm fills when
// it opens a port and empties before it closes one, and calls ioctl(2) and
// write(2) on them. It runs on an alternate stack (install() sets the main
// thread's, ThreadStack another thread's), so a stack overflow still hangs
// up. Output still waiting in the port's
// queue is dropped first and DTR dropped: half a line sent after the program
// has died could dial a wrong number. For the same reason no "ATH0\r"
// follows a line that was being written when the crash came (TComm says when
// one is): its start may be at the modem, which would read the two as one.
//
// HUPCL on the port (comm.h) is the kernel's own half of this: whatever ends
// the process, even SIGKILL, the last close of the port drops DTR, which
// hangs up a modem that follows DTR (&D2). The handler adds the ATH0 for a
// modem that does not, and does it at once, not at the last close.

namespace crashhangup {

// Puts fd in the table of open ports (at most kPorts at once; further ones
// are not hung up by the handler) and takes it out again. Any thread.
inline constexpr int kPorts = 8;
void portOpened(int fd);
void portClosing(int fd);
// A line is being written to fd (true) or is out (false). Any thread.
void writing(int fd, bool midLine);

// Installs the handlers, once per process, on the calling thread's
// alternate stack; call it at start-up on the main thread. False (errno
// set) when the kernel refused one.
bool install();

// An alternate stack for the calling thread while it lives, for a thread
// that may have a port open (a gateway's sender): the alternate stack is
// per thread, and without one a stack overflow there cannot run the
// handler. Nothing when the thread has one already.
class ThreadStack {
public:
    ThreadStack();
    ~ThreadStack(); // on the same thread
    ThreadStack(const ThreadStack&) = delete;
    ThreadStack& operator=(const ThreadStack&) = delete;

private:
    char* m_stack = nullptr;
};

} // namespace crashhangup
