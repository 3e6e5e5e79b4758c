#pragma once

// The one place where what a job below the windows returns becomes the
// boxes the user sees.
//
// The converter, the data sets, the engine and the port never show
// anything: they return what happened (a Conversion with its failure, the
// files a reload could not load, a TransmitOutcome, a Status, a signal of
// the port). The windows hand those values to the functions here at the
// moment the box belongs, and each function shows the boxes of its outcome
// (kind, text, buttons) through ShowMessage. The command-line tools and the
// gateway turn the same values into lines of their own.

#include "convert/converter.h"

// The converter's box for a pager type without a conversion table or
// without a fixed-phrase table (an error box with the window's wording);
// nothing for any other failure, which the windows show in their panels.
void ShowConversionBox(ConvertFailure failure);
