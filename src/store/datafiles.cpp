/*
 * Loads and saves the tables of the data files, and turns them to and from bytes without a disk. A
 * load reads the bytes, cuts them at the end mark and passes them to formatio with the format's
 * description; a save builds the complete bytes first and only then goes near the disk. BELL.ZDF
 * takes a longer route: its protected passwords are opened after parsing and sealed again in a
 * copy of the column before formatting. Opening leaves its failures in a process-wide record
 * behind a mutex, which takeBellPasswordWarning() empties after the loads.
 */
#include "store/datafiles.h"

#include "store/formatio.h"
#include "store/secretbox.h"
#include "store/textfile.h"

#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>
#include <utility>

namespace {

// "[CONVERT.ZDF]": the messages name the files in capitals, whatever their
// spelling on disk.
QString label(const char* fileName) {
    return QString::fromLatin1(fileName).toUpper();
}

// The bytes of a data file, or the message for a missing or unreadable one.
Result<QByteArray> readFile(const char* fileName, const QString& dir) {
    // Only a missing file gets the program's own text; any other error is passed on with the
    // message textfile gave it.
    Result<QByteArray> text = textfile::read(textfile::findFile(dir, QLatin1String(fileName)));
    if (!text.ok() && text.error().kind == Error::Kind::NotFound)
        return Error{Error::Kind::NotFound,
                     QString::fromUtf8("[%1] ファイルが見つかりませんでした。").arg(label(fileName))};
    return text;
}

// Takes the formatting result, error included, so that a table that could not be formatted returns
// here before the disk is touched.
Status writeFile(const char* fileName, const QString& dir, const Result<QByteArray>& bytes) {
    if (!bytes.ok())
        return bytes.error();
    return textfile::writeAtomically(textfile::findFile(dir, QLatin1String(fileName)), bytes.value());
}

// The file loaders and the Parse functions all cut at the end mark here, so both read the same
// bytes alike.
template <class Table>
void parse(const fileformat::FileFormat<Table>& format, Table& table, QByteArrayView bytes) {
    formatio::load(format, table, textfile::beforeEndMark(bytes));
}

// The file is read before the table is touched: when reading fails, the table keeps the rows it
// had.
template <class Table>
Status loadFile(const fileformat::FileFormat<Table>& format, Table& table, const QString& dir) {
    const Result<QByteArray> text = readFile(format.fileName, dir);
    if (!text.ok())
        return text.error();
    parse(format, table, text.value());
    return {};
}

// The columns are passed beside the table because FormatBellFile needs to swap one of them for a
// sealed copy; here they are the table's own.
template <class Table>
Result<QByteArray> formatTable(const fileformat::FileFormat<Table>& format, const Table& table) {
    return formatio::format(format, table, formatio::columnsOf(format, table), label(format.fileName));
}

template <class Table>
Status saveFile(const fileformat::FileFormat<Table>& format, const Table& table, const QString& dir) {
    return writeFile(format.fileName, dir, formatTable(format, table));
}

// Warnings about protected passwords that could not be opened. Each such
// field is reported once per run, however often BELL.ZDF is reloaded.
struct PasswordWarnings {
    // Guards both fields below; hold it for any access to them.
    QMutex mutex;
    // Holds the protected bytes as read, not row numbers, so a field that moves to another row is
    // not reported again.
    QSet<QByteArray> reported;
    QString pending;
};

// Built on first use, which C++ makes safe between threads, and shared by all loads of the
// process.
PasswordWarnings& passwordWarnings() {
    static PasswordWarnings w;
    return w;
}

// Opens the protected passwords of rows first.. of the table. A field that
// cannot be opened stays as it is, so the next save writes it back unchanged.
void openPasswords(BellTable& table, qsizetype first) {
    // Row numbers of the protected fields; opened[i] below belongs to rows[i], not to row i.
    std::vector<qsizetype> rows;
    for (qsizetype r = first; r < table.rowCount(); ++r)
        if (secretbox::isProtected(table.BellPassWord.view(r)))
            rows.push_back(r);
    // Without protected fields the key is never asked for, so a plain file loads without one and
    // without a warning.
    if (rows.empty())
        return;

    const Result<secretbox::Key> key = secretbox::readKey();
    // Has its full size before the threads start, and each thread writes only the slots of its own
    // range, so no lock is needed. When the key could not be read, the slots stay unset and count
    // as failures below.
    std::vector<std::optional<Result<QByteArray>>> opened(rows.size());
    if (key.ok()) {
        // Opening a box costs about a microsecond: a table of many rows is
        // opened by several threads, which only read the column (its views
        // stay valid until the column is changed below, after they end).
        const auto openRange = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                opened[i] = secretbox::open(key.value(), table.BellPassWord.view(rows[i]));
        };
        constexpr std::size_t kRowsPerThread = 4096;
        // 10,000 rows give 10000 / 4096 = 2 threads if the machine has that many; fewer than 8,192
        // rows give one. The inner max keeps the upper bound of clamp from falling below its lower
        // bound of 1.
        const std::size_t threads = std::clamp<std::size_t>(
            rows.size() / kRowsPerThread, 1, std::size_t(std::max(1, QThread::idealThreadCount())));
        std::vector<std::thread> workers;
        // Rounded up so that the chunks cover every row: 12,289 rows on 3 threads give chunks of
        // 4,097, and the last range is cut by min to end at 12,289.
        const std::size_t chunk = (rows.size() + threads - 1) / threads;
        // Starts at 1 because the calling thread takes chunk 0 itself; a small table therefore
        // starts no thread.
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back(openRange, t * chunk, std::min(rows.size(), (t + 1) * chunk));
        openRange(0, std::min(rows.size(), chunk));
        // Must come before the results are read and the column is changed, and before the vector
        // goes: destroying a joinable std::thread ends the program.
        for (std::thread& w : workers)
            w.join();
    }

