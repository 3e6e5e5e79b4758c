// zelqa, zelqa-page, zelqa-snppd and zelqa-modem-sim as they are started:
// every one refuses a mistake on its command line the same way (its name,
// the option as typed, a hint to --help, exit 2), answers --help and
// --version, and the three that read the data files share the user's data
// directory, filled with the shipped data the first time.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the built programs as child processes and checks their exit status, standard output and
// standard error. run() collects the three into a Run, and the test slots compare that with a
// table row or with files on disk. exitCode stays -1 unless the child ended by itself, so a crash,
// a timeout or a failed start can't pass for the 0 or 2 a test expects. init() and cleanup() give
// each run of a test its own data home, which tests rely on when they check that the user's
// directory is absent at first.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The paths are built in through macros. A name none of the branches knows ends at the modem
// simulator, so another program needs its own branch before the last return.
QString programPath(const QString& name) {
    if (name == u8("zelqa"))
        return QString::fromUtf8(ZELQA_BINARY);
    if (name == u8("zelqa-page"))
        return QString::fromUtf8(ZELQA_PAGE);
    if (name == u8("zelqa-snppd"))
        return QString::fromUtf8(ZELQA_SNPPD);
    return QString::fromUtf8(ZELQA_MODEM_SIM);
}

// Started in workDir with environment, to its end (a minute at most).
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& workDir = QString()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // With no workDir the child inherits the test's own working directory.
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(programPath(program), arguments);
    Run result;
    // This is also false when the program could not be started. After kill() the second wait lets
    // the child really end before process is destroyed; the Run then returned has empty texts and
    // exit code -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() means nothing, so the -1 is left standing.
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    // Output is read as UTF-8 although the data files are written in Shift-JIS, so the tests that
    // list users also check that conversion.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A file that can't be opened reads as empty, so equal contents alone don't prove that both files
// exist; the caller compares the lists of names first.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, not just around every slot. The _data
// functions run before init(), so their rows can't use m_dirs, m_dataHome or m_environment.
class TestPrograms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void help_data();
    void help();
    void seedsTheUserDataDirectory();
    void dirWinsOverTheUserDataDirectory();
    void missingDataFileNamesTheDirectory_data();
    void missingDataFileNamesTheDirectory();
    void gatewayUsesTheUserDataDirectory();

private:
    // The environment of one test: its own settings, and a data home of its
    // own, so nothing reaches the real ~/.local/share.
    QProcessEnvironment m_environment;
    // Both pointers are owned here: made in init(), deleted in cleanup(), and valid only between
    // the two.
    TempDirs* m_dirs = nullptr;
    QTemporaryDir* m_dataHome = nullptr;
};

void TestPrograms::init() {
    m_dirs = new TempDirs;
    m_dataHome = new QTemporaryDir;
    // The system environment is copied first, so the two inserts after it replace any values
    // inherited from the developer's session.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(u8("XDG_DATA_HOME"), m_dataHome->path());
    m_environment.insert(u8("ZELQA_REGISTRY_DIR"), m_dirs->configDir());
}

void TestPrograms::cleanup() {
    // Destroying the QTemporaryDir removes the directory with all a program put there, so no
    // seeded data reaches the next row.
    delete m_dataHome;
    delete m_dirs;
}

