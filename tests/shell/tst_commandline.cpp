// The desktop program's command line: what each argument list asks for, and
// the built program answering --help and --version and refusing an unknown
// argument without a display (QApplication would abort there).

#include "shell/commandline.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTest>

// Tests the command line on two levels. parse() calls parseCommandLine directly with a fresh base
// directory and compares the action, the start directory and whether there is a message.
// withoutDisplay() runs the built program as a child process with the display variables removed
// and compares exit code, standard output and standard error. The second level shows that help,
// version and refusals are answered before anything needs a display.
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
    QTest::addColumn<QString>("subdir"); // Run: the start directory below the base
    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{} << int(A::Run) << QString();
    // The relative name is resolved against the base directory, where parse() creates "data"
    // beforehand.
    QTest::newRow("--dir") << QStringList{QStringLiteral("--dir"), QStringLiteral("data")} << int(A::Run)
                           << QStringLiteral("data");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << int(A::Help) << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << int(A::Help) << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << int(A::Version) << QString();
    // A request for help wins even over an unknown argument in front of it.
    QTest::newRow("help after another argument")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")} << int(A::Help) << QString();
    // Likewise, a start directory that does not exist does not stop the version from being shown.
    QTest::newRow("help after a missing dir")
        << QStringList{QStringLiteral("--dir=nowhere"), QStringLiteral("--version")} << int(A::Version)
        << QString();
    // --dir takes the next argument as its value whatever it looks like, so this names a directory
    // that does not exist and is no request for help.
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
    const QString base = dirs.programDir();
    QVERIFY(QDir(base).mkdir(QStringLiteral("data")));
    // The program name goes first, as in argv, and the row's arguments follow it.
    const CommandLine command = parseCommandLine(QStringList{QStringLiteral("zelqa")} + arguments, base);
    QCOMPARE(int(command.action), action);
    // canonicalPath() removes differences such as symbolic links or a trailing slash. The expected
    // path is joined without a separator, so base has to end in one.
    if (command.action == CommandLine::Action::Run)
        QCOMPARE(QDir(command.startDir).canonicalPath(), QDir(base + subdir).canonicalPath());
    // A message is present exactly when the command line is refused.
    QCOMPARE(command.message.isEmpty(), command.action != CommandLine::Action::Refuse);
}

void TestCommandLine::withoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // what standard output holds
    QTest::addColumn<QString>("err");     // what standard error holds, or "" for nothing
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringList{QString::fromUtf8("使い方: zelqa"), QStringLiteral("--dir DIR"),
                                           QStringLiteral("-h, --help"), QStringLiteral("--version")}
                            << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringList{QStringLiteral("zelqa 1.")} << QString();
    // Refusals exit with 2, leave standard output empty and write the reason to standard error;
    // for an unknown argument the usage follows it.
    QTest::newRow("unknown") << QStringList{QStringLiteral("--bogus")} << 2 << QStringList{}
                             << QString::fromUtf8("zelqa: [--bogus] 不明な引数です。\n使い方: zelqa");
    QTest::newRow("missing dir") << QStringList{QStringLiteral("--dir"), QStringLiteral("/nowhere/at/all")}
                                 << 2 << QStringList{}
                                 << QString::fromUtf8("ディレクトリが見つかりませんでした。");
}

void TestCommandLine::withoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since a platform such as offscreen would let a QApplication start
    // without a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess zelqa;
    zelqa.setProcessEnvironment(env);
    zelqa.start(QStringLiteral(ZELQA_BINARY), arguments);
    QVERIFY(zelqa.waitForFinished(60000));
    const QString stdOut = QString::fromUtf8(zelqa.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(zelqa.readAllStandardError());
    // Checked before the exit code, which has no meaning after a crash; an abort for want of a
    // display would show up here.
    QCOMPARE(zelqa.exitStatus(), QProcess::NormalExit);
    QVERIFY2(zelqa.exitCode() == exitCode, qPrintable(stdErr));
    for (const QString& text : out)
        QVERIFY2(stdOut.contains(text), qPrintable(stdOut));
    // With an empty list the loop above checks nothing, so silence is tested on its own.
    if (out.isEmpty())
        QCOMPARE(stdOut, QString());
    // Every string contains the empty one, so expecting nothing needs an exact comparison.
    if (err.isEmpty())
        QCOMPARE(stdErr, QString());
    else
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

// No QApplication is created, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
