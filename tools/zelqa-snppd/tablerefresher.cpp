/*
 * Compares the data files' modification times with those kept from the last good load and reads
 * the whole set again when they differ. refresh() limits how often the disk is looked at and calls
 * load(), which replaces the tables and the kept times. A failed load changes neither.
 */
#include "tablerefresher.h"

#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/paths.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

const QList<DataFile> kFiles = {DataFile::Bell, DataFile::Conv, DataFile::Fix,
                                DataFile::Kind, DataFile::User, DataFile::Group};

} // namespace

TableRefresher::TableRefresher(AppState& state, Say say) : m_state(state), m_say(std::move(say)) {}

void TableRefresher::say(const QString& line) const {
    if (m_say)
        m_say(line);
}

Status TableRefresher::load() {
    Tables fresh;
    const ReloadOutcome loaded = reloadDataFiles(fresh, m_state.programDir, kFiles);
    // A missing file leaves its table empty and the gateway works on.
    for (const Error& missing : loaded.missing)
        say(u8("ｴﾗｰ: ") + missing.message + u8(" ") + datadir::searchedHint(m_state.programDir));
    if (!loaded.passwordWarning.isEmpty())
        say(loaded.passwordWarning);
    if (!loaded.ok())
        return loaded.status;
    m_state.tables = std::move(fresh);
    m_stamps = stamps();
    return {};
}

Status TableRefresher::refresh() {
    // Not valid before the first look, so the first call goes through; then a call 999 ms after a
    // look returns success unchecked.
    if (m_checked.isValid() && m_checked.elapsed() < 1000)
        return {};
    m_checked.start();
    if (stamps() == m_stamps)
        return {};
    say(u8("データファイルが変わったので読み直します"));
    // On failure the old times stay, so the next look differs again and retries.
    const Status loaded = load();
    if (!loaded)
        say(u8("データファイルを読み直せません（前の内容で続けます）: ") + loaded.error().message);
    return loaded;
}

QList<QDateTime> TableRefresher::stamps() const {
    QList<QDateTime> result;
    const QDir dir(m_state.programDir);
    // A missing file gives an invalid time, so its appearing counts as a change.
    for (const DataFile file : kFiles)
        result.append(QFileInfo(dir.filePath(dataFileName(file))).lastModified());
    return result;
}
