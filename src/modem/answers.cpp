#include "modem/answers.h"

void AnswerCollector::feed(const QByteArray& bytes) {
    const std::lock_guard lock(m_mutex);
    m_bytesHeard += quint64(bytes.size());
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
    // With a pause of 0 the next line goes out before the modem has echoed
    // the last one, so any of the lines still unechoed may come back now;
    // the ones before it will not be echoed any more.
    const qsizetype echoed = m_echoes.indexOf(line);
    if (echoed >= 0) {
        m_echoes.remove(0, echoed + 1);
        return;
    }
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
    if (text.isEmpty())
        return; // an empty line's echo is no line at all
    m_echoes.append(text);
    // A modem without echo (E0) never takes any off: keep the last few.
    constexpr qsizetype kKeep = 8;
    if (m_echoes.size() > kKeep)
        m_echoes.remove(0, m_echoes.size() - kKeep);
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
    m_echoes.clear();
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