void TestPrograms::commandLine_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a part of standard output ("" for nothing)
    QTest::addColumn<QString>("err"); // a part of standard error ("" for nothing)

    for (const char* name : {"zelqa", "zelqa-page", "zelqa-snppd", "zelqa-modem-sim"}) {
        const QString program = u8(name);
        // The finished hint is appended to the expected texts below, so those rows check the
        // message and the hint as one unbroken string.
        const QString hint = u8("使い方は %1 --help で確かめてください。").arg(program);
        // The reference lets the caller stream its columns into the row held by the table.
        // newRow() copies the name, so the temporary behind qPrintable() may end with the
        // statement.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(program + u8(": ") + u8(what)));
        };
        row("wrong option") << program << QStringList{u8("--frob")} << 2 << QString()
                            << program + u8(": 不明なオプション「--frob」です。") + hint;
        // Only the option's name is reported: "--frob=3" gives the same message as "--frob".
        row("wrong option with a value") << program << QStringList{u8("--frob=3")} << 2 << QString()
                                         << program + u8(": 不明なオプション「--frob」です。") + hint;
        // One dash is not accepted for two, and the word is neither split into letters nor
        // shortened to "-d".
        row("single dash") << program << QStringList{u8("-dir"), u8("x")} << 2 << QString()
                           << program + u8(": 不明なオプション「-dir」です。") + hint;
        row("missing value") << program << QStringList{u8("--dir")} << 2 << QString()
                             << program + u8(": オプション「--dir」の後に DIR を指定してください。") + hint;
        // An empty value counts as none: "--dir=" gets the message of a bare "--dir".
        row("empty value") << program << QStringList{u8("--dir=")} << 2 << QString()
                           << program + u8(": オプション「--dir」の後に DIR を指定してください。") + hint;
        // ZELQA_VERSION is joined to its neighbours by the preprocessor's rules for adjacent
        // strings, so it must be defined as a string literal.
        row("--version") << program << QStringList{u8("--version")} << 0
                         << program + u8(" " ZELQA_VERSION "\n") << QString();
        // --help answers beside a mistake, wherever it stands.
        row("help after a mistake") << program << QStringList{u8("--frob"), u8("-h")} << 0 << u8("使い方: ")
                                    << QString();
        // Qt's application object takes this option out of the arguments by itself, so the row
        // passes only if the program checks them as they were typed. Here the text after "=" is
        // expected in the message too.
        row("toolkit option") << program << QStringList{u8("-qmljsdebugger=port:1234")} << 2 << QString()
                              << program + u8(": 不明なオプション「-qmljsdebugger=port:1234」です。");
    }
    // zelqa-page is left out because it takes its first plain word as a command; its "wrong
    // command" row covers that case.
    for (const char* name : {"zelqa", "zelqa-snppd", "zelqa-modem-sim"}) {
        const QString program = u8(name);
        QTest::newRow(qPrintable(program + u8(": stray argument")))
            << program << QStringList{u8("extra")} << 2 << QString()
            << program + u8(": 余分な引数「extra」があります。使い方は %1 --help で確かめてください。")
                             .arg(program);
    }
    for (const char* name : {"zelqa-page", "zelqa-snppd", "zelqa-modem-sim"}) {
        const QString program = u8(name);
        // zelqa-page needs a command before it has any use for a directory; the other two are
        // started with --dir alone. Since + binds tighter than <<, the joined list below is still
        // one column.
        const QStringList command =
            program == u8("zelqa-page") ? QStringList{u8("list"), u8("users")} : QStringList{};
        QTest::newRow(qPrintable(program + u8(": no such directory")))
            << program << QStringList{u8("--dir"), u8("/nonexistent/zelqa")} + command << 2 << QString()
            << program + u8(": ディレクトリ /nonexistent/zelqa がありません。");
    }
    // A command's options are the command's: its mistakes point at its help.
    const QString sendHint = u8("使い方は zelqa-page send --help で確かめてください。");
    QTest::newRow("zelqa-page: send, wrong option")
        << u8("zelqa-page") << QStringList{u8("send"), u8("--frob")} << 2 << QString()
        << u8("zelqa-page: send: 不明なオプション「--frob」です。") + sendHint;
    QTest::newRow("zelqa-page: send, missing value")
        << u8("zelqa-page") << QStringList{u8("send"), u8("--user")} << 2 << QString()
        << u8("zelqa-page: send: オプション「--user」の後に NAME を指定してください。") + sendHint;
    // A switch with a value is refused, even with "yes", instead of the value being dropped.
    QTest::newRow("zelqa-page: send, a switch given a value")
        << u8("zelqa-page") << QStringList{u8("send"), u8("--reverse=yes")} << 2 << QString()
        << u8("zelqa-page: send: オプション「--reverse」は値をとりません。") + sendHint;
    QTest::newRow("zelqa-page: wrong command")
        << u8("zelqa-page") << QStringList{u8("page")} << 2 << QString()
        << u8("zelqa-page: 不明なコマンド「page」です。convert、send、list、queue のどれかです。使い方は "
              "zelqa-page --help で確かめてください。");
    // This mistake lies between two options, each of them known: --refuse-nth has no meaning
    // without --refuse-dial.
    QTest::newRow("zelqa-modem-sim: --refuse-nth alone")
        << u8("zelqa-modem-sim") << QStringList{u8("--refuse-nth"), u8("2")} << 2 << QString()
        << u8("--refuse-nth は --refuse-dial と一緒に指定してください。");
}

void TestPrograms::commandLine() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run result = run(program, arguments, m_environment);
    // QVERIFY2 is used in place of QCOMPARE so that a wrong status prints the program's own error
    // text.
    QVERIFY2(result.exitCode == exitCode,
             qPrintable(QString::number(result.exitCode) + u8(" ") + result.err));
    // Every string contains the empty string, so an expected "" needs its own exact comparison;
    // otherwise unexpected output would pass.
    if (out.isEmpty())
        QCOMPARE(result.out, QString());
    else
        QVERIFY2(result.out.contains(out), qPrintable(result.out));
    if (err.isEmpty())
        QCOMPARE(result.err, QString());
    else
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
    // Nothing was started: the data directory is not made.
    QVERIFY(!QFileInfo::exists(m_dataHome->filePath(u8("zelqa"))));
}

