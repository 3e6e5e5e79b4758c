/*
 * Holds one current caller per kind of look-up in two globals; ScopedReferenceCaller sets them and
 * puts the previous value back, so nested scopes must end in reverse order.
 */
#include "calls/referencecaller.h"

namespace {

ReferenceTelCaller* g_telCaller = nullptr;
ReferenceMessageCaller* g_messageCaller = nullptr;

// The pointer's type alone picks the global, which lets the destructor pass null.
ReferenceTelCaller*& slot(ReferenceTelCaller*) {
    return g_telCaller;
}
ReferenceMessageCaller*& slot(ReferenceMessageCaller*) {
    return g_messageCaller;
}

} // namespace

ReferenceTelCaller* referenceTelCaller() {
    return g_telCaller;
}

ReferenceMessageCaller* referenceMessageCaller() {
    return g_messageCaller;
}

template <class Caller>
ScopedReferenceCaller<Caller>::ScopedReferenceCaller(Caller* caller) : m_previous(slot(caller)) {
    slot(caller) = caller;
}

template <class Caller> ScopedReferenceCaller<Caller>::~ScopedReferenceCaller() {
    slot(static_cast<Caller*>(nullptr)) = m_previous;
}

template class ScopedReferenceCaller<ReferenceTelCaller>;
template class ScopedReferenceCaller<ReferenceMessageCaller>;
