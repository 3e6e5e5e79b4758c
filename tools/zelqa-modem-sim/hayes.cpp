/*
 * Interprets the bytes sent to the virtual modem and builds its replies. receive collects them in
 * m_line, which lasts between calls, and hands each finished line to answerLine; execute then runs
 * its commands from left to right, and resultText words the outcome. That text is made last, so
 * settings changed by a line already shape its own result code. Dials open or extend m_call, and
 * hangUp reports it through onCall.
 */
#include "hayes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number that follows position i (none: 0); i ends after it.
int number(const QByteArray& text, qsizetype& i) {
    int value = 0;
    // Stops at the first non-digit: in "E0V1" with i at 1 it returns 0 and leaves i at 2, on the
    // V.
    while (i < text.size() && isDigit(text[i]))
        value = value * 10 + (text[i++] - '0');
    return value;
}

} // namespace

QByteArray HayesModem::receive(const QByteArray& bytes) {
    QByteArray out;
    for (const char c : bytes) {
        // Decided byte by byte: the CR of ATE0 is still echoed, but what follows it in the same
        // buffer is not.
        if (m_echo)
            out += c;
        if (c == '\n')
            continue;
        if (c == '\r') {
            // m_line is emptied before the callback and the commands run, so the next line starts
            // from nothing. onLine gets the untrimmed text, for empty and faulty lines too.
            const QByteArray line = m_line;
            m_line.clear();
            if (onLine)
                onLine(line);
            out += answerLine(line);
            continue;
        }
        if (c == '\b' || c == 0x7F) {
            m_line.chop(1);
            continue;
        }
        m_line += c;
    }
    return out;
}

QByteArray HayesModem::answerLine(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.size() < 2 || std::toupper(static_cast<unsigned char>(trimmed[0])) != 'A' ||
        std::toupper(static_cast<unsigned char>(trimmed[1])) != 'T')
        return resultText(Result::Error);
    QByteArray info;
    const Result result = execute(trimmed.mid(2), info);
    QByteArray out;
    // m_quiet is read after the whole line has run, so ATIQ1 loses its information text as well.
    if (!info.isEmpty() && !m_quiet)
        out += "\r\n" + info + "\r\n";
    return out + resultText(result);
}

HayesModem::Result HayesModem::execute(const QByteArray& commands, QByteArray& info) {
    qsizetype i = 0;
    while (i < commands.size()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(commands[i++])));
        switch (c) {
        case ' ':
            break;
        case 'D':
            // The rest of the line is the dial string.
            if (i < commands.size() && std::strchr("TPtp", commands[i]))
                ++i;
            // Counted before the refusal test, so refused dials count too. With m_refuseNth 2, the
            // first dial passes and the second is refused.
            ++m_dials;
            if (m_refusal != Result::None && (m_refuseNth == 0 || m_refuseNth == m_dials)) {
                // The line is gone: a refused message dial drops the call
                // it belonged to, and the pager never hears of it.
                m_inCall = false;
                m_call = Call{};
                return m_refusal;
            }
            dial(commands.mid(i).trimmed());
            // Without a closing ";" the answer is NO CARRIER, yet the call stays open until
            // hangUp.
            return commands.trimmed().endsWith(';') ? Result::Ok : Result::NoCarrier;
        case 'E':
            m_echo = number(commands, i) != 0;
            break;
        case 'Q':
            m_quiet = number(commands, i) != 0;
            break;
        case 'V':
            m_verbose = number(commands, i) != 0;
            break;
        case 'Z':
            number(commands, i);
            // reset leaves the call alone, so ATZ needs hangUp to report and close it.
            hangUp();
            reset();
            break;
        case 'H':
            // The digits are unused but must be consumed: left behind, the 0 of H0 would be read
            // as a command and answered with ERROR.
            number(commands, i);
            hangUp();
            break;
        case 'A':
        case 'O':
            return Result::NoCarrier;
        case 'I':
            number(commands, i);
            info = "ZELQA virtual modem";
            break;
        case 'S': {
            const int reg = number(commands, i);
            if (reg >= 100)
                return Result::Error;
            if (i < commands.size() && commands[i] == '=') {
                ++i;
                m_registers[reg] = number(commands, i);
            } else if (i < commands.size() && commands[i] == '?') {
                ++i;
                // Padded to three digits, so 7 reads "007"; a later query on the same line
                // replaces this text.
                info = QByteArray::number(m_registers[reg]).rightJustified(3, '0');
            } else {
                return Result::Error;
            }
            break;
        }
        case '&':
        case '\\':
        case '%':
        case '+':
            // Extended commands: one letter and a number (&C1, \N2, %C0).
            if (i >= commands.size() || !std::isalpha(static_cast<unsigned char>(commands[i])))
                return Result::Error;
            ++i;
            number(commands, i);
            break;
        default:
            if (!std::isalpha(static_cast<unsigned char>(c)))
                return Result::Error;
            // Basic commands we need not act on (X3, L1, M0, B0, ...).
            number(commands, i);
            break;
        }
    }
    return Result::Ok;
}

QByteArray HayesModem::resultText(Result result) const {
    if (m_quiet || result == Result::None)
        return {};
    // Both tables are indexed by Result and must follow the enum's order: Busy is 5 and gives
    // "BUSY" or "7".
    static const char* const verbose[] = {"", "OK", "ERROR", "NO CARRIER", "NO DIALTONE", "BUSY"};
    static const char* const numeric[] = {"", "0", "4", "3", "6", "7"};
    const int index = static_cast<int>(result);
    if (m_verbose)
        return QByteArray("\r\n") + verbose[index] + "\r\n";
    return QByteArray(numeric[index]) + "\r";
}

// Restores the header's defaults; the refusal settings and m_dials carry on across ATZ.
void HayesModem::reset() {
    m_echo = true;
    m_quiet = false;
    m_verbose = true;
    std::fill(std::begin(m_registers), std::end(m_registers), 0);
}

void HayesModem::dial(QByteArray dialString) {
    if (dialString.endsWith(';'))
        dialString.chop(1);
    if (!m_inCall) {
        m_inCall = true;
        m_call = Call{dialString, {}};
    } else {
        m_call.dials.append(dialString);
    }
}

void HayesModem::hangUp() {
    // Nothing is reported without an open call, so ATZ after ATH does not report it twice.
    if (!m_inCall)
        return;
    // Cleared before onCall, so inCall() is already false in the callback; m_call is emptied only
    // afterwards because the callback receives it by reference.
    m_inCall = false;
    if (onCall)
        onCall(m_call);
    m_call = Call{};
}

bool HayesModem::refuseDials(const QByteArray& answer, int nth) {
    const QByteArray name = answer.trimmed().toUpper();
    const std::pair<const char*, Result> answers[] = {{"BUSY", Result::Busy},
                                                      {"NO DIALTONE", Result::NoDialtone},
                                                      {"ERROR", Result::Error},
                                                      {"NO CARRIER", Result::NoCarrier}};
    // An unknown answer leaves an earlier refusal in place. m_dials is not restarted on a match,
    // so nth counts from the modem's creation.
    for (const auto& [text, result] : answers)
        if (name == text) {
            m_refusal = result;
            m_refuseNth = nth;
            return true;
        }
    return false;
}
