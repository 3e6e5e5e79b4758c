#pragma once

// The data files as they are on disk, for the gateway's tables: reloaded when
// one changed since the last look, into fresh tables, so a file caught
// half-edited leaves the tables as they were.
//
// Each thread that reads tables has a refresher of its own over its own
// AppState, so a reload on one thread never touches another's tables.

#include "store/appstate.h"
#include "store/result.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

class TableRefresher {
public:
    // say takes each line for the log; empty: a quiet refresher, for a copy
    // of tables whose changes another refresher already tells.
    using Say = std::function<void(const QString& line)>;
    TableRefresher(AppState& state, Say say);

    // Reads every file now.
    Status load();
    // Reads them again when one changed, at most once a second: pages come
    // in bursts.
    Status refresh();
    // The files' times as last read, to start a copy from the same tables.
    QList<QDateTime> loadedStamps() const { return m_stamps; }
    void setLoadedStamps(const QList<QDateTime>& stamps) { m_stamps = stamps; }

private:
    QList<QDateTime> stamps() const;
    void say(const QString& line) const;

    AppState& m_state;
    Say m_say;
    QList<QDateTime> m_stamps;
    QElapsedTimer m_checked;
};
