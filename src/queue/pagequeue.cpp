#include "queue/pagequeue.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The layout this build writes. A file of a later layout is refused rather
// than half understood; an earlier one is brought up to date by the
// migrations below, in order, each in the transaction that records it.
constexpr int kSchemaVersion = 3;

struct Migration {
    int version;
    std::initializer_list<const char*> statements;
};

const Migration kMigrations[] = {
    {2,
     {
         // How far each recipient's call got before its message dial, so a
         // page cut off before any message digits went out waits again.
         "ALTER TABLE recipients ADD COLUMN dialled INTEGER NOT NULL DEFAULT 0",
         // The client's address, for the per-address counts.
         "ALTER TABLE pages ADD COLUMN source TEXT NOT NULL DEFAULT ''",
         "UPDATE pages SET source = CASE WHEN substr(client, 1, 1) = '[' "
         "THEN substr(client, 2, instr(client, ']') - 2) "
         "ELSE substr(client, 1, instr(client, ':') - 1) END",
         // Why a due page waits (the modem held by another program, ...).
         "ALTER TABLE pages ADD COLUMN wait_reason TEXT NOT NULL DEFAULT ''",
         // When a page was Sent or Cancelled, for removing old ones; the
         // best guess for those of an earlier layout is their last try.
         "ALTER TABLE pages ADD COLUMN ended INTEGER",
         "UPDATE pages SET ended = next_try WHERE state IN ('sent', 'cancelled')",
         "CREATE INDEX pages_source ON pages (source, state)",
     }},
    {3,
     {
         // The device that sent the page (or is sending it), with several
         // modems behind one gateway; empty before its first call.
         "ALTER TABLE pages ADD COLUMN device TEXT NOT NULL DEFAULT ''",
     }},
};

// A listing waits this long for the gateway's transaction to end.
constexpr int kBusyTimeoutMs = 5000;

// Indexed by the numeric value of PageState, so the order here must follow the enumeration. The
// words are stored in the state column and are also spelled out in the SQL of stillToSend(),
// markSending(), markSent() and cancel(): changing one here alone would leave existing rows and
// those conditions behind.
const char* const kStateNames[] = {"waiting", "sending", "sent", "failed", "maybe sent", "cancelled"};

QString stateCode(PageState state) {
    return QString::fromLatin1(kStateNames[static_cast<int>(state)]);
}

// The inverse of stateCode(): the position of the word is the state, so "maybe sent" at index 4
// gives the PageState of value 4. The bound 6 is the length of kStateNames and has to grow with
// it. A word that is not in the table gives nullopt, which pages() turns into an error.
std::optional<PageState> stateOfCode(const QString& code) {
    for (int i = 0; i < 6; ++i)
        if (code == QLatin1String(kStateNames[i]))
            return static_cast<PageState>(i);
    return std::nullopt;
}

// An invalid time becomes a typed null, which is bound as SQL NULL; timeOf() turns NULL back into
// an invalid time. That is how "no due time" survives the round trip, distinct from 0, which is
// the start of 1970.
QVariant msOf(const QDateTime& time) {
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant(QMetaType::fromType<qint64>());
}

// Times come back in UTC whatever zone they were given in, since only the milliseconds since the
// epoch are stored.
QDateTime timeOf(const QVariant& value) {
    if (value.isNull())
        return {};
    return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

// Qt keeps connections in a table by name, and adding one under a name in use replaces the old
// one, so each open queue needs a name of its own. The names run "zelqa-queue-0", "zelqa-queue-1"
// and so on. Relaxed ordering is enough: only the uniqueness of the number matters.
QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("zelqa-queue-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QString pageStateName(PageState state) {
    return stateCode(state);
}

namespace {

// The state in a sentence of an error message.
QString stateText(PageState state) {
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a state added without a text. The empty string after the switch is reached only by a value
    // that is none of the enumerators.
    switch (state) {
    case PageState::Waiting:
        return u8("送信待ち");
    case PageState::Sending:
        return u8("送信中");
    case PageState::Sent:
        return u8("送信済み");
    case PageState::Failed:
        return u8("送信失敗");
    case PageState::MaybeSent:
        return u8("送信済みかどうか不明");
    case PageState::Cancelled:
        return u8("取り消し済み");
    }
    return {};
}

} // namespace

struct PageQueue::Impl {
    QString path;
    QString connection;
    QSqlDatabase db;
    QueueClock now;
    int lockFd = -1;
    std::function<void()> afterWrite;
    QStringList movedAside;
    bool inBatch = false; // enqueueAll()'s transaction holds every enqueue()
    // Opened by openAnother(): the file is open in this process already.
    bool another = false;

    // The order matters. Qt wants no QSqlDatabase handle left when a connection is removed, so the
    // member is replaced by an empty one first. The lock goes last: another worker can get in only
    // after this connection is closed.
    ~Impl() {
        if (db.isValid())
            db.close();
        db = QSqlDatabase();
        if (!connection.isEmpty())
            QSqlDatabase::removeDatabase(connection);
        if (lockFd >= 0)
            ::close(lockFd); // also lets the worker lock go
    }

    QDateTime current() const { return now ? now().toUTC() : QDateTime::currentDateTimeUtc(); }

    // The argument what is the part of the sentence that follows the path, such as "を読めません", so
    // callers pass it with its particle. The three texts are filled in by one arg() call, which
    // leaves a percent sign inside the path or the driver's text alone.
    Error failure(const QString& what, const QSqlError& error) const {
        return Error{Error::Kind::Io, u8("送信待ちキュー %1 %2: %3").arg(path, what, error.text())};
    }
    Error failure(const QString& what, const QSqlQuery& query) const {
        return failure(what, query.lastError());
    }

    // Runs one statement with its bound values in order.
    Status updateOne(qint64 id, const QString& sql, const QVariantList& values) const;
    Result<QSqlQuery> exec(const QString& what, const QString& sql, const QVariantList& values = {}) const {
        QSqlQuery query(db);
        if (!query.prepare(sql))
            return failure(what, query);
        if (const Status run = execPrepared(what, query, values); !run)
            return run.error();
        return query;
    }

    // Runs a prepared query again with new values (one statement for many
    // rows, not one parsed per row).
    Status execPrepared(const QString& what, QSqlQuery& query, const QVariantList& values) const {
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant& value = values.at(i);
            const auto at = static_cast<int>(i);
            // A null text would be bound as NULL; every text and byte
            // column holds "" for nothing (no CALLerid, no answer yet).
            if (value.typeId() == QMetaType::QString && value.toString().isNull())
                query.bindValue(at, QString(QLatin1String("")));
            else if (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull())
                query.bindValue(at, QByteArray(""));
            else
                query.bindValue(at, value);
        }
        if (!query.exec())
            return failure(what, query);
        return {};
    }

    // fn inside one transaction: committed when it succeeds, rolled back
    // otherwise.
    Status transaction(const QString& what, const std::function<Status()>& fn) {
        if (inBatch)
            return fn();
        if (!db.transaction())
            return failure(what, db.lastError());
        Status status = fn();
        if (status && !db.commit())
            status = failure(what, db.lastError());
        if (!status)
            db.rollback();
        return status;
    }

    void written() const {
        if (afterWrite)
            afterWrite();
    }

    Status createSchema();
    Status migrate(int from);
    Status incrementalVacuum();
    Result<QList<QueuedPage>> pages(const QString& where, const QVariantList& values,
                                    const QString& order) const;
};

