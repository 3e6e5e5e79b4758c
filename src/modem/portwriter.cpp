#include "modem/portwriter.h"

#include "modem/comm.h"

namespace {

// "ATH\r" or "ATH0\r", in either case.
bool isHangUp(const QByteArray& text) {
    const QByteArray line = text.trimmed().toUpper();
    return line == "ATH" || line == "ATH0";
}

} // namespace

Status TCommWriter::WriteText(const QByteArray& text) {
    try {
        // Opened again some other way since: the release is over.
        if (m_comm.IsOpen())
            m_released = false;
        if (!m_comm.IsOpen() && m_released) {
            // Let go after a silent start command: the modem may be there now.
            if (isHangUp(text))
                return {};
            m_comm.Open();
            m_released = false;
        } else if (!m_comm.IsOpen() && m_comm.ClosedAfterStall()) {
            // Closing the port dropped DTR, which hung the modem up already;
            // opening it again right away would raise DTR too soon after.
            if (isHangUp(text))
                return {};
            // The next call: the modem may be back.
            m_comm.Open();
        }
        // The device has gone (unplugged): there is no line left to hang up,
        // and the port's loss was reported with the write that found it. A
        // window's "閉じる" must still close; the next call opens the port
        // again.
        if (m_comm.IsLost() && isHangUp(text))
            return {};
        m_comm.WriteText(text);
    } catch (const ECommError& error) {
        return Error{Error::Kind::Io, error.message()};
    }
    return {};
}

QList<QByteArray> TCommWriter::TakeAnswers() {
    return m_comm.Answers().take();
}

Status TCommWriter::CheckLine() {
    if (m_comm.IsLost())
        return Error{Error::Kind::Io, m_comm.LostMessage()};
    return {};
}

std::optional<quint64> TCommWriter::BytesHeard() {
    return m_comm.Answers().bytesHeard();
}

QString TCommWriter::DeviceName() const {
    return m_comm.IsOpen() ? m_comm.OpenDevice() : m_comm.DevicePath();
}

void TCommWriter::Release() {
    if (!m_comm.IsOpen())
        return;
    m_comm.Close();
    m_released = true;
}
