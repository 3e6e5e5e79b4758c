// zelqa-page as a script runs it: its output and exit codes, and a whole send
// through zelqa-modem-sim with the lines, their order and pauses as the
// virtual modem received them, and the send log.

#include "queue/pagequeue.h"
#include "store/attemptlog.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "modemsim.h"
#include "ptyport.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <poll.h>

namespace {

// The default of -1 lies outside the 0 to 255 of a normal exit, so a run that did not end by
// itself cannot match an exit code a test expects.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// The tests share no process with the program. They prepare settings, data files and environment
// before it starts, and afterwards judge it by its output, its exit code, the files it wrote and
// the lines the virtual modem received. A change to settings or data after startPage() may
// therefore come too late for that run.
class TestZelqaPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void convertJson();
    void listJson();
    void sendThroughTheVirtualModem();
    void stopSignalHangsUpAndLogsNothing_data();
    void stopSignalHangsUpAndLogsNothing();
    void stopAfterTheLastPageIsNoInterruption();
    void jsonTellsEachRecipient();
    void refusedDialIsNotPaged_data();
    void refusedDialIsNotPaged();
    void silentModem_data();
    void silentModem();
    void sendLogFailureIsNotASendFailure();
    void jsonSchema_data();
    void jsonSchema();

private:
    // Both waits are given as text, as the data file holds them. init() writes 1 and 0; a test
    // that needs other waits calls this again before starting the program, which replaces the
    // files.
    void writeData(const char* telWait, const char* messageWait = "0");
    // The returned process is to be handed to finished(), which deletes it. Until then the test
    // object is its parent, so one left over by a failing check is still cleaned up in the end.
    QProcess* startPage(const QStringList& arguments);
    Run page(const QStringList& arguments);
    static Run finished(QProcess* process);
    bool lockDirEmpty() const;

    // Both directories are made anew by init() for each data row and removed by cleanup(), so a
    // send log or lock file from one row cannot influence the next.
    TempDirs* m_dirs = nullptr;
    QTemporaryDir* m_lockDir = nullptr;
};

// The lock directory is announced before a process is started, since the child inherits the
// environment of that moment. The data files are written last because they go into the directory
// made here.
void TestZelqaPage::init() {
    m_dirs = new TempDirs;
    m_lockDir = new QTemporaryDir;
    qputenv("ZELQA_LOCK_DIR", QFile::encodeName(m_lockDir->path()));
    writeData("1");
}

void TestZelqaPage::cleanup() {
    qunsetenv("ZELQA_LOCK_DIR");
    delete m_lockDir;
    delete m_dirs;
}

// A digits-only pager with the Next Service password 2468 and the waits
// extension 0, number telWait, message messageWait, next process 1; a free-word pager
// with one conversion entry (A -> 11); the users 山田 and 鈴木 (whose number
// holds a modem command); a group whose second member does not exist, a group
// of no existing user, and a group of all three.
void TestZelqaPage::writeData(const char* telWait, const char* messageWait) {
    const QString dir = m_dirs->programDir();
    Tables t;
    // The columns go by position. This type has no start code, "#" as its end code and room for 12
    // characters, which is where the 6/12 of the convert row and the closing ",#" of the message
    // dial come from.
    t.bell.appendRow({"1", sj("数字"), "", "#", "", "12", "-1", "-1", "4", "0", telWait, messageWait, "1",
                      "0", "1", "2468", "0"});
    t.bell.appendRow(
        {"2", sj("カナ"), "88", "##", "77", "8", "1", "1", "1", "0", "1", "0", "1", "0", "0", "", "0"});
    // appendRow() makes the row and last() then fills its two lists, which belong together by
    // index: code "11" in ConvOrg goes with text "A" in ConvDst.
    t.conv.appendRow({"1", "C"});
    t.conv.ConvOrg.last() = ColumnList{"11"};
    t.conv.ConvDst.last() = ColumnList{"A"};
    t.fix.appendRow({"1", "F"});
    t.fix.FixOrg.last() = ColumnList{"99"};
    t.fix.FixDst.last() = ColumnList{"ZZZZ"};
    for (const char* id : {"0", "1", "2", "3", "4"})
        t.kind.appendRow({id, "K", "0", "1", "1", "1"});
    t.user.appendRow({"1", sj("山田"), "0312345678", "1"});
    t.user.appendRow({"2", sj("鈴木"), "0399;ATZ", "1"});
    t.group.appendRow({"1", sj("当番")});
    t.group.GroupUser.last() = ColumnList{"1", "9"};
    t.group.appendRow({"2", sj("空き")});
    t.group.GroupUser.last() = ColumnList{"8"};
    t.group.appendRow({"3", sj("全員")});
    // The order of the members matters to the tests: the listing shows 2,1,9, and a send to this
    // group reports the refused number first, then the paged user, then the ID without a user.
    t.group.GroupUser.last() = ColumnList{"2", "1", "9"};
    t.message.appendRow({"1", sj("至急"), "1"});
    // Quotes, a backslash and a control character must be escaped in JSON.
    t.message.appendRow({"2", sj("「会議」\"A\\B\"\x01"), "2"});
    QVERIFY(saveDataFiles(t, dir, kCallDataFiles));
    // Stored protected, as the program stores it.
    QVERIFY(!m_dirs->readFile(QStringLiteral("BELL.ZDF")).contains("2468"));
}

// The --dir option goes in front of the command, so the run works on the test's own directory.
// start() does not wait for the program; a program that cannot be started is noticed only in
// finished().
QProcess* TestZelqaPage::startPage(const QStringList& arguments) {
    auto* process = new QProcess(this);
    process->start(QString::fromUtf8(ZELQA_PAGE),
                   QStringList{QStringLiteral("--dir"), m_dirs->programDir()} + arguments);
    return process;
}

Run TestZelqaPage::page(const QStringList& arguments) {
    return finished(startPage(arguments));
}

// Waits for process to end (unless it has) and takes it; exit code -1 when
// it did not end by itself (killed by a signal, or still running after a
// minute).
Run TestZelqaPage::finished(QProcess* process) {
    Run run;
    // waitForFinished() returns false for a process that has already ended, as after the loop in
    // silentModem(), so the state is asked first. A process that never started is not running
    // either, and only its error tells the two apart.
    const bool ended = process->state() == QProcess::NotRunning ? process->error() != QProcess::FailedToStart
                                                                : process->waitForFinished(60000);
    if (ended && process->exitStatus() == QProcess::NormalExit)
        run.exitCode = process->exitCode();
    // Only what has not been read yet is collected. stopAfterTheLastPageIsNoInterruption() takes
    // part of standard error earlier, so that part is absent from run.err.
    run.out = QString::fromUtf8(process->readAllStandardOutput());
    run.err = QString::fromUtf8(process->readAllStandardError());
    // Destroying a QProcess kills a program that is still running, so one that outlasted the
    // minute does not stay behind holding the port.
    delete process;
    return run;
}

