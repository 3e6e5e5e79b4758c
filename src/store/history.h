#pragma once

// One entry of the send history: a page that went out (a line of the send
// log), or an attempt that did not end in a page (from the record of
// attempts the program keeps beside the send log, or from the gateway's
// queue on the same data directory). A page that went out is shown from the
// send log only, so a paged attempt is not listed twice.

#include <QDateTime>
#include <QList>
#include <QString>

struct HistoryRow {
    enum class Outcome {
        Paged,       // the pager service took the message
        Unconfirmed, // sent, but the modem never answered: not confirmed
        MaybePaged,  // cut off after the message dial: may have reached the pager
        NotPaged,    // refused or failed; reason says why
    };
    enum class Origin {
        SendLog,  // a line of the send log
        Attempts, // the desktop program's or zelqa-page's record of attempts
        Gateway,  // the SNPP gateway's queue
    };

    QDateTime when; // local time
    QString recipient;
    QString number;
    QString message;
    Outcome outcome = Outcome::Paged;
    QString reason; // why not paged or not confirmed, in the user's language; empty when paged
    Origin origin = Origin::SendLog;
    // Stable across reloads, so a notice can open the history on its entry:
    // "log:<line number>", "attempt:<id>", "queue:<page id>:<recipient index>".
    QString key;
};

using HistoryRows = QList<HistoryRow>;