Status PageQueue::Impl::createSchema() {
    return transaction(u8("の表を作れません"), [this]() -> Status {
        auto tableCount =
            exec(u8("を読めません"), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                                    "AND name = 'schema_version'"));
        if (!tableCount)
            return tableCount.error();
        QSqlQuery count = std::move(tableCount).value();
        count.next();
        if (count.value(0).toInt() == 0) {
            for (const char* sql : {
                     "CREATE TABLE schema_version (version INTEGER NOT NULL)",
                     "CREATE TABLE pages ("
                     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                     " message BLOB NOT NULL,"
                     " due INTEGER,"
                     " client TEXT NOT NULL,"
                     " caller_id BLOB NOT NULL,"
                     " subject BLOB NOT NULL,"
                     " state TEXT NOT NULL,"
                     " created INTEGER NOT NULL,"
                     " next_try INTEGER NOT NULL,"
                     " attempts INTEGER NOT NULL DEFAULT 0,"
                     " last_answer TEXT NOT NULL DEFAULT '')",
                     "CREATE TABLE recipients ("
                     " page_id INTEGER NOT NULL REFERENCES pages(id) ON DELETE CASCADE,"
                     " position INTEGER NOT NULL,"
                     " name BLOB NOT NULL,"
                     " number BLOB NOT NULL,"
                     " bell_id BLOB NOT NULL,"
                     " paged INTEGER NOT NULL DEFAULT 0,"
                     " last_answer TEXT NOT NULL DEFAULT '',"
                     " PRIMARY KEY (page_id, position))",
                     "CREATE INDEX pages_due ON pages (state, next_try, id)",
                 }) {
                if (const auto made = exec(u8("の表を作れません"), QString::fromLatin1(sql)); !made)
                    return made.error();
            }
            const auto version = exec(u8("の表を作れません"),
                                      QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"));
            if (!version)
                return version.error();
            return migrate(1);
        }
        auto versions = exec(u8("を読めません"), QStringLiteral("SELECT max(version) FROM schema_version"));
        if (!versions)
            return versions.error();
        QSqlQuery version = std::move(versions).value();
        const int found = version.next() ? version.value(0).toInt() : 0;
        if (found >= 1 && found < kSchemaVersion)
            return migrate(found);
        if (found != kSchemaVersion)
            return Error{Error::Kind::Invalid,
                         u8("送信待ちキュー %1 は、この版の ZELQA が知らない形式（版 %2）です。")
                             .arg(path)
                             .arg(found)};
        return {};
    });
}

// Inside createSchema's transaction: every migration after `from`.
Status PageQueue::Impl::migrate(int from) {
    const QString what = u8("の形式を更新できません");
    for (const Migration& migration : kMigrations) {
        if (migration.version <= from)
            continue;
        for (const char* sql : migration.statements)
            if (const auto done = exec(what, QString::fromLatin1(sql)); !done)
                return done.error();
        const auto recorded = exec(what, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
                                   {migration.version});
        if (!recorded)
            return recorded.error();
    }
    return {};
}

// Gives the pages freed by deletions back to the file system, so the file
// does not grow without end. Each step of the pragma frees one page, and the
// driver steps a statement without columns once: so it is run once per free
// page, in one transaction.
Status PageQueue::Impl::incrementalVacuum() {
    const QString what = u8("を整理できません");
    auto counted = exec(what, QStringLiteral("PRAGMA freelist_count"));
    if (!counted)
        return counted.error();
    QSqlQuery count = std::move(counted).value();
    const qint64 free = count.next() ? count.value(0).toLongLong() : 0;
    count.finish();
    if (free <= 0)
        return {};
    return transaction(what, [&]() -> Status {
        QSqlQuery step(db);
        if (!step.prepare(QStringLiteral("PRAGMA incremental_vacuum(1)")))
            return failure(what, step);
        for (qint64 i = 0; i < free; ++i)
            if (!step.exec())
                return failure(what, step);
        return {};
    });
}

