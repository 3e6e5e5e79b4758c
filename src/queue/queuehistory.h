#pragma once

// The gateway's attempts for the send history: the recipients of queued
// pages that were not paged, from the queue of the same data directory.
//
// The queue is opened as zelqa-page's listing opens it (PageQueue::openShared:
// no worker lock, nothing changed for a running gateway), and only when its
// file exists: reading the history never leaves a queue behind. Pages that
// failed, may have been sent, wait for a retry after a failed call, or were
// cancelled after one give a row per recipient not yet paged, with the
// recipient's last answer (or the page's) as the reason. A page sent in full
// is in the send log, and one not yet tried has no attempt to show.

#include "store/history.h"

#include <QString>

// The rows (origin Gateway, key "queue:<page id>:<recipient index>", the time
// the gateway accepted the page). No queue file: no rows and no error. A
// queue that cannot be opened or trusted: no rows and the error in *error
// (when given).
HistoryRows readQueueHistory(const QString& dataDir, QString* error = nullptr);
