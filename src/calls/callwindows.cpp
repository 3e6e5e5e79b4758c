/*
 * Maps a window role to a newly built dialog on the given host, which the caller then owns. The
 * default label keeps the compiler from warning about a role left out, so a new call window needs
 * its case added here by hand, or its role yields nullptr.
 */
#include "calls/callwindows.h"

#include "calls/tfrmcontinuecall.h"
#include "calls/tfrmeditcall.h"
#include "calls/tfrmnormalcall.h"
#include "calls/tfrmreferencemessage.h"
#include "calls/tfrmreferencetel.h"
#include "calls/tfrmsamecall.h"

std::unique_ptr<QDialog> createCallWindow(WindowRole role, WindowHost& host) {
    switch (role) {
    case WindowRole::NormalCall:
        return std::make_unique<TfrmNormalCall>(host);
    case WindowRole::EditCall:
        return std::make_unique<TfrmEditCall>(host);
    case WindowRole::ContinueCall:
        return std::make_unique<TfrmContinueCall>(host);
    case WindowRole::SameCall:
        return std::make_unique<TfrmSameCall>(host);
    case WindowRole::ReferenceTel:
        return std::make_unique<TfrmReferenceTel>(host);
    case WindowRole::ReferenceMessage:
        return std::make_unique<TfrmReferenceMessage>(host);
    default:
        return nullptr;
    }
}