Result<QList<QueuedPage>> PageQueue::Impl::pages(const QString& where, const QVariantList& values,
                                                 const QString& order) const {
    const QString what = u8("を読めません");
    auto selected =
        exec(what,
             QStringLiteral("SELECT id, message, due, client, caller_id, subject, state, "
                            "created, next_try, attempts, last_answer, wait_reason, ended, source, device "
                            "FROM pages ") +
                 where + QLatin1Char(' ') + order,
             values);
    if (!selected)
        return selected.error();
    QSqlQuery query = std::move(selected).value();
    QList<QueuedPage> result;
    while (query.next()) {
        QueuedPage page;
        page.id = query.value(0).toLongLong();
        page.page.message = query.value(1).toByteArray();
        page.page.due = timeOf(query.value(2));
        page.page.client = query.value(3).toString();
        page.page.callerId = query.value(4).toByteArray();
        page.page.subject = query.value(5).toByteArray();
        page.page.source = query.value(13).toString();
        const std::optional<PageState> state = stateOfCode(query.value(6).toString());
        if (!state)
            return Error{Error::Kind::Invalid, u8("送信待ちキュー %1 の送信 %2 の状態「%3」が読めません。")
                                                   .arg(path)
                                                   .arg(page.id)
                                                   .arg(query.value(6).toString())};
        page.state = *state;
        page.created = timeOf(query.value(7));
        page.nextTry = timeOf(query.value(8));
        page.attempts = query.value(9).toInt();
        page.lastAnswer = query.value(10).toString();
        page.waitReason = query.value(11).toString();
        page.ended = timeOf(query.value(12));
        page.device = query.value(14).toString();
        result.append(page);
    }
    for (QueuedPage& page : result) {
        auto recipients = exec(what,
                               QStringLiteral("SELECT name, number, bell_id, paged, last_answer, dialled "
                                              "FROM recipients WHERE page_id = ? ORDER BY position"),
                               {page.id});
        if (!recipients)
            return recipients.error();
        QSqlQuery r = std::move(recipients).value();
        while (r.next()) {
            page.page.recipients.append(
                {r.value(0).toByteArray(), r.value(1).toByteArray(), r.value(2).toByteArray()});
            RecipientProgress progress;
            progress.paged = r.value(3).toInt() != 0;
            progress.lastAnswer = r.value(4).toString();
            progress.dialled = r.value(5).toInt();
            page.progress.append(progress);
        }
    }
    return result;
}

PageQueue::PageQueue(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PageQueue::~PageQueue() = default;

QString PageQueue::fileName() {
    return QStringLiteral("ZELQAQUEUE.db");
}

QString PageQueue::path() const {
    return m_impl->path;
}

namespace {

// Creates the file with mode 0600 when it is missing (who was paged, and
// when, is nobody else's business), and takes away what others may do with
// one that exists. SQLite gives its -wal and -shm files the same mode.
Status keepPrivate(const QString& path) {
    // Opening with O_NOFOLLOW fails when the last part of the path is a symbolic link, so neither
    // the creation nor the change of mode below reaches a file somewhere else.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error{Error::Kind::Io,
                     u8("送信待ちキュー %1 を開けません: %2").arg(path, systemReason(errno))};
    struct stat st {};
    // The mask 077 picks the group's and others' bits. With mode 0644 it gives 044, so the file is
    // set to 0644 & 0700 = 0600; a file that is already 0600 is left as it is.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
    return {};
}

} // namespace

