#include "history/historysources.h"

#include "store/appstate.h"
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
