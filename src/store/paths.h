#pragma once

#include <QString>

// ZELQA's configuration directory: $ZELQA_REGISTRY_DIR when set (tests and
// portable installs), otherwise <user config dir>/ZELQA. Created on demand
// with mode 0700.
QString configDir();

// ProgramDir from a directory: absolute, always ending in "/".
QString programDirFrom(const QString& dir);