namespace {

QString walOf(const QString& path) {
    return path + QStringLiteral("-wal");
}

QString shmOf(const QString& path) {
    return path + QStringLiteral("-shm");
}

// The first bytes of a file (fewer when it is shorter); nothing when it
// cannot be read.
std::optional<QByteArray> headOf(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(size);
}

Error untrusted(const QString& path, const QString& why) {
    return Error{Error::Kind::Invalid,
                 u8("送信待ちキュー %1 は信頼できないので使いません: %2"
                    "受け付けた送信が失われているかもしれません。ファイルを調べてください。"
                    "新しいキューで始めるときは --new-queue を付けて起動してください"
                    "（今のファイルは名前を変えて残します）。")
                     .arg(path, why)};
}

// What can be told of the files before SQLite opens them (and would take an
// empty or missing part for a new, empty queue). exists: the queue file is
// there at all.
Status checkFiles(const QString& path, bool* exists) {
    const QFileInfo main(path);
    const QFileInfo wal(walOf(path));
    const bool walHolds = wal.exists() && wal.size() > 0;
    *exists = main.exists();
    if (!main.exists()) {
        if (walHolds)
            return untrusted(path,
                             u8("キューのファイルがなく、WAL（%1）だけがあります。").arg(wal.filePath()));
        return {};
    }
    if (!main.isFile())
        return untrusted(path, u8("通常のファイルではありません。"));
    const std::optional<QByteArray> head = headOf(path, 16);
    if (!head)
        return Error{Error::Kind::Io, u8("送信待ちキュー %1 を読めません。").arg(path)};
    if (head->isEmpty()) {
        // Only a queue created a moment ago, whose pages are still all in
        // its WAL, has an empty file.
        if (walHolds)
            return {};
        return untrusted(path, u8("ファイルが空（0 バイト）で、WAL もありません。"));
    }
    if (*head != QByteArray("SQLite format 3\0", 16))
        return untrusted(path, u8("SQLite のデータベースの見出しがありません。"));
    return {};
}

quint32 bigEndian(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// SQLite's WAL checksum over data (a multiple of 8 bytes), going on from s.
void walChecksum(const char* data, qsizetype size, bool bigEndianWords, quint32 s[2]) {
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        quint32 x0 = 0;
        quint32 x1 = 0;
        if (bigEndianWords) {
            x0 = bigEndian(data + i);
            x1 = bigEndian(data + i + 4);
        } else {
            std::memcpy(&x0, data + i, 4);
            std::memcpy(&x1, data + i + 4, 4);
            x0 = qFromLittleEndian(x0);
            x1 = qFromLittleEndian(x1);
        }
        s[0] += x0 + s[1];
        s[1] += x1 + s[0];
    }
}

// The frames of the WAL up to its last whole commit, as SQLite counts them
// when it rebuilds its index: the header's salts, then each frame's salts
// and running checksum. 0 for a missing, empty or foreign WAL.
quint32 walFrames(const QString& path, QByteArray* salts) {
    QFile file(walOf(path));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(32);
    if (header.size() < 32)
        return 0;
    const quint32 magic = bigEndian(header.constData());
    if ((magic & 0xFFFFFFFEu) != 0x377f0682u)
        return 0;
    const bool bigWords = (magic & 1) != 0;
    const quint32 pageSize = bigEndian(header.constData() + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return 0;
    quint32 s[2] = {0, 0};
    walChecksum(header.constData(), 24, bigWords, s);
    if (s[0] != bigEndian(header.constData() + 24) || s[1] != bigEndian(header.constData() + 28))
        return 0;
    *salts = header.mid(16, 8);
    quint32 frames = 0;
    quint32 lastCommit = 0;
    for (;;) {
        const QByteArray frame = file.read(24 + qint64(pageSize));
        if (frame.size() < 24 + qsizetype(pageSize) || frame.mid(8, 8) != *salts)
            break;
        walChecksum(frame.constData(), 8, bigWords, s);
        walChecksum(frame.constData() + 24, pageSize, bigWords, s);
        if (s[0] != bigEndian(frame.constData() + 16) || s[1] != bigEndian(frame.constData() + 20))
            break;
        ++frames;
        if (bigEndian(frame.constData() + 4) != 0) // the database size after a commit
            lastCommit = frames;
    }
    return lastCommit;
}

// What the shared-memory index of the last process to write says of the WAL:
// how many frames it counted and the WAL's salts then. Nothing when there is
// no index or it was never filled.
std::optional<std::pair<quint32, QByteArray>> walIndex(const QString& path) {
    // The index's header, twice: 48 bytes each, the writer keeps both equal.
    const std::optional<QByteArray> head = headOf(shmOf(path), 96);
    if (!head || head->size() < 96 || head->left(48) != head->mid(48, 48))
        return std::nullopt;
    quint32 version = 0;
    std::memcpy(&version, head->constData(), sizeof version);
    const bool initialised = head->at(12) != 0;
    if (version != 3007000 || !initialised)
        return std::nullopt;
    quint32 frames = 0;
    std::memcpy(&frames, head->constData() + 16, sizeof frames); // mxFrame, the host's byte order
    return std::pair<quint32, QByteArray>(frames, head->mid(32, 8));
}

// Before SQLite opens the queue (it would rebuild the index from what is
// left of the WAL, silently dropping the rest): the WAL holds every frame
// the last process counted, in the WAL it counted them in.
Status checkWal(const QString& path) {
    const auto index = walIndex(path);
    if (!index || index->first == 0)
        return {};
    QByteArray salts;
    const quint32 frames = walFrames(path, &salts);
    if (!QFileInfo::exists(walOf(path)))
        return untrusted(path, u8("WAL（%1）がありません。前のプロセスはそこに %2 フレームを書いていました。")
                                   .arg(walOf(path))
                                   .arg(index->first));
    if (salts != index->second || frames < index->first)
        return untrusted(path, u8("WAL（%1）が途中で切れているか、壊れているか、別のものです"
                                  "（前のプロセスが書いた %2 フレームのうち %3 フレームしか読めません）。")
                                   .arg(walOf(path))
                                   .arg(index->first)
                                   .arg(salts == index->second ? frames : 0));
    return {};
}

// Moves the queue's files aside, named by the time: nothing is deleted.
Result<QStringList> moveAside(const QString& path, const QDateTime& now) {
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList moved;
    for (const QString& from : {path, walOf(path), shmOf(path)}) {
        if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink())
            continue;
        const QString to = from + QStringLiteral(".untrusted-") + stamp;
        if (!QFile::rename(from, to))
            return Error{Error::Kind::Io,
                         u8("送信待ちキューのファイル %1 を %2 に移せません。").arg(from, to)};
        moved.append(to);
    }
    return moved;
}

} // namespace

Result<std::unique_ptr<PageQueue>> PageQueue::open(const QString& dataDir) {
    return open(dataDir, {}, QueueStart::Keep);
}

Result<std::unique_ptr<PageQueue>> PageQueue::open(const QString& dataDir, QueueClock now) {
    return open(dataDir, std::move(now), QueueStart::Keep);
}

