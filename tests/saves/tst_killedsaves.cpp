// Saves killed half-way and saves on a full disk, for every file the program
// writes: each data file, a timed-call list, the settings hive and the send
// log. A replaced file must afterwards hold its previous content or its new
// content exactly; the send log keeps every earlier line and a line is whole
// or absent; what a killed save leaves behind goes at the next start.
//
// The kills at random moments follow ZELQA_SAVE_SEED (default: a new seed,
// printed at the start), each file's row from the seed and the file alone,
// so a failure can be run again with the same moments, also as one row:
//     ZELQA_SAVE_SEED=123 tst_killedsaves killedAtRandomMoments:BELL

#include "savecases.h"

#include "store/registry.h"
#include "store/sendlog.h"
#include "store/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using savecases::Kind;

Q_DECLARE_METATYPE(savecases::Kind)

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1; // its standard output
};

// tmpDir: the child's temporary folder (TMPDIR), so what it leaves there
// can be seen.
Child spawnChild(const QStringList& args, const QString& tmpDir) {
    QList<QByteArray> bytes{QByteArrayLiteral(ZELQA_SAVECHILD)};
    for (const QString& a : args)
        bytes.append(QFile::encodeName(a));
    QList<char*> argv;
    for (QByteArray& b : bytes)
        argv.append(b.data());
    argv.append(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    QList<QByteArray> env{"TMPDIR=" + QFile::encodeName(tmpDir)};
    for (char** e = environ; *e; ++e)
        if (!QByteArrayView(*e).startsWith("TMPDIR="))
            env.append(*e);
    QList<char*> envp;
    for (QByteArray& e : env)
        envp.append(e.data());
    envp.append(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    Child child;
    if (::posix_spawn(&child.pid, argv.first(), &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

QByteArray readUntil(int fd, const QByteArray& end) {
    QByteArray out;
    char buffer[4096];
    while (end.isEmpty() || !out.contains(end)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

struct Run {
    int status = -1; // as waitpid gives it
    QByteArray out;
};

Run runChild(const QStringList& args, const QString& tmpDir) {
    const Child child = spawnChild(args, tmpDir);
    Run run;
    if (child.pid < 0)
        return run;
    run.out = readUntil(child.out, {});
    ::close(child.out);
    ::waitpid(child.pid, &run.status, 0);
    return run;
}

bool killedBySigkill(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// The temporary files of killed saves still in dir.
int leftoverCount(const QString& dir) {
    return int(entries(dir).filter(QStringLiteral(".zelqa-tmp-")).size());
}

// The next start, a while after the kill: what a killed save left is then
// older than the minute the cleanup leaves to saves that may still be running
// in another process. The same calls as the program's start-up makes, with
// tmpDir as the temporary folder.
void nextStartCleanup(const QString& dir, const QString& tmpDir) {
    for (const QString& d : {dir, tmpDir}) {
        for (const QString& name : entries(d)) {
            QFile f(QDir(d).filePath(name));
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime);
        }
    }
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmpDir));
    removeRegistryLeftovers(dir);
    textfile::removeLeftovers(dir);
    qputenv("TMPDIR", tmp);
}

QByteArray logHeader() {
    return sendLogHeaderLine1() + "\r\n" + sendLogHeaderLine2() + "\r\n";
}

// True when log is the header and whole lines of the given variants, with at
// most a cut line at its end when torn is allowed.
bool isWholeLog(const QByteArray& log, const QList<int>& variants, bool tornAllowed, QString* why) {
    if (!log.startsWith(logHeader())) {
        *why = QStringLiteral("the header is not whole");
        return false;
    }
    qsizetype at = logHeader().size();
    while (at < log.size()) {
        bool matched = false;
        for (const int v : variants) {
            const QByteArray line = savecases::logLine(v);
            if (QByteArrayView(log).sliced(at).startsWith(line)) {
                at += line.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const QByteArrayView rest = QByteArrayView(log).sliced(at);
        bool prefix = false;
        for (const int v : variants)
            prefix = prefix || savecases::logLine(v).startsWith(rest);
        if (!tornAllowed || !prefix) {
            *why = QStringLiteral("a line at byte %1 is neither whole nor a cut line").arg(at);
            return false;
        }
        return true;
    }
    return true;
}

} // namespace

class TestKilledSaves : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedAtEveryStep_data();
    void killedAtEveryStep();
    void killedAtRandomMoments_data();
    void killedAtRandomMoments();
    void logWritersTakeTurns();
    void failedSaveOnFullDisk_data();
    void failedSaveOnFullDisk();

private:
    quint32 m_seed = 0;
};

void TestKilledSaves::initTestCase() {
    bool given = false;
    m_seed = qEnvironmentVariable("ZELQA_SAVE_SEED").toUInt(&given);
    if (!given)
        m_seed = QRandomGenerator::global()->generate();
    qInfo("ZELQA_SAVE_SEED=%u", m_seed);
}

void TestKilledSaves::killedAtEveryStep_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("cut"); // the log ends in a line cut short
    for (const Kind kind : savecases::allKinds()) {
        QTest::addRow("%s replaced", qPrintable(savecases::tagOf(kind))) << kind << true << false;
        QTest::addRow("%s new", qPrintable(savecases::tagOf(kind))) << kind << false << false;
    }
    QTest::addRow("LOG after a cut line") << Kind::SendLog << true << true;
}

// The save is stopped by SIGKILL at each of its steps in turn: at every write
// (after half of it reached the file), sync, rename and truncation, and after
// it ended.
void TestKilledSaves::killedAtEveryStep() {
    QFETCH(Kind, kind);
    QFETCH(bool, previous);
    QFETCH(bool, cut);
    const QString name = savecases::fileNameOf(kind);
    const QString tag = savecases::tagOf(kind);
    const QByteArray cutLine = savecases::logLine(savecases::kSmall).first(100);

    // What the file holds before the save, and after a save that ran through.
    const auto prepare = [&](const QTemporaryDir& tmp) {
        if (!previous)
            return true;
        if (!savecases::save(kind, tmp.path() + QLatin1Char('/'), savecases::kFirst).ok())
            return false;
        QFile log(tmp.filePath(name));
        return !cut || (log.open(QIODevice::Append) && log.write(cutLine) == cutLine.size());
    };
    QTemporaryDir reference, scratch;
    QVERIFY(reference.isValid() && scratch.isValid());
    QVERIFY(prepare(reference));
    const std::optional<QByteArray> before = readFile(reference.filePath(name));
    // The log's whole lines before the save.
    const QByteArray wholeBefore =
        cut ? before->chopped(cutLine.size()) : before.value_or(previous ? QByteArray() : logHeader());
    const Run dry =
        runChild({QStringLiteral("steps"), tag, reference.path(), QString::number(savecases::kSecond)},
                 scratch.path());
    QVERIFY2(WIFEXITED(dry.status) && WEXITSTATUS(dry.status) == 0, dry.out.constData());
    const QByteArray steps = dry.out.trimmed();
    const std::optional<QByteArray> after = readFile(reference.filePath(name));
    QVERIFY(after && after != before);
    QVERIFY(steps.endsWith('e'));

    int insideWrite = 0;
    for (int k = 1; k <= steps.size(); ++k) {
        const QByteArray where = "step " + QByteArray::number(k) + " of " + steps;
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(prepare(tmp));
        const QString dir = tmp.path() + QLatin1Char('/');
        const Run run = runChild({QStringLiteral("steps"), tag, tmp.path(),
                                  QString::number(savecases::kSecond), QString::number(k)},
                                 scratch.path());
        QVERIFY2(killedBySigkill(run.status), where.constData());
        if (steps.at(k - 1) == 'w')
            ++insideWrite;

        const std::optional<QByteArray> now = readFile(dir + name);
        if (!savecases::isAppended(kind)) {
            QVERIFY2(now == before || now == after, where.constData());
        } else {
            // Earlier lines are kept; the new line may be cut (and so may
            // the one cut before, when the save ended before taking it back).
            QVERIFY2(!previous || now, where.constData());
            QVERIFY2(!now || now == before ||
                         (now->startsWith(previous ? wholeBefore : QByteArray()) && after->startsWith(*now)),
                     where.constData());
        }

        nextStartCleanup(dir, scratch.path());
        QCOMPARE(entries(dir), now ? QStringList{name} : QStringList());
        QCOMPARE(entries(scratch.path()), QStringList());

        if (savecases::isAppended(kind)) {
            // The next line written is whole, and a cut line before it is gone.
            QVERIFY(savecases::save(kind, dir, savecases::kSmall).ok());
            const QByteArray kept = now == after ? *after : wholeBefore;
            QVERIFY2(readFile(dir + name) == kept + savecases::logLine(savecases::kSmall),
                     where + " left a line that is not whole");
        }
    }
    qInfo("%s: %d kills, %d of them inside a write", QTest::currentDataTag(), int(steps.size()), insideWrite);
}

void TestKilledSaves::killedAtRandomMoments_data() {
    QTest::addColumn<Kind>("kind");
    for (const Kind kind : savecases::allKinds())
        QTest::addRow("%s", qPrintable(savecases::tagOf(kind))) << kind;
}

// A child saves two contents in turn as fast as it can and is killed after a
// random short while, many times over the same directory.
void TestKilledSaves::killedAtRandomMoments() {
    QFETCH(Kind, kind);
    constexpr int kTrials = 40;
    const QString name = savecases::fileNameOf(kind);
    QTemporaryDir tmp, scratch;
    QVERIFY(tmp.isValid() && scratch.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');

    // The two contents the file may hold (the send log: its lines).
    QByteArray first, second;
    if (!savecases::isAppended(kind)) {
        QTemporaryDir reference;
        const QString ref = reference.path() + QLatin1Char('/');
        QVERIFY(savecases::save(kind, ref, savecases::loopVariant(kind)).ok());
        second = readFile(ref + name).value_or(QByteArray());
        QVERIFY(savecases::save(kind, ref, savecases::kFirst).ok());
        first = readFile(ref + name).value_or(QByteArray());
    }
    QVERIFY(savecases::save(kind, dir, savecases::kFirst).ok());

    QRandomGenerator random(m_seed + quint32(kind));
    int midSave = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const Child child =
            spawnChild({QStringLiteral("loop"), savecases::tagOf(kind), tmp.path()}, scratch.path());
        QVERIFY(child.pid > 0);
        const QByteArray ready = readUntil(child.out, "\n");
        QVERIFY2(ready == "ready\n", ready.constData());
        ::usleep(useconds_t(random.bounded(15000)));
        ::kill(child.pid, SIGKILL);
        ::close(child.out);
        int status = 0;
        QCOMPARE(::waitpid(child.pid, &status, 0), child.pid);
        QVERIFY(killedBySigkill(status));

        const QByteArray now = readFile(dir + name).value_or(QByteArray("<missing>"));
        if (!savecases::isAppended(kind)) {
            QVERIFY2(now == first || now == second,
                     qPrintable(QStringLiteral("trial %1, ZELQA_SAVE_SEED=%2").arg(trial).arg(m_seed)));
            if (leftoverCount(dir) > 0)
                ++midSave;
        } else {
            QString why;
            QVERIFY2(isWholeLog(now, {savecases::kFirst, savecases::loopVariant(kind)}, true, &why),
                     qPrintable(
                         QStringLiteral("trial %1, ZELQA_SAVE_SEED=%2: %3").arg(trial).arg(m_seed).arg(why)));
            if (!now.endsWith("\r\n"))
                ++midSave;
        }
        nextStartCleanup(dir, scratch.path());
        QCOMPARE(entries(dir), QStringList{name});
        QCOMPARE(entries(scratch.path()), QStringList());
    }
    if (savecases::isAppended(kind)) {
        QVERIFY(savecases::save(kind, dir, savecases::kFirst).ok());
        QString why;
        QVERIFY2(isWholeLog(readFile(dir + name).value_or(QByteArray()),
                            {savecases::kFirst, savecases::loopVariant(kind)}, false, &why),
                 qPrintable(why));
    }
    qInfo("%s: %d kills, %d of them in the middle of a save", QTest::currentDataTag(), kTrials, midSave);
}

// Two processes log at once, each line in several short writes, and are
// killed: no line is mixed with another or taken for a cut one.
void TestKilledSaves::logWritersTakeTurns() {
    QTemporaryDir tmp, scratch;
    QVERIFY(tmp.isValid() && scratch.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');
    QVERIFY(savecases::save(Kind::SendLog, dir, savecases::kFirst).ok());
    QList<Child> children;
    for (int i = 0; i < 2; ++i) {
        children.append(
            spawnChild({QStringLiteral("loop"), QStringLiteral("LOG"), tmp.path()}, scratch.path()));
        QVERIFY(children.last().pid > 0);
    }
    for (const Child& child : children)
        QCOMPARE(readUntil(child.out, "\n"), QByteArray("ready\n"));
    // Until both have written a fair number of lines (each line is synced to
    // disk, which may take a while on a busy machine).
    const QString logPath = dir + savecases::fileNameOf(Kind::SendLog);
    for (int i = 0; i < 3000 && readFile(logPath).value_or(QByteArray()).count("\r\n") < 150; ++i)
        ::usleep(10000);
    for (const Child& child : children) {
        ::kill(child.pid, SIGKILL);
        ::close(child.out);
        int status = 0;
        QCOMPARE(::waitpid(child.pid, &status, 0), child.pid);
    }
    QVERIFY(savecases::save(Kind::SendLog, dir, savecases::kFirst).ok());
    const QByteArray log = readFile(logPath).value_or(QByteArray());
    QString why;
    QVERIFY2(isWholeLog(log, {savecases::kFirst, savecases::loopVariant(Kind::SendLog)}, false, &why),
             qPrintable(why));
    QVERIFY(log.count("\r\n") > 150);
}

void TestKilledSaves::failedSaveOnFullDisk_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("previous");
    for (const Kind kind : savecases::allKinds()) {
        QTest::addRow("%s replaced", qPrintable(savecases::tagOf(kind))) << kind << true;
        QTest::addRow("%s new", qPrintable(savecases::tagOf(kind))) << kind << false;
    }
}

// A filesystem of 64 KiB, filled up beside the previous file (or where there
// is none yet): the save of a larger content fails, says which file and why,
// and changes nothing, leaving neither a temporary file nor a new one.
void TestKilledSaves::failedSaveOnFullDisk() {
    QFETCH(Kind, kind);
    QFETCH(bool, previous);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QStringList args{QStringLiteral("diskfull"), savecases::tagOf(kind), tmp.path()};
    if (!previous)
        args.append(QStringLiteral("new"));
    const Run run = runChild(args, QDir::tempPath());
    const QString out = QString::fromUtf8(run.out);
    if (out.startsWith(QLatin1String("skip ")))
        QSKIP(qPrintable(
            QStringLiteral("no small filesystem can be mounted here (%1)").arg(out.mid(5).trimmed())));
    QVERIFY2(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0, run.out.constData());

    QMap<QString, QString> report;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        report.insert(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1));
    const QString name = savecases::fileNameOf(kind);
    QCOMPARE(report.value(QStringLiteral("status")), QStringLiteral("failed"));
    const QString message = report.value(QStringLiteral("message"));
    QVERIFY2(message.contains(name), qPrintable(message));
    QVERIFY2(message.contains(QString::fromUtf8("書き込めませんでした")), qPrintable(message));
    QVERIFY2(message.contains(QString::fromUtf8("ディスクの空き容量が足りません。")), qPrintable(message));
    QCOMPARE(report.value(QStringLiteral("intact")), QStringLiteral("1"));
    QCOMPARE(report.value(QStringLiteral("files")), previous ? name : QString());
}

QTEST_GUILESS_MAIN(TestKilledSaves)
#include "tst_killedsaves.moc"
