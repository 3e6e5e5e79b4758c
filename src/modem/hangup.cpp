/*
 * Ends a call by hanging up first; a failed write leaves the run uncancelled.
 */
#include "modem/hangup.h"

#include "modem/engine.h"

Status hangUpAndCancel(TransmitEngine& engine) {
    Status hungUp = engine.hangUp();
    if (hungUp)
        engine.requestCancel();
    return hungUp;
}