Result<std::unique_ptr<PageQueue>> PageQueue::open(const QString& dataDir, QueueClock now, QueueStart start) {
    auto impl = std::make_unique<Impl>();
    impl->path = QDir(dataDir).filePath(fileName());
    impl->now = std::move(now);

    // The worker lock: one gateway per queue. flock is dropped by the kernel
    // when the process ends however it ends, so a crash never leaves it held.
    const QString lockPath = QDir(dataDir).filePath(QStringLiteral("ZELQAQUEUE.lock"));
    const QByteArray lockName = QFile::encodeName(lockPath);
    impl->lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (impl->lockFd < 0)
        return Error{Error::Kind::Io,
                     u8("送信待ちキューのロック %1 を開けません: %2").arg(lockPath, systemReason(errno))};
    if (::flock(impl->lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return Error{
                Error::Kind::Io,
                u8("送信待ちキュー %1 は、ほかのゲートウェイ（zelqa-snppd）が使用中です。").arg(impl->path)};
        return Error{Error::Kind::Io,
                     u8("送信待ちキューのロック %1 を取れません: %2").arg(lockPath, systemReason(error))};
    }

    Result<std::unique_ptr<PageQueue>> opened = openFile(std::move(impl), true, start);
    if (!opened)
        return opened;
    std::unique_ptr<PageQueue> queue = std::move(opened).value();

    // Found Sending while no other worker can be running: the process that
    // was calling it ended mid-call. Only a recipient whose message dial was
    // on its way can have been paged; a page without one waits again.
    Impl& d = *queue->m_impl;
    const Status recovered = d.transaction(u8("に書き込めません"), [&]() -> Status {
        for (const char* sql : {
                 "UPDATE pages SET state = 'maybe sent' WHERE state = 'sending' AND EXISTS (SELECT 1 FROM "
                 "recipients r WHERE r.page_id = pages.id AND r.paged = 0 AND r.dialled > 0)",
                 "UPDATE pages SET state = 'waiting' WHERE state = 'sending'",
             }) {
            if (const auto done = d.exec(u8("に書き込めません"), QString::fromLatin1(sql)); !done)
                return done.error();
        }
        return {};
    });
    if (!recovered)
        return recovered.error();
    return queue;
}

Result<std::unique_ptr<PageQueue>> PageQueue::openShared(const QString& dataDir) {
    auto impl = std::make_unique<Impl>();
    impl->path = QDir(dataDir).filePath(fileName());
    return openFile(std::move(impl), false, QueueStart::Keep);
}

Result<std::unique_ptr<PageQueue>> PageQueue::openFile(std::unique_ptr<Impl> impl, bool worker,
                                                       QueueStart start) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return Error{Error::Kind::Io,
                     u8("送信待ちキュー %1 を開けません: Qt の SQLite ドライバー（libqt6sql6-sqlite）が"
                        "ありません。")
                         .arg(impl->path)};

    // SQLite's locks are the process's POSIX record locks, which a close() of
    // any descriptor of the file drops: another connection of a process that
    // has the queue open already must not open the file itself (its locks
    // gone, a listing process could take itself for the last connection and
    // remove the WAL). That opening checked the file.
    bool exists = impl->another;
    Status files = impl->another ? Status() : checkFiles(impl->path, &exists);
    // The index is only the last process's word when no other process has
    // the queue open: the sender's opening, under the worker lock.
    if (files && exists && worker)
        files = checkWal(impl->path);
    if (!files && worker && start == QueueStart::New && files.error().kind == Error::Kind::Invalid) {
        Result<QStringList> moved = moveAside(impl->path, impl->current());
        if (!moved)
            return moved.error();
        impl->movedAside = moved.value();
        files = Status();
        exists = false;
    }
    if (!files)
        return files.error();

    if (!impl->another)
        if (const Status made = keepPrivate(impl->path); !made)
            return made.error();

    impl->connection = nextConnectionName();
    impl->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), impl->connection);
    impl->db.setDatabaseName(impl->path);
    impl->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!impl->db.open())
        return impl->failure(u8("を開けません"), impl->db.lastError());

    // WAL: a listing reads while the gateway writes. synchronous=FULL: a
    // commit is on the disk when it returns, so "250" means the page is kept.
    // auto_vacuum only counts before the first table (a new queue); an older
    // queue is rebuilt with it below.
    for (const char* pragma : {"PRAGMA auto_vacuum=INCREMENTAL", "PRAGMA journal_mode=WAL",
                               "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        const auto set = impl->exec(u8("を開けません"), QString::fromLatin1(pragma));
        if (!set)
            return set.error();
    }

    if (worker && exists) {
        Status checked;
        auto run = impl->exec(u8("を調べられません"), QStringLiteral("PRAGMA quick_check"));
        if (!run) {
            checked = untrusted(impl->path, run.error().message + u8("。"));
        } else {
            QSqlQuery check = std::move(run).value();
            QStringList problems;
            while (check.next() && problems.size() < 5)
                if (const QString line = check.value(0).toString(); line != QLatin1String("ok"))
                    problems.append(line.simplified());
            check.finish();
            if (!problems.isEmpty())
                checked = untrusted(impl->path, u8("PRAGMA quick_check が問題を見つけました: %1。")
                                                    .arg(problems.join(QStringLiteral("; "))));
        }
        if (!checked && start == QueueStart::New && impl->movedAside.isEmpty()) {
            impl->db.close();
            impl->db = QSqlDatabase();
            QSqlDatabase::removeDatabase(impl->connection);
            impl->connection.clear();
            Result<QStringList> moved = moveAside(impl->path, impl->current());
            if (!moved)
                return moved.error();
            impl->movedAside = moved.value();
            return openFile(std::move(impl), worker, QueueStart::Keep);
        }
        if (!checked)
            return checked.error();
    }

    if (const Status schema = impl->createSchema(); !schema)
        return schema.error();

    if (worker) {
        // A queue of an earlier layout has no incremental vacuum: rebuilt
        // once with it.
        auto mode = impl->exec(u8("を読めません"), QStringLiteral("PRAGMA auto_vacuum"));
        if (!mode)
            return mode.error();
        QSqlQuery query = std::move(mode).value();
        const int vacuum = query.next() ? query.value(0).toInt() : 2;
        query.finish();
        if (vacuum != 2) {
            for (const char* sql : {"PRAGMA auto_vacuum=INCREMENTAL", "VACUUM"})
                if (const auto done = impl->exec(u8("の形式を更新できません"), QString::fromLatin1(sql));
                    !done)
                    return done.error();
        }
    }
    auto queue = std::unique_ptr<PageQueue>(new PageQueue(std::move(impl)));
    if (worker) {
        // Into the queue file now, so the file has its header from the start.
        if (const Status done = queue->checkpoint(); !done)
            return done.error();
    }
    return queue;
}

