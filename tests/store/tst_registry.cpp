/*
 * Checks a registry kept as one INI file per hive. Values are written through one Registry object
 * and, in the round-trip tests, read through another, so what counts is what reached the store and
 * not what the writer remembers. TempDirs comes first in the tests, because the hive files lie in
 * its configDir(). The failure tests compare the bytes of the file before and after a refused
 * save, and the no-change test compares inode and time. The last test plants aged files beside the
 * hives and checks which ones the cleanup removes.
 */
#include "filesizelimit.h"
#include "testsupport.h"

#include "store/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same here.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Inode and modification time: a file replaced by a save gets a new inode.
struct Stamp {
    // 0 stands for "no file": stampOf() returns a default Stamp when stat fails.
    ino_t inode = 0;
    qint64 mtimeNs = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Both parts are compared, so a file rewritten in place shows by its time and a replaced one by
// its inode.
Stamp stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The seconds are widened before the multiplication, so the product is 64-bit: 2 s and 5 ns
    // give 2000000005.
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Sets a file's times ageSeconds into the past (lutimes: a link itself).
void age(const QString& path, int ageSeconds) {
    // Index 0 is the access time, index 1 the modification time.
    struct timeval times[2] = {};
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= ageSeconds;
    times[1] = times[0];
    // On a mismatch QCOMPARE records the failure and leaves this helper only; the calling test
    // goes on.
    QCOMPARE(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

class TestRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A slot ending in _data fills the table for the slot named without that ending, which Qt Test
    // then runs once per row. The names must stay paired.
    void roundTrip_data();
    void roundTrip();
    void namesDoNotCollide();
    void keyPathSpellings();
    void missingValues();
    void handEditedFileWithBrokenLine();
    void hivesAreSeparateFiles();
    void userFileIsPrivate();
    void failedWriteHiveIsDirectory();
    void failedWriteConfigDirIsFile();
    void failedWriteKeepsStoredValues_data();
    void failedWriteKeepsStoredValues();
    void unchangedValuesLeaveTheFileAlone();
    void leftoversOfKilledSaves_data();
    void leftoversOfKilledSaves();
};

// The rows hold characters that mean something in an INI file or in a QSettings key, placed in the
// key, the name or the value. Each must come back unchanged.
void TestRegistry::roundTrip_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // Ends in a backslash, so a component can be appended directly: the first row's key is
    // \SoftWare\VESK\ZELQA\Settings Modem.
    const QString root = QStringLiteral("\\SoftWare\\VESK\\ZELQA\\");
    QTest::newRow("plain") << root + QStringLiteral("Settings Modem") << QStringLiteral("UsesCommPort")
                           << QStringLiteral("0");
    // Each doubled backslash is one in the stored text. The backslash is also the escape character
    // of INI values, so \N and \J must not be taken for escapes.
    QTest::newRow("AT command with backslashes")
        << root + QStringLiteral("Settings Modem") << QStringLiteral("StartAtCommand")
        << QStringLiteral("ATQ0V1X3E1\\N2\\J0&C1&D2");
    // QSettings separates groups with a slash, so unescaped this would become a key b inside a.
    QTest::newRow("slash in key component")
        << root + QStringLiteral("a/b") << QStringLiteral("v") << QStringLiteral("x");
    QTest::newRow("backslash and slash in value name")
        << root + QStringLiteral("Odd") << QStringLiteral("a\\b/c") << QStringLiteral("1");
    // %41 would turn into the letter A if the name were decoded without having been encoded.
    // QSettings marks its own encoded types with a leading @ in the value, so a plain string
    // beginning with one needs care.
    QTest::newRow("percent and at signs")
        << root + QStringLiteral("100% @home") << QStringLiteral("%41@") << QStringLiteral("@at start");
    // Blanks at either end are lost in an unquoted INI value, = splits name from value and ;
    // starts a comment.
    QTest::newRow("spaces, equals, semicolon, hash")
        << root + QStringLiteral("  spaced  key ") << QStringLiteral(" a = b ; #c ")
        << QStringLiteral("  lead and trail  ");
    // QSettings reads unquoted commas as a list of strings; the value must stay one string.
    QTest::newRow("commas and quotes")
        << root + QStringLiteral("Q") << QStringLiteral("list") << QStringLiteral("a,b, \"c\",'d'");
    QTest::newRow("japanese") << root + QString::fromUtf8("設定 日本語") << QString::fromUtf8("メッセージ0")
                              << QString::fromUtf8("至急連絡ﾃｽﾄ①");
    // The file is made of lines, so CR and LF have to be escaped, and the mix of CR LF and bare LF
    // must not be evened out.
    QTest::newRow("line breaks") << root + QStringLiteral("L") << QStringLiteral("v")
                                 << QStringLiteral("one\r\ntwo\nthree");
    // Must come back as a value that is present and empty, not as nullopt. QString compares null
    // and empty as equal, so either is accepted.
    QTest::newRow("empty value") << root + QStringLiteral("E") << QStringLiteral("v") << QString();
    // An empty name means the default value of the key. This key also lacks the leading backslash.
    QTest::newRow("default value") << QStringLiteral("SOFTWARE\\Classes\\.ZDF") << QString()
                                   << QStringLiteral("ZELQA.ZDF");
}

void TestRegistry::roundTrip() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, value);
    TempDirs dirs;
    {
        // The block ends the writer's life before the reader is made, so the reader depends only
        // on what was stored.
        Registry writer(Hive::CurrentUser);
        const Status st = writer.setValue(key, name, value);
        // The conditional keeps error() from being asked of a status that succeeded.
        QVERIFY2(st.ok(), qPrintable(st.ok() ? QString() : st.error().message));
    }
    const Registry reader(Hive::CurrentUser);
    QCOMPARE(reader.value(key, name), std::optional<QString>(value));
}

