/*
 * Reads and changes a terminal's settings through ioctl calls on a descriptor the caller owns; no
 * state is kept here between calls. The setters share one path, change(), which fetches the
 * driver's settings, lets a lambda alter its own bits and writes everything back. readLineState
 * decodes the same bits in the other direction, so it shows what the driver took. drainOutput
 * builds on the queue count and the pseudo-terminal test to wait in stages under one deadline.
 */
#include "modem/serialline.h"

// Only the kernel's headers here: <asm/termbits.h> and glibc's <termios.h>
// define the same names differently.
#include <asm/termios.h>  // termios2, BOTHER, TIOCM_*, and <asm/ioctls.h>
#include <linux/serial.h> // serial_icounter_struct

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <algorithm>
#include <chrono>

// Declared by hand because glibc's <sys/ioctl.h> defines structures, such as winsize, that
// <asm/termios.h> defines too.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace serialline {

namespace {

// The header repeats these values so that its users need no kernel header; a mismatch stops the
// build here.
static_assert(kLineDtr == TIOCM_DTR && kLineRts == TIOCM_RTS && kLineCts == TIOCM_CTS &&
              kLineCarrier == TIOCM_CAR && kLineRing == TIOCM_RNG && kLineDsr == TIOCM_DSR);

bool get(int fd, termios2& t) {
    return ioctl(fd, TCGETS2, &t) == 0;
}

bool put(int fd, const termios2& t) {
    return ioctl(fd, TCSETS2, &t) == 0;
}

// Settings outside the lambda's own bits survive because the whole structure is read first. Read
// and write are two separate calls, so two changes running at once on one terminal could undo each
// other.
template <class Change> bool change(int fd, Change&& apply) {
    termios2 t{};
    if (!get(fd, t))
        return false;
    apply(t);
    // TCSETS2 acts at once, without waiting for queued output. Success does not prove that the
    // driver took every item; readLineState tells.
    return put(fd, t);
}

// The speed a Bxxxx code stands for; 0 for B0 and unknown codes.
uint32_t codedSpeed(unsigned code) {
    struct Coded {
        unsigned code;
        uint32_t speed;
    };
    static constexpr Coded kSpeeds[] = {
        {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
        {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
        {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
        {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
        {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
        {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
        {B3500000, 3500000}, {B4000000, 4000000},
    };
    for (const Coded& coded : kSpeeds)
        if (coded.code == code)
            return coded.speed;
    return 0;
}

// What the driver itself reads from the settings (as tty_termios_baud_rate
// does): the number only when the code says BOTHER. A driver that cannot do
// a speed, or a locked setting, leaves another code there.
uint32_t outputSpeedOf(const termios2& t) {
    // After setSpeed(fd, 14400) the code is BOTHER and the number comes from c_ospeed; a code of
    // B9600 gives 9600 from the table, whatever c_ospeed holds.
    const unsigned code = t.c_cflag & CBAUD;
    return code == BOTHER ? t.c_ospeed : codedSpeed(code);
}

uint32_t inputSpeedOf(const termios2& t) {
    // The input speed's code uses the same bit pattern as the output's, stored IBSHIFT bits
    // higher.
    const unsigned code = (t.c_cflag >> IBSHIFT) & CBAUD;
    if (code == B0) // "the same as the output"
        return outputSpeedOf(t);
    return code == BOTHER ? t.c_ispeed : codedSpeed(code);
}

void sleepMs(int64_t ms) {
    // Split because the nanosecond part must stay below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    const timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    ::nanosleep(&pause, nullptr);
}

int64_t nowMs() {
    using namespace std::chrono;
    // The steady clock keeps deadlines right when the system time is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool readLineState(int fd, LineState& state) {
    termios2 t{};
    // On failure the caller's state is left as it was.
    if (!get(fd, t))
        return false;
    state.inputSpeed = inputSpeedOf(t);
    state.outputSpeed = outputSpeedOf(t);
    switch (t.c_cflag & CSIZE) {
    case CS5:
        state.dataBits = 5;
        break;
    case CS6:
        state.dataBits = 6;
        break;
    case CS7:
        state.dataBits = 7;
        break;
    default:
        state.dataBits = 8;
        break;
    }
    // PARENB decides first, since the other two bits mean nothing without it. CMSPAR then turns
    // PARODD from odd/even into mark/space.
    if (!(t.c_cflag & PARENB))
        state.parity = Parity::None;
    else if (t.c_cflag & CMSPAR)
        state.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        state.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    // Needs dataBits from above: the same CSTOPB bit reads as 1.5 stop bits at 5 data bits and as
    // 2 at 8.
    if (!(t.c_cflag & CSTOPB))
        state.stopBits = StopBits::One;
    else
        state.stopBits = state.dataBits == 5 ? StopBits::OneAndHalf : StopBits::Two;
    state.rtsCts = (t.c_cflag & CRTSCTS) != 0;
    // Counts as on only when both directions are; IXON alone gives false.
    state.xonXoff = (t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF);
    state.xonChar = t.c_cc[VSTART];
    state.xoffChar = t.c_cc[VSTOP];
    // XON/XOFF is left out of this test, so a line with software flow control can still be raw.
    state.raw = !(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
                !(t.c_iflag & (INLCR | IGNCR | ICRNL | ISTRIP));
    state.local = (t.c_cflag & CLOCAL) != 0;
    state.hangUpOnClose = (t.c_cflag & HUPCL) != 0;
    return true;
}

bool makeRaw(int fd) {
    return change(fd, [](termios2& t) {
        // What cfmakeraw does, keeping the speed bits as they are.
        t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // CLOCAL keeps a missing carrier from blocking or ending the connection; HUPCL drops the
        // modem lines at the last close. Software flow control was cleared above, so
        // setFlowControl has to come after makeRaw.
        t.c_cflag |= CREAD | CLOCAL | HUPCL;
        // A blocking read waits for the first byte, then returns what has arrived, with no timer.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    });
}

bool setSpeed(int fd, uint32_t bitsPerSecond) {
    return change(fd, [bitsPerSecond](termios2& t) {
        // Both codes are fields of several bits, so the old ones must be cleared or they would mix
        // with BOTHER.
        t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
        t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        t.c_ispeed = bitsPerSecond;
        t.c_ospeed = bitsPerSecond;
    });
}

bool setDataBits(int fd, int bits) {
    return change(fd, [bits](termios2& t) {
        // CSIZE is a field too: CS8 left in place would swallow a CS5 or CS7 set over it.
        t.c_cflag &= ~CSIZE;
        switch (bits) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        // Any count other than 5, 6 or 7 becomes 8.
        default:
            t.c_cflag |= CS8;
            break;
        }
    });
}

bool setParity(int fd, Parity parity) {
    return change(fd, [parity](termios2& t) {
        // All three go first, so that a change from Mark to Even does not keep CMSPAR and end up
        // as Space.
        t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        switch (parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Even:
            t.c_cflag |= PARENB;
            break;
        case Parity::Mark:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case Parity::Space:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        }
        // Check the parity of what comes in; with parity off this does nothing.
        t.c_iflag |= INPCK;
    });
}

bool setStopBits(int fd, StopBits stopBits) {
    // The driver knows one or "more than one": CSTOPB gives 1.5 stop bits at 5
    // data bits and 2 otherwise.
    return change(fd, [stopBits](termios2& t) {
        // OneAndHalf and Two set the same bit, so OneAndHalf at 8 data bits reads back as Two.
        if (stopBits == StopBits::One)
            t.c_cflag &= ~CSTOPB;
        else
            t.c_cflag |= CSTOPB;
    });
}

bool setFlowControl(int fd, bool rtsCts, bool xonXoff, unsigned char xonChar, unsigned char xoffChar) {
    return change(fd, [=](termios2& t) {
        // Each call states the whole flow control: passing false twice turns both kinds off. IXANY
        // goes as well, so only the XON character restarts output.
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        if (rtsCts)
            t.c_cflag |= CRTSCTS;
        // Without XON/XOFF the two characters are ignored and the driver's old ones stay.
        if (xonXoff) {
            t.c_iflag |= IXON | IXOFF;
            t.c_cc[VSTART] = xonChar;
            t.c_cc[VSTOP] = xoffChar;
        }
    });
}

bool flushQueues(int fd) {
    return ioctl(fd, TCFLSH, TCIOFLUSH) == 0;
}

bool flushInput(int fd) {
    return ioctl(fd, TCFLSH, TCIFLUSH) == 0;
}

bool drainOutput(int fd, int timeoutMs, uint32_t bitsPerSecond) {
    // One deadline covers all the stages below. The speed is taken as at least 50, which keeps a
    // speed of 0 from dividing by zero.
    const int64_t deadline = nowMs() + timeoutMs;
    // A character on the line is ten bits (start, eight, stop) or so.
    const double msPerChar = 10000.0 / std::max<uint32_t>(bitsPerSecond, 50);
    for (;;) {
        int queued = 0;
        // A failed query ends this stage just as an empty queue does.
        if (!outputQueued(fd, queued) || queued <= 0)
            break;
        const int64_t left = deadline - nowMs();
        if (left <= 0)
            return false;
        // Sleeps about as long as the queue needs, but looks again at least every 10 ms: at 9600 a
        // character takes about 1.04 ms, so 3 queued give 3 ms and 100 give 10 ms.
        sleepMs(
            std::clamp<int64_t>(static_cast<int64_t>(queued * msPerChar), 1, std::min<int64_t>(left, 10)));
    }
    if (isPseudoTerminal(fd))
        return true; // nothing but the queue
    int status = 0;
    if (ioctl(fd, TIOCSERGETLSR, &status) == 0) {
        // TEMT is set once the shift register is empty too, so the last stop bit is not cut off.
        while (!(status & TIOCSER_TEMT)) {
            if (deadline - nowMs() <= 0)
                return false;
            sleepMs(1);
            // A query that stops working halfway ends the wait as done.
            if (ioctl(fd, TIOCSERGETLSR, &status) != 0)
                break;
        }
        return true;
    }
    // USB adapters say nothing of their chip's FIFO: give it the time a few
    // dozen characters need, which covers a hang-up line.
    const int64_t left = deadline - nowMs();
    // At 9600 this is 33 ms, or less when less time is left. The inner max keeps the upper bound
    // from going below 0, which clamp does not allow.
    sleepMs(std::clamp<int64_t>(static_cast<int64_t>(32 * msPerChar), 0, std::max<int64_t>(left, 0)));
    return true;
}

bool isPseudoTerminal(int fd) {
    struct stat st {};
    // A failed fstat or something other than a character device counts as no pseudo-terminal.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Unix98 slaves have majors 136..143, the old BSD ones 3.
    const unsigned m = major(st.st_rdev);
    return (m >= 136 && m <= 143) || m == 3;
}

bool setExclusive(int fd, bool on) {
    return ioctl(fd, on ? TIOCEXCL : TIOCNXCL) == 0;
}

bool setDtr(int fd, bool on) {
    // The ioctl takes a mask by address and changes only the lines named in it, so RTS keeps its
    // state.
    int bits = TIOCM_DTR;
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool modemLines(int fd, int& lines) {
    return ioctl(fd, TIOCMGET, &lines) == 0;
}

bool lineCounters(int fd, LineCounters& counters) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0)
        return false;
    // These are the driver's running totals, so news shows only as a difference between two
    // readings.
    counters.breaks = icount.brk;
    // Four kinds are summed: 2 framing errors and 1 overrun give 3.
    counters.errors = icount.frame + icount.overrun + icount.parity + icount.buf_overrun;
    return true;
}

bool inputQueued(int fd, int& bytes) {
    return ioctl(fd, FIONREAD, &bytes) == 0;
}

bool outputQueued(int fd, int& bytes) {
    // Counts the driver's queue, not characters already handed to the chip, which is why
    // drainOutput goes on after it reaches 0.
    return ioctl(fd, TIOCOUTQ, &bytes) == 0;
}

} // namespace serialline