namespace {

// An address without the brackets of an IPv6 one.
QString bare(const QString& address) {
    if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
        return address.mid(1, address.size() - 2);
    return address;
}

// "192.0.2.1:5000 login" -> "192.0.2.1", "[2001:db8::1]:5000" -> "2001:db8::1".
QString sourceOf(const QString& client) {
    const QString peer = client.section(QLatin1Char(' '), 0, 0);
    const qsizetype colon = peer.lastIndexOf(QLatin1Char(':'));
    return bare(colon > 0 ? peer.left(colon) : peer);
}

} // namespace

Result<qint64> PageQueue::enqueue(const NewPage& page) {
    Impl& d = *m_impl;
    if (page.recipients.isEmpty())
        return Error{Error::Kind::Invalid,
                     u8("送信待ちキュー %1: 呼出し先のない送信は入れられません。").arg(d.path)};
    const QDateTime created = d.current();
    const QDateTime nextTry = page.due.isValid() ? page.due.toUTC() : created;
    qint64 id = 0;
    const QString what = u8("に書き込めません");
    const Status stored = d.transaction(what, [&]() -> Status {
        const auto inserted = d.exec(
            what,
            QStringLiteral("INSERT INTO pages (message, due, client, caller_id, subject, state, created, "
                           "next_try, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {page.message, msOf(page.due.toUTC()), page.client, page.callerId, page.subject,
             stateCode(PageState::Waiting), created.toMSecsSinceEpoch(), nextTry.toMSecsSinceEpoch(),
             page.source.isEmpty() ? sourceOf(page.client) : bare(page.source)});
        if (!inserted)
            return inserted.error();
        id = inserted.value().lastInsertId().toLongLong();
        QSqlQuery row(d.db);
        if (!row.prepare(QStringLiteral("INSERT INTO recipients (page_id, position, name, number, bell_id) "
                                        "VALUES (?, ?, ?, ?, ?)")))
            return d.failure(what, row);
        for (qsizetype i = 0; i < page.recipients.size(); ++i) {
            const QueuedRecipient& r = page.recipients.at(i);
            if (const Status added = d.execPrepared(what, row, {id, qint64(i), r.name, r.number, r.bellId});
                !added)
                return added;
        }
        return {};
    });
    if (!stored)
        return stored.error();
    if (!d.inBatch) // a batch tells once, after its commit
        d.written();
    return id;
}

Result<QList<qint64>> PageQueue::enqueueAll(const QList<NewPage>& pages) {
    Impl& d = *m_impl;
    QList<qint64> ids;
    const Status stored = d.transaction(u8("に書き込めません"), [&]() -> Status {
        d.inBatch = true;
        const auto done = qScopeGuard([&d] { d.inBatch = false; });
        for (const NewPage& page : pages) {
            const Result<qint64> id = enqueue(page);
            if (!id)
                return id.error();
            ids.append(id.value());
        }
        return {};
    });
    if (!stored)
        return stored.error();
    if (!ids.isEmpty())
        d.written();
    return ids;
}

// Every page in whatever state, finished and cancelled ones included, in the order they were
// queued.
Result<QList<QueuedPage>> PageQueue::list() const {
    return m_impl->pages(QString(), {}, QStringLiteral("ORDER BY id"));
}

// An id without a row is no error here: it gives an empty optional, and an Error means that
// reading failed. markSending() and cancel() rely on that difference to word their refusals.
Result<std::optional<QueuedPage>> PageQueue::find(qint64 id) const {
    auto found = m_impl->pages(QStringLiteral("WHERE id = ?"), {id}, QString());
    if (!found)
        return found.error();
    if (found.value().isEmpty())
        return std::optional<QueuedPage>();
    return std::optional<QueuedPage>(found.value().first());
}

namespace {

// The condition nextDue() and nextWake() share. Both must be asked with the same resendUnsure, or
// the wake-up time could belong to a page that nextDue() does not hand out.
QString stillToSend(bool resendUnsure) {
    return resendUnsure ? QStringLiteral("state IN ('waiting', 'maybe sent')")
                        : QStringLiteral("state = 'waiting'");
}

} // namespace

// The page with the earliest next_try that is not after now, the lower id first when two are
// equal. With page 7 due at 1000, page 5 at 2000 and now at 1500, it gives page 7. The page is
// only read here; markSending() has to claim it before the call.
Result<std::optional<QueuedPage>> PageQueue::nextDue(const QDateTime& now, bool resendUnsure) const {
    auto found = m_impl->pages(QStringLiteral("WHERE ") + stillToSend(resendUnsure) +
                                   QStringLiteral(" AND next_try <= ?"),
                               {now.toMSecsSinceEpoch()}, QStringLiteral("ORDER BY next_try, id LIMIT 1"));
    if (!found)
        return found.error();
    if (found.value().isEmpty())
        return std::optional<QueuedPage>();
    return std::optional<QueuedPage>(found.value().first());
}

