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
        if (!m_comm.IsOpen() && m_comm.ClosedAfterStall()) {
            // Closing the port dropped DTR, which hung the modem up already;
            // opening it again right away would raise DTR too soon after.
            if (isHangUp(text))
                return {};
            // The next call: the modem may be back.
            m_comm.Open();
        }
        m_comm.WriteText(text);
    } catch (const ECommError& error) {
        return Error{Error::Kind::Io, error.message()};
    }
    return {};
}

QList<QByteArray> TCommWriter::TakeAnswers() {
    return m_comm.Answers().take();
}
