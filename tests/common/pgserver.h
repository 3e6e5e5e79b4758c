#pragma once

// A PostgreSQL server of a test's own: initdb and pg_ctl in a scratch
// directory, listening only on a Unix socket there, stopped when the object
// goes. The binaries come from PATH or /usr/lib/postgresql/*/bin. initdb
// refuses to run as root: then every command runs as the user "postgres"
// (runuser), which owns the scratch directory. What is missing when it cannot
// start is in error(), for QSKIP. Its commits are not synced to the disk
// unless it is made durable (for measuring, not for tests).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

class PgServer {
public:
    enum class Sync { Off, Durable };
    explicit PgServer(Sync sync = Sync::Off) : m_sync(sync) { m_running = start(); }
    ~PgServer() {
        if (m_running)
            run(u8("pg_ctl"), {u8("-D"), data(), u8("-m"), u8("immediate"), u8("-w"), u8("stop")});
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool running() const { return m_running; }
    // Why it does not run.
    QString error() const { return m_error; }
    // The URL of database on the socket, as the superuser "zelqa".
    QString url(const QString& database) const {
        return u8("postgresql://zelqa@/%1?host=%2&port=%3").arg(database, socketDir()).arg(m_port);
    }
    // A new, empty database; empty when it could not be created.
    QString newDatabase() {
        const QString name = u8("q") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString connection = u8("pgserver-admin");
        bool made = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u8("QPSQL"), connection);
            db.setHostName(socketDir());
            db.setPort(m_port);
            db.setUserName(u8("zelqa"));
            db.setDatabaseName(u8("postgres"));
            if (db.open()) {
                QSqlQuery create(db);
                made = create.exec(u8("CREATE DATABASE ") + name);
                if (!made)
                    m_error = create.lastError().text();
            } else {
                m_error = db.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return made ? name : QString();
    }
    QString socketDir() const { return m_dir.filePath(u8("socket")); }
    int port() const { return m_port; }

private:
    static QString u8(const char* text) { return QString::fromUtf8(text); }
    QString data() const { return m_dir.filePath(u8("data")); }

    static QString findBinary(const QString& name) {
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return onPath;
        QDir lib(u8("/usr/lib/postgresql"));
        QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& version : versions) {
            const QString path = lib.filePath(version + u8("/bin/") + name);
            if (QFile::exists(path))
                return path;
        }
        return {};
    }

    // Runs a server binary (as m_user when root); its output is kept for the
    // error.
    bool run(const QString& name, const QStringList& arguments) {
        const QString binary = findBinary(name);
        if (binary.isEmpty()) {
            m_error =
                u8("%1 がありません（PostgreSQL のサーバー、Debian の postgresql パッケージ）").arg(name);
            return false;
        }
        QProcess process;
        if (m_user.isEmpty())
            process.start(binary, arguments);
        else
            process.start(m_runuser, QStringList{u8("-u"), m_user, u8("--"), binary} + arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            m_error = u8("%1: %2%3")
                          .arg(name, QString::fromLocal8Bit(process.readAllStandardError()),
                               QString::fromLocal8Bit(process.readAllStandardOutput()));
            return false;
        }
        return true;
    }

    bool start() {
        if (!QSqlDatabase::isDriverAvailable(u8("QPSQL"))) {
            m_error = u8("Qt の PostgreSQL ドライバー（libqt6sql6-psql）がありません");
            return false;
        }
        if (!m_dir.isValid()) {
            m_error = u8("一時ディレクトリを作れません");
            return false;
        }
        QDir(m_dir.path()).mkdir(u8("socket"));
        if (::geteuid() == 0) {
            m_runuser = QStandardPaths::findExecutable(u8("runuser"));
            const passwd* user = ::getpwnam("postgres");
            if (m_runuser.isEmpty() || !user) {
                m_error = u8("root では initdb が動かず、runuser かユーザ postgres がありません");
                return false;
            }
            m_user = u8("postgres");
            if (::chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) != 0 ||
                ::chown(QFile::encodeName(socketDir()).constData(), user->pw_uid, user->pw_gid) != 0) {
                m_error = u8("一時ディレクトリを postgres のものにできません");
                return false;
            }
        }
        // A port nobody listens on, for the socket's name.
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost)) {
                m_error = u8("空いているポートが見つかりません");
                return false;
            }
            m_port = probe.serverPort();
        }
        if (!run(u8("initdb"), {u8("-D"), data(), u8("-U"), u8("zelqa"), u8("-A"), u8("trust"), u8("-E"),
                                u8("UTF8"), u8("--no-sync")}))
            return false;
        if (!run(u8("pg_ctl"), {u8("-D"), data(), u8("-w"), u8("-l"), m_dir.filePath(u8("log")), u8("-o"),
                                u8("-c listen_addresses='' -k %1 -p %2 -c fsync=%3 -c max_connections=100")
                                    .arg(socketDir())
                                    .arg(m_port)
                                    .arg(m_sync == Sync::Durable ? u8("on") : u8("off")),
                                u8("start")})) {
            QFile log(m_dir.filePath(u8("log")));
            if (log.open(QIODevice::ReadOnly))
                m_error += QString::fromLocal8Bit(log.readAll());
            return false;
        }
        return true;
    }

    Sync m_sync = Sync::Off;
    QTemporaryDir m_dir;
    QString m_user;    // who runs the server binaries; empty: this process's user
    QString m_runuser; // runuser's path, as root
    int m_port = 0;
    bool m_running = false;
    QString m_error;
};