// The earliest next_try among the pages still to send, which may already lie in the past: the
// caller then has something to do at once.
Result<std::optional<QDateTime>> PageQueue::nextWake(bool resendUnsure) const {
    auto found = m_impl->exec(u8("を読めません"), QStringLiteral("SELECT min(next_try) FROM pages WHERE ") +
                                                      stillToSend(resendUnsure));
    if (!found)
        return found.error();
    QSqlQuery query = std::move(found).value();
    // min() over no rows still returns a row, holding NULL, so the null test is what recognises an
    // empty queue. Without it the answer would not be the empty optional.
    if (!query.next() || query.value(0).isNull())
        return std::optional<QDateTime>();
    return std::optional<QDateTime>(timeOf(query.value(0)));
}

namespace {

Error noSuchPage(const QString& path, qint64 id) {
    return Error{Error::Kind::NotFound, u8("送信待ちキュー %1 に送信 %2 はありません。").arg(path).arg(id)};
}

} // namespace

// One UPDATE of the row that id names: an error when it names none.
Status PageQueue::Impl::updateOne(qint64 id, const QString& sql, const QVariantList& values) const {
    const auto updated = exec(u8("に書き込めません"), sql, values);
    if (!updated)
        return updated.error();
    written();
    if (updated.value().numRowsAffected() < 1)
        return noSuchPage(path, id);
    return {};
}

Status PageQueue::markSending(qint64 id, const QString& device) {
    Impl& d = *m_impl;
    // The claim and the cleared dial progress are one transaction: a page
    // is either claimed by one sender with its progress reset, or not at all.
    bool taken = false;
    const Status stored = d.transaction(u8("に書き込めません"), [&]() -> Status {
        const auto claimed =
            d.exec(u8("に書き込めません"),
                   QStringLiteral("UPDATE pages SET state = 'sending', attempts = attempts + 1, "
                                  "wait_reason = '', device = ? WHERE id = ? AND state IN "
                                  "('waiting', 'maybe sent')"),
                   {device, id});
        if (!claimed)
            return claimed.error();
        taken = claimed.value().numRowsAffected() == 1;
        if (!taken)
            return {};
        // A dial begun in an earlier call is no longer this call's worry.
        const auto cleared =
            d.exec(u8("に書き込めません"),
                   QStringLiteral("UPDATE recipients SET dialled = 0 WHERE page_id = ? AND paged = 0"), {id});
        if (!cleared)
            return cleared.error();
        return {};
    });
    if (!stored)
        return stored;
    if (taken) {
        d.written();
        return {};
    }
    const auto page = find(id);
    if (!page)
        return page.error();
    if (!page.value())
        return noSuchPage(d.path, id);
    return Error{Error::Kind::Invalid, u8("送信待ちキュー %1 の送信 %2 は%3なので送信を始められません。")
                                           .arg(d.path)
                                           .arg(id)
                                           .arg(stateText(page.value()->state))};
}

Result<std::optional<QueuedPage>> PageQueue::claimNext(const QDateTime& now, bool resendUnsure,
                                                       const QString& device) {
    Impl& d = *m_impl;
    const QString what = u8("に書き込めません");
    qint64 id = 0;
    // The choice and the claim are one statement, which takes the write
    // lock before it reads: two senders never pick the same page, and the
    // loser of a race takes the next one instead of failing.
    const Status stored = d.transaction(what, [&]() -> Status {
        auto claimed = d.exec(
            what,
            QStringLiteral("UPDATE pages SET state = 'sending', attempts = attempts + 1, wait_reason = '', "
                           "device = ? WHERE id = (SELECT id FROM pages WHERE ") +
                stillToSend(resendUnsure) +
                QStringLiteral(" AND next_try <= ? ORDER BY next_try, id LIMIT 1) RETURNING id"),
            {device, now.toMSecsSinceEpoch()});
        if (!claimed)
            return claimed.error();
        QSqlQuery query = std::move(claimed).value();
        if (!query.next())
            return {};
        id = query.value(0).toLongLong();
        query.finish();
        const auto cleared = d.exec(
            what, QStringLiteral("UPDATE recipients SET dialled = 0 WHERE page_id = ? AND paged = 0"), {id});
        if (!cleared)
            return cleared.error();
        return {};
    });
    if (!stored)
        return stored.error();
    if (id == 0)
        return std::optional<QueuedPage>();
    d.written();
    return find(id);
}

Result<std::unique_ptr<PageQueue>> PageQueue::openAnother() const {
    auto impl = std::make_unique<Impl>();
    impl->path = m_impl->path;
    impl->now = m_impl->now;
    impl->another = true;
    return openFile(std::move(impl), false, QueueStart::Keep);
}

Status PageQueue::markReturned(qint64 id, const QString& reason) {
    return m_impl->updateOne(
        id,
        QStringLiteral("UPDATE pages SET state = 'waiting', attempts = max(attempts - 1, 0), "
                       "last_answer = ? WHERE id = ? AND state = 'sending'"),
        {reason, id});
}

