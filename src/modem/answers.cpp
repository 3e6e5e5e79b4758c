#include "modem/answers.h"

void AnswerCollector::feed(const QByteArray& bytes) {
    const std::lock_guard lock(m_mutex);
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (!m_partial.isEmpty())
                addLine(m_partial);
            m_partial.clear();
        } else {
            m_partial.append(c);
        }
    }
}

void AnswerCollector::addLine(const QByteArray& line) {
    if (!m_echo.isEmpty() && line == m_echo) {
        m_echo.clear();
        return;
    }
    // An answer came first: the modem does not echo (E0), so a later line
    // that happens to equal the command is an answer too.
    m_echo.clear();
    m_lines.append(line);
}

void AnswerCollector::wrote(const QByteArray& line) {
    const std::lock_guard lock(m_mutex);
    QByteArray text = line;
    while (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    // What is left of a line without its end came before this write; keep
    // it as an answer, not as the start of the echo.
    if (!m_partial.isEmpty()) {
        m_lines.append(m_partial);
        m_partial.clear();
    }
    m_echo = text;
}

QList<QByteArray> AnswerCollector::take() {
    const std::lock_guard lock(m_mutex);
    QList<QByteArray> lines;
    lines.swap(m_lines);
    return lines;
}

void AnswerCollector::clear() {
    const std::lock_guard lock(m_mutex);
    m_partial.clear();
    m_echo.clear();
    m_lines.clear();
}

bool isRefusal(const QByteArray& answer) {
    const QByteArray text = answer.trimmed().toUpper();
    static const char* const refusals[] = {"ERROR", "NO DIALTONE", "BUSY", "NO CARRIER", "NO ANSWER",
                                           "4",     "6",           "7",    "3",          "8"};
    for (const char* refusal : refusals)
        if (text == refusal)
            return true;
    return false;
}
