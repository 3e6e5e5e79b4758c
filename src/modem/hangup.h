#pragma once

// The one hang-up of every "閉じる" that ends a call (the progress window's
// and the call windows') and of the waiting window's "中断".

class TransmitEngine;

// Writes "ATH0\r" and sets CancelRequested, so a run in progress stops at its
// next check. When the write fails (the port is closed or gone) the port's
// error is shown and nothing else happens: false, and the window asking
// stays open, since closing it would hide that the modem may still be
// off-hook.
bool hangUpAndCancel(TransmitEngine& engine);
