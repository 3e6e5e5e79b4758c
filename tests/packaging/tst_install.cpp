// cmake --install of the build tree: the files land under the prefix (and
// under DESTDIR for a package), the desktop entry names the launcher by its
// installed path, the manual pages and the package's changelog are gzip'd so
// that two builds give the same bytes, and the launcher seeds the user's data
// directory once.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened gives an empty array, the same as an empty file, so callers judge by
// content or size.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates the missing parent folders first, because the launcher tests name a data directory that
// may not exist yet. By default QVERIFY and QCOMPARE return from the function they stand in, so a
// failed check here marks the test as failed while the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // The bytes may still be buffered at this point. They reach the disk when file is destroyed at
    // the end of the function, before a caller can start the launcher.
    QCOMPARE(file.write(bytes), bytes.size());
}

// The desktop entry's keys of its [Desktop Entry] group, locale keys included.
QHash<QString, QString> readDesktopEntry(const QString& path) {
    QHash<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The cut is at the first '=', so "Name[ja]=a=b" gives the key "Name[ja]" and the value
        // "a=b". Group headers and blank lines have no '=' and drop out, as does a line that
        // begins with one. If a key comes twice, the later value replaces the earlier.
        if (equals > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// The names come sorted by QDir::Name, the same order launcherSeedsDataDirectory lists the seeded
// directory in, so the two lists can be compared directly.
QStringList shippedDataFiles() {
    return QDir(qEnvironmentVariable("ZELQA_SHIPPED_DATA"))
        .entryList({u8("*.ZDF"), u8("*.TCF")}, QDir::Files, QDir::Name);
}

// An exitCode of -1 stands for a program that did not end normally, so comparing with 0 is enough
// to tell success. The output is what the tests print when a check fails.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end with exactly the environment given. Standard error is merged into the
// output, so a failed check shows the program's own complaint. An empty workingDir leaves the
// program in the test's current directory.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& workingDir = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The limit is two minutes. waitForFinished also returns false when the program could not be
    // started, so a missing program ends here too. A program still running is killed when process
    // is destroyed on return.
    if (!process.waitForFinished(120000))
        return {-1, "did not finish: " + process.readAll()};
    Run result;
    // QProcess gives a meaningful exit code just for a normal exit, so a crash is turned into -1
    // here.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll();
    return result;
}

} // namespace

// initTestCase installs the build tree three times, and the tests then look at the results. QtTest
// calls initTestCase before the _data slots, so these can already use the prefixes in their rows.
// Tests that run the launcher work on a copy in a temporary directory of their own, which keeps
// the installed trees unchanged from one test to the next.
class TestInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void changelogVersion();
    void desktopEntry_data();
    void desktopEntry();
    void desktopEntryValidates();
    void fileTypes();
    void launcherSeedsDataDirectory_data();
    void launcherSeedsDataDirectory();
    void launcherOpensTheFolderOfAFile();
    void gatewayUnit_data();
    void gatewayUnit();

private:
    // Kept out of the slots section, because QtTest runs private slots without arguments as tests.
    void makeFakeTree(const QTemporaryDir& work);

    // Holds the three trees below and removes them from disk when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_prefix;  // installed with --prefix <m_prefix>
    QString m_destdir; // installed with DESTDIR=<m_destdir> --prefix /usr
    QString m_odd;     // installed with --prefix <m_odd>, a path desktop entries must quote
};

