#include "history/historysources.h"

#include "queue/queuehistory.h"
#include "store/appstate.h"
#include "store/attemptlog.h"
#include "store/sendlog.h"
#include "store/sendloghistory.h"

HistorySource sendLogSource(const AppState& state) {
    return [&state]() -> Result<HistoryRows> {
        const Result<QString> path = sendLogPath(state.settings, state.programDir);
        if (!path)
            return path.error();
        return readSendLogHistory(path.value());
    };
}

namespace {

// A reader that names its failure in a text as a source.
template <class Read> HistorySource readerSource(const AppState& state, Read read) {
    return [&state, read]() -> Result<HistoryRows> {
        QString error;
        HistoryRows rows = read(state.programDir, &error);
        if (!error.isEmpty())
            return Error{Error::Kind::Io, error};
        return rows;
    };
}

} // namespace

HistorySource attemptsSource(const AppState& state) {
    return readerSource(state, readAttemptHistory);
}

HistorySource gatewaySource(const AppState& state) {
    return readerSource(state, readQueueHistory);
}