// Records the outcome for one recipient as soon as it is known and leaves the page's own state
// alone. These rows survive an interrupted call, so a later attempt can see in progress who has
// been paged already. A position the page does not have is answered with NotFound, like an unknown
// id.
Status PageQueue::markRecipient(qint64 id, qsizetype recipient, bool paged, const QString& answer) {
    return m_impl->updateOne(id,
                             QStringLiteral("UPDATE recipients SET paged = ?, last_answer = ? "
                                            "WHERE page_id = ? AND position = ?"),
                             {paged ? 1 : 0, answer, id, qint64(recipient)});
}

Status PageQueue::markSent(qint64 id, const QString& lastAnswer) {
    return m_impl->updateOne(
        id, QStringLiteral("UPDATE pages SET state = 'sent', last_answer = ?, ended = ? WHERE id = ?"),
        {lastAnswer, m_impl->current().toMSecsSinceEpoch(), id});
}

Status PageQueue::markDialling(qint64 id, qsizetype recipient, int piece) {
    return m_impl->updateOne(
        id, QStringLiteral("UPDATE recipients SET dialled = ? WHERE page_id = ? AND position = ?"),
        {piece + 1, id, qint64(recipient)});
}

Status PageQueue::markMaybeSent(qint64 id, const QString& reason) {
    return m_impl->updateOne(
        id, QStringLiteral("UPDATE pages SET state = 'maybe sent', last_answer = ? WHERE id = ?"),
        {reason, id});
}

Status PageQueue::markHeld(const QDateTime& now, const QString& reason) {
    const Impl& d = *m_impl;
    const auto held =
        reason.isEmpty()
            ? d.exec(u8("に書き込めません"),
                     QStringLiteral("UPDATE pages SET wait_reason = '' WHERE wait_reason != ''"))
            : d.exec(
                  u8("に書き込めません"),
                  QStringLiteral("UPDATE pages SET wait_reason = ? WHERE state = 'waiting' AND next_try <= ? "
                                 "AND wait_reason != ?"),
                  {reason, now.toMSecsSinceEpoch(), reason});
    if (!held)
        return held.error();
    if (held.value().numRowsAffected() > 0)
        d.written();
    return {};
}

Result<int> PageQueue::purgeEnded(const QDateTime& before) {
    Impl& d = *m_impl;
    const auto deleted =
        d.exec(u8("から古い送信を削除できません"),
               QStringLiteral("DELETE FROM pages WHERE state IN ('sent', 'cancelled') AND coalesce(ended, "
                              "created) < ?"),
               {before.toMSecsSinceEpoch()});
    if (!deleted)
        return deleted.error();
    const int count = deleted.value().numRowsAffected();
    if (count > 0) {
        d.written();
        if (const Status vacuumed = d.incrementalVacuum(); !vacuumed)
            return vacuumed.error();
    }
    return count;
}

Status PageQueue::checkpoint() {
    auto done =
        m_impl->exec(u8("の WAL を書き戻せません"), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (!done)
        return done.error();
    QSqlQuery query = std::move(done).value();
    // busy: a listing kept the WAL; what it could copy is copied, and the
    // next checkpoint takes the rest.
    query.next();
    return {};
}

Result<int> PageQueue::waitingFrom(const QString& address) const {
    auto found = m_impl->exec(
        u8("を読めません"),
        QStringLiteral("SELECT count(*) FROM pages WHERE source = ? AND state IN ('waiting', 'sending')"),
        {bare(address)});
    if (!found)
        return found.error();
    QSqlQuery query = std::move(found).value();
    return query.next() ? query.value(0).toInt() : 0;
}

void PageQueue::setAfterWrite(std::function<void()> afterWrite) {
    m_impl->afterWrite = std::move(afterWrite);
}

QStringList PageQueue::movedAside() const {
    return m_impl->movedAside;
}

// Ends an attempt that did not get through. With giveUp false the page is waiting again and
// nextDue() offers it from nextTry on, or from now on when nextTry is invalid. With giveUp true it
// becomes failed, and next_try no longer matters. The attempts counter was already raised by
// markSending() and is not touched.
Status PageQueue::markRetry(qint64 id, const QDateTime& nextTry, const QString& reason, bool giveUp) {
    const Impl& d = *m_impl;
    return d.updateOne(
        id, QStringLiteral("UPDATE pages SET state = ?, next_try = ?, last_answer = ? WHERE id = ?"),
        {stateCode(giveUp ? PageState::Failed : PageState::Waiting),
         (nextTry.isValid() ? nextTry : d.current()).toMSecsSinceEpoch(), reason, id});
}

Status PageQueue::cancel(qint64 id) {
    Impl& d = *m_impl;
    // Only a page nobody is calling: one in a call cannot be taken back.
    const auto cancelled = d.exec(u8("に書き込めません"),
                                  QStringLiteral("UPDATE pages SET state = 'cancelled', ended = ? WHERE id = "
                                                 "? AND state IN ('waiting', 'maybe sent')"),
                                  {d.current().toMSecsSinceEpoch(), id});
    if (!cancelled)
        return cancelled.error();
    if (cancelled.value().numRowsAffected() == 1) {
        d.written();
        return {};
    }
    const auto page = find(id);
    if (!page)
        return page.error();
    if (!page.value())
        return noSuchPage(d.path, id);
    switch (page.value()->state) {
    case PageState::Sending:
        return Error{Error::Kind::Invalid, u8("送信 %1 はいま送信中なので取り消せません。").arg(id)};
    case PageState::Cancelled:
        return Error{Error::Kind::Invalid, u8("送信 %1 はもう取り消されています。").arg(id)};
    default:
        return Error{Error::Kind::Invalid,
                     u8("送信 %1 は%2なので取り消せません。").arg(id).arg(stateText(page.value()->state))};
    }
}
