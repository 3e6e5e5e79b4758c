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
// The attempts that did not end in a page, from the record the desktop
// program and zelqa-page keep in ProgramDir. No record yet: no rows.
HistorySource attemptsSource(const AppState& state);
// The gateway's attempts that did not end in a page, when zelqa-snppd keeps
// its queue in ProgramDir. No queue: no rows; one it cannot trust: the error.
HistorySource gatewaySource(const AppState& state);
