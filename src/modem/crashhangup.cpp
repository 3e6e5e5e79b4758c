#include "modem/crashhangup.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <iterator>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace crashhangup {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the crash handler reads the table without locks");

std::atomic<int> g_ports[kPorts] = {-1, -1, -1, -1, -1, -1, -1, -1};
std::atomic_flag g_hungUp = ATOMIC_FLAG_INIT;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[std::size(kSignals)];

// A stack overflow leaves no room on the thread's own stack.
alignas(16) char g_stack[64 * 1024];

void hangUpOpenPorts() {
    static constexpr char kHangUp[] = "ATH0\r";
    for (std::atomic<int>& port : g_ports) {
        const int fd = port.load();
        if (fd < 0)
            continue;
        ::tcflush(fd, TCOFLUSH);
        const ssize_t written = ::write(fd, kHangUp, sizeof kHangUp - 1);
        static_cast<void>(written); // nothing more can be done about a refusal here
        int dtr = TIOCM_DTR;
        ::ioctl(fd, TIOCMBIC, &dtr);
    }
}

void onCrash(int signalNumber, siginfo_t* info, void*) {
    // A second crash signal inside this one must not write twice.
    if (!g_hungUp.test_and_set())
        hangUpOpenPorts();
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == signalNumber)
            ::sigaction(signalNumber, &g_previous[i], nullptr);
    // A fault the instruction itself raised comes again when the handler
    // returns, now to the disposition put back; a signal that was sent
    // (raise, abort, kill) has to be sent again. It stays blocked until the
    // handler returns.
    if (!info || info->si_code <= 0)
        ::raise(signalNumber);
}

} // namespace

void portOpened(int fd) {
    for (std::atomic<int>& port : g_ports) {
        int empty = -1;
        if (port.compare_exchange_strong(empty, fd))
            return;
    }
}

void portClosing(int fd) {
    for (std::atomic<int>& port : g_ports) {
        int open = fd;
        if (port.compare_exchange_strong(open, -1))
            return;
    }
}

bool install() {
    static bool installed = false;
    if (installed)
        return true;
    stack_t stack{};
    stack.ss_sp = g_stack;
    stack.ss_size = sizeof g_stack;
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action {};
    action.sa_sigaction = &onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0)
            return false;
    installed = true;
    return true;
}

} // namespace crashhangup
