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
// Slot by slot: a line is being written to that port.
std::atomic<bool> g_midLine[kPorts] = {};
std::atomic_flag g_hungUp = ATOMIC_FLAG_INIT;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[std::size(kSignals)];

// A stack overflow leaves no room on the thread's own stack.
alignas(16) char g_stack[64 * 1024];

void hangUpOpenPorts() {
    static constexpr char kHangUp[] = "ATH0\r";
    for (std::size_t i = 0; i < kPorts; ++i) {
        const int fd = g_ports[i].load();
        if (fd < 0)
            continue;
        ::tcflush(fd, TCOFLUSH);
        int dtr = TIOCM_DTR;
        ::ioctl(fd, TIOCMBIC, &dtr);
        // The start of a line may be at the modem already: "ATH0\r" after
        // it would end that line, and "ATDT031" + "ATH0" dials. Dropping DTR
        // is then the hang-up.
        if (g_midLine[i].load())
            continue;
        const ssize_t written = ::write(fd, kHangUp, sizeof kHangUp - 1);
        static_cast<void>(written); // nothing more can be done about a refusal here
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

void writing(int fd, bool midLine) {
    for (std::size_t i = 0; i < kPorts; ++i)
        if (g_ports[i].load() == fd)
            g_midLine[i].store(midLine);
}

void portClosing(int fd) {
    writing(fd, false);
    for (std::atomic<int>& port : g_ports) {
        int open = fd;
        if (port.compare_exchange_strong(open, -1))
            return;
    }
}

// As large as the main thread's.
constexpr std::size_t kThreadStackSize = sizeof g_stack;

ThreadStack::ThreadStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    m_stack = new char[kThreadStackSize];
    stack_t stack{};
    stack.ss_sp = m_stack;
    stack.ss_size = kThreadStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        delete[] m_stack;
        m_stack = nullptr;
    }
}

ThreadStack::~ThreadStack() {
    if (!m_stack)
        return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    delete[] m_stack;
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
