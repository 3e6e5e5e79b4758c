// zelqa-page as a script runs it: its output and exit codes, and a whole send
// through zelqa-modem-sim with the lines, their order and pauses as the
// virtual modem received them, and the send log.

#include "store/datafiles.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "modemsim.h"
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

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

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
    void refusedDialIsNotPaged();
    void sendLogFailureIsNotASendFailure();

private:
    void writeData(const char* telWait);
    QProcess* startPage(const QStringList& arguments);
    Run page(const QStringList& arguments);
    static Run finished(QProcess* process);
    bool lockDirEmpty() const;

    TempDirs* m_dirs = nullptr;
    QTemporaryDir* m_lockDir = nullptr;
};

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
// extension 0, number telWait, message 0, next process 1; a free-word pager
// with one conversion entry (A -> 11); the users 山田 and 鈴木 (whose number
// holds a modem command); a group whose second member does not exist, a group
// of no existing user, and a group of all three.
void TestZelqaPage::writeData(const char* telWait) {
    const QString dir = m_dirs->programDir();
    BellTable bell;
    bell.appendRow(
        {"1", sj("数字"), "", "#", "", "12", "-1", "-1", "4", "0", telWait, "0", "1", "0", "1", "2468", "0"});
    bell.appendRow(
        {"2", sj("カナ"), "88", "##", "77", "8", "1", "1", "1", "0", "1", "0", "1", "0", "0", "", "0"});
    ConvTable conv;
    conv.appendRow({"1", "C"});
    conv.ConvOrg.last() = ColumnList{"11"};
    conv.ConvDst.last() = ColumnList{"A"};
    FixTable fix;
    fix.appendRow({"1", "F"});
    fix.FixOrg.last() = ColumnList{"99"};
    fix.FixDst.last() = ColumnList{"ZZZZ"};
    KindTable kind;
    for (const char* id : {"0", "1", "2", "3", "4"})
        kind.appendRow({id, "K", "0", "1", "1", "1"});
    UserTable user;
    user.appendRow({"1", sj("山田"), "0312345678", "1"});
    user.appendRow({"2", sj("鈴木"), "0399;ATZ", "1"});
    GroupTable group;
    group.appendRow({"1", sj("当番")});
    group.GroupUser.last() = ColumnList{"1", "9"};
    group.appendRow({"2", sj("空き")});
    group.GroupUser.last() = ColumnList{"8"};
    group.appendRow({"3", sj("全員")});
    group.GroupUser.last() = ColumnList{"2", "1", "9"};
    MessageTable message;
    message.appendRow({"1", sj("至急"), "1"});
    // Quotes, a backslash and a control character must be escaped in JSON.
    message.appendRow({"2", sj("「会議」\"A\\B\"\x01"), "2"});
    QVERIFY(SaveBellFile(bell, dir));
    QVERIFY(SaveConvFile(conv, dir));
    QVERIFY(SaveFixFile(fix, dir));
    QVERIFY(SaveKindFile(kind, dir));
    QVERIFY(SaveUserFile(user, dir));
    QVERIFY(SaveGroupFile(group, dir));
    QVERIFY(SaveMessageFile(message, dir));
    // Stored protected, as the program stores it.
    QVERIFY(!m_dirs->readFile(QStringLiteral("BELL.ZDF")).contains("2468"));
}

QProcess* TestZelqaPage::startPage(const QStringList& arguments) {
    auto* process = new QProcess(this);
    process->start(QString::fromUtf8(ZELQA_PAGE),
                   QStringList{QStringLiteral("--dir"), m_dirs->programDir()} + arguments);
    return process;
}

Run TestZelqaPage::page(const QStringList& arguments) {
    return finished(startPage(arguments));
}

// Waits for process to end and takes it; exit code -1 when it did not end
// by itself (killed by a signal, or still running after a minute).
Run TestZelqaPage::finished(QProcess* process) {
    Run run;
    if (process->waitForFinished(60000) && process->exitStatus() == QProcess::NormalExit)
        run.exitCode = process->exitCode();
    run.out = QString::fromUtf8(process->readAllStandardOutput());
    run.err = QString::fromUtf8(process->readAllStandardError());
    delete process;
    return run;
}