void TestRegistry::namesDoNotCollide() {
    // Names that an escaping scheme could map onto one another.
    TempDirs dirs;
    Registry reg(Hive::CurrentUser);
    const QString k = QStringLiteral("\\K");
    // %40 is the percent code of @ and %2F that of a slash. An escaping that left the percent sign
    // itself alone would store a/b and a%2Fb under one name. Likewise the value a\b of \K must
    // stay apart from the value b of \K\a.
    const QList<RegistryValue> values = {
        {k, QString(), QStringLiteral("default")},
        {k, QStringLiteral("@"), QStringLiteral("at")},
        {k, QStringLiteral("%40"), QStringLiteral("percent40")},
        {k, QStringLiteral("a/b"), QStringLiteral("slash")},
        {k, QStringLiteral("a\\b"), QStringLiteral("backslash")},
        {k, QStringLiteral("a%2Fb"), QStringLiteral("escaped slash")},
        {k + QStringLiteral("\\a"), QStringLiteral("b"), QStringLiteral("subkey")},
    };
    // All are saved in one call before any is read, so a collision would show as an earlier value
    // overwritten by a later one.
    QVERIFY(reg.setValues(values).ok());
    const Registry reader(Hive::CurrentUser);
    for (const RegistryValue& v : values)
        QCOMPARE(reader.value(v.key, v.name), std::optional<QString>(v.value));
}

// One value is stored, then looked up under other spellings of its path.
void TestRegistry::keyPathSpellings() {
    TempDirs dirs;
    Registry reg(Hive::CurrentUser);
    QVERIFY(reg.setValue(QStringLiteral("\\SoftWare\\VESK"), QStringLiteral("v"), QStringLiteral("1")).ok());
    QCOMPARE(reg.value(QStringLiteral("SoftWare\\VESK"), QStringLiteral("v")),
             std::optional<QString>(QStringLiteral("1")));
    // Empty components are dropped: the doubled backslash and the trailing one change nothing.
    QCOMPARE(reg.value(QStringLiteral("\\SoftWare\\\\VESK\\"), QStringLiteral("v")),
             std::optional<QString>(QStringLiteral("1")));
    // Not another spelling: names keep their case.
    QCOMPARE(reg.value(QStringLiteral("\\software\\vesk"), QStringLiteral("v")), std::nullopt);
}

// Absence is nullopt at every level, which keeps it apart from a stored empty string.
void TestRegistry::missingValues() {
    TempDirs dirs;
    Registry reg(Hive::CurrentUser);
    QCOMPARE(reg.value(QStringLiteral("\\A"), QStringLiteral("v")), std::nullopt); // no file at all
    QVERIFY(!QFileInfo::exists(reg.fileName()));                                   // reading creates nothing
    QVERIFY(reg.setValue(QStringLiteral("\\A"), QStringLiteral("v"), QStringLiteral("1")).ok());
    QCOMPARE(reg.value(QStringLiteral("\\A"), QStringLiteral("w")), std::nullopt); // no such value
    QCOMPARE(reg.value(QStringLiteral("\\B"), QStringLiteral("v")), std::nullopt); // no such key
    QCOMPARE(reg.defaultValue(QStringLiteral("\\A")), std::nullopt);               // named values only
}

