#pragma once

// The one hang-up of every "閉じる" that ends a call (the progress window's
// and the call windows') and of the waiting window's "中断".

#include "store/result.h"

class TransmitEngine;

// Writes "ATH0\r" and sets CancelRequested, so a run in progress stops at its
// next check. When the write fails (the port is closed or gone) nothing else
// happens and the port's error is returned: the window asking shows it and
// stays open, since closing it would hide that the modem may still be
// off-hook.
Status hangUpAndCancel(TransmitEngine& engine);