void TestPrograms::help_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("usage"); // the first line
    // The space after the name matters: "使い方: zelqa " does not match a text that starts with "使い方:
    // zelqa-page".
    for (const char* name : {"zelqa", "zelqa-page", "zelqa-snppd", "zelqa-modem-sim"})
        QTest::newRow(name) << u8(name) << QStringList{u8("--help")} << u8("使い方: %1 ").arg(u8(name));
    // These rows have two arguments and those above have one; help() uses that count to tell a
    // command's help from a program's.
    for (const char* command : {"convert", "send", "list", "queue"})
        QTest::newRow(qPrintable(u8("zelqa-page ") + u8(command)))
            << u8("zelqa-page") << QStringList{u8(command), u8("--help")}
            << u8("使い方: zelqa-page [--dir DIR] %1 ").arg(u8(command));
}

void TestPrograms::help() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, usage);
    const Run result = run(program, arguments, m_environment);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QVERIFY2(result.out.startsWith(usage), qPrintable(result.out));
    // The exit statuses, the bad usage one among them.
    QVERIFY2(result.out.contains(u8("終了コード:\n")), qPrintable(result.out));
    // The line break and the spacing tie the match to the entry for status 2 in the list, not to a
    // 2 elsewhere in the text.
    QVERIFY2(result.out.contains(u8("\n  2    使い方")), qPrintable(result.out));
    // The program's own text only: none of the toolkit's options or words.
    for (const char* foreign : {"qmljsdebugger", "--help-all", "Displays", "Options:", "-platform"})
        QVERIFY2(!result.out.contains(u8(foreign)), foreign);
    // A command's help is its own: the others are not described there.
    if (arguments.size() == 2)
        for (const char* other : {"convert", "send", "list", "queue"})
            if (arguments.first() != u8(other))
                QVERIFY2(!result.out.contains(u8("  %1 ").arg(u8(other))), other);
}

