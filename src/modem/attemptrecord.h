#pragma once

// What the record of attempts (store/attemptlog.h) keeps of a run: one
// attempt per message and recipient the run reached, with its outcome.
//
// A recipient the run never dialled because it ended early (NotReached) is
// kept as not paged, with why the run ended, when nothing follows: after a
// stop, a port error, a silent modem. A run stopped for a retry ("ﾘﾄﾗｲ") is
// run again from the start at once, so its recipients not reached are left
// out: the next run's attempts say what became of them.

#include "modem/engine.h"
#include "store/attemptlog.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

struct AttemptLists {
    const QList<QByteArray>& messages;
    const QList<QByteArray>& numbers;
    const QList<QByteArray>& names;
};

// The attempts of one run that ended with outcome at when. Nothing for a run
// that was refused before it started (Failure::Busy, Failure::Input).
QList<Attempt> attemptsOfRun(const TransmitOutcome& outcome, const AttemptLists& lists,
                             const QDateTime& when);

// Every message and recipient of a call that could not start at all (the port
// cannot be opened), as not paged with reason.
QList<Attempt> attemptsNotStarted(const AttemptLists& lists, const QString& reason, const QDateTime& when);

// Why a recipient was not reached by a run that ended early.
QString notReachedReason(const TransmitOutcome& outcome);
