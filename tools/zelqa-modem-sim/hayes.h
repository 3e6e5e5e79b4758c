#pragma once

// The command interpreter of the virtual modem: enough of a Hayes modem for
// what ZELQA (and a person with a terminal) sends it.
//
// Bytes come in as the serial line delivers them; a carriage return ends a
// command line (a line feed is ignored). Each line gets the answer a Hayes
// modem gives: the echo of what was typed while echo is on (E1, the
// default), then a result code framed CR LF ("OK", "ERROR", "NO CARRIER"),
// or its number with V0, or nothing with Q1. An empty line gets no answer.
//
// A call is followed across lines the way ZELQA dials a pager: the first
// dial (ATD...; staying in command mode) is the pager number, the second
// dial on the same line holds the message digits, and the hang-up (ATH,
// ATZ) ends the call.
//
// To try a line that does not let calls through, the modem can refuse dials
// with BUSY, NO DIALTONE, ERROR or NO CARRIER: every one, or only the n-th
// dial line, counting the pager number's and the message's alike (in a call
// of one piece, 2 is the message dial). A refused dial starts no call; a
// refused message dial drops the call it was part of, which is then not
// reported.

#include <QByteArray>
#include <QList>

#include <functional>

class HayesModem {
public:
    struct Call {
        QByteArray number;       // dial string of the first dial, without ";"
        QList<QByteArray> dials; // the dial strings after it: the message digits
    };

    // Called for every complete line received (without its CR) and for every
    // call that ends.
    std::function<void(const QByteArray& line)> onLine;
    std::function<void(const Call& call)> onCall;

    // Takes received bytes; returns what the modem sends back.
    QByteArray receive(const QByteArray& bytes);

    // Refuse dials with answer ("BUSY", "NO DIALTONE", "ERROR", "NO
    // CARRIER"); nth 0 refuses every dial, n > 0 only the n-th dial line.
    // False for an answer that is none of those.
    bool refuseDials(const QByteArray& answer, int nth);

    bool echo() const { return m_echo; }
    bool inCall() const { return m_inCall; }

private:
    enum class Result { None, Ok, Error, NoCarrier, NoDialtone, Busy };
    QByteArray answerLine(const QByteArray& line);
    Result execute(const QByteArray& commands, QByteArray& info);
    QByteArray resultText(Result result) const;
    void reset();
    void dial(QByteArray dialString);
    void hangUp();

    QByteArray m_line;
    bool m_echo = true;
    bool m_quiet = false;
    bool m_verbose = true;
    int m_registers[100] = {};
    bool m_inCall = false;
    Result m_refusal = Result::None;
    int m_refuseNth = 0;
    int m_dials = 0; // dial lines so far
    Call m_call;
};