// No lock file left behind for the port.
bool TestZelqaPage::lockDirEmpty() const {
    return QDir(m_lockDir->path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

void TestZelqaPage::commands_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the whole standard output, or its first line when it ends in "…"
    QTest::addColumn<QString>("err"); // a part of standard error

    QTest::newRow("convert digits") << QStringList{u8("convert"), u8("--pager-type"), u8("数字"),
                                                   u8("0120*5")}
                                    << 0 << u8("0120*5\n文字数 6/12\n送信回数 1\n") << QString();
    QTest::newRow("convert ERROR") << QStringList{u8("convert"), u8("--pager-type"), u8("数字"), u8("12#")}
                                   << 1 << u8("ERROR\n文字数 ERROR\n送信回数 0\n") << u8("変換できません");
    QTest::newRow("convert in pieces")
        << QStringList{u8("convert"), u8("--pager-type"), u8("カナ"), u8("aaaa")} << 0
        << u8("88111111/8811\n文字数 12/8\n送信回数 2\n") << QString();
    QTest::newRow("pager type unknown") << QStringList{u8("convert"), u8("--pager-type"), u8("無い"), u8("1")}
                                        << 2 << QString() << u8("ポケベル種類「無い」はありません。");
    QTest::newRow("not Shift-JIS") << QStringList{u8("convert"), u8("--pager-type"), u8("数字"), u8("1😀")}
                                   << 2 << QString() << u8("Shift-JIS で表せない文字");
    QTest::newRow("list users") << QStringList{u8("list"), u8("users")} << 0
                                << u8("1\t山田\t0312345678\t1\n2\t鈴木\t0399;ATZ\t1\n") << QString();
    QTest::newRow("list groups") << QStringList{u8("list"), u8("groups")} << 0
                                 << u8("1\t当番\t1,9\n2\t空き\t8\n3\t全員\t2,1,9\n") << QString();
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
    QTest::newRow("number in full-width digits")
        << QStringList{u8("send"), u8("--number"), u8("０３１２")} + toNowhere << 2 << QString()
        << u8("ポケベル番号に使えない文字「０」があります。");
    QTest::newRow("number empty") << QStringList{u8("send"), u8("--number"), QString()} + toNowhere << 2
                                  << QString() << u8("ポケベル番号がありません。");
    QTest::newRow("number with separators and modifiers is dialled")
        << QStringList{u8("send"), u8("--number"), u8("(03) 1234-5678,,w*#p")} + toNowhere << 3 << QString()
        << u8("オープンエラー");
    QTest::newRow("unknown user") << QStringList{u8("send"), u8("--user"), u8("佐藤"), u8("--message"),
                                                 u8("1")}
                                  << 2 << QString() << u8("ユーザ「佐藤」はありません。");
    QTest::newRow("unknown option") << QStringList{u8("list"), u8("users"), u8("--colour")} << 2 << QString()
                                    << u8("知らないオプションです: colour");
    QTest::newRow("unknown command") << QStringList{u8("page")} << 2 << QString()
                                     << u8("知らないコマンドです");
    QTest::newRow("group of no user")
        << QStringList{u8("send"), u8("--group"), u8("空き"), u8("--message"), u8("1")} << 1 << QString()
        << u8("呼び出せるメンバーがいません");
    QTest::newRow("port missing")
        << QStringList{u8("send"),     u8("--user"),          u8("山田"), u8("--message"), u8("1"),
                       u8("--device"), u8("/nonexistent/tty")}
        << 3 << QString() << u8("オープンエラー");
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
    QCOMPARE(object.value(u8("max")).toString(), u8("8"));
    QCOMPARE(object.value(u8("transmissions")).toInt(), 2);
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
    QCOMPARE(first.size(), 16);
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
    QCOMPARE(messages.at(1).toObject().value(u8("MessageText")).toString(), u8("「会議」\"A\\B\"\x01"));
    QCOMPARE(messages.at(1).toObject().value(u8("MessageBell")).toString(), u8("2"));
}

void TestZelqaPage::sendThroughTheVirtualModem() {
    Settings settings;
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
    QList<std::pair<qint64, QString>> got;
    QTRY_COMPARE_WITH_TIMEOUT((got = sim.lines()).size(), expected.size(), 3000);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(got.at(i).second, expected.at(i).first);
        if (i + 1 < expected.size()) {
            // Generous on a loaded machine, but a pause never comes short by
            // more than the jitter of the two reads.
            const qint64 pause = got.at(i + 1).first - got.at(i).first;
            const qint64 want = expected.at(i).second;
            QVERIFY2(pause >= want - 50 && pause < want + 500,
                     qPrintable(expected.at(i).first + u8(": ") + QString::number(pause)));
        }
    }

    // Progress lines with the password masked.
    QVERIFY2(run.err.contains(u8("メッセージ送信中  ATDT****,0120,#;")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(u8("2468")), qPrintable(run.err));

    const QList<QByteArray> log = m_dirs->readFile(QStringLiteral("ZELQA.LOG")).split('\n');
    QCOMPARE(log.size(), 4); // two header lines, one line, and after the last line end
    const QByteArray line = log.at(2);
    const QByteArray tail =
        sj("山田").leftJustified(17, ' ') + QByteArray("0312345678").leftJustified(15, ' ') + "0120\r";
    QVERIFY2(line.endsWith(tail), line.constData());
    QVERIFY(QRegularExpression(u8("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d $"))
                .match(QString::fromLatin1(line.left(line.size() - tail.size())))
                .hasMatch());
}

void TestZelqaPage::stopSignalHangsUpAndLogsNothing_data() {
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
    QProcess* process = startPage(arguments);
    // The signal in the start command's 3-second pause.
    QTRY_VERIFY_WITH_TIMEOUT(!sim.lines().isEmpty(), 10000);
    ::kill(static_cast<pid_t>(process->processId()), signalNumber);
    const Run run = finished(process);
    QVERIFY(lockDirEmpty());
    const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonObject recipient = report.value(u8("recipients")).toArray().first().toObject();

    if (signalNumber == SIGPIPE) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(sim.lines().size(), 6);
        QCOMPARE(sim.lines().at(3).second, u8("ATDT2468,0120,#;"));
        QVERIFY(QFile::exists(m_dirs->path(QStringLiteral("ZELQA.LOG"))));
        return;
    }
    QVERIFY2(run.exitCode == 130, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    QTRY_COMPARE_WITH_TIMEOUT(sim.lines().size(), 2, 3000);
    QCOMPARE(sim.lines().at(1).second, u8("ATH0"));
    QVERIFY(sim.lines().at(1).first - sim.lines().at(0).first < 2500);
    QVERIFY(!QFile::exists(m_dirs->path(QStringLiteral("ZELQA.LOG"))));
    if (json) {
        QCOMPARE(report.value(u8("exitCode")).toInt(), 130);
        QCOMPARE(recipient.value(u8("name")).toString(), u8("山田"));
        QCOMPARE(recipient.value(u8("outcome")).toString(), u8("not-reached"));
    }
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
    process->setReadChannel(QProcess::StandardError);
    QString err;
    QDeadlineTimer deadline(30000);
    while (!err.contains(u8("終了ＡＴコマンド送信中")) && !deadline.hasExpired() &&
           process->state() == QProcess::Running)
        if (process->waitForReadyRead(100))
            err += QString::fromUtf8(process->readAllStandardError());
    QVERIFY2(err.contains(u8("終了ＡＴコマンド送信中")), qPrintable(err));
    if (process->state() == QProcess::Running)
        ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    const Run run = finished(process);
    QVERIFY2(run.exitCode == 0, qPrintable(QString::number(run.exitCode) + u8(" ") + err + run.err));
    const QList<QByteArray> log = m_dirs->readFile(QStringLiteral("ZELQA.LOG")).split('\n');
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
    QCOMPARE(recipients.at(2).toObject().value(u8("userId")).toString(), u8("9"));
    QCOMPARE(recipients.at(2).toObject().value(u8("outcome")).toString(), u8("not-paged"));
    for (const auto& [t, line] : sim.lines())
        QVERIFY2(!line.contains(u8("0399")), qPrintable(line));
    QCOMPARE(sim.lines().at(1).second, u8("ATDT0312345678;"));
}

// A line that is busy: the modem answers BUSY to the dial, the call is hung
// up, the recipient is reported not paged with the answer and not logged.
void TestZelqaPage::refusedDialIsNotPaged() {
    QVERIFY(SaveSettings(Settings{}));
    ModemSim sim({u8("--refuse-dial"), u8("BUSY")});
    QVERIFY(sim.waitReady());
    const Run run = page({u8("send"), u8("--user"), u8("山田"), u8("--message"), u8("0120"), u8("--device"),
                          sim.link, u8("--json")});
    QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    QVERIFY2(run.err.contains(u8("モデムの応答  BUSY")), qPrintable(run.err));
    const QJsonObject yamada =
        QJsonDocument::fromJson(run.out.toUtf8()).object().value(u8("recipients")).toArray().at(0).toObject();
    QCOMPARE(yamada.value(u8("outcome")).toString(), u8("not-paged"));
    QVERIFY2(yamada.value(u8("reason")).toString().contains(u8("BUSY")), qPrintable(run.out));
    QVERIFY(yamada.value(u8("answers")).toArray().contains(u8("BUSY")));
    QVERIFY(yamada.value(u8("answers")).toArray().contains(u8("OK")));

    QList<std::pair<qint64, QString>> got;
    QTRY_COMPARE_WITH_TIMEOUT((got = sim.lines()).size(), 4, 3000);
    QCOMPARE(got.at(1).second, u8("ATDT0312345678;"));
    QCOMPARE(got.at(2).second, u8("ATH0"));
    QCOMPARE(got.at(3).second, QString());
    if (QFile::exists(m_dirs->path(QStringLiteral("ZELQA.LOG"))))
        QCOMPARE(m_dirs->readFile(QStringLiteral("ZELQA.LOG")).count('\n'), 2); // the header alone
}

void TestZelqaPage::sendLogFailureIsNotASendFailure() {
    Settings settings;
    settings.OutTransmissionName = QStringLiteral("../ZELQA.LOG"); // refused: outside the data directory
    QVERIFY(SaveSettings(settings));
    ModemSim sim;
    QVERIFY(sim.waitReady());
    const Run run = page({u8("send"), u8("--user"), u8("山田"), u8("--message"), u8("0120"), u8("--device"),
                          sim.link, u8("--json")});
    QVERIFY2(run.exitCode == 4, qPrintable(QString::number(run.exitCode) + u8(" ") + run.err));
    QVERIFY2(
        run.err.contains(u8("山田 (0312345678) への送信は済みましたが、送信ログに記録できませんでした。")),
        qPrintable(run.err));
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

QTEST_GUILESS_MAIN(TestZelqaPage)
#include "tst_zelqapage.moc"