void TestRegistry::handEditedFileWithBrokenLine() {
    TempDirs dirs;
    // Made before the file exists, so value() below has to find text that was written after the
    // construction.
    Registry user(Hive::CurrentUser);
    // The last line has no = sign; the one before it is sound and must stay readable.
    const QByteArray text = "[K]\nv=1\nnoequals\n";
    {
        // The block closes the file, which flushes it, before the registry reads it.
        QFile f(user.fileName());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QCOMPARE(user.value(QStringLiteral("\\K"), QStringLiteral("v")),
             std::optional<QString>(QStringLiteral("1")));
    // Saving would drop the line it cannot read: refused, the file stays.
    const Status st = user.setValue(QStringLiteral("\\K"), QStringLiteral("w"), QStringLiteral("2"));
    QVERIFY(!st.ok());
    QVERIFY2(st.error().message.contains(user.fileName()), qPrintable(st.error().message));
    // Byte for byte the same: neither the broken line is gone nor w added.
    QCOMPARE(fileBytes(user.fileName()), text);
}

void TestRegistry::hivesAreSeparateFiles() {
    TempDirs dirs;
    Registry user(Hive::CurrentUser);
    Registry machine(Hive::LocalMachine);
    QCOMPARE(user.fileName(), QDir(dirs.configDir()).filePath(QStringLiteral("HKEY_CURRENT_USER.ini")));
    QCOMPARE(machine.fileName(), QDir(dirs.configDir()).filePath(QStringLiteral("HKEY_LOCAL_MACHINE.ini")));
    // The same key name is used in both hives; the write must neither show in the user hive nor
    // create its file.
    QVERIFY(machine.setDefaultValue(QStringLiteral("\\K"), QStringLiteral("m")).ok());
    QCOMPARE(user.defaultValue(QStringLiteral("\\K")), std::nullopt);
    QVERIFY(!QFileInfo::exists(user.fileName()));
}

void TestRegistry::userFileIsPrivate() {
    TempDirs dirs;
    Registry user(Hive::CurrentUser);
    QVERIFY(user.setValue(QStringLiteral("\\K"), QStringLiteral("v"), QStringLiteral("1")).ok());
    // A save that replaces the file makes a new inode with its own mode, so the permissions have
    // to hold after a rewrite as well as after the creation.
    QVERIFY(
        user.setValue(QStringLiteral("\\K"), QStringLiteral("w"), QStringLiteral("2")).ok()); // a second save
    // QFileInfo reports the rights of the current user beside those of the owner, so the read and
    // write bits of the user are masked out. What remains must be owner read and write exactly,
    // mode 0600.
    QCOMPARE(QFileInfo(user.fileName()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestRegistry::failedWriteHiveIsDirectory() {
    TempDirs dirs;
    Registry user(Hive::CurrentUser);
    Registry machine(Hive::LocalMachine);
    QVERIFY(user.setValue(QStringLiteral("\\K"), QStringLiteral("v"), QStringLiteral("kept")).ok());
    const QByteArray userBefore = fileBytes(user.fileName());
    // A directory in place of the hive makes the write fail for root too, where permission bits
    // would not.
    QVERIFY(QDir().mkdir(machine.fileName()));

    const Status st = machine.setDefaultValue(QStringLiteral("SOFTWARE\\Classes\\.ZDF"), QStringLiteral("x"));
    QVERIFY(!st.ok());
    QCOMPARE(st.error().kind, Error::Kind::Io);
    QVERIFY2(st.error().message.contains(machine.fileName()), qPrintable(st.error().message));
    QVERIFY2(st.error().message.contains(systemReason(EISDIR)), qPrintable(st.error().message));
    // Reading the unreadable hive gives no value, not an error.
    QCOMPARE(machine.defaultValue(QStringLiteral("SOFTWARE\\Classes\\.ZDF")), std::nullopt);
    // The other hive lies in the same folder and must not be touched by the failure.
    QCOMPARE(fileBytes(user.fileName()), userBefore);
}

void TestRegistry::failedWriteConfigDirIsFile() {
    TempDirs dirs;
    const QString notADir = dirs.path(QStringLiteral("config"));
    dirs.writeFile(QStringLiteral("config"), "not a directory");
    // Points the registry at a plain file before the Registry is made, so the hive's path runs
    // through something that is no directory and the system answers ENOTDIR.
    qputenv("ZELQA_REGISTRY_DIR", QFile::encodeName(notADir));

    Registry user(Hive::CurrentUser);
    QCOMPARE(user.value(QStringLiteral("\\K"), QStringLiteral("v")), std::nullopt);
    const Status st = user.setValue(QStringLiteral("\\K"), QStringLiteral("v"), QStringLiteral("1"));
    QVERIFY(!st.ok());
    QVERIFY2(st.error().message.contains(user.fileName()), qPrintable(st.error().message));
    QVERIFY2(st.error().message.contains(systemReason(ENOTDIR)), qPrintable(st.error().message));
    // The file in the way must not be replaced by a directory.
    QCOMPARE(dirs.readFile(QStringLiteral("config")), QByteArray("not a directory"));
}

// Both sizes are set against the limit of 1024 bytes in the test. One row exceeds it with the new
// value, the other with what is stored already.
void TestRegistry::failedWriteKeepsStoredValues_data() {
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    // The limit leaves room for QSettings' lock file, not for the file.
    QTest::newRow("new file too large") << 10 << 3000;
    // The new value is small, but a save writes the whole hive again, 3000 old letters included,
    // and so fails as well.
    QTest::newRow("old file too large to rewrite") << 3000 << 10;
}

void TestRegistry::failedWriteKeepsStoredValues() {
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    TempDirs dirs;
    Registry user(Hive::CurrentUser);
    const QString old(oldSize, QLatin1Char('o'));
    QVERIFY(user.setValues({{QStringLiteral("\\K"), QStringLiteral("a"), QStringLiteral("1")},
                            {QStringLiteral("\\K"), QStringLiteral("old"), old}})
                .ok());
    const QByteArray before = fileBytes(user.fileName());

    Status st;
    {
        // The limit lasts for this block only; the saves before and after it must succeed.
        FileSizeLimit limit(1024);
        // Without a limit in force the save would succeed and the checks below would say nothing
        // about failures.
        QVERIFY(limit.active());
        // Two values in one call: the short change to a would fit by itself in the first row, but
        // must not be kept when the call fails.
        st = user.setValues(
            {{QStringLiteral("\\K"), QStringLiteral("a"), QStringLiteral("changed")},
             {QStringLiteral("\\K"), QStringLiteral("new"), QString(newSize, QLatin1Char('n'))}});
    }
    QVERIFY(!st.ok());
    QVERIFY2(st.error().message.contains(user.fileName()), qPrintable(st.error().message));
    QVERIFY2(st.error().message.contains(systemReason(EFBIG)), qPrintable(st.error().message));
    QCOMPARE(fileBytes(user.fileName()), before);
    // Hidden is needed because the work files begin with a dot.
    QCOMPARE(QDir(dirs.configDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("HKEY_CURRENT_USER.ini")}); // no temporary files left

    // Neither reads nor the next successful write see the values that failed.
    QCOMPARE(user.value(QStringLiteral("\\K"), QStringLiteral("a")),
             std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(user.value(QStringLiteral("\\K"), QStringLiteral("new")), std::nullopt);
    // Saved through the object whose save failed: values still pending in it would reach the file
    // now.
    QVERIFY(user.setValue(QStringLiteral("\\K"), QStringLiteral("later"), QStringLiteral("2")).ok());
    const Registry fresh(Hive::CurrentUser);
    QCOMPARE(fresh.value(QStringLiteral("\\K"), QStringLiteral("a")),
             std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(fresh.value(QStringLiteral("\\K"), QStringLiteral("old")), std::optional<QString>(old));
    QCOMPARE(fresh.value(QStringLiteral("\\K"), QStringLiteral("new")), std::nullopt);
    QVERIFY(!fileBytes(user.fileName()).contains("changed"));
}

// Saving what is stored already must not write, which the stamp of the file shows.
void TestRegistry::unchangedValuesLeaveTheFileAlone() {
    TempDirs dirs;
    Registry machine(Hive::LocalMachine);
    const QList<RegistryValue> values = {
        {QStringLiteral("SOFTWARE\\Classes\\.ZDF"), QString(), QStringLiteral("ZELQA.ZDF")},
        {QStringLiteral("SOFTWARE\\Classes\\ZELQA.ZDF"), QString(), QStringLiteral("ZELQA Zelqa Data File")},
    };
    QVERIFY(machine.setValues(values).ok());
    const Stamp first = stampOf(machine.fileName());
    // Guards the comparison below: two failed stats would give equal stamps.
    QVERIFY(first.inode != 0);

    QVERIFY(machine.setValues(values).ok());
    // A subset of the stored values is no change either, and does not remove the ones left out.
    QVERIFY(machine.setValues({values.at(1)}).ok());
    QCOMPARE(stampOf(machine.fileName()), first);

    // One value that differs: the file is written, the others kept.
    QVERIFY(machine.setValues({values.at(0), {values.at(1).key, QString(), QStringLiteral("changed")}}).ok());
    QVERIFY(stampOf(machine.fileName()) != first);
    QCOMPARE(machine.defaultValue(values.at(0).key), std::optional<QString>(values.at(0).value));
    QCOMPARE(machine.defaultValue(values.at(1).key), std::optional<QString>(QStringLiteral("changed")));
}

// Each row plants one entry and says whether the cleanup takes it. The rows that stay differ from
// a removable leftover in one respect each, such as age, name or type.
void TestRegistry::leftoversOfKilledSaves_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, dir or link
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");
    const QString user = QStringLiteral("HKEY_CURRENT_USER.ini");
    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE.ini");
    // A work file is a dot, the hive's file name, this marker and a random ending.
    const QString userWork = QStringLiteral(".HKEY_CURRENT_USER.ini.zelqa-tmp-");
    const QString machineWork = QStringLiteral(".HKEY_LOCAL_MACHINE.ini.zelqa-tmp-");
    const QString file = QStringLiteral("file");
    QTest::newRow("work file") << userWork + QStringLiteral("Ab12Cd") << file << 120 << true;
    QTest::newRow("its lock") << userWork + QStringLiteral("Ab12Cd.lock") << file << 120 << true;
    // QSettings adds a random suffix of its own to the file it is saving, here the work file.
    QTest::newRow("QSettings' own") << machineWork + QStringLiteral("Ab12Cd.Xy34Zw") << file << 120 << true;
    QTest::newRow("a new key not linked") << QStringLiteral("secret.key.new1a2b3c4d") << file << 120 << true;
    QTest::newRow("the key") << QStringLiteral("secret.key") << file << 120 << false;
    // Begins with secret.key.new like the row to be removed, so that prefix alone must not decide;
    // the ending differs.
    QTest::newRow("a key by hand") << QStringLiteral("secret.key.newer") << file << 120 << false;
    // Same name as the first row but 5 seconds old instead of 120: a young file may belong to a
    // save in progress.
    QTest::newRow("a save running now") << userWork + QStringLiteral("Ab12Cd") << file << 5 << false;
    QTest::newRow("the hive") << user << file << 120 << false;
    QTest::newRow("a backup by hand") << user + QStringLiteral(".backup") << file << 120 << false;
    // Has the marker but no leading dot.
    QTest::newRow("not hidden") << user + QStringLiteral(".zelqa-tmp-Ab12Cd") << file << 120 << false;
    QTest::newRow("someone else's") << QStringLiteral("notes.txt") << file << 120 << false;
    QTest::newRow("a directory") << userWork + QStringLiteral("Ab12Cd") << QStringLiteral("dir") << 120
                                 << false;
    QTest::newRow("a link") << userWork + QStringLiteral("Ab12Cd") << QStringLiteral("link") << 120 << false;
}

void TestRegistry::leftoversOfKilledSaves() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    TempDirs dirs;
    const QString path = QDir(dirs.configDir()).filePath(name);
    const QString target = dirs.path(QStringLiteral("target"));
    // Written for every row, though only the link row points to it.
    dirs.writeFile(QStringLiteral("target"), "kept");
    if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(target, path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[K]\nv=1\n");
    }
    // Comes last, since writing the file would set its time to now. The link is aged itself, so it
    // is spared for being a link and not for being young.
    age(path, ageSeconds);

    removeRegistryLeftovers(dirs.configDir());
    struct stat st {};
    // lstat looks at the link and not at its target; a failing call means the entry is gone.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st) != 0, removed);
    // A cleanup that followed the link would have removed or changed this file.
    QCOMPARE(dirs.readFile(QStringLiteral("target")), QByteArray("kept"));
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