// When a check in here fails, QtTest runs none of the tests, so they can rely on all three
// installs having succeeded.
void TestInstall::initTestCase() {
    QVERIFY(m_dir.isValid());
    // With an empty list the loops over the shipped files would run zero times and check nothing,
    // so that is caught here.
    QVERIFY(!shippedDataFiles().isEmpty());
    m_prefix = m_dir.filePath(u8("prefix"));
    m_destdir = m_dir.filePath(u8("dest"));
    // The space and the percent sign are the point of this name: the third row of
    // desktopEntry_data expects the one to be quoted and the other doubled.
    m_odd = m_dir.filePath(u8("my apps 100%"));

    const QString cmake = QString::fromUtf8(ZELQA_CMAKE_COMMAND);
    const QString build = QString::fromUtf8(ZELQA_BUILD_DIR);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A DESTDIR inherited from the caller, such as a package build, would put the files below that
    // directory instead of at m_prefix itself.
    environment.remove(u8("DESTDIR"));
    const Run plain = run(cmake, {u8("--install"), build, u8("--prefix"), m_prefix}, environment);
    QVERIFY2(plain.exitCode == 0, plain.output.constData());

    // DESTDIR is put in front of the full prefix, so these files land in m_destdir/usr while cmake
    // still takes /usr as the place they are meant for.
    environment.insert(u8("DESTDIR"), m_destdir);
    const Run staged = run(cmake, {u8("--install"), build, u8("--prefix"), u8("/usr")}, environment);
    QVERIFY2(staged.exitCode == 0, staged.output.constData());

    // The same environment object serves all three runs, so the staging directory has to come out
    // again before the last one.
    environment.remove(u8("DESTDIR"));
    const Run odd = run(cmake, {u8("--install"), build, u8("--prefix"), m_odd}, environment);
    QVERIFY2(odd.exitCode == 0, odd.output.constData());
}

// Collects paths relative to a prefix in one list, then makes two rows from each, one for the
// plain install and one for the staged one. A file added to the list is therefore looked for in
// both trees.
void TestInstall::installedFiles_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("file");

    // ZELQA_APPSTREAM_ID is joined to its neighbours by the compiler, so the macro has to be a
    // string literal.
    QStringList files{u8("bin/zelqa"),
                      u8("bin/zelqa-desktop"),
                      u8("share/applications/" ZELQA_APPSTREAM_ID ".desktop"),
                      u8("share/mime/packages/zelqa-mime.xml"),
                      u8("share/metainfo/" ZELQA_APPSTREAM_ID ".metainfo.xml"),
                      u8("share/man/man1/zelqa.1.gz"),
                      u8("share/man/ja/man1/zelqa.1.gz"),
                      u8("share/man/man1/zelqa-desktop.1.gz"),
                      u8("share/man/ja/man1/zelqa-desktop.1.gz")};
    // Each package's copyright and changelog.
    for (const char* package : {"zelqa", "zelqa-common", "zelqa-snppd"})
        files << u8("share/doc/%1/copyright").arg(QLatin1String(package))
              << u8("share/doc/%1/changelog.Debian.gz").arg(QLatin1String(package));
    // Each of the four icons gives one SVG and, where PNG icons are built, eight sizes more: 4 +
    // 32 = 36 files.
    for (const char* icon :
         {"apps/zelqa", "mimetypes/application-x-zelqa-data", "mimetypes/application-x-zelqa-timecall",
          "mimetypes/application-x-zelqa-backup"}) {
        files << u8("share/icons/hicolor/scalable/%1.svg").arg(QLatin1String(icon));
        if (ZELQA_HAS_PNG_ICONS) {
            // The first arg() fills both places of %1. Size 48 and "apps/zelqa" give
            // share/icons/hicolor/48x48/apps/zelqa.png, the layout installedFiles reads the size
            // back from.
            for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
                files << u8("share/icons/hicolor/%1x%1/%2.png").arg(size).arg(QLatin1String(icon));
        }
    }
    // A program left out of the build gets no rows here or in the two blocks below, so its absence
    // is not a failure.
    if (ZELQA_HAS_PAGE)
        files << u8("bin/zelqa-page") << u8("share/man/man1/zelqa-page.1.gz")
              << u8("share/man/ja/man1/zelqa-page.1.gz");
    if (ZELQA_HAS_MODEM_SIM)
        files << u8("bin/zelqa-modem-sim") << u8("share/man/man1/zelqa-modem-sim.1.gz")
              << u8("share/man/ja/man1/zelqa-modem-sim.1.gz");
    if (ZELQA_HAS_SNPPD)
        files << u8("bin/zelqa-snppd") << u8("share/man/man8/zelqa-snppd.8.gz")
              << u8("share/man/ja/man8/zelqa-snppd.8.gz") << u8("lib/systemd/system/zelqa-snppd.service");
    for (const QString& name : shippedDataFiles())
        files << u8("share/zelqa/data/") + name;

    // The file's path is part of the row name, so a failure names both the tree and the file.
    for (const QString& file : std::as_const(files)) {
        QTest::addRow("prefix %s", qPrintable(file)) << m_prefix << file;
        QTest::addRow("DESTDIR %s", qPrintable(file)) << m_destdir + u8("/usr") << file;
    }
}

