#pragma once

// The Linux serial interface under TComm, kept apart from the rest.
//
// Everything here talks to the terminal driver through the kernel's own
// termios2 interface (TCGETS2/TCSETS2), which carries the line speed as a
// number: that is the only way to set 14400 bits per second, which has no
// Bxxxx constant. The kernel headers that define termios2 clash with glibc's
// <termios.h>, so they are included by serialline.cpp alone and nothing in
// this header depends on either.
//
// Each function returns false with errno set when the driver refuses.

#include <cstdint>

namespace serialline {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

// The line settings as the driver holds them.
struct LineState {
    uint32_t inputSpeed = 0; // the speeds the driver runs the line at
    uint32_t outputSpeed = 0;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool rtsCts = false;
    bool xonXoff = false;
    unsigned char xonChar = 0;
    unsigned char xoffChar = 0;
    bool raw = false;   // no echo, no line editing, no CR/LF translation
    bool local = false; // CLOCAL: modem control lines ignored for open/read
    bool hangUpOnClose = false;
};

bool readLineState(int fd, LineState& state);

// Raw mode, receiver on, CLOCAL, HUPCL; reads return what is there.
bool makeRaw(int fd);

// Each of these reads the driver's settings, changes its own items and
// writes them back.
bool setSpeed(int fd, uint32_t bitsPerSecond);
bool setDataBits(int fd, int bits); // 5..8
bool setParity(int fd, Parity parity);
bool setStopBits(int fd, StopBits stopBits);
bool setFlowControl(int fd, bool rtsCts, bool xonXoff, unsigned char xonChar, unsigned char xoffChar);

// Discards both queues, or only what came in.
bool flushQueues(int fd);
bool flushInput(int fd);

// Waits until what was written has left the port, for at most timeoutMs:
// the driver's queue first, then the transmitter itself (a UART that reports
// it), or else the time a chip's FIFO needs at that speed. False when the
// time ran out first. Unlike tcdrain(), never blocks on a line that flow
// control holds.
bool drainOutput(int fd, int timeoutMs, uint32_t bitsPerSecond);

// A pseudo-terminal's slave side. Its driver always keeps 8 data bits and
// no parity, and has no modem lines.
bool isPseudoTerminal(int fd);

// Exclusive mode of the terminal (further opens fail with EBUSY, except for
// a privileged process).
bool setExclusive(int fd, bool on);

// DTR on or off.
bool setDtr(int fd, bool on);

// The modem lines as TIOCM_* bits in `lines`.
bool modemLines(int fd, int& lines);
inline constexpr int kLineDtr = 0x002;
inline constexpr int kLineRts = 0x004;
inline constexpr int kLineCts = 0x020;
inline constexpr int kLineCarrier = 0x040;
inline constexpr int kLineRing = 0x080;
inline constexpr int kLineDsr = 0x100;

// Counters of received breaks and of line errors (framing, overrun, parity,
// buffer overrun), where the driver keeps them (real UARTs do, a
// pseudo-terminal does not).
struct LineCounters {
    int breaks = 0;
    int errors = 0;
};
bool lineCounters(int fd, LineCounters& counters);

// Bytes waiting in the input queue and in the output queue.
bool inputQueued(int fd, int& bytes);
bool outputQueued(int fd, int& bytes);

} // namespace serialline
