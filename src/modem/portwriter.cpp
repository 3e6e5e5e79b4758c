#include "modem/portwriter.h"

#include "modem/comm.h"

Status TCommWriter::WriteText(const QByteArray& text) {
    try {
        m_comm.WriteText(text);
    } catch (const ECommError& error) {
        return Error{Error::Kind::Io, error.message()};
    }
    return {};
}