// Which checks a file gets depends on its path. Each has to exist as a regular file; the start of
// the path and the suffix then add checks for programs, icons, compressed pages and shipped data.
void TestInstall::installedFiles() {
    QFETCH(QString, root);
    QFETCH(QString, file);
    const QFileInfo info(root + QLatin1Char('/') + file);
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    if (file.startsWith(u8("bin/")))
        QVERIFY(info.isExecutable());
    // The renderer is valid once it has parsed the file, so a damaged or empty SVG fails here.
    if (file.endsWith(u8(".svg")))
        QVERIFY(QSvgRenderer(info.filePath()).isValid());
    // In share/icons/hicolor/48x48/apps/zelqa.png, section 3 between the slashes, counted from 0,
    // is "48x48", and the part before its 'x' is 48. Moving the icons to another depth means
    // changing that index.
    if (file.endsWith(u8(".png"))) {
        // Drawn at the size of the directory it is in.
        const int size = file.section(QLatin1Char('/'), 3, 3).section(QLatin1Char('x'), 0, 0).toInt();
        // An image that can't be read has the size 0x0, so this also catches a broken PNG.
        QCOMPARE(QImage(info.filePath()).size(), QSize(size, size));
    }
    if (file.endsWith(u8(".gz"))) {
        // gzip -n: no time stamp and no file name in the header, or every
        // build would give a different package.
        const QByteArray header = readAll(info.filePath()).left(10);
        // The size comes first because the at() calls below must not reach past the end of a
        // shorter file.
        QCOMPARE(header.size(), 10);
        // The two bytes that mark a gzip file, then 8 for the deflate method.
        QCOMPARE(header.left(3), QByteArray("\x1f\x8b\x08", 3));
        QCOMPARE(header.at(3) & 0x08, 0);                // FNAME
        QCOMPARE(header.mid(4, 4), QByteArray(4, '\0')); // MTIME
        QCOMPARE(uchar(header.at(8)), uchar(2));         // XFL: the best compression (-9)
    }
    // The data files must arrive byte for byte, with no line end or encoding changed on the way.
    if (file.startsWith(u8("share/zelqa/data/"))) {
        const QString shipped =
            qEnvironmentVariable("ZELQA_SHIPPED_DATA") + QLatin1Char('/') + info.fileName();
        QCOMPARE(readAll(info.filePath()), readAll(shipped));
    }
}

// Unpacks the staged changelog with the gzip program and looks at the start of its first entry.
// For a ZELQA_VERSION of 1.2 the text must begin "zelqa (1.2-1) "; the closing bracket keeps
// 1.2-10 from matching.
void TestInstall::changelogVersion() {
    // The package's changelog names the version the package is built as.
    const Run unzipped =
        run(u8("gzip"), {u8("-dc"), m_destdir + u8("/usr/share/doc/zelqa/changelog.Debian.gz")},
            QProcessEnvironment::systemEnvironment());
    QCOMPARE(unzipped.exitCode, 0);
    QVERIFY2(unzipped.output.startsWith("zelqa (" ZELQA_VERSION "-1) "), unzipped.output.constData());
}

// Pairs each installed entry with the Exec line expected in it. The first row expects no quotes,
// so it relies on the temporary directory's path holding no character that needs them.
void TestInstall::desktopEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("exec");
    QTest::newRow("prefix") << m_prefix + u8("/share/applications/" ZELQA_APPSTREAM_ID ".desktop")
                            << m_prefix + u8("/bin/zelqa-desktop %f");
    // A package's entry names the final place, never the staging directory.
    QTest::newRow("DESTDIR") << m_destdir + u8("/usr/share/applications/" ZELQA_APPSTREAM_ID ".desktop")
                             << u8("/usr/bin/zelqa-desktop %f");
    // A space needs quotes; "%" is doubled, or the launcher would read a field code.
    QTest::newRow("prefix with a space and %")
        << m_odd + u8("/share/applications/" ZELQA_APPSTREAM_ID ".desktop")
        << u8("\"") + m_dir.path() + u8("/my apps 100%%/bin/zelqa-desktop\" %f");
}