    // One reason is shown for all failures: the key's error if there is no key, otherwise that of
    // the first field that failed.
    QString reason = key.ok() ? QString() : key.error().message;
    int failed = 0;
    QList<QByteArray> unopened;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (opened[i] && opened[i]->ok()) {
            table.BellPassWord.set(rows[i], opened[i]->value());
            continue;
        }
        if (reason.isEmpty() && opened[i])
            reason = opened[i]->error().message;
        ++failed;
        // A copy, not a view, because later set() calls in this loop change the column.
        unopened.append(table.BellPassWord.at(rows[i]));
    }
    if (!failed)
        return;

    // Locked only now, so that no other load waits while passwords are being opened.
    PasswordWarnings& w = passwordWarnings();
    QMutexLocker lock(&w.mutex);
    bool anyNew = false;
    for (const QByteArray& field : unopened) {
        // One new field is enough to warn, but the number shown counts all failures of this load:
        // if 2 were reported before and a reload finds those and 1 more, the text says 3.
        if (!w.reported.contains(field)) {
            w.reported.insert(field);
            anyNew = true;
        }
    }
    // With nothing new, a text still waiting to be taken is left alone. Both values go into one
    // arg() call, so a "%1" inside the reason is not replaced.
    if (anyNew)
        w.pending =
            QString::fromUtf8("[BELL.ZDF] 保護された Next Service パスワードを %1 件開けませんでした。\r%2\r"
                              "これらのパスワードは保護されたまま保存されます。")
                .arg(QString::number(failed), reason);
}

} // namespace

// Empties only the waiting text; the set of reported fields stays, which keeps a reload from
// repeating the warning.
QString takeBellPasswordWarning() {
    PasswordWarnings& w = passwordWarnings();
    QMutexLocker lock(&w.mutex);
    return std::exchange(w.pending, QString());
}

// Only rows added by this call are opened: with 3 rows present and 5 parsed, openPasswords starts
// at row 3 and leaves rows 0 to 2 alone.
void ParseBellFile(BellTable& table, QByteArrayView bytes) {
    const qsizetype first = table.rowCount();
    parse(fileformat::kBell, table, bytes);
    openPasswords(table, first);
}

// Goes through ParseBellFile instead of loadFile, which would leave the passwords protected.
Status LoadBellFile(BellTable& table, const QString& programDir) {
    const Result<QByteArray> text = readFile(zdf::kBellFile, programDir);
    if (!text.ok())
        return text.error();
    ParseBellFile(table, text.value());
    return {};
}

Status LoadConvFile(ConvTable& table, const QString& programDir) {
    return loadFile(fileformat::kConv, table, programDir);
}

Status LoadFixFile(FixTable& table, const QString& programDir) {
    return loadFile(fileformat::kFix, table, programDir);
}

Status LoadKindFile(KindTable& table, const QString& programDir) {
    return loadFile(fileformat::kKind, table, programDir);
}

Status LoadUserFile(UserTable& table, const QString& programDir) {
    return loadFile(fileformat::kUser, table, programDir);
}

Status LoadGroupFile(GroupTable& table, const QString& programDir) {
    return loadFile(fileformat::kGroup, table, programDir);
}

Status LoadMessageFile(MessageTable& table, const QString& programDir) {
    return loadFile(fileformat::kMessage, table, programDir);
}

Status LoadTimeCallFile(TimeCallTable& table, const QString& programDir) {
    return loadFile(fileformat::kTimeCall, table, programDir);
}

