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
#include "modem/engine.h"
#include "store/datasets.h"
#include "store/result.h"

#include <QStringList>

class TComm;

// The converter's box for a pager type without a conversion table or
// without a fixed-phrase table (an error box with the window's wording);
// nothing for any other failure, which the windows show in their panels.
void ShowConversionBox(ConvertFailure failure);

// The box of a data file that is not there (an error box with its message).
void ShowMissingFileBox(const Error& missing);
// The warning box about Next Service passwords that could not be opened;
// nothing for an empty text.
void ShowPasswordWarningBox(const QString& warning);
// The boxes of a reload, in order: one per missing file, then the password
// warning. The error of a file that ended the reload is the caller's to
// show, with what it means for its window.
void ShowReloadBoxes(const ReloadOutcome& outcome);

// The boxes of one run of the engine, in order: its failure's (a refused
// second run is a warning; a port or send-log error, lists that do not
// match and a silent modem are errors), then, when the run is over (not on
// a retry), one warning listing the recipients that were not paged.
void ShowTransmitOutcome(const TransmitOutcome& outcome);
// The texts of those boxes, in the same order: what the timed calls keep
// with an entry instead of stopping an unattended wait at a box.
QStringList transmitOutcomeTexts(const TransmitOutcome& outcome);

// The port's own error in an error box: a hang-up that could not be
// written, an event handler that failed on the watch thread.
void ShowPortError(const Error& error);
// Shows every error comm reports from its watch thread
// (TComm::errorOccurred) in a box, on the user-interface thread.
void showPortErrorsOf(TComm& comm);