// No lock file left behind for the port.
bool TestZelqaPage::lockDirEmpty() const {
    // Hidden and system entries are asked for explicitly. Without them a dot file or a dangling
    // link would be passed over, and the directory would count as empty.
    return QDir(m_lockDir->path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

// Each row is one run. The exit codes seen here are 0 for success, 1 when nothing could be
// converted or paged, 2 for arguments that are refused and 3 for a port that does not open. An
// empty err matches whatever stands on standard error.
void TestZelqaPage::commands_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the whole standard output, or its first line when it ends in "…"
    QTest::addColumn<QString>("err"); // a part of standard error

    QTest::newRow("convert digits") << QStringList{u8("convert"), u8("--pager-type"), u8("数字"),
                                                   u8("0120*5")}
                                    << 0 << u8("0120*5\n文字数 6/12\n送信回数 1\n") << QString();
    // A failed conversion still prints its three lines, with ERROR in place of code and length and
    // 0 transmissions. The explanation goes to standard error, so a script reading standard output
    // keeps the same layout.
    QTest::newRow("convert ERROR") << QStringList{u8("convert"), u8("--pager-type"), u8("数字"), u8("12#")}
                                   << 1 << u8("ERROR\n文字数 ERROR\n送信回数 0\n") << u8("変換できません");
    // Each "a" finds the entry A and becomes 11, and each piece starts with the start code 88.
    // Eight characters hold 88 and three letters, so the fourth goes into a second piece, 8811.
    // Together that makes 12 characters against a maximum of 8.
    QTest::newRow("convert in pieces")
        << QStringList{u8("convert"), u8("--pager-type"), u8("カナ"), u8("aaaa")} << 0
        << u8("88111111/8811\n文字数 12/8\n送信回数 2\n") << QString();
    QTest::newRow("pager type unknown") << QStringList{u8("convert"), u8("--pager-type"), u8("無い"), u8("1")}
                                        << 2 << QString() << u8("ポケベル種類「無い」はありません。");
    // The emoji has no Shift-JIS code. The text is refused as a whole, with nothing on standard
    // output, rather than converted without the character.
    QTest::newRow("not Shift-JIS") << QStringList{u8("convert"), u8("--pager-type"), u8("数字"), u8("1😀")}
                                   << 2 << QString() << u8("Shift-JIS で表せない文字");
    QTest::newRow("list users") << QStringList{u8("list"), u8("users")} << 0
                                << u8("1\t山田\t0312345678\t1\n2\t鈴木\t0399;ATZ\t1\n") << QString();
    QTest::newRow("list groups") << QStringList{u8("list"), u8("groups")} << 0
                                 << u8("1\t当番\t1,9\n2\t空き\t8\n3\t全員\t2,1,9\n") << QString();
    // Sixteen fields stand on each line although writeData() stores seventeen columns: the
    // password is left out, while the flag in front of it is still listed.
    QTest::newRow("list pager types without password")
        << QStringList{u8("list"), u8("pager-types")} << 0
        << u8("1\t数字\t\t#\t\t12\t-1\t-1\t4\t0\t1\t0\t1\t0\t1\t0\n"
              "2\tカナ\t88\t##\t77\t8\t1\t1\t1\t0\t1\t0\t1\t0\t0\t0\n")
        << QString();
    QTest::newRow("list unknown table")
        << QStringList{u8("list"), u8("phones")} << 2 << QString() << u8("「phones」は一覧にできません");
    QTest::newRow("send without recipient") << QStringList{u8("send"), u8("--message"), u8("1")} << 2
                                            << QString() << u8("--message TEXT を指定してください");
    QTest::newRow("send number without pager type")
        << QStringList{u8("send"), u8("--number"), u8("03"), u8("--message"), u8("1")} << 2 << QString()
        << u8("--pager-type");
    // The number goes into the dial line as it is: a ";" or a line break in
    // it would end the dial and run the rest as a modem command. Refused
    // before the port is opened (the device does not exist: opening it would
    // give exit 3).
    const QStringList toNowhere = {
        u8("--pager-type"), u8("数字"), u8("--message"), u8("1"), u8("--device"), u8("/nonexistent/tty")};
    QTest::newRow("number with a command")
        << QStringList{u8("send"), u8("--number"), u8("0312;ATZ")} + toNowhere << 2 << QString()
        << u8("send: --number: ポケベル番号に使えない文字「;」があります。使えるのは");
    QTest::newRow("number with a line break")
        << QStringList{u8("send"), u8("--number"), u8("0312\rATS0=1")} + toNowhere << 2 << QString()
        << u8("ポケベル番号に使えない文字「改行 (CR)」があります。");
    // These digits do exist in Shift-JIS, so the encoding check lets them pass. It is the check on
    // the characters of a pager number that has to stop them.
    QTest::newRow("number in full-width digits")
        << QStringList{u8("send"), u8("--number"), u8("０３１２")} + toNowhere << 2 << QString()
        << u8("ポケベル番号に使えない文字「０」があります。");
    QTest::newRow("number empty") << QStringList{u8("send"), u8("--number"), QString()} + toNowhere << 2
                                  << QString() << u8("ポケベル番号がありません。");
    // Exit code 3 instead of 2 is the point here: the number passed the check, and the run got as
    // far as opening the device, which does not exist.
    QTest::newRow("number with separators and modifiers is dialled")
        << QStringList{u8("send"), u8("--number"), u8("(03) 1234-5678,,w*#p")} + toNowhere << 3 << QString()
        << u8("オープンエラー");
    QTest::newRow("unknown user") << QStringList{u8("send"), u8("--user"), u8("佐藤"), u8("--message"),
                                                 u8("1")}
                                  << 2 << QString() << u8("ユーザ「佐藤」はありません。");
    QTest::newRow("unknown option")
        << QStringList{u8("list"), u8("users"), u8("--colour")} << 2 << QString()
        << u8("zelqa-page: list: 不明なオプション「--colour」です。使い方は zelqa-page "
              "list --help で確かめてください。");
    QTest::newRow("unknown command") << QStringList{u8("page")} << 2 << QString()
                                     << u8("不明なコマンド「page」です");
    QTest::newRow("group of no user")
        << QStringList{u8("send"), u8("--group"), u8("空き"), u8("--message"), u8("1")} << 1 << QString()
        << u8("呼び出せるメンバーがいません");
    QTest::newRow("port missing")
        << QStringList{u8("send"),     u8("--user"),          u8("山田"), u8("--message"), u8("1"),
                       u8("--device"), u8("/nonexistent/tty")}
        << 3 << QString() << u8("オープンエラー");
    // The final "…" is the marker for comparing the first line only. commands() chops it off, so
    // the line itself is expected to end in "[オプション]".
    QTest::newRow("help") << QStringList{u8("--help")} << 0
                          << u8("使い方: zelqa-page [--dir DIR] <コマンド> [オプション]…") << QString();
    QTest::newRow("version") << QStringList{u8("--version")} << 0 << u8("zelqa-page 1.0\n") << QString();
}

void TestZelqaPage::commands() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run run = page(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    // section() with 0 and 0 gives the text before the first line break. The remaining help text
    // can thus change without touching the row.
    if (out.endsWith(u8("…")))
        QCOMPARE(run.out.section(QLatin1Char('\n'), 0, 0), out.chopped(1));
    else
        QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

void TestZelqaPage::convertJson() {
    const Run run = page({u8("convert"), u8("--json"), u8("--pager-type"), u8("カナ"), u8("aaaa")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(object.value(u8("code")).toString(), u8("88111111/8811"));
    QCOMPARE(object.value(u8("length")).toInt(), 12);
    QCOMPARE(object.value(u8("max")).toInt(), 8); // a count, as a number
    QCOMPARE(object.value(u8("transmissions")).toInt(), 2);
    // The pieces are the code split at its "/", so a reader of the JSON does not have to know the
    // separator.
    QCOMPARE(object.value(u8("pieces")).toArray(), (QJsonArray{u8("88111111"), u8("8811")}));
}

void TestZelqaPage::listJson() {
    Run run = page({u8("list"), u8("pager-types"), u8("--json")});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray bells = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(bells.size(), 2);
    const QJsonObject first = bells.first().toObject();
    QCOMPARE(first.value(u8("BellName")).toString(), u8("数字"));
    QCOMPARE(first.value(u8("BellPassService")).toString(), u8("1"));
    QVERIFY(!first.contains(u8("BellPassWord")));
    // Seventeen columns without the password make sixteen keys. A column added to the table
    // changes this number and the text listing in commands_data().
    QCOMPARE(first.size(), 16);
    // The whole output is searched, not just the first object, so the password would also be found
    // under another key or in another row.
    QVERIFY(!run.out.contains(u8("2468")));

    run = page({u8("list"), u8("--json"), u8("groups")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject group = QJsonDocument::fromJson(run.out.toUtf8()).array().first().toObject();
    QCOMPARE(group.value(u8("GroupName")).toString(), u8("当番"));
    QCOMPARE(group.value(u8("members")).toArray(), (QJsonArray{u8("1"), u8("9")}));

    run = page({u8("list"), u8("messages"), u8("--json")});
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonArray messages = QJsonDocument::fromJson(run.out.toUtf8(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(messages.size(), 2);
    // JSON allows no bare control character in a string, so a \x01 written unescaped would already
    // fail at the parse. Comparing the text read back shows that quotes and backslash survived
    // too.
    QCOMPARE(messages.at(1).toObject().value(u8("MessageText")).toString(), u8("「会議」\"A\\B\"\x01"));
    QCOMPARE(messages.at(1).toObject().value(u8("MessageBell")).toString(), u8("2"));
}

void TestZelqaPage::sendThroughTheVirtualModem() {
    Settings settings;
    // With an end command set, the call closes with ATZ after the hang-up. With default settings
    // an empty line stands in that place, as the refused-dial rows show.
    settings.EndAtCommand = "ATZ";
    QVERIFY(SaveSettings(settings));
    ModemSim sim;
    QVERIFY(sim.waitReady());

    const Run run =
        page({u8("send"), u8("--user"), u8("山田"), u8("--message"), u8("0120"), u8("--device"), sim.link});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // Each line with the pause that follows it.
    const QList<std::pair<QString, qint64>> expected = {
        {u8("ATQ0V1X3E1\\N2\\J0&C1&D2"), 3000},
        {u8("ATDT0312345678;"), 1000},
        {u8("ATS8=1"), 1000},
        {u8("ATDT2468,0120,#;"), 0},
        {u8("ATH0"), 1000},
        {u8("ATZ"), 0},
    };
    // First of each pair is the time the modem received the line, in milliseconds, and second is
    // the line. The 1000 after the number's dial comes from telWait "1", the 0 after the message
    // dial from messageWait "0".
    QList<std::pair<qint64, QString>> got;
    // The modem may still be recording when the program has ended, so the record is read until it
    // is complete. The assignment inside the macro runs again at each try, which leaves the last
    // reading in got.
    QTRY_COMPARE_WITH_TIMEOUT((got = sim.lines()).size(), expected.size(), 3000);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(got.at(i).second, expected.at(i).first);
        // A pause is measured from one line to the next, so the last line has none to check.
        if (i + 1 < expected.size()) {
            // Generous on a loaded machine, but a pause never comes short by
            // more than the jitter of the two reads.
            const qint64 pause = got.at(i + 1).first - got.at(i).first;
            const qint64 want = expected.at(i).second;
            // For the start command's 3000 ms this accepts 2950 to 3499 ms.
            QVERIFY2(pause >= want - 50 && pause < want + 500,
                     qPrintable(expected.at(i).first + u8(": ") + QString::number(pause)));
        }
    }

    // Progress lines with the password masked.
    QVERIFY2(run.err.contains(u8("メッセージ送信中  ATDT****,0120,#;")), qPrintable(run.err));
    // Masking the one progress line would not be enough: the password must be nowhere on standard
    // error, which scripts often keep in a file.
    QVERIFY2(!run.err.contains(u8("2468")), qPrintable(run.err));

    const QList<QByteArray> log = m_dirs->readFile(QStringLiteral("ZELQA.LOG")).split('\n');
    QCOMPARE(log.size(), 4); // two header lines, one line, and after the last line end
    const QByteArray line = log.at(2);
    // The columns are padded in Shift-JIS bytes, not characters: 山田 takes four bytes and gets 13
    // spaces to fill 17. The CR at the end is left from the CRLF line end, because the log was
    // split at the line feed.
    const QByteArray tail =
        sj("山田").leftJustified(17, ' ') + QByteArray("0312345678").leftJustified(15, ' ') + "0120\r";
    QVERIFY2(line.endsWith(tail), line.constData());
    // Only the form of the date and time can be checked, as the values differ with each run. The
    // anchors make sure that nothing else stands in front of the name.
    QVERIFY(QRegularExpression(u8("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d $"))
                .match(QString::fromLatin1(line.left(line.size() - tail.size())))
                .hasMatch());
}

void TestZelqaPage::stopSignalHangsUpAndLogsNothing_data() {
    // One row also asks for JSON, to show that an interrupted run still delivers its report. The
    // SIGPIPE row expects the opposite of the others and has its own branch in the test.
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("json");
    QTest::newRow("SIGHUP, terminal closed") << SIGHUP << false;
    QTest::newRow("SIGINT, Ctrl+C") << SIGINT << true;
    QTest::newRow("SIGQUIT, Ctrl+\\") << SIGQUIT << false;
    QTest::newRow("SIGTERM, kill") << SIGTERM << false;
    // Not a stop: the call goes on to its end.
    QTest::newRow("SIGPIPE, standard error's reader gone") << SIGPIPE << false;
}

void TestZelqaPage::stopSignalHangsUpAndLogsNothing() {
    QFETCH(int, signalNumber);
    QFETCH(bool, json);
    QVERIFY(SaveSettings(Settings{}));
    ModemSim sim;
    QVERIFY(sim.waitReady());
    QStringList arguments = {u8("send"), u8("--user"),   u8("山田"), u8("--message"),
                             u8("0120"), u8("--device"), sim.link};
    if (json)
        arguments.append(u8("--json"));
    // page() would wait for the end of the run. The process is started on its own here so that the
    // signal can be sent while it is working.
    QProcess* process = startPage(arguments);
    // The signal in the start command's 3-second pause.
    QTRY_VERIFY_WITH_TIMEOUT(!sim.lines().isEmpty(), 10000);
    ::kill(static_cast<pid_t>(process->processId()), signalNumber);
    const Run run = finished(process);
    QVERIFY(lockDirEmpty());
    // Without --json the output is no JSON document, and both objects are simply empty. They are
    // looked at only in the row that asked for the report.
    const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonObject recipient = report.value(u8("recipients")).toArray().first().toObject();

    // The complete call has six lines: start command, number dial, ATS8=1, message dial, ATH0 and
    // the empty end command. Nothing may be cut off when the signal is not a stop.
    if (signalNumber == SIGPIPE) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(sim.lines().size(), 6);
        QCOMPARE(sim.lines().at(3).second, u8("ATDT2468,0120,#;"));
        QVERIFY(QFile::exists(m_dirs->path(QStringLiteral("ZELQA.LOG"))));
        return;
    }
    // 130 is the shell's number for an end by SIGINT, 128 + 2, and the program uses it for all
    // four stop signals. It has to exit with it by itself, since a process killed by the signal
    // would come back from finished() as -1.
    QVERIFY2(run.exitCode == 130, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    // Two lines mean the start command and the hang-up, so the stop came before a number was
    // dialled.
    QTRY_COMPARE_WITH_TIMEOUT(sim.lines().size(), 2, 3000);
    QCOMPARE(sim.lines().at(1).second, u8("ATH0"));
    // The start command is followed by a pause of 3 seconds. A hang-up in less than 2.5 seconds
    // shows that the signal cut the pause short instead of waiting for it to run out.
    QVERIFY(sim.lines().at(1).first - sim.lines().at(0).first < 2500);
    QVERIFY(!QFile::exists(m_dirs->path(QStringLiteral("ZELQA.LOG"))));
    if (json) {
        QCOMPARE(report.value(u8("exitCode")).toInt(), 130);
        QCOMPARE(recipient.value(u8("name")).toString(), u8("山田"));
        QCOMPARE(recipient.value(u8("outcome")).toString(), u8("not-reached"));
    }
    // The count is taken once more after a short wait, so that a line following the hang-up late
    // would still be noticed.
    QTest::qWait(200);
    QCOMPARE(sim.lines().size(), 2);
}

// Ctrl+C in the end command's pause, after the last page went out: the page
// is logged and the run ends as if no signal had come, so a script that
// retries on 130 does not page again.
void TestZelqaPage::stopAfterTheLastPageIsNoInterruption() {
    Settings settings;
    settings.EndAtCommand = "ATZ";
    QVERIFY(SaveSettings(settings));
    ModemSim sim;
    QVERIFY(sim.waitReady());
    QProcess* process = startPage(
        {u8("send"), u8("--user"), u8("山田"), u8("--message"), u8("0120"), u8("--device"), sim.link});
    // The progress line comes right after the end command is written; its
    // pause lasts a second. A signal that comes too late finds the process
    // gone, which leaves the outcome the same.
    QVERIFY(process->waitForStarted(10000));
    // waitForReadyRead() reacts to the current read channel only. The progress lines come on
    // standard error, so waiting on the default channel, standard output, would miss them.
    process->setReadChannel(QProcess::StandardError);
    QString err;
    QDeadlineTimer deadline(30000);
    // The text is collected and searched as a whole because a progress line can arrive in parts.
    // The loop also ends with the process, so an early failure does not cost the full 30 seconds.
    while (!err.contains(u8("終了ＡＴコマンド送信中")) && !deadline.hasExpired() &&
           process->state() == QProcess::Running)
        if (process->waitForReadyRead(100))
            err += QString::fromUtf8(process->readAllStandardError());
    QVERIFY2(err.contains(u8("終了ＡＴコマンド送信中")), qPrintable(err));
    if (process->state() == QProcess::Running)
        ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    const Run run = finished(process);
    // Standard error is in two parts by now, the one read in the loop and the rest taken by
    // finished(), so the message joins them.
    QVERIFY2(run.exitCode == 0, qPrintable(QString::number(run.exitCode) + u8(" ") + err + run.err));
    const QList<QByteArray> log = m_dirs->readFile(QStringLiteral("ZELQA.LOG")).split('\n');
    // Two header lines, the entry of this page and the empty part after the last line end make
    // four, the same as for a send that was not disturbed.
    QCOMPARE(log.size(), 4);
    QVERIFY(lockDirEmpty());
}

// A group: the member whose number holds a command is not dialled (named in
// the reason), the one after it is, and the member that is no user is listed.
void TestZelqaPage::jsonTellsEachRecipient() {
    QVERIFY(SaveSettings(Settings{}));
    ModemSim sim;
    QVERIFY(sim.waitReady());
    const Run run = page({u8("send"), u8("--group"), u8("全員"), u8("--message"), u8("0120"), u8("--device"),
                          sim.link, u8("--json")});
    // One page did go out, yet the run ends in 1, because two of the three members were not paged.
    // A script has to look at the recipients to see which.
    QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(report.value(u8("exitCode")).toInt(), 1);
    const QJsonArray recipients = report.value(u8("recipients")).toArray();
    QCOMPARE(recipients.size(), 3);
    const QJsonObject suzuki = recipients.at(0).toObject();
    QCOMPARE(suzuki.value(u8("name")).toString(), u8("鈴木"));
    QCOMPARE(suzuki.value(u8("outcome")).toString(), u8("not-paged"));
    QCOMPARE(suzuki.value(u8("reason")).toString(), u8("ポケベル番号に使えない文字「;」があります"));
    const QJsonObject yamada = recipients.at(1).toObject();
    QCOMPARE(yamada.value(u8("outcome")).toString(), u8("paged"));
    QCOMPARE(yamada.value(u8("logged")).toBool(), true);
    // The member that is no user can be recognised only by the ID from the group, since there is
    // no user row to take a name or number from.
    QCOMPARE(recipients.at(2).toObject().value(u8("userId")).toString(), u8("9"));
    QCOMPARE(recipients.at(2).toObject().value(u8("outcome")).toString(), u8("not-paged"));
    // Looking for 0399 alone also catches a number cut off at the ";". The refusal has to come
    // before a dial line is built, not shorten it.
    for (const auto& [t, line] : sim.lines())
        QVERIFY2(!line.contains(u8("0399")), qPrintable(line));
    // Directly after the start command comes the dial of 山田, so the refused member before him left
    // no trace on the line.
    QCOMPARE(sim.lines().at(1).second, u8("ATDT0312345678;"));
}

// A line that is busy (the modem answers BUSY to the number's dial), or a
// call that drops on the message dial: the call is hung up, the recipient is
// reported not paged with the answer and nothing is logged.
void TestZelqaPage::refusedDialIsNotPaged_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reasonCode");
    QTest::addColumn<QStringList>("lines"); // after the start command
    // The refusal comes with the first dial, so neither ATS8=1 nor the message may follow: the
    // hang-up is next, then the empty end command.
    QTest::newRow("number dial, BUSY")
        << QStringList{u8("--refuse-dial"), u8("BUSY")} << u8("BUSY") << u8("busy")
        << QStringList{u8("ATDT0312345678;"), u8("ATH0"), QString()};
    // Refusing the second dial lets the number's dial succeed, so the message has already been
    // written when the answer comes. The page still counts as not made.
    QTest::newRow("message dial, NO CARRIER")
        << QStringList{u8("--refuse-dial"), u8("NO CARRIER"), u8("--refuse-nth"), u8("2")} << u8("NO CARRIER")
        << u8("no-carrier")
        << QStringList{u8("ATDT0312345678;"), u8("ATS8=1"), u8("ATDT2468,0120,#;"), u8("ATH0"), QString()};
}

void TestZelqaPage::refusedDialIsNotPaged() {
    QFETCH(QStringList, simArguments);
    QFETCH(QString, answer);
    QFETCH(QString, reasonCode);
    QFETCH(QStringList, lines);
    // The message dial waits a second, the time its answer has to come back.
    writeData("1", "1");
    QVERIFY(SaveSettings(Settings{}));
    ModemSim sim(simArguments);
    QVERIFY(sim.waitReady());
    const Run run = page({u8("send"), u8("--user"), u8("山田"), u8("--message"), u8("0120"), u8("--device"),
                          sim.link, u8("--json")});
    QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    QVERIFY2(run.err.contains(u8("モデムの応答  ") + answer), qPrintable(run.err));
    const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(report.value(u8("exitCode")).toInt(), 1);
    // A failure in the report concerns the run as a whole, such as a silent modem or a port that
    // does not open. A refused dial belongs to its recipient, so the field stays null although the
    // exit code is 1.
    QVERIFY(report.value(u8("failure")).isNull());
    const QJsonObject yamada = report.value(u8("recipients")).toArray().at(0).toObject();
    QCOMPARE(yamada.value(u8("outcome")).toString(), u8("not-paged"));
    QVERIFY2(yamada.value(u8("reason")).toString().contains(answer), qPrintable(run.out));
    QCOMPARE(yamada.value(u8("reasonCode")).toString(), reasonCode);
    // Comparing JSON values demands a real false. toBool() would also turn an absent key into
    // false and let it pass.
    QCOMPARE(yamada.value(u8("logged")), QJsonValue(false));
    QVERIFY(yamada.value(u8("answers")).toArray().contains(answer));
    // The answers are not reduced to the refusal: the OK to an earlier line is reported with it.
    QVERIFY(yamada.value(u8("answers")).toArray().contains(u8("OK")));

    QList<std::pair<qint64, QString>> got;
    // The expected lines leave out the start command, hence one more in the count here and the
    // shift by one in the comparison below.
    QTRY_COMPARE_WITH_TIMEOUT((got = sim.lines()).size(), lines.size() + 1, 3000);
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(got.at(i + 1).second, lines.at(i));
    // The log may be absent or may have been created with its two header lines; either way it must
    // hold no entry for the refused page.
    if (QFile::exists(m_dirs->path(QStringLiteral("ZELQA.LOG"))))
        QCOMPARE(m_dirs->readFile(QStringLiteral("ZELQA.LOG")).count('\n'), 2); // the header alone
    // The refusal is in the record of attempts, for the send history.
    const HistoryRows attempts = readAttemptHistory(m_dirs->programDir());
    QCOMPARE(attempts.size(), 1);
    QCOMPARE(attempts.at(0).outcome, HistoryRow::Outcome::NotPaged);
    QVERIFY2(attempts.at(0).reason.contains(answer), qPrintable(attempts.at(0).reason));
}

// A port with nothing on its other end: a pseudo-terminal whose master never
// writes. The start command gets neither its echo nor an answer, so the run
// stops before dialling; with StopOnModemRefusal off (a cable without a
// receive line) it is sent but reported unconfirmed.
void TestZelqaPage::silentModem_data() {
    QTest::addColumn<bool>("stopOnRefusal");
    QTest::newRow("rule on: stops before dialling") << true;
    QTest::newRow("rule off: sent, unconfirmed") << false;
}

// No ModemSim is used, because it would answer. The test holds the master side itself and has to
// keep reading it while the program runs.
void TestZelqaPage::silentModem() {
    QFETCH(bool, stopOnRefusal);
    Settings settings;
    settings.StopOnModemRefusal = stopOnRefusal;
    QVERIFY(SaveSettings(settings));
    QString device;
    const int master = openPtyMaster(device, true);
    // The master stays open for the whole run, since closing it would hang up the terminal under
    // the program. The guard also closes it when a check returns early.
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    QProcess* process = startPage({u8("send"), u8("--user"), u8("山田"), u8("--message"), u8("0120"),
                                   u8("--device"), device, u8("--json")});
    // What the program writes, read as it comes so none is lost when it
    // closes its side.
    QByteArray written;
    // Reads until nothing more is there. A result of 0 or less ends the round whether the buffer
    // is empty or the other side is closed, and the next call simply tries again.
    const auto drain = [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            written.append(buffer, n);
        }
    };
    QDeadlineTimer deadline(60000);
    // Waiting and reading take turns in steps of 20 ms, so the program cannot get stuck on a full
    // terminal buffer while the test waits for its end.
    while (process->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process->waitForFinished(20);
        drain();
    }
    // Bytes written between the last drain and the end of the process are picked up here, before
    // the checks look at the complete text.
    drain();
    const Run run = finished(process);
    const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonObject yamada = report.value(u8("recipients")).toArray().at(0).toObject();
    QVERIFY2(written.startsWith("ATQ0V1X3E1\\N2\\J0&C1&D2\r"), written.constData());
    QVERIFY(lockDirEmpty());

    if (stopOnRefusal) {
        QVERIFY2(run.exitCode == 3, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
        QVERIFY2(run.err.contains(u8("モデムが応答しません（%1）").arg(device)), qPrintable(run.err));
        // The exact comparison leaves room for the start command and the hang-up only. A dial or
        // even an empty end line would make it fail.
        QCOMPARE(written, QByteArray("ATQ0V1X3E1\\N2\\J0&C1&D2\rATH0\r"));
        QCOMPARE(report.value(u8("exitCode")).toInt(), 3);
        QCOMPARE(report.value(u8("failure")).toString(), u8("silent-modem"));
        QVERIFY2(report.value(u8("error")).toString().contains(device), qPrintable(run.out));
        QCOMPARE(yamada.value(u8("outcome")).toString(), u8("not-reached"));
        QCOMPARE(yamada.value(u8("logged")), QJsonValue(false));
        QVERIFY(!QFile::exists(m_dirs->path(QStringLiteral("ZELQA.LOG"))));
    } else {
        // A page that was sent without confirmation has its own exit code, 6, so a script can tell
        // it from a confirmed page (0) and from one that was not made (1).
        QVERIFY2(run.exitCode == 6, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
        QVERIFY2(written.contains("ATDT2468,0120,#;\r"), written.constData());
        QCOMPARE(report.value(u8("exitCode")).toInt(), 6);
        QVERIFY(report.value(u8("failure")).isNull());
        QCOMPARE(yamada.value(u8("outcome")).toString(), u8("unconfirmed"));
        QCOMPARE(yamada.value(u8("reasonCode")).toString(), u8("unconfirmed"));
        // An unconfirmed page is logged like a confirmed one, because the message dial was
        // written. The three line ends below are the two header lines and this entry.
        QCOMPARE(yamada.value(u8("logged")), QJsonValue(true));
        QCOMPARE(m_dirs->readFile(QStringLiteral("ZELQA.LOG")).count('\n'), 3);
    }
}

void TestZelqaPage::sendLogFailureIsNotASendFailure() {
    Settings settings;
    settings.OutTransmissionName = QStringLiteral("../ZELQA.LOG"); // refused: outside the data directory
    QVERIFY(SaveSettings(settings));
    ModemSim sim;
    QVERIFY(sim.waitReady());
    const Run run = page({u8("send"), u8("--user"), u8("山田"), u8("--message"), u8("0120"), u8("--device"),
                          sim.link, u8("--json")});
    // Code 4 keeps this case apart from a failed send. The page is out, and repeating the run
    // because of the log would page the recipient twice.
    QVERIFY2(run.exitCode == 4, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    QVERIFY2(
        run.err.contains(u8("山田 (0312345678) への送信は済みましたが、送信ログに記録できませんでした。")),
        qPrintable(run.err));
    // The fourth line is the message dial, which shows that the page really left before the log
    // could not be written.
    QCOMPARE(sim.lines().at(3).second, u8("ATDT2468,0120,#;"));
    const QJsonObject yamada = QJsonDocument::fromJson(run.out.toUtf8())
                                   .object()
                                   .value(u8("recipients"))
                                   .toArray()
                                   .first()
                                   .toObject();
    QCOMPARE(yamada.value(u8("outcome")).toString(), u8("paged"));
    QCOMPARE(yamada.value(u8("logged")).toBool(), false);
    QVERIFY(lockDirEmpty());
}

namespace {

// The keys of a JSON object and the types each may take.
using Shape = QList<std::pair<QString, QList<QJsonValue::Type>>>;
// JSON knows a single type for numbers, which Qt calls Double. That is why shapeFault() checks
// separately that a number is whole.
constexpr auto kString = QJsonValue::String;
constexpr auto kNumber = QJsonValue::Double;
constexpr auto kBool = QJsonValue::Bool;
constexpr auto kNull = QJsonValue::Null;
constexpr auto kArray = QJsonValue::Array;
constexpr auto kObject = QJsonValue::Object;

// Exactly shape's keys, each of one of its types; numbers whole.
QString shapeFault(const QJsonObject& object, const Shape& shape, const QString& where) {
    // The first pass asks for every key of the shape and its type, the second finds keys beyond
    // the shape. The first fault is returned with its place, such as "recipients[1].logged: type
    // 3" for a string where a bool is due; an empty string means that the object fits.
    QStringList keys;
    for (const auto& [key, types] : shape) {
        keys.append(key);
        if (!object.contains(key))
            return where + u8(": no ") + key;
        const QJsonValue value = object.value(key);
        // A value that may be null lists kNull as one of its types. The key itself must still be
        // present, so leaving it out is a fault and not another way to write null.
        if (!types.contains(value.type()))
            return where + u8(".") + key + u8(": type ") + QString::number(value.type());
        // toInteger() returns 0 for a number that is not whole, so 1.5 is compared with 0 and
        // reported, while 12 is compared with 12.
        if (value.isDouble() && value.toDouble() != double(value.toInteger()))
            return where + u8(".") + key + u8(": not a whole number");
    }
    for (const QString& key : object.keys())
        if (!keys.contains(key))
            return where + u8(": key not in the schema: ") + key;
    return QString();
}

// The same words are the keys of counts, so a new outcome in the program needs an entry here
// before a report that has it can fit.
const QStringList kOutcomes = {u8("paged"), u8("unconfirmed"), u8("maybe-paged"), u8("not-paged"),
                               u8("not-reached")};

// The schema of each command's document; "" when the document fits, or what
// does not. outcomes lists "outcome/reasonCode" of each recipient of a send.
QString schemaFault(const QString& command, const QJsonDocument& document, int exitCode,
                    const QString& failure, const QStringList& outcomes) {
    // The shape is checked before the values are read, at each level. Otherwise a value of the
    // wrong type would be read as 0 or as an empty string and could pass for the expected one.
    if (command == u8("send")) {
        const QJsonObject report = document.object();
        const QString fault = shapeFault(report,
                                         {{u8("exitCode"), {kNumber}},
                                          {u8("failure"), {kString, kNull}},
                                          {u8("error"), {kString, kNull}},
                                          {u8("counts"), {kObject}},
                                          {u8("recipients"), {kArray}}},
                                         u8("send"));
        if (!fault.isEmpty())
            return fault;
        if (report.value(u8("exitCode")).toInt() != exitCode)
            return u8("exitCode differs from the exit status");
        // A null failure reads as an empty string, which is what the rows without a failure pass
        // in.
        if (report.value(u8("failure")).toString() != failure)
            return u8("failure: ") + report.value(u8("failure")).toString();
        if (report.value(u8("failure")).isNull() != report.value(u8("error")).isNull())
            return u8("failure and error go together");
        const QJsonObject counts = report.value(u8("counts")).toObject();
        // counts must name every outcome, also those that no recipient had, so a reader can rely
        // on the keys being there.
        Shape countShape;
        for (const QString& outcome : kOutcomes)
            countShape.append({outcome, {kNumber}});
        if (const QString f = shapeFault(counts, countShape, u8("counts")); !f.isEmpty())
            return f;
        const QJsonArray recipients = report.value(u8("recipients")).toArray();
        QStringList got;
        QMap<QString, int> counted;
        for (qsizetype i = 0; i < recipients.size(); ++i) {
            const QJsonObject r = recipients.at(i).toObject();
            const QString where = u8("recipients[%1]").arg(i);
            const QString f = shapeFault(r,
                                         {{u8("index"), {kNumber}},
                                          {u8("userId"), {kString, kNull}},
                                          {u8("name"), {kString, kNull}},
                                          {u8("number"), {kString, kNull}},
                                          {u8("outcome"), {kString}},
                                          {u8("reason"), {kString, kNull}},
                                          {u8("reasonCode"), {kString, kNull}},
                                          {u8("logged"), {kBool}},
                                          {u8("answers"), {kArray}}},
                                         where);
            if (!f.isEmpty())
                return f;
            // The index starts at 0 and repeats the position in the array.
            if (r.value(u8("index")).toInt() != i)
                return where + u8(": index");
            if (!kOutcomes.contains(r.value(u8("outcome")).toString()))
                return where + u8(": outcome ") + r.value(u8("outcome")).toString();
            if (r.value(u8("reason")).isNull() != r.value(u8("reasonCode")).isNull())
                return where + u8(": reason and reasonCode go together");
            // Codes are lower-case words joined by single hyphens, such as no-such-user. A null
            // code reads as an empty string, which the pattern rejects, so null is let through by
            // the second condition.
            if (!QRegularExpression(u8("^[a-z]+(-[a-z]+)*$"))
                     .match(r.value(u8("reasonCode")).toString())
                     .hasMatch() &&
                !r.value(u8("reasonCode")).isNull())
                return where + u8(": reasonCode ") + r.value(u8("reasonCode")).toString();
            for (const QJsonValue& answer : r.value(u8("answers")).toArray())
                if (!answer.isString())
                    return where + u8(": an answer that is no string");
            ++counted[r.value(u8("outcome")).toString()];
            got.append(r.value(u8("outcome")).toString() + u8("/") + r.value(u8("reasonCode")).toString());
        }
        // value() gives 0 for an outcome that was not counted, so its number in the report has to
        // be 0 as well.
        for (const QString& outcome : kOutcomes)
            if (counts.value(outcome).toInt() != counted.value(outcome))
                return u8("counts.") + outcome;
        // A recipient without a reason code ends in the slash, as in "paged/". The lists are
        // compared with their order, so recipients that changed places are a fault too.
        if (got != outcomes)
            return u8("outcomes: ") + got.join(u8(", "));
        return QString();
    }
    if (command == u8("convert"))
        return shapeFault(document.object(),
                          {{u8("exitCode"), {kNumber}},
                           {u8("code"), {kString}},
                           {u8("length"), {kNumber}},
                           {u8("max"), {kNumber, kNull}},
                           {u8("transmissions"), {kNumber}},
                           {u8("pieces"), {kArray}},
                           {u8("reason"), {kString, kNull}},
                           {u8("reasonCode"), {kString, kNull}}},
                          u8("convert"));
    // The list and queue commands give an array at the top level, one object for each row, where
    // send and convert give a single object.
    if (!document.isArray())
        return u8("not an array");
    for (const QJsonValue& row : document.array()) {
        const QJsonObject object = row.toObject();
        if (command == u8("queue")) {
            QString f = shapeFault(object,
                                   {{u8("id"), {kNumber}},
                                    {u8("state"), {kString}},
                                    {u8("due"), {kString}},
                                    {u8("heldUntil"), {kString, kNull}},
                                    {u8("created"), {kString}},
                                    {u8("attempts"), {kNumber}},
                                    {u8("lastAnswer"), {kString}},
                                    {u8("message"), {kString}},
                                    {u8("client"), {kString}},
                                    {u8("device"), {kString, kNull}},
                                    {u8("host"), {kString, kNull}},
                                    {u8("waitReason"), {kString, kNull}},
                                    {u8("recipients"), {kArray}}},
                                   u8("queue"));
            // Once f holds a fault, the remaining recipients are passed over, so the first one
            // found is what gets reported.
            for (const QJsonValue& r : object.value(u8("recipients")).toArray())
                if (f.isEmpty())
                    f = shapeFault(r.toObject(),
                                   {{u8("name"), {kString}},
                                    {u8("number"), {kString}},
                                    {u8("paged"), {kBool}},
                                    {u8("lastAnswer"), {kString}}},
                                   u8("queue recipient"));
            if (!f.isEmpty())
                return f;
            continue;
        }
        // list: every column as the file holds it, a string; a group's
        // members as an array of user IDs.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const bool members = it.key() == u8("members");
            if (members ? !it.value().isArray() : !it.value().isString())
                return u8("list.") + it.key();
        }
    }
    return QString();
}

} // namespace

// The --json document of every command against its schema: the keys and
// their types, numbers as numbers, one line each; --pretty gives the same
// document indented.
void TestZelqaPage::jsonSchema_data() {
    QTest::addColumn<QStringList>("arguments"); // "SIM" stands for the virtual modem's link
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("outcomes"); // of a send: "outcome/reasonCode" per recipient

    QTest::newRow("send, paged") << QStringList{u8("send"), u8("--user"),   u8("山田"), u8("--message"),
                                                u8("0120"), u8("--device"), u8("SIM")}
                                 << 0 << QString() << QStringList{u8("paged/")};
    // The members are stored as 2,1,9, and the outcomes follow that order: a number that breaks
    // the dial rule, a page, and an ID without a user.
    QTest::newRow("send to a group, some not paged")
        << QStringList{u8("send"), u8("--group"),  u8("全員"), u8("--message"),
                       u8("0120"), u8("--device"), u8("SIM")}
        << 1 << QString()
        << QStringList{u8("not-paged/refused-dial-rule"), u8("paged/"), u8("not-paged/no-such-user")};
    QTest::newRow("send to a group of no user")
        << QStringList{u8("send"), u8("--group"), u8("空き"), u8("--message"), u8("1")} << 1 << QString()
        << QStringList{u8("not-paged/no-such-user")};
    // The cause lies with the port, so it stands in the failure of the whole report. The recipient
    // is only not-reached and has no reason code of its own.
    QTest::newRow("send, no port")
        << QStringList{u8("send"),      u8("--number"), u8("0312"),     u8("--pager-type"),    u8("数字"),
                       u8("--message"), u8("1"),        u8("--device"), u8("/nonexistent/tty")}
        << 3 << u8("port-error") << QStringList{u8("not-reached/")};
    QTest::newRow("send, unconvertible")
        << QStringList{u8("send"),      u8("--number"), u8("0312"),     u8("--pager-type"), u8("数字"),
                       u8("--message"), u8("12#"),      u8("--device"), u8("SIM")}
        << 1 << QString() << QStringList{u8("not-paged/unconvertible")};
    QTest::newRow("convert") << QStringList{u8("convert"), u8("--pager-type"), u8("カナ"), u8("aaaa")} << 0
                             << QString() << QStringList();
    QTest::newRow("convert ERROR") << QStringList{u8("convert"), u8("--pager-type"), u8("数字"), u8("12#")}
                                   << 1 << QString() << QStringList();
    QTest::newRow("list users") << QStringList{u8("list"), u8("users")} << 0 << QString() << QStringList();
    QTest::newRow("list groups") << QStringList{u8("list"), u8("groups")} << 0 << QString() << QStringList();
    QTest::newRow("queue") << QStringList{u8("queue")} << 0 << QString() << QStringList();
}

void TestZelqaPage::jsonSchema() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, failure);
    QFETCH(QStringList, outcomes);
    QVERIFY(SaveSettings(Settings{}));
    std::unique_ptr<ModemSim> sim;
    // The link is known only once a modem runs, so the placeholder is replaced here. Rows without
    // it start no modem, and sim stays null for the check further down.
    if (const qsizetype at = arguments.indexOf(u8("SIM")); at >= 0) {
        sim = std::make_unique<ModemSim>();
        QVERIFY(sim->waitReady());
        arguments[at] = sim->link;
    }
    // A fresh directory has no waiting page, and an empty array would leave the row's schema
    // unchecked. The block closes the test's own queue object before the program opens the queue.
    if (arguments.first() == u8("queue")) {
        auto queue = PageQueue::open(m_dirs->programDir());
        QVERIFY(queue);
        NewPage held;
        held.recipients = {{sj("山田"), "0312345678", "1"}};
        held.message = "0120";
        // Due a day ahead, the page is still waiting when the program lists the queue.
        held.due = QDateTime::currentDateTimeUtc().addDays(1);
        QVERIFY(queue.value()->enqueue(held));
    }
    const QString command = arguments.first();

    const Run run = page(arguments + QStringList{u8("--json")});
    QVERIFY2(run.exitCode == exitCode, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    // A single line break, and that at the very end, means the document stands on one line, so a
    // script can read it with one line read.
    QVERIFY2(run.out.endsWith(u8("\n")) && run.out.count(u8("\n")) == 1, qPrintable(run.out));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(!document.isEmpty() || command != u8("send"));
    const QString fault = schemaFault(command, document, exitCode, failure, outcomes);
    QVERIFY2(fault.isEmpty(), qPrintable(fault + u8("\n") + run.out));

    // A send is not made twice just to see it indented.
    if (sim)
        return;
    // Only runs without the virtual modem get here, so repeating one sends no page. The exit code
    // must not depend on the layout.
    const Run pretty = page(arguments + QStringList{u8("--pretty")});
    QCOMPARE(pretty.exitCode, exitCode);
    QVERIFY2(pretty.out.count(u8("\n")) > 2, qPrintable(pretty.out));
    // Comparing the parsed documents leaves the white space out, so the indented form has to hold
    // the same keys and values as the one-line form.
    QCOMPARE(QJsonDocument::fromJson(pretty.out.toUtf8()), document);
}

QTEST_GUILESS_MAIN(TestZelqaPage)
#include "tst_zelqapage.moc"
