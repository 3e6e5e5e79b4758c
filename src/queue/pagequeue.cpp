#include "queue/pagequeue.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The layout this build writes. A file of a later layout is refused rather
// than half understood.
constexpr int kSchemaVersion = 1;

// A listing waits this long for the gateway's transaction to end.
constexpr int kBusyTimeoutMs = 5000;

const char* const kStateNames[] = {"waiting", "sending", "sent", "failed", "maybe sent", "cancelled"};

QString stateCode(PageState state) {
    return QString::fromLatin1(kStateNames[static_cast<int>(state)]);
}

std::optional<PageState> stateOfCode(const QString& code) {
    for (int i = 0; i < 6; ++i)
        if (code == QLatin1String(kStateNames[i]))
            return static_cast<PageState>(i);
    return std::nullopt;
}

QVariant msOf(const QDateTime& time) {
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant(QMetaType::fromType<qint64>());
}

QDateTime timeOf(const QVariant& value) {
    if (value.isNull())
        return {};
    return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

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
    bool inBatch = false; // enqueueAll()'s transaction holds every enqueue()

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
        for (const QVariant& value : values) {
            // A null text would be bound as NULL; every text and byte
            // column holds "" for nothing (no CALLerid, no answer yet).
            if (value.typeId() == QMetaType::QString && value.toString().isNull())
                query.addBindValue(QString(QLatin1String("")));
            else if (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull())
                query.addBindValue(QByteArray(""));
            else
                query.addBindValue(value);
        }
        if (!query.exec())
            return failure(what, query);
        return query;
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

    Status createSchema();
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
            const auto version =
                exec(u8("の表を作れません"),
                     QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {kSchemaVersion});
            if (!version)
                return version.error();
            return {};
        }
        auto versions = exec(u8("を読めません"), QStringLiteral("SELECT max(version) FROM schema_version"));
        if (!versions)
            return versions.error();
        QSqlQuery version = std::move(versions).value();
        const int found = version.next() ? version.value(0).toInt() : 0;
        if (found != kSchemaVersion)
            return Error{Error::Kind::Invalid,
                         u8("送信待ちキュー %1 は、この版の ZELQA が知らない形式（版 %2）です。")
                             .arg(path)
                             .arg(found)};
        return {};
    });
}

Result<QList<QueuedPage>> PageQueue::Impl::pages(const QString& where, const QVariantList& values,
                                                 const QString& order) const {
    const QString what = u8("を読めません");
    auto selected = exec(what,
                         QStringLiteral("SELECT id, message, due, client, caller_id, subject, state, "
                                        "created, next_try, attempts, last_answer FROM pages ") +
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
        result.append(page);
    }
    for (QueuedPage& page : result) {
        auto recipients = exec(what,
                               QStringLiteral("SELECT name, number, bell_id, paged, last_answer "
                                              "FROM recipients WHERE page_id = ? ORDER BY position"),
                               {page.id});
        if (!recipients)
            return recipients.error();
        QSqlQuery r = std::move(recipients).value();
        while (r.next()) {
            page.page.recipients.append(
                {r.value(0).toByteArray(), r.value(1).toByteArray(), r.value(2).toByteArray()});
            page.progress.append({r.value(3).toInt() != 0, r.value(4).toString()});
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
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error{Error::Kind::Io,
                     u8("送信待ちキュー %1 を開けません: %2").arg(path, systemReason(errno))};
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
    return {};
}

} // namespace

Result<std::unique_ptr<PageQueue>> PageQueue::open(const QString& dataDir) {
    return open(dataDir, {});
}

Result<std::unique_ptr<PageQueue>> PageQueue::open(const QString& dataDir, QueueClock now) {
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

    Result<std::unique_ptr<PageQueue>> opened = openFile(std::move(impl));
    if (!opened)
        return opened;
    std::unique_ptr<PageQueue> queue = std::move(opened).value();

    // Found Sending while no other worker can be running: the process that
    // was calling it ended mid-call.
    Impl& d = *queue->m_impl;
    const auto recovered =
        d.exec(u8("を書き込めません"), QStringLiteral("UPDATE pages SET state = ? WHERE state = ?"),
               {stateCode(PageState::MaybeSent), stateCode(PageState::Sending)});
    if (!recovered)
        return recovered.error();
    return queue;
}

Result<std::unique_ptr<PageQueue>> PageQueue::openShared(const QString& dataDir) {
    auto impl = std::make_unique<Impl>();
    impl->path = QDir(dataDir).filePath(fileName());
    return openFile(std::move(impl));
}

Result<std::unique_ptr<PageQueue>> PageQueue::openFile(std::unique_ptr<Impl> impl) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return Error{Error::Kind::Io,
                     u8("送信待ちキュー %1 を開けません: Qt の SQLite ドライバー（libqt6sql6-sqlite）が"
                        "ありません。")
                         .arg(impl->path)};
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
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        const auto set = impl->exec(u8("を開けません"), QString::fromLatin1(pragma));
        if (!set)
            return set.error();
    }
    if (const Status schema = impl->createSchema(); !schema)
        return schema.error();
    return std::unique_ptr<PageQueue>(new PageQueue(std::move(impl)));
}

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
                           "next_try) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {page.message, msOf(page.due.toUTC()), page.client, page.callerId, page.subject,
             stateCode(PageState::Waiting), created.toMSecsSinceEpoch(), nextTry.toMSecsSinceEpoch()});
        if (!inserted)
            return inserted.error();
        id = inserted.value().lastInsertId().toLongLong();
        for (qsizetype i = 0; i < page.recipients.size(); ++i) {
            const QueuedRecipient& r = page.recipients.at(i);
            const auto row = d.exec(what,
                                    QStringLiteral("INSERT INTO recipients (page_id, position, name, number, "
                                                   "bell_id) VALUES (?, ?, ?, ?, ?)"),
                                    {id, qint64(i), r.name, r.number, r.bellId});
            if (!row)
                return row.error();
        }
        return {};
    });
    if (!stored)
        return stored.error();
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
    return ids;
}