// Seals in a copy, so the table keeps its passwords as typed and stays usable after a save.
Result<QByteArray> FormatBellFile(const BellTable& table) {
    // The secret column as written: typed passwords sealed, protected ones
    // (including those this run could not open) unchanged, empty ones empty.
    // Nothing is written when a password cannot be protected. A typed value
    // is checked before sealing hides what it holds.
    QVarLengthArray<const ColumnList*, 20> columns = formatio::columnsOf(fileformat::kBell, table);
    // Found by its flag, not by a fixed position; kBell must have a column marked secret.
    const auto secret = std::find_if(fileformat::kBell.columns.begin(), fileformat::kBell.columns.end(),
                                     [](const auto& c) { return c.secret; });
    // Also used as an index into columns, so columnsOf must list the columns in the order of the
    // format.
    const qsizetype secretIndex = secret - fileformat::kBell.columns.begin();
    const ColumnList& typed = table.*(secret->member);
    // Shares the table's data until the first set(), so a column with nothing to seal is not
    // copied.
    ColumnList written = typed;
    // Fetched at the first typed password and kept for the rest; a table without one neither reads
    // nor creates a key.
    std::optional<secretbox::Key> key;
    for (qsizetype r = 0; r < written.count(); ++r) {
        const QByteArray& field = typed.at(r);
        if (field.isEmpty() || secretbox::isProtected(field))
            continue;
        if (!textfile::isPlainField(field))
            return formatio::badField(label(zdf::kBellFile), r, secret->name);
        if (!key) {
            Result<secretbox::Key> k = secretbox::readOrCreateKey();
            if (!k.ok())
                return Error{k.error().kind,
                             QString::fromUtf8("[BELL.ZDF] Next Service パスワードを保護できないため、"
                                               "ファイルを保存しませんでした。\r%1")
                                 .arg(k.error().message)};
            key = k.value();
        }
        written.set(r, secretbox::seal(*key, field));
    }
    // Points at a local, so formatting has to finish before this function returns.
    columns[secretIndex] = &written;
    return formatio::format(fileformat::kBell, table, columns, label(zdf::kBellFile));
}

Status SaveBellFile(const BellTable& table, const QString& programDir) {
    return writeFile(zdf::kBellFile, programDir, FormatBellFile(table));
}

Status SaveConvFile(const ConvTable& table, const QString& programDir) {
    return saveFile(fileformat::kConv, table, programDir);
}

Status SaveFixFile(const FixTable& table, const QString& programDir) {
    return saveFile(fileformat::kFix, table, programDir);
}

Status SaveKindFile(const KindTable& table, const QString& programDir) {
    return saveFile(fileformat::kKind, table, programDir);
}

Status SaveUserFile(const UserTable& table, const QString& programDir) {
    return saveFile(fileformat::kUser, table, programDir);
}

Status SaveGroupFile(const GroupTable& table, const QString& programDir) {
    return saveFile(fileformat::kGroup, table, programDir);
}

Status SaveMessageFile(const MessageTable& table, const QString& programDir) {
    return saveFile(fileformat::kMessage, table, programDir);
}

Status SaveTimeCallFile(const TimeCallTable& table, const QString& programDir) {
    return saveFile(fileformat::kTimeCall, table, programDir);
}

void ParseConvFile(ConvTable& table, QByteArrayView bytes) {
    parse(fileformat::kConv, table, bytes);
}

// Uses the same formatTable as SaveConvFile, so the bytes are those a save would write.
Result<QByteArray> FormatConvFile(const ConvTable& table) {
    return formatTable(fileformat::kConv, table);
}

void ParseFixFile(FixTable& table, QByteArrayView bytes) {
    parse(fileformat::kFix, table, bytes);
}

Result<QByteArray> FormatFixFile(const FixTable& table) {
    return formatTable(fileformat::kFix, table);
}

void ParseKindFile(KindTable& table, QByteArrayView bytes) {
    parse(fileformat::kKind, table, bytes);
}

Result<QByteArray> FormatKindFile(const KindTable& table) {
    return formatTable(fileformat::kKind, table);
}

void ParseUserFile(UserTable& table, QByteArrayView bytes) {
    parse(fileformat::kUser, table, bytes);
}

Result<QByteArray> FormatUserFile(const UserTable& table) {
    return formatTable(fileformat::kUser, table);
}

void ParseGroupFile(GroupTable& table, QByteArrayView bytes) {
    parse(fileformat::kGroup, table, bytes);
}

Result<QByteArray> FormatGroupFile(const GroupTable& table) {
    return formatTable(fileformat::kGroup, table);
}

void ParseMessageFile(MessageTable& table, QByteArrayView bytes) {
    parse(fileformat::kMessage, table, bytes);
}

Result<QByteArray> FormatMessageFile(const MessageTable& table) {
    return formatTable(fileformat::kMessage, table);
}

void ParseTimeCallFile(TimeCallTable& table, QByteArrayView bytes) {
    parse(fileformat::kTimeCall, table, bytes);
}

Result<QByteArray> FormatTimeCallFile(const TimeCallTable& table) {
    return formatTable(fileformat::kTimeCall, table);
}
