#pragma once

// Where the send history's rows come from. A source is read each time the
// window loads its rows; a source that cannot be read gives the error, which
// the window shows in its status line while the other sources' rows still
// show. A lambda returning plain HistoryRows is a source too.

#include "store/history.h"
#include "store/result.h"

#include <functional>

struct AppState;

using HistorySource = std::function<Result<HistoryRows>()>;

// The send log the settings name (OutTransmissionName in ProgramDir), read
// anew each time. A log that does not exist yet gives no rows.
HistorySource sendLogSource(const AppState& state);
