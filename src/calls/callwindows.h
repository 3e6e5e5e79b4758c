#pragma once

// The call windows and look-up dialogs, as start-up creates them.
//
// How the call windows work. Each window is created once and re-initialises
// once per opening. A window reads the tables and settings of the
// host's state, reaches every other window only through the window
// host (the normal call's "設定" buttons, the edit call's "参照" buttons)
// and sends through one CallRunner of its own call mode, which applies the
// progress-window and after-send options, refuses a second start while a run
// is in progress and owns the hang-up of "閉じる". The look-up dialogs hand
// their choice to the window that opened them through referencecaller.h.
// Each call window is composed of the parts of widgets/callform.h (the typed
// fields with their histories, the preview panel, the reverse box, the fixed
// phrases, CallDialog's "閉じる" and run) and keeps only its own rules; the
// pure rules under them (typed text, history push, "number[name]") are in
// store/typedentry.h.

#include "widgets/windowhost.h"

#include <memory>

class QDialog;

// The window of role on host when it is one of this library's, else nullptr.
std::unique_ptr<QDialog> createCallWindow(WindowRole role, WindowHost& host);
