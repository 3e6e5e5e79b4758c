// The desktop program's command line: what each argument list asks for, and
// the built program answering --help and --version, refusing an unknown
// argument, and saying there is no display, without one (QApplication would
// abort there).

#include "shell/commandline.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTest>

// Checks the command line at two levels, each driven by its own data table. The parse rows go
// straight to parseCommandLine with a fresh base directory and compare the action, the start
// directory and whether there is a message. The withoutDisplay rows run the built program as a
// child process with a trimmed environment and compare its exit code and both output streams.
// QFETCH finds a column by name and type, so a column changed in a _data slot must change in its
// partner too. The guiless main lets the test itself run where there is no display.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void withoutDisplay_data();
    void withoutDisplay();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("subdir"); // Run: the start directory below the base, "-" for none
    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{} << int(A::Run) << QStringLiteral("-");
    // The name is relative: parse() creates "data" below the base, so the expected start directory
    // is the base followed by "data".
    QTest::newRow("--dir") << QStringList{QStringLiteral("--dir"), QStringLiteral("data")} << int(A::Run)
                           << QStringLiteral("data");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << int(A::Help) << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << int(A::Help) << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << int(A::Version) << QString();
    // "--bogus" alone is refused, yet a later "--help" wins, so a parser may not stop at the first
    // bad argument.
    QTest::newRow("help after another argument")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")} << int(A::Help) << QString();
    // Also covers the "--dir=" spelling: the directory does not exist, and "--version" still comes
    // before that refusal.
    QTest::newRow("help after a missing dir")
        << QStringList{QStringLiteral("--dir=nowhere"), QStringLiteral("--version")} << int(A::Version)
        << QString();
    // Here "--help" is the value of "--dir" and not a request; no directory of that name is
    // created, so the line is refused.
    QTest::newRow("a dir named --help")
        << QStringList{QStringLiteral("--dir"), QStringLiteral("--help")} << int(A::Refuse) << QString();
    QTest::newRow("unknown") << QStringList{QStringLiteral("--bogus")} << int(A::Refuse) << QString();
    QTest::newRow("-help is not -h") << QStringList{QStringLiteral("-help")} << int(A::Refuse) << QString();
    QTest::newRow("missing dir") << QStringList{QStringLiteral("--dir"), QStringLiteral("nowhere")}
                                 << int(A::Refuse) << QString();
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, subdir);
    TempDirs dirs;
    // The join base + subdir further down adds no separator, so it counts on this path ending in
    // one.
    const QString base = dirs.programDir();
    QVERIFY(QDir(base).mkdir(QStringLiteral("data")));
    // The first element takes the place of the program's name, so the row's own arguments start at
    // index 1.
    const CommandLine command = parseCommandLine(QStringList{QStringLiteral("zelqa")} + arguments, base);
    QCOMPARE(int(command.action), action);
    // No --dir: the user's data directory, chosen when the program starts.
    if (command.action == CommandLine::Action::Run && subdir == QStringLiteral("-"))
        QCOMPARE(command.startDir, QString());
    else if (command.action == CommandLine::Action::Run)
        QCOMPARE(QDir(command.startDir).canonicalPath(), QDir(base + subdir).canonicalPath());
    // Holds both ways: a refusal must carry a message, and the other actions must leave it empty.
    QCOMPARE(command.message.isEmpty(), command.action != CommandLine::Action::Refuse);
}

// Exit codes: 0 for an answered request, 2 for a refused command line, 1 for a failed start. An
// empty out list means that standard output must stay silent.
void TestCommandLine::withoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // what standard output holds
    QTest::addColumn<QString>("err");     // what standard error holds, or "" for nothing
    QTest::addColumn<QString>("display"); // DISPLAY, "" for none
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringList{QString::fromUtf8("使い方: zelqa"), QStringLiteral("--dir DIR"),
                                           QStringLiteral("-h, --help"), QStringLiteral("--version")}
                            << QString() << QString();
    // Only the major number is fixed, so a new minor version does not break the row.
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringList{QStringLiteral("zelqa 1.")} << QString() << QString();
    QTest::newRow("unknown") << QStringList{QStringLiteral("--bogus")} << 2 << QStringList{}
                             << QString::fromUtf8(
                                    "zelqa: 不明なオプション「--bogus」です。使い方は zelqa --help "
                                    "で確かめてください。\n")
                             << QString();
    QTest::newRow("missing dir") << QStringList{QStringLiteral("--dir"), QStringLiteral("/nowhere/at/all")}
                                 << 2 << QStringList{}
                                 << QString::fromUtf8("ディレクトリが見つかりませんでした。") << QString();
    // The toolkit would abort (exit 134): the program says why it cannot
    // start instead, and ends as a start-up failure does.
    QTest::newRow("no display") << QStringList{} << 1 << QStringList{}
                                << QString::fromUtf8("zelqa: 表示できるディスプレイがありません（DISPLAY も "
                                                     "WAYLAND_DISPLAY も設定されていません）。\n")
                                << QString();
    // DISPLAY is set but no server is expected there, so the message differs from the one for no
    // display and names the value tried.
    QTest::newRow("a display nobody answers")
        << QStringList{} << 1 << QStringList{}
        << QString::fromUtf8("zelqa: ディスプレイに接続できません（DISPLAY=:2147）。\n")
        << QStringLiteral(":2147");
}

void TestCommandLine::withoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QFETCH(QString, display);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: with a platform such as offscreen inherited from the test run, the
    // child would need no display and the last two rows would prove nothing.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    // Whatever it does, it does nowhere near the user's own data.
    TempDirs dirs;
    env.insert(QStringLiteral("XDG_DATA_HOME"), dirs.programDir());
    env.insert(QStringLiteral("ZELQA_REGISTRY_DIR"), dirs.configDir());
    QProcess zelqa;
    zelqa.setProcessEnvironment(env);
    zelqa.start(QStringLiteral(ZELQA_BINARY), arguments);
    // False on a timeout and also when the program could not be started.
    QVERIFY(zelqa.waitForFinished(60000));
    const QString stdOut = QString::fromUtf8(zelqa.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(zelqa.readAllStandardError());
    // Comes before the exit code, which means something only after a normal exit; an abort shows
    // up here as a crash.
    QCOMPARE(zelqa.exitStatus(), QProcess::NormalExit);
    QVERIFY2(zelqa.exitCode() == exitCode, qPrintable(stdErr));
    for (const QString& text : out)
        QVERIFY2(stdOut.contains(text), qPrintable(stdOut));
    // The loop above passes trivially on an empty list, so silence needs a check of its own.
    if (out.isEmpty())
        QCOMPARE(stdOut, QString());
    // Any text contains the empty string, so an empty err has to be compared exactly.
    if (err.isEmpty())
        QCOMPARE(stdErr, QString());
    else
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // Only the program's words: not the toolkit's about its plugins.
    QVERIFY2(!stdErr.contains(QStringLiteral("Reinstalling")), qPrintable(stdErr));
    QVERIFY2(!stdErr.contains(QStringLiteral("qt.qpa")), qPrintable(stdErr));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
