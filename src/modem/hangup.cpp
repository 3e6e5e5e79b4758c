/*
 * Hangs up first and asks for the cancel only once the hang-up has been written.
 */
#include "modem/hangup.h"

#include "modem/engine.h"
#include "store/messagebox.h"

bool hangUpAndCancel(TransmitEngine& engine) {
    const Status hungUp = engine.hangUp();
    if (!hungUp) {
        ShowMessage(BoxKind::Error, hungUp.error().message);
        return false;
    }
    engine.requestCancel();
    return true;
}
