/*
 * Builds the window or dialog for a role and hands its ownership to the caller. The four call
 * windows get the window host, the transmit engine and the shared state, the two look-up dialogs
 * the state alone.
 */
#include "calls/callwindows.h"

#include "calls/tfrmcontinuecall.h"
#include "calls/tfrmeditcall.h"
#include "calls/tfrmnormalcall.h"
#include "calls/tfrmreferencemessage.h"
#include "calls/tfrmreferencetel.h"
#include "calls/tfrmsamecall.h"

std::unique_ptr<QDialog> createCallWindow(WindowRole role, WindowHost& host, TransmitEngine& engine,
                                          AppState& state) {
    switch (role) {
    case WindowRole::NormalCall:
        return std::make_unique<TfrmNormalCall>(host, engine, state);
    case WindowRole::EditCall:
        return std::make_unique<TfrmEditCall>(host, engine, state);
    case WindowRole::ContinueCall:
        return std::make_unique<TfrmContinueCall>(host, engine, state);
    case WindowRole::SameCall:
        return std::make_unique<TfrmSameCall>(host, engine, state);
    case WindowRole::ReferenceTel:
        return std::make_unique<TfrmReferenceTel>(state);
    case WindowRole::ReferenceMessage:
        return std::make_unique<TfrmReferenceMessage>(state);
    // Roles outside these six end here, so a call window added without its own case comes back
    // null.
    default:
        return nullptr;
    }
}