void TestPrograms::seedsTheUserDataDirectory() {
    // The first start fills the user's data directory with the shipped data,
    // whatever directory it was started in.
    const QString userDir = m_dataHome->filePath(u8("zelqa"));
    // The reference output comes from the shipped directory itself, named with --dir. It has to
    // run first, because the check below that userDir doesn't exist yet also shows that --dir
    // seeds nothing.
    const Run expected =
        run(u8("zelqa-page"), {u8("--dir"), shippedDataDir(), u8("list"), u8("users")}, m_environment);
    QCOMPARE(expected.exitCode, 0);
    QVERIFY(!expected.out.isEmpty());
    QVERIFY(!QFileInfo::exists(userDir));

    // Started in a directory without data, so the listing can only come from the seeded copy.
    const Run first = run(u8("zelqa-page"), {u8("list"), u8("users")}, m_environment, m_dirs->programDir());
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QCOMPARE(first.out, expected.out);
    // The notice goes to standard error, which keeps the listing on standard output equal to the
    // reference.
    QVERIFY2(first.err.contains(u8("データディレクトリ %1 に同梱のデータ").arg(userDir)),
             qPrintable(first.err));
    // The second listing has no name filter and includes hidden files, so a temporary or lock file
    // left behind by the seeding fails the comparison. Both are sorted by name to compare in
    // order.
    const QStringList shipped = QDir(shippedDataDir()).entryList({u8("*.ZDF")}, QDir::Files, QDir::Name);
    QCOMPARE(QDir(userDir).entryList(QDir::Files | QDir::Hidden, QDir::Name), shipped);
    for (const QString& name : shipped)
        QCOMPARE(readAll(userDir + u8("/") + name), readAll(shippedDataDir() + u8("/") + name));
    // Masked to the two read bits, the result must be empty: neither the group nor others may read
    // the directory, which holds names and numbers.
    QCOMPARE(QFile::permissions(userDir) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // The directory the program was started in must still be empty.
    QCOMPARE(QDir(m_dirs->programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // A user's own edits are never written over, and nothing more is said.
    QFile user(userDir + u8("/USER.ZDF"));
    QVERIFY(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
    user.write(sj("1\t自分\t0312345678\t1\r\n"));
    user.close();
    // A shipped file the user deleted must stay deleted: a directory that exists is not topped up
    // file by file.
    QVERIFY(QFile::remove(userDir + u8("/Group.ZDF")));
    const Run second = run(u8("zelqa-page"), {u8("list"), u8("users")}, m_environment);
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    // The CRLF line in Shift-JIS comes out as UTF-8 with a plain line feed.
    QCOMPARE(second.out, u8("1\t自分\t0312345678\t1\n"));
    QCOMPARE(second.err, QString());
    QVERIFY(!QFileInfo::exists(userDir + u8("/Group.ZDF")));
}

void TestPrograms::dirWinsOverTheUserDataDirectory() {
    // --dir, before the command or after it, is used as it is: the user's
    // directory is neither made nor read.
    const QString userDir = m_dataHome->filePath(u8("zelqa"));
    QVERIFY(QDir().mkpath(userDir));
    QFile user(userDir + u8("/USER.ZDF"));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write(sj("1\t自分\t0312345678\t1\r\n"));
    user.close();
    // The two USER.ZDF files hold different rows, so the output shows which directory was read.
    m_dirs->writeFile(u8("USER.ZDF"), sj("7\t他人\t0399999999\t2\r\n"));
    for (const QStringList& arguments :
         {QStringList{u8("--dir"), m_dirs->programDir(), u8("list"), u8("users")},
          QStringList{u8("list"), u8("users"), u8("--dir"), m_dirs->programDir()}}) {
        const Run result = run(u8("zelqa-page"), arguments, m_environment);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(result.out, u8("7\t他人\t0399999999\t2\n"));
    }
    QFile::remove(userDir + u8("/USER.ZDF"));
    // rmdir() removes only an empty directory, so this also proves that the runs above added no
    // file to the user's directory.
    QVERIFY(QDir().rmdir(userDir));
    // The same call once more, now with no user directory at all, to see that it isn't created.
    const Run other =
        run(u8("zelqa-page"), {u8("--dir"), m_dirs->programDir(), u8("list"), u8("users")}, m_environment);
    QCOMPARE(other.exitCode, 0);
    QVERIFY(!QFileInfo::exists(userDir));
}

void TestPrograms::missingDataFileNamesTheDirectory_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("zelqa-page") << u8("zelqa-page") << QStringList{u8("list"), u8("users")} << u8("USER.ZDF");
    // The simulator needs no command to reach its data; BELL.ZDF is the file it is expected to
    // miss.
    QTest::newRow("zelqa-modem-sim") << u8("zelqa-modem-sim") << QStringList{} << u8("BELL.ZDF");
}

void TestPrograms::missingDataFileNamesTheDirectory() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    // A directory that holds some data but not the file asked for.
    m_dirs->writeFile(u8("KIND.ZDF"), "0\tK\t0\t1\t1\t1\r\n");
    // The messages are expected to print the path in its clean form, without a trailing slash, so
    // the test passes and compares that form.
    const QString dir = QDir::cleanPath(m_dirs->programDir());
    const Run result = run(program, QStringList{u8("--dir"), dir} + arguments, m_environment);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(u8("%1: [%2] ファイルが見つかりませんでした。\n").arg(program, file)),
             qPrintable(result.err));
    QVERIFY2(result.err.contains(u8("探したディレクトリ: %1\n").arg(dir)), qPrintable(result.err));
    QVERIFY2(result.err.contains(u8("--dir DIR で指定できます。")), qPrintable(result.err));
}

void TestPrograms::gatewayUsesTheUserDataDirectory() {
    // Without --dir the gateway serves the user's data directory, seeded
    // like the others' (its systemd unit names /var/lib/zelqa instead).
    QProcess gateway;
    gateway.setProcessEnvironment(m_environment);
    // Port 0 lets the system choose a free port, so parallel runs don't collide. The device does
    // not exist, and the gateway is expected to report its start all the same.
    gateway.start(programPath(u8("zelqa-snppd")), {u8("--foreground"), u8("--listen"), u8("127.0.0.1:0"),
                                                   u8("--device"), u8("/nonexistent/tty")});
    QString err;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Each read drains the pipe, so the text is gathered in err. The wait also ends when
            // the gateway stops early; the check of the start message below then fails and prints
            // what it said.
            err += QString::fromUtf8(gateway.readAllStandardError());
            return err.contains(u8("起動しました")) || gateway.state() == QProcess::NotRunning;
        },
        20000));
    // On Unix this sends SIGTERM, and the gateway must end on it within ten seconds.
    gateway.terminate();
    QVERIFY(gateway.waitForFinished(10000));
    const QString userDir = m_dataHome->filePath(u8("zelqa"));
    QVERIFY2(err.contains(u8("起動しました（データ %1/）").arg(userDir)), qPrintable(err));
    QVERIFY(QFileInfo::exists(userDir + u8("/BELL.ZDF")));
    QVERIFY2(!err.contains(u8("ファイルが見つかりませんでした")), qPrintable(err));
}

// No window is made in this test, so a QCoreApplication is enough: it supplies the event handling
// that qWaitFor() and QProcess need, without a display.
QTEST_GUILESS_MAIN(TestPrograms)
#include "tst_programs.moc"
