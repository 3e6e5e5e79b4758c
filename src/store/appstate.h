#pragma once

// The state a program runs on: ProgramDir, the tables and the settings.
// main() (and each command-line tool) creates one and hands it on: to the
// engine it builds and to start-up, whose window host gives it to every
// window (widgets/windowhost.h). Tests create their own.

#include "store/settings.h"
#include "store/tables.h"

#include <QString>

struct AppState {
    QString programDir; // absolute, ends in "/"
    Tables tables;
    Settings settings; // filled by LoadSettings at start-up
};
