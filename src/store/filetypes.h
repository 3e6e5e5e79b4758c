#pragma once

// The .ZDF, .TCF and .ZBF file types, registered at every start-up under
// "SOFTWARE\Classes" of the machine hive of our registry layer (registry.h):
// the extension's key names its type, the type's key its description, and
// its "DefaultIcon" key the program file in ProgramDir with an icon index
// ("ZELQA.EXE,3" as the Windows program named itself). Each registration
// writes its three default values, overwriting what was there; a hive that
// already holds them is not written at all.

#include "store/result.h"

#include <QString>

// programDir: absolute, ending in "/".
Status RegisterZdfType(const QString& programDir);
Status RegisterTcfType(const QString& programDir);
Status RegisterZbfType(const QString& programDir);
// All three in one write (what start-up does): none when every value is
// already stored, so a start-up that changes nothing leaves the hive alone.
Status RegisterFileTypes(const QString& programDir);

// The machine hive may well be read-only for the user; start-up goes on
// without the registration. The first failure of the process is written to
// standard error, later ones are not, so the same note does not repeat.
void reportFileTypeFailure(const Status& status);
