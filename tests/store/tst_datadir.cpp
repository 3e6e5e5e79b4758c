// Filling a data directory with the shipped data: only while it holds no
// data file, never over a file, and with nothing half-copied left behind.

#include "store/paths.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs the seeding of a data directory, and the search for the shipped and the user's directory,
// on temporary directories and a changed environment. A row of seed_data describes the directory
// before the call, and seed builds it, calls datadir::seed and compares both the outcome and every
// file left there. The files put in first hold a text of their own, so an overwritten one is told
// apart from a kept one. userDir changes XDG_DATA_HOME for the whole process and must put it back
// before it checks anything.
class TestDataDir : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seed_data();
    void seed();
    void notADirectory();
    void shippedDataBesideTheProgram();
    void userDir_data();
    void userDir();
};

namespace {

// The checks return from this helper only. The calling test is marked as failed but runs on.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so a comparison with known contents fails for it
// too.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestDataDir::seed_data() {
    QTest::addColumn<QStringList>("before"); // files in the directory first ("-": no directory)
    QTest::addColumn<bool>("shipped");       // whether there is shipped data
    // Held as int, so that the enum need not be made known to Qt's type system for QFETCH.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("after"); // the files then, beside the shipped ones when seeded

    using S = datadir::Seeding;
    QTest::newRow("no directory") << QStringList{u8("-")} << true << int(S::Seeded) << QStringList{};
    QTest::newRow("empty") << QStringList{} << true << int(S::Seeded) << QStringList{};
    // A log is not a data file: it does not stop the seeding, and it stays beside the new files.
    QTest::newRow("a send log only") << QStringList{u8("ZELQA.LOG")} << true << int(S::Seeded)
                                     << QStringList{u8("ZELQA.LOG")};
    QTest::newRow("a data file") << QStringList{u8("USER.ZDF")} << true << int(S::InUse)
                                 << QStringList{u8("USER.ZDF")};
    // File names count whatever their case. Missing this one would put a second BELL.ZDF beside
    // the user's own.
    QTest::newRow("a data file in small letters")
        << QStringList{u8("bell.zdf")} << true << int(S::InUse) << QStringList{u8("bell.zdf")};
    // A .TCF file marks the directory as used under whatever name it has.
    QTest::newRow("a timed-call list")
        << QStringList{u8("Morning.TCF")} << true << int(S::InUse) << QStringList{u8("Morning.TCF")};
    // Having nothing to copy is an outcome of its own, not an error.
    QTest::newRow("nothing shipped") << QStringList{u8("-")} << false << int(S::NothingShipped)
                                     << QStringList{};
}

void TestDataDir::seed() {
    QFETCH(QStringList, before);
    QFETCH(bool, shipped);
    QFETCH(int, outcome);
    QFETCH(QStringList, after);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Only a path so far. It is created below unless the row starts with "-", which leaves that to
    // the seeding.
    const QString dir = root.filePath(u8("zelqa"));
    if (before != QStringList{u8("-")}) {
        QVERIFY(QDir().mkpath(dir));
        // Each file holds "mine " and its own name, which no shipped file is expected to hold.
        for (const QString& name : before)
            write(dir + u8("/") + name, "mine " + name.toUtf8());
    }
    const Result<datadir::Seeding> seeded = datadir::seed(dir, shipped ? shippedDataDir() : QString());
    QVERIFY2(seeded.ok(), seeded.ok() ? "" : qPrintable(seeded.error().message));
    QCOMPARE(int(seeded.value()), outcome);

    // Built from the shipped directory itself, so a file added to it needs no change here.
    QStringList expected = after;
    if (outcome == int(datadir::Seeding::Seeded))
        expected += QDir(shippedDataDir()).entryList({u8("*.ZDF"), u8("*.TCF")}, QDir::Files);
    expected.sort();
    // Hidden entries are listed too, so that a temporary file left by the copying would show. Both
    // lists are in name order.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             expected);
    for (const QString& name : expected) {
        const QByteArray bytes = read(dir + u8("/") + name);
        // Files that were there first must be unchanged, and the others must equal the shipped
        // ones byte for byte.
        if (before.contains(name))
            QCOMPARE(bytes, "mine " + name.toUtf8());
        else
            QCOMPARE(bytes, read(shippedDataDir() + u8("/") + name));
    }
    // A new directory is the user's alone.
    if (before == QStringList{u8("-")})
        QCOMPARE(QFile::permissions(dir) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
}

// A regular file has taken the name of the directory. The seeding must fail with the path in its
// message and leave that file alone.
void TestDataDir::notADirectory() {
    QTemporaryDir root;
    const QString path = root.filePath(u8("zelqa"));
    write(path, "a file in the way");
    const Result<datadir::Seeding> seeded = datadir::seed(path, shippedDataDir());
    QVERIFY(!seeded.ok());
    QVERIFY2(seeded.error().message.contains(path), qPrintable(seeded.error().message));
    QCOMPARE(read(path), QByteArray("a file in the way"));
}

void TestDataDir::shippedDataBesideTheProgram() {
    // Built here, a program finds the build tree's copy of data/ (installed,
    // ../share/zelqa/data beside its own directory).
    const QString shipped = datadir::shippedDir();
    QVERIFY(!shipped.isEmpty());
    // The program must find the copy, not the source directory the tests themselves use, or the
    // comparison below would set files against themselves.
    QVERIFY2(shipped != QDir::cleanPath(shippedDataDir()), qPrintable(shipped));
    const QStringList files = QDir(shippedDataDir()).entryList({u8("*.ZDF")}, QDir::Files, QDir::Name);
    // The names are compared first, so a file absent from the copy is reported as such and not as
    // a difference in contents.
    QCOMPARE(QDir(shipped).entryList({u8("*.ZDF")}, QDir::Files, QDir::Name), files);
    for (const QString& name : files)
        QCOMPARE(read(shipped + u8("/") + name), read(shippedDataDir() + u8("/") + name));
}

void TestDataDir::userDir_data() {
    QTest::addColumn<QString>("xdgDataHome"); // "-": unset
    QTest::addColumn<QString>("expected");    // below HOME when relative
    // The program's own directory name is added to the path given.
    QTest::newRow("XDG_DATA_HOME") << u8("/srv/data") << u8("/srv/data/zelqa");
    QTest::newRow("unset") << u8("-") << u8(".local/share/zelqa");
    QTest::newRow("empty") << QString() << u8(".local/share/zelqa");
    // Relative paths are not to be used, as the base directory rules say.
    QTest::newRow("relative") << u8("data") << u8(".local/share/zelqa");
}

void TestDataDir::userDir() {
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, expected);
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // qgetenv gives an empty value both for an unset and for an empty variable. This flag tells
    // them apart, so that the old state can be restored exactly.
    const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    if (xdgDataHome == u8("-"))
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdgDataHome.toUtf8());
    // The result is only stored here. QCOMPARE returns when it fails, so checking at this point
    // would leave the changed variable to later code.
    const QString dir = datadir::userDir();
    if (had)
        qputenv("XDG_DATA_HOME", previous);
    else
        qunsetenv("XDG_DATA_HOME");
    // An expected value without a leading slash is taken below the home directory, which differs
    // from one machine to the next.
    QCOMPARE(dir, expected.startsWith(QLatin1Char('/')) ? expected : QDir::homePath() + u8("/") + expected);
}

QTEST_GUILESS_MAIN(TestDataDir)
#include "tst_datadir.moc"
