#pragma once

// The process-wide state: ProgramDir and the tables (and, as they arrive, the
// settings). main() creates one AppState and registers it; windows and
// engines reach it through app(). Tests create their own.

#include "store/settings.h"
#include "store/tables.h"

#include <QString>

struct AppState {
    QString programDir; // absolute, ends in "/"
    Tables tables;
    Settings settings; // filled by LoadSettings at start-up
};

// The registered instance. Calling it before one is registered is a
// programming error.
AppState& app();
void setApp(AppState* state);