void TestInstall::desktopEntry() {
    QFETCH(QString, entry);
    QFETCH(QString, exec);
    const QHash<QString, QString> keys = readDesktopEntry(entry);
    QCOMPARE(keys.value(u8("Exec")), exec);
    // A bare name without folder or suffix is looked up in the icon theme, where the apps/zelqa
    // icons are installed.
    QCOMPARE(keys.value(u8("Icon")), u8("zelqa"));
    QCOMPARE(keys.value(u8("Name")), u8("ZELQA"));
    QCOMPARE(keys.value(u8("Type")), u8("Application"));
    // value() gives an empty string for a key that isn't there, so a missing key and an empty one
    // both fail.
    for (const char* key : {"Name[ja]", "Comment", "Comment[ja]"})
        QVERIFY2(!keys.value(u8(key)).isEmpty(), key);
    // The file manager offers ZELQA for its three file types.
    QCOMPARE(keys.value(u8("MimeType")),
             u8("application/x-zelqa-data;application/x-zelqa-timecall;application/x-zelqa-backup;"));
}

// The validator is an optional tool, so its absence skips the test. Its output has to be empty as
// well, because it can print warnings and still exit with 0.
void TestInstall::desktopEntryValidates() {
    const QString validator = QStandardPaths::findExecutable(u8("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    const Run result = run(validator, {m_prefix + u8("/share/applications/" ZELQA_APPSTREAM_ID ".desktop")},
                           QProcessEnvironment::systemEnvironment());
    QVERIFY2(result.exitCode == 0 && result.output.trimmed().isEmpty(), result.output.constData());
}

void TestInstall::fileTypes() {
    // Installed into a live prefix the file-type database is rebuilt, which
    // also proves the types file reads; a staged install leaves that to the
    // package's own trigger and ships no database.
    QVERIFY(!QFileInfo::exists(m_destdir + u8("/usr/share/mime/mime.cache")));
    if (QStandardPaths::findExecutable(u8("update-mime-database")).isEmpty())
        QSKIP("update-mime-database is not installed (package shared-mime-info)");
    // A line of globs2 holds a weight, the type and the pattern, with colons between them.
    // Comparing the end of the line leaves the weight open, and the leading colon in each expected
    // text makes the type match as a whole.
    const QList<QByteArray> globs = readAll(m_prefix + u8("/share/mime/globs2")).split('\n');
    for (const char* glob : {":application/x-zelqa-data:*.zdf", ":application/x-zelqa-timecall:*.tcf",
                             ":application/x-zelqa-backup:*.zbf"}) {
        bool found = false;
        for (const QByteArray& line : globs)
            found = found || line.endsWith(glob);
        QVERIFY2(found, glob);
    }
    // This file for a single type is written by update-mime-database, so finding the Japanese
    // description in it shows the translation came through the rebuild.
    const QByteArray data = readAll(m_prefix + u8("/share/mime/application/x-zelqa-data.xml"));
    QVERIFY(data.contains(u8("ZELQA データファイル").toUtf8()));
}

// A copy of the installed tree in work whose zelqa only records its
// arguments (in $ZELQA_FAKE_ARGS).
void TestInstall::makeFakeTree(const QTemporaryDir& work) {
    const QString bin = work.filePath(u8("bin"));
    QVERIFY(QDir().mkpath(bin));
    // QFile::copy also copies the permissions, so the launcher stays executable. It refuses to
    // overwrite, so work has to be a fresh directory.
    QVERIFY(QFile::copy(m_prefix + u8("/bin/zelqa-desktop"), bin + u8("/zelqa-desktop")));
    // Prints one argument per line, so an argument with a space stays on one line and a wrongly
    // split one shows up as two.
    writeFile(bin + u8("/zelqa"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ZELQA_FAKE_ARGS\"\n");
    // A file newly written by QFile has no execute permission, and the launcher could not start it
    // without this.
    QVERIFY(
        QFile::setPermissions(bin + u8("/zelqa"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString shipped = work.filePath(u8("share/zelqa/data"));
    QVERIFY(QDir().mkpath(shipped));
    for (const QString& name : shippedDataFiles())
        QVERIFY(QFile::copy(m_prefix + u8("/share/zelqa/data/") + name, shipped + QLatin1Char('/') + name));
}

void TestInstall::launcherSeedsDataDirectory_data() {
    QTest::addColumn<QString>("xdgDataHome");         // "-" leaves it unset
    QTest::addColumn<QString>("expectedDir");         // relative to the case's home
    QTest::addColumn<QByteArray>("existingUserFile"); // put there first; empty: nothing
    QTest::addColumn<bool>("existingEmptyDir");
    QTest::addColumn<bool>("existingLog"); // a send log, and no data file, there first

    // Here not even the home directory exists, so the launcher has to create the whole path down
    // to xdg/zelqa.
    QTest::newRow("first start") << u8("xdg") << u8("xdg/zelqa") << QByteArray() << false << false;
    QTest::newRow("empty directory") << u8("xdg") << u8("xdg/zelqa") << QByteArray() << true << false;
    QTest::newRow("directory in use")
        << u8("xdg") << u8("xdg/zelqa") << QByteArray("1\tmine\r\n") << false << false;
    // As the programs judge it: no data file, so the shipped data goes in
    // beside the log.
    QTest::newRow("directory with only a log")
        << u8("xdg") << u8("xdg/zelqa") << QByteArray() << false << true;
    QTest::newRow("no XDG_DATA_HOME")
        << u8("-") << u8(".local/share/zelqa") << QByteArray() << false << false;
    // The XDG rules call for a relative path to be ignored, so the result is the same as with the
    // variable unset.
    QTest::newRow("relative XDG_DATA_HOME")
        << u8("relative/dir") << u8(".local/share/zelqa") << QByteArray() << false << false;
}

// Sets up the home as the row says, starts the launcher once, then checks which arguments reached
// the fake zelqa and what lies in the data directory.
void TestInstall::launcherSeedsDataDirectory() {
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, expectedDir);
    QFETCH(QByteArray, existingUserFile);
    QFETCH(bool, existingEmptyDir);
    QFETCH(bool, existingLog);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    makeFakeTree(work);
    const QString bin = work.filePath(u8("bin"));
    const QString shipped = work.filePath(u8("share/zelqa/data"));

    const QString home = work.filePath(u8("home"));
    const QString dataDir = home + QLatin1Char('/') + expectedDir;
    if (existingEmptyDir)
        QVERIFY(QDir().mkpath(dataDir));
    if (!existingUserFile.isEmpty())
        writeFile(dataDir + u8("/USER.ZDF"), existingUserFile);
    const QByteArray log = "a send log\r\n";
    if (existingLog)
        writeFile(dataDir + u8("/ZELQA.LOG"), log);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u8("HOME"), home);
    environment.insert(u8("ZELQA_FAKE_ARGS"), work.filePath(u8("args")));
    // "-" unsets the variable and a value starting with "relative" goes in as it is. Other values
    // become absolute below home, so "xdg" turns into home/xdg.
    if (xdgDataHome == u8("-"))
        environment.remove(u8("XDG_DATA_HOME"));
    else
        environment.insert(u8("XDG_DATA_HOME"), xdgDataHome.startsWith(u8("relative"))
                                                    ? xdgDataHome
                                                    : home + u8("/") + xdgDataHome);
    // Starting in work decides where a relative path would lead: if the launcher used
    // "relative/dir", the folder would appear in work, which is what the check after the run looks
    // for.
    const Run result = run(bin + u8("/zelqa-desktop"), {u8("extra argument")}, environment, work.path());
    QVERIFY2(result.exitCode == 0, result.output.constData());
    QVERIFY(!QFileInfo::exists(work.filePath(u8("relative"))));

    // The launcher has to put --dir and the directory in front and pass its own argument on
    // unsplit, so exactly three lines are expected.
    QCOMPARE(QString::fromUtf8(readAll(work.filePath(u8("args")))),
             u8("--dir\n") + dataDir + u8("\nextra argument\n"));
    // Hidden files are listed too, so a temporary file with a leading dot would spoil the
    // comparison below.
    QStringList present = QDir(dataDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // A directory that already has a data file must stay as it was: the user's file unchanged and
    // no shipped file beside it.
    if (!existingUserFile.isEmpty()) {
        QCOMPARE(present, QStringList{u8("USER.ZDF")});
        QCOMPARE(readAll(dataDir + u8("/USER.ZDF")), existingUserFile);
        return;
    }
    if (existingLog) {
        QCOMPARE(readAll(dataDir + u8("/ZELQA.LOG")), log);
        // Taken out of the list once checked, so the rest can be compared with the shipped files
        // alone.
        QVERIFY(present.removeOne(u8("ZELQA.LOG")));
    }
    QCOMPARE(present, shippedDataFiles());
    for (const QString& name : present) {
        QCOMPARE(readAll(dataDir + QLatin1Char('/') + name), readAll(shipped + QLatin1Char('/') + name));
        // The user edits these files, so a copy that stayed read-only would be of no use.
        QVERIFY(QFileInfo(dataDir + QLatin1Char('/') + name).isWritable());
    }
    // No half-made copy is left in it or beside it.
    QCOMPARE(QDir(dataDir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Lists the parent of the data directory, where a copy prepared under another name before
    // being moved into place would show.
    const QStringList beside =
        QFileInfo(dataDir).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(beside, QStringList{u8("zelqa")});
}

void TestInstall::launcherOpensTheFolderOfAFile() {
    // Opened from the file manager (the menu entry's %f), a data file starts
    // ZELQA on the folder that holds it.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    makeFakeTree(work);
    const QString folder = work.filePath(u8("office data"));
    writeFile(folder + u8("/USER.ZDF"), "1\tmine\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u8("HOME"), work.filePath(u8("home")));
    environment.remove(u8("XDG_DATA_HOME"));
    environment.insert(u8("ZELQA_FAKE_ARGS"), work.filePath(u8("args")));
    const Run result =
        run(work.filePath(u8("bin/zelqa-desktop")), {folder + u8("/USER.ZDF")}, environment, work.path());
    QVERIFY2(result.exitCode == 0, result.output.constData());
    // Two lines exactly: the file's folder replaces the file, which is not passed on itself. The
    // space in "office data" shows that the path stays in one piece.
    QCOMPARE(QString::fromUtf8(readAll(work.filePath(u8("args")))), u8("--dir\n") + folder + u8("\n"));
}

void TestInstall::gatewayUnit_data() {
    QTest::addColumn<QString>("root");       // where the tree was installed
    QTest::addColumn<QString>("prefix");     // the prefix it was installed for
    QTest::addColumn<QString>("sysconfdir"); // where its options file lands, under root
    // /usr keeps its configuration in /etc; any other prefix in PREFIX/etc.
    QTest::newRow("DESTDIR, /usr") << m_destdir << u8("/usr") << u8("/etc");
    // root is empty here because m_prefix is already a full path on this machine, while in the
    // staged row the files lie below m_destdir.
    QTest::newRow("prefix") << QString() << m_prefix << m_prefix + u8("/etc");
}

void TestInstall::gatewayUnit() {
    if (!ZELQA_HAS_SNPPD)
        QSKIP("zelqa-snppd is not built");
    QFETCH(QString, root);
    QFETCH(QString, prefix);
    QFETCH(QString, sysconfdir);
    const QString unit =
        QString::fromUtf8(readAll(root + prefix + u8("/lib/systemd/system/zelqa-snppd.service")));
    const QStringList lines = unit.split(QLatin1Char('\n'));
    // Lines are compared whole and hold prefix without root, so a staging path in the unit would
    // fail. systemd splits an unbraced variable like this one at its spaces, which lets a single
    // line of options become several arguments.
    QVERIFY(lines.contains(u8("ExecStart=") + prefix +
                           u8("/bin/zelqa-snppd --foreground --dir /var/lib/zelqa $ZELQA_SNPPD_OPTS")));
    // The '-' lets the service start even when the options file isn't there.
    QVERIFY(lines.contains(u8("EnvironmentFile=-") + sysconfdir + u8("/default/zelqa-snppd")));
    QVERIFY(lines.contains(u8("Type=notify")));
    const QByteArray options = readAll(root + sysconfdir + u8("/default/zelqa-snppd"));
    // The line breaks on both sides make sure the setting stands on a line of its own and is not
    // commented out.
    QVERIFY(options.contains("\nZELQA_SNPPD_OPTS=\"--listen 127.0.0.1:444\"\n"));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include has to follow the class,
// because Q_OBJECT is used in a .cpp file here.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