Result<QList<QueuedPage>> PageQueue::list() const {
    return m_impl->pages(QString(), {}, QStringLiteral("ORDER BY id"));
}

Result<std::optional<QueuedPage>> PageQueue::find(qint64 id) const {
    auto found = m_impl->pages(QStringLiteral("WHERE id = ?"), {id}, QString());
    if (!found)
        return found.error();
    if (found.value().isEmpty())
        return std::optional<QueuedPage>();
    return std::optional<QueuedPage>(found.value().first());
}

namespace {

QString stillToSend(bool resendUnsure) {
    return resendUnsure ? QStringLiteral("state IN ('waiting', 'maybe sent')")
                        : QStringLiteral("state = 'waiting'");
}

} // namespace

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

Result<std::optional<QDateTime>> PageQueue::nextWake(bool resendUnsure) const {
    auto found = m_impl->exec(u8("を読めません"), QStringLiteral("SELECT min(next_try) FROM pages WHERE ") +
                                                      stillToSend(resendUnsure));
    if (!found)
        return found.error();
    QSqlQuery query = std::move(found).value();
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
    if (updated.value().numRowsAffected() != 1)
        return noSuchPage(path, id);
    return {};
}

Status PageQueue::markSending(qint64 id) {
    Impl& d = *m_impl;
    const auto claimed = d.exec(u8("に書き込めません"),
                                QStringLiteral("UPDATE pages SET state = 'sending', attempts = attempts + 1 "
                                               "WHERE id = ? AND state IN ('waiting', 'maybe sent')"),
                                {id});
    if (!claimed)
        return claimed.error();
    if (claimed.value().numRowsAffected() == 1)
        return {};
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

Status PageQueue::markRecipient(qint64 id, qsizetype recipient, bool paged, const QString& answer) {
    return m_impl->updateOne(id,
                             QStringLiteral("UPDATE recipients SET paged = ?, last_answer = ? "
                                            "WHERE page_id = ? AND position = ?"),
                             {paged ? 1 : 0, answer, id, qint64(recipient)});
}

Status PageQueue::markSent(qint64 id, const QString& lastAnswer) {
    return m_impl->updateOne(id,
                             QStringLiteral("UPDATE pages SET state = 'sent', last_answer = ? WHERE id = ?"),
                             {lastAnswer, id});
}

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
    const auto cancelled = d.exec(
        u8("に書き込めません"),
        QStringLiteral(
            "UPDATE pages SET state = 'cancelled' WHERE id = ? AND state IN ('waiting', 'maybe sent')"),
        {id});
    if (!cancelled)
        return cancelled.error();
    if (cancelled.value().numRowsAffected() == 1)
        return {};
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
