#include "modem/signalbridge.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 4> kStopSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Written by the handler, read by the bridge; -1 while no bridge lives.
volatile std::sig_atomic_t g_writeEnd = -1;
volatile std::sig_atomic_t g_lastSignal = 0;

extern "C" void onStopSignal(int signalNumber) {
    // Only async-signal-safe work here: store, write one byte, keep errno.
    const int savedErrno = errno;
    g_lastSignal = signalNumber;
    const int fd = g_writeEnd;
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kStopSignals.size() + 1];
bool g_installed[kStopSignals.size() + 1] = {};

void restore() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        if (g_installed[i])
            ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    if (g_installed[kStopSignals.size()])
        ::sigaction(SIGPIPE, &g_previous[kStopSignals.size()], nullptr);
    std::fill(std::begin(g_installed), std::end(g_installed), false);
    g_writeEnd = -1;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

void OpenMissingStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower ones are open by now, so this takes fd itself.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] >= 0) {
        m_error = QString::fromUtf8("シグナルはすでに別の受け口が受けています。");
        return;
    }
    g_lastSignal = 0;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = QString::fromUtf8("シグナルを受ける準備ができません（pipe: %1）。")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    g_writeEnd = g_pipe[1];

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    // Each stop signal is held off while the handler runs for another, so
    // two at once cannot interleave their stores.
    for (const int signalNumber : kStopSignals)
        ::sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);

    for (std::size_t i = 0; i <= kStopSignals.size(); ++i) {
        const bool isPipe = i == kStopSignals.size();
        const int signalNumber = isPipe ? SIGPIPE : kStopSignals[i];
        if (::sigaction(signalNumber, isPipe ? &ignore : &action, &g_previous[i]) != 0) {
            m_error = QString::fromUtf8("シグナル %1 を受ける準備ができません（sigaction: %2）。")
                          .arg(signalNumber)
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            restore();
            return;
        }
        g_installed[i] = true;
    }

    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::drain);
    m_active = true;
}

StopSignals::~StopSignals() {
    // A bridge that never became active owns nothing to put back (it may be
    // a second one, refused while the first still lives).
    if (!m_active)
        return;
    m_notifier->setEnabled(false);
    restore();
}

bool StopSignals::received() {
    return g_lastSignal != 0;
}

int StopSignals::lastSignal() {
    return g_lastSignal;
}

void StopSignals::drain() {
    unsigned char bytes[32];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT stopRequested(bytes[i]);
    }
}
