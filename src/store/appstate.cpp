/*
 * Holds the pointer without owning it: the registered AppState must outlive its use.
 */
#include "store/appstate.h"

namespace {
AppState* g_current = nullptr;
}

AppState& app() {
    Q_ASSERT(g_current);
    return *g_current;
}

void setApp(AppState* state) {
    g_current = state;
}
