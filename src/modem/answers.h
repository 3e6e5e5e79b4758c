#pragma once

// The modem's answer lines, as they arrive on the port's receive side.
//
// The start command turns echo on, so what comes back after a write is
// usually that line itself first; it is dropped, also when it comes after
// the next line was written (a pause of 0). Every other line is
// kept verbatim (without its "\r\n"), empty lines excepted: a verbose modem
// frames each answer with "\r\n" on both sides. Bytes may arrive in any
// pieces; a line is taken once its end has come.
//
// feed() runs on the serial port's watch thread, wrote() and take() on the
// user-interface thread; a mutex keeps them apart. Nothing ever waits on an
// answer: the engine takes what has come whenever it looks.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>

class AnswerCollector {
public:
    // Bytes read off the port, in the order they came.
    void feed(const QByteArray& bytes);
    // A line was written (its "\r" included or not): its echo is dropped, and
    // a partial line still waiting belongs to what came before it.
    void wrote(const QByteArray& line);
    // The answer lines that have come since the last take, oldest first.
    QList<QByteArray> take();
    // Forgets everything (the port was opened again); the count of bytes
    // heard goes on.
    void clear();
    // Every byte fed so far, echoes and blank lines included: whether the
    // modem is there at all.
    quint64 bytesHeard() const { return m_bytesHeard.load(); }

private:
    void addLine(const QByteArray& line);

    std::mutex m_mutex;
    std::atomic<quint64> m_bytesHeard{0};
    QByteArray m_partial;
    QList<QByteArray> m_echoes; // lines written whose echo has not come, oldest first
    QList<QByteArray> m_lines;
};

// The refusals a modem gives a command or a dial: ERROR, NO DIALTONE, BUSY,
// NO CARRIER, NO ANSWER, verbose or as their numbers (4, 6, 7, 3, 8). Case
// and surrounding blanks do not count; "OK", "CONNECT…", "RING" and anything
// else are not refusals.
bool isRefusal(const QByteArray& answer);
