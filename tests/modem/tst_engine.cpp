// The transmission engine on a virtual clock: the lines written, their times,
// what the progress window is told, the send log, stopping and retrying, the
// recipients that are not dialled and the errors that end a run.

#include "modem/answers.h"
#include "modem/engine.h"
#include "store/appstate.h"
#include "store/sendlog.h"
#include "store/sjis.h"
#include "recordingport.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

// Records what the engine reports, one text per call.
class RecordingObserver : public TransmitObserver {
public:
    void showRecipient(const QByteArray& name, const QByteArray& number) override {
        events.append(u8("name ") + sjis::toUnicode(name) + u8(" ") + sjis::toUnicode(number));
    }
    void showMessage(const QByteArray& message) override {
        events.append(u8("message ") + sjis::toUnicode(message));
    }
    void showAtCommand(const QByteArray& line) override { events.append(u8("at ") + sjis::toUnicode(line)); }
    void clearAtCommand() override { events.append(u8("at cleared")); }
    void showStatus(const QString& status) override { events.append(u8("status") + status); }
    void showRemainSeconds(qint64 seconds) override {
        remain.append(seconds);
        lastRemain = seconds;
    }
    void setButtons(bool retry, bool cancel, bool close) override {
        events.append(u8("buttons %1%2%3").arg(int(retry)).arg(int(cancel)).arg(int(close)));
    }
    void setCaption(const QString& caption) override { events.append(u8("caption ") + caption); }

    QStringList events;
    QList<qint64> remain;
    qint64 lastRemain = -99;
};

QList<QByteArray> bytesList(const QStringList& texts) {
    QList<QByteArray> result;
    for (const QString& text : texts)
        result.append(sj(text.toUtf8().constData()));
    return result;
}

// Pager types of the fixture. Waits are extension, number, message, next.
struct PagerTypeRow {
    const char* id;
    const char* kind;
    const char* numMax;
    std::array<const char*, 4> waits;
    const char* flags = "000"; // BellAnoCancel, BellPassService, BellRusuBell
    const char* password = "";
    const char* end = "#";
};

void addBell(BellTable& bell, const PagerTypeRow& row) {
    bell.appendRow({row.id, QByteArray("PAGER") + row.id, "88", row.end, "77", row.numMax, "1", "1", row.kind,
                    row.waits[0], row.waits[1], row.waits[2], row.waits[3], QByteArray(1, row.flags[0]),
                    QByteArray(1, row.flags[1]), row.password, QByteArray(1, row.flags[2])});
}

// One engine on a virtual clock, with its tables, settings and a ProgramDir.
struct Fixture {
    Fixture() {
        state.programDir = dirs.programDir();
        Tables& t = state.tables;
        addBell(t.bell, {"1", "0", "2", {"3", "10", "10", "30"}}); // plain: ABC -> 11/22/33
        addBell(t.bell, {"2", "4", "8", {"2", "5", "6", "7"}});    // digits only
        addBell(t.bell, {"3", "2", "20", {"9", "9", "9", "9"}});   // free-word: A -> 8811
        addBell(t.bell, {"4", "4", "8", {"x", "", "1.5", "4s"}});  // waits that are not numbers
        addBell(t.bell, {"5", "4", "8", {"0", "1", "1", "1"}, "111", "9876"});
        addBell(t.bell, {"6", "4", "8", {"1", "1", "1", "1"}}); // BellKind 4: no such category row
        addBell(t.bell, {"7", "4", "8", {"0", "1", "1", "1"}, "111", "ZQ1:AAAA"}); // password not opened
        // Two plain pager types told apart by their flags, password and end.
        addBell(t.bell, {"8", "0", "2", {"0", "1", "1", "1"}, "111", "5678"});
        addBell(t.bell, {"9", "0", "2", {"0", "1", "1", "1"}, "010", "2222", "B"});
        addBell(t.bell, {"10", "4", "8", {"0", "1", "1", "1"}, "000", "", "#;ATZ"}); // end not dialable
        addBell(t.bell, {"11", "4", "8", {"0", "1", "1", "1"}, "010", "12;4"});      // password not dialable
        t.conv.appendRow({"1", "CONV"});
        t.conv.ConvOrg.last() = ColumnList{"11", "22", "33"};
        t.conv.ConvDst.last() = ColumnList{"A", "B", "C"};
        t.fix.appendRow({"1", "FIX"});
        t.fix.FixOrg.last() = ColumnList{"99"};
        t.fix.FixDst.last() = ColumnList{"ZZZZ"};
        t.kind.appendRow({"0", "K0", "1", "1", "1", "1"});
        t.kind.appendRow({"1", "K1", "2", "2", "2", "2"});
        t.kind.appendRow({"2", "K2", "4", "11", "12", "13"});
        state.settings.StartAtCommand = "ATZ";
        engine.setObserver(&observer);
        engine.setLogClock([] { return QDateTime(QDate(2026, 12, 20), QTime(9, 5, 3)); });
    }

    TransmitOutcome run(const QStringList& messages, const QList<QByteArray>& bellIds,
                        const QList<QByteArray>& numbers, bool reverse = false) {
        QList<QByteArray> names;
        for (qsizetype r = 0; r < bellIds.size(); ++r)
            names.append("N" + QByteArray::number(r + 1));
        return engine.Transmit(bytesList(messages), bellIds, numbers, names, reverse);
    }

    // The log lines after the header.
    QList<QByteArray> logLines() const {
        if (!QFile::exists(dirs.path(QStringLiteral("ZELQA.LOG"))))
            return {};
        QList<QByteArray> lines = dirs.readFile(QStringLiteral("ZELQA.LOG")).split('\n');
        lines.removeLast(); // after the final line end
        for (QByteArray& line : lines)
            line.chop(1); // CR
        return lines.mid(2);
    }

    TempDirs dirs;
    AppState state;
    VirtualClock clock;
    RecordingPort port{clock};
    RecordingObserver observer;
    TransmitEngine engine{state, port, clock};
};

// One letter per delivery, in order: L paged and logged, P paged without a
// log line, U sent unconfirmed (u without a log line), M may have been
// paged, N not paged, - not reached.
QString states(const TransmitOutcome& outcome) {
    QString letters;
    for (const Delivery& d : outcome.deliveries) {
        switch (d.state) {
        case Delivery::State::Paged:
            letters += d.logged ? u8("L") : u8("P");
            break;
        case Delivery::State::Unconfirmed:
            letters += d.logged ? u8("U") : u8("u");
            break;
        case Delivery::State::MaybePaged:
            letters += u8("M");
            break;
        case Delivery::State::NotPaged:
            letters += u8("N");
            break;
        case Delivery::State::NotReached:
            letters += u8("-");
            break;
        }
    }
    return letters;
}

// One call to the digits pager "2" for 0312, message 0120*5, from time t0:
// the seven lines of a call without an extension line.
QStringList digitsCall(qint64 t0, const char* digits = "0120*5") {
    const QList<std::pair<qint64, QString>> steps = {
        {0, u8("ATZ")},       {3000, u8("ATDT0312;")},
        {8000, u8("ATS8=1")}, {9000, u8("ATDT%1,#;").arg(QLatin1String(digits))},
        {15000, u8("ATH0")},  {16000, QString()}};
    QStringList lines;
    for (const auto& [t, line] : steps)
        lines.append(QString::number(t0 + t) + QLatin1Char(' ') + line);
    return lines;
}

// A call to the plain pager "1" (number 5555, waits 10/10) from t0.
QStringList plainCall(qint64 t0, const char* piece) {
    return {QString::number(t0) + u8(" ATZ"),
            QString::number(t0 + 3000) + u8(" ATDT5555;"),
            QString::number(t0 + 13000) + u8(" ATS8=1"),
            QString::number(t0 + 14000) + u8(" ATDT%1,#;").arg(QLatin1String(piece)),
            QString::number(t0 + 24000) + u8(" ATH0"),
            QString::number(t0 + 25000) + u8(" ")};
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void script_data();
    void script();
    void oneCallTellsTheWindowEachStep();
    void countdown_data();
    void countdown();
    void stopping_data();
    void stopping();
    void retryRunsEverythingAgain();
    void unconvertibleRecipientIsSkipped_data();
    void unconvertibleRecipientIsSkipped();
    void undialableRecipientIsSkipped_data();
    void undialableRecipientIsSkipped();
    void pagerTypeIsCopiedWhenItsCallStarts_data();
    void pagerTypeIsCopiedWhenItsCallStarts();
    void passwordIsMaskedForTheWindow();
    void portErrorEndsWithHangUp();
    void sendLogErrorEndsWithHangUp();
    void secondRunIsRefused();
    void outcomeSaysWhatWasNotPaged();
    void pagerTypeWithoutTableIsOneLinePerRecipient_data();
    void pagerTypeWithoutTableIsOneLinePerRecipient();
    void realClockNoticesCancelAtOnce();
    void answerLines_data();
    void answerLines();
    void answersChangeNoLineNorPause_data();
    void answersChangeNoLineNorPause();
    void refusalEndsTheCall_data();
    void refusalEndsTheCall();
    void refusalOfTheSecondPiece();
    void answersKeepThePasswordHidden();
    void silentModem_data();
    void silentModem();
    void finalStatusSaysWhatHappened_data();
    void finalStatusSaysWhatHappened();
};

void TestEngine::script_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<QByteArray>>("bellIds");
    QTest::addColumn<QList<QByteArray>>("numbers");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QString>(
        "settings"); // letters: e extension, p pulse, i INS64, k kinds, o other kind, n no log
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("logLines");

    QTest::newRow("one message, one recipient, one piece")
        << QStringList{u8("0120*5")} << QList<QByteArray>{"2"} << QList<QByteArray>{"0312"} << false
        << QString() << digitsCall(0) << 1;

    // Pieces after the first wait the next-process wait (30 s) first.
    QTest::newRow("11/22/33 in order")
        << QStringList{u8("ABC")} << QList<QByteArray>{"1"} << QList<QByteArray>{"5555"} << false << QString()
        << plainCall(0, "11") + plainCall(56000, "22") + plainCall(112000, "33") << 1;
    QTest::newRow("11/22/33 reversed")
        << QStringList{u8("ABC")} << QList<QByteArray>{"1"} << QList<QByteArray>{"5555"} << true << QString()
        << plainCall(0, "33") + plainCall(56000, "22") + plainCall(112000, "11") << 1;

    // The next-process wait (7 s) of the digits pager comes before the
    // second message; none comes between two recipients.
    QTest::newRow("two messages, one recipient")
        << QStringList{u8("0120*5"), u8("99")} << QList<QByteArray>{"2"} << QList<QByteArray>{"0312"} << false
        << QString() << digitsCall(0) + digitsCall(24000, "99") << 2;
    QTest::newRow("one message, two recipients")
        << QStringList{u8("0120*5")} << QList<QByteArray>{"2", "2"} << QList<QByteArray>{"0312", "0312"}
        << false << QString() << digitsCall(0) + digitsCall(17000) << 2;

    QTest::newRow("extension line, pulse, INS64")
        << QStringList{u8("12")} << QList<QByteArray>{"2"} << QList<QByteArray>{"123456789"} << false
        << u8("epi") << QStringList{u8("0 ATZX3"),     u8("3000 ATS8=2"),     u8("4000 ATDP0,123456789#;"),
                                    u8("9000 ATS8=1"), u8("10000 ATDT12,#;"), u8("16000 ATH0"),
                                    u8("17000 ")}
        << 1;
    QTest::newRow("INS64 alone") << QStringList{u8("12")} << QList<QByteArray>{"2"} << QList<QByteArray>{"77"}
                                 << false << u8("i")
                                 << QStringList{u8("0 ATZ"),          u8("3000 ATDT77#;"), u8("8000 ATS8=1"),
                                                u8("9000 ATDT12,#;"), u8("15000 ATH0"),    u8("16000 ")}
                                 << 1;

    // All three prefixes: "*,", the password and ",", "1,".
    QTest::newRow("prefixes") << QStringList{u8("12")} << QList<QByteArray>{"5"} << QList<QByteArray>{"44"}
                              << false << QString()
                              << QStringList{u8("0 ATZ"),       u8("3000 ATDT44;"),
                                             u8("4000 ATS8=1"), u8("5000 ATDT*,9876,1,12,#;"),
                                             u8("6000 ATH0"),   u8("7000 ")}
                              << 1;

    // UsesWaitKind 1: the free-word pager's BellKind 2 takes the third
    // category's waits (4, 11, 12), not its own nines.
    QTest::newRow("waits of the category")
        << QStringList{u8("A")} << QList<QByteArray>{"3"} << QList<QByteArray>{"66"} << false << u8("ek")
        << QStringList{u8("0 ATZX3"),           u8("3000 ATS8=4"), u8("4000 ATDT0,66;"), u8("15000 ATS8=1"),
                       u8("16000 ATDT8811,#;"), u8("28000 ATH0"),  u8("29000 ")}
        << 1;
    // BellKind 4 names no row of the three categories: the new-row waits
    // 0, 10, 10 apply.
    QTest::newRow("category missing: default waits")
        << QStringList{u8("12")} << QList<QByteArray>{"6"} << QList<QByteArray>{"66"} << false << u8("ek")
        << QStringList{u8("0 ATZX3"),         u8("3000 ATS8=0"), u8("4000 ATDT0,66;"), u8("14000 ATS8=1"),
                       u8("15000 ATDT12,#;"), u8("25000 ATH0"),  u8("26000 ")}
        << 1;
    // Waits "x", "", "1.5", "4s" are not whole numbers: 0, 10, 10, and 30
    // before the second message.
    QTest::newRow("waits not numbers: default waits")
        << QStringList{u8("1"), u8("2")} << QList<QByteArray>{"4"} << QList<QByteArray>{"66"} << false
        << u8("e") << QStringList{u8("0 ATZX3"),         u8("3000 ATS8=0"),    u8("4000 ATDT0,66;"),
                                  u8("14000 ATS8=1"),    u8("15000 ATDT1,#;"), u8("25000 ATH0"),
                                  u8("26000 "),          u8("57000 ATZX3"),    u8("60000 ATS8=0"),
                                  u8("61000 ATDT0,66;"), u8("71000 ATS8=1"),   u8("72000 ATDT2,#;"),
                                  u8("82000 ATH0"),      u8("83000 ")}
        << 2;
    // Another UsesWaitKind keeps the waits in force: on a fresh engine those
    // are the new-row waits, whatever the pager type says.
    QTest::newRow("other wait kind keeps the waits")
        << QStringList{u8("12")} << QList<QByteArray>{"2"} << QList<QByteArray>{"0312"} << false << u8("o")
        << QStringList{u8("0 ATZ"),           u8("3000 ATDT0312;"), u8("13000 ATS8=1"),
                       u8("14000 ATDT12,#;"), u8("24000 ATH0"),     u8("25000 ")}
        << 1;
    QTest::newRow("no send log") << QStringList{u8("0120*5")} << QList<QByteArray>{"2"}
                                 << QList<QByteArray>{"0312"} << false << u8("n") << digitsCall(0) << 0;
}

void TestEngine::script() {
    QFETCH(QStringList, messages);
    QFETCH(QList<QByteArray>, bellIds);
    QFETCH(QList<QByteArray>, numbers);
    QFETCH(bool, reverse);
    QFETCH(QString, settings);
    QFETCH(QStringList, expected);
    QFETCH(int, logLines);

    Fixture f;
    Settings& s = f.state.settings;
    s.UsesExtension = settings.contains(QLatin1Char('e'));
    s.ExtensionNumber = "0";
    s.UsesCommLine = settings.contains(QLatin1Char('p')) ? 1 : 0;
    s.SendINS64WaitCommand = settings.contains(QLatin1Char('i'));
    s.UsesWaitKind = settings.contains(QLatin1Char('k')) ? 1 : settings.contains(QLatin1Char('o')) ? 2 : 0;
    s.OutTransmission = !settings.contains(QLatin1Char('n'));

    const TransmitOutcome outcome = f.run(messages, bellIds, numbers, reverse);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.cancelled);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    QCOMPARE(f.port.lines(), expected);
    // The run ends 1 s after the last line (the end command's pause).
    QCOMPARE(f.clock.tickCount(), f.port.writes.last().first + 1000);

    const QList<QByteArray> log = f.logLines();
    QCOMPARE(log.size(), logLines);
    for (qsizetype i = 0; i < log.size(); ++i) {
        const qsizetype r = bellIds.size() == 1 ? 0 : i;
        const QByteArray name = "N" + QByteArray::number(r + 1);
        const QByteArray tail = name.leftJustified(17, ' ') + numbers.at(r).leftJustified(15, ' ') +
                                sj(messages.at(bellIds.size() == 1 ? i : 0).toUtf8().constData());
        QVERIFY2(log.at(i).endsWith(tail), log.at(i).constData());
    }
    QCOMPARE(QFile::exists(f.dirs.path(QStringLiteral("ZELQA.LOG"))), logLines > 0);
    QCOMPARE(states(outcome), QString(messages.size() * bellIds.size(),
                                      s.OutTransmission ? QLatin1Char('L') : QLatin1Char('P')));
    QVERIFY(!outcome.leftUnsent());
}

void TestEngine::oneCallTellsTheWindowEachStep() {
    Fixture f;
    f.state.settings.UsesExtension = true;
    f.state.settings.ExtensionNumber = "0";
    f.state.settings.EndAtCommand = "ATE";
    QVERIFY(f.run({u8("12"), u8("34")}, {"2"}, {"0312"}).finished);
    const auto call = [](const QString& message) {
        return QStringList{
            u8("name N1 0312"),
            u8("message ") + message,
            u8("at ATZX3"),
            u8("status 開始ＡＴコマンド送信中"),
            u8("at ATS8=2"),
            u8("status 内線発信用ウエイト設定中"),
            u8("at ATDT0,0312;"),
            u8("status ポケベル番号送信中"),
            u8("at ATS8=1"),
            u8("status ウエイト設定中"),
            u8("at ATDT") + message + u8(",#;"),
            u8("status メッセージ送信中"),
            u8("at ATH0"),
            u8("status 切断処理中"),
            u8("at ATE"),
            u8("status 終了ＡＴコマンド送信中"),
        };
    };
    const QStringList expected = QStringList{u8("caption メッセージ送信中"), u8("buttons 110")} +
                                 call(u8("12")) + QStringList{u8("status 待機中")} + call(u8("34")) +
                                 QStringList{u8("buttons 001"), u8("at cleared"), u8("status 送信完了"),
                                             u8("caption メッセージ送信完了")};
    QCOMPARE(f.observer.events, expected);
}

void TestEngine::countdown_data() {
    QTest::addColumn<QList<qint64>>("presses"); // times of "＋" (+1000) or "－" (-1000)
    QTest::addColumn<qint64>("nextLineAt");     // when the line after the number dial is written
    QTest::addColumn<QList<qint64>>("shown");   // the countdown of the number wait

    // The number wait of the plain pager is 10 s, from 3000 to 13000.
    QTest::newRow("no press") << QList<qint64>{} << qint64(13000)
                              << QList<qint64>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    QTest::newRow("plus three times") << QList<qint64>{3500, 3600, 3700} << qint64(16000)
                                      << QList<qint64>{9, 10, 11, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    QTest::newRow("minus twice") << QList<qint64>{-4500, -4600} << qint64(11000)
                                 << QList<qint64>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // Pressed so often that the deadline passes: the wait ends there.
    QTest::newRow("minus past the deadline")
        << QList<qint64>{-5000, -5000, -5000, -5000, -5000, -5000, -5000, -5500} << qint64(5500)
        << QList<qint64>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
}

void TestEngine::countdown() {
    QFETCH(QList<qint64>, presses);
    QFETCH(qint64, nextLineAt);
    QFETCH(QList<qint64>, shown);

    Fixture f;
    f.state.settings.OutTransmission = false;
    QList<qint64> numberWait;
    f.clock.at(3000, [&] { f.observer.remain.clear(); });
    for (const qint64 press : presses)
        f.clock.at(std::abs(press), [&f, press] { f.engine.moveWaitDeadline(press > 0 ? 1000 : -1000); });
    QVERIFY(f.run({u8("A")}, {"1"}, {"5555"}).finished);
    const QStringList lines = f.port.lines();
    QCOMPARE(lines.at(1), u8("3000 ATDT5555;"));
    QCOMPARE(lines.at(2), QString::number(nextLineAt) + u8(" ATS8=1"));

    // The countdown values from the number dial to the next line.
    for (const qint64 s : f.observer.remain) {
        numberWait.append(s);
        if (s == 0)
            break;
    }
    // Merge repeated values (a press shows the same second again).
    QList<qint64> distinct;
    for (const qint64 s : numberWait)
        if (distinct.isEmpty() || distinct.last() != s)
            distinct.append(s);
    QCOMPARE(distinct, shown);
}

void TestEngine::stopping_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("bellId");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<int>("logLines");
    QTest::addColumn<QString>("deliveries"); // see states()

    // "中断" during the number wait: the hang-up at once, nothing after it.
    // Once a message dial has gone out (M) the digits may have reached the
    // pager: the recipient is neither paged nor left unsent.
    QTest::newRow("cancel in the number wait")
        << QStringList{u8("0120*5")} << QByteArray("2") << qint64(4500) << false
        << QStringList{u8("0 ATZ"), u8("3000 ATDT0312;"), u8("4500 ATH0")} << true << 0 << u8("-");
    QTest::newRow("retry in the message wait")
        << QStringList{u8("0120*5")} << QByteArray("2") << qint64(11000) << true
        << QStringList{u8("0 ATZ"), u8("3000 ATDT0312;"), u8("8000 ATS8=1"), u8("9000 ATDT0120*5,#;"),
                       u8("11000 ATH0")}
        << true << 0 << u8("M");
    QTest::newRow("cancel in the start command's pause")
        << QStringList{u8("0120*5")} << QByteArray("2") << qint64(10) << false
        << QStringList{u8("0 ATZ"), u8("10 ATH0")} << true << 0 << u8("-");
    // The end command's pause has no check: its hang-up is written, the
    // recipient is logged and the run ends as finished, with nothing left
    // unsent.
    QTest::newRow("cancel in the end command's pause")
        << QStringList{u8("0120*5")} << QByteArray("2") << qint64(16500) << false
        << digitsCall(0) + QStringList{u8("16500 ATH0")} << false << 1 << u8("L");
    // Before a later piece or message the pause ends with its hang-up, the
    // start command is written, and the check after it stops the run.
    QTest::newRow("cancel before the second piece")
        << QStringList{u8("ABC")} << QByteArray("1") << qint64(30000) << false
        << plainCall(0, "11") + QStringList{u8("30000 ATH0"), u8("30000 ATZ"), u8("30000 ATH0")} << true << 0
        << u8("M");
    QTest::newRow("retry before the second message")
        << QStringList{u8("0120*5"), u8("99")} << QByteArray("2") << qint64(20000) << true
        << digitsCall(0) + QStringList{u8("20000 ATH0"), u8("20000 ATZ"), u8("20000 ATH0")} << true << 1
        << u8("L-");
    // The second message does not convert ("#"): no call is made after the
    // wait, and the stop still counts, though nothing was left unsent.
    QTest::newRow("retry before a message that is not dialled")
        << QStringList{u8("0120*5"), u8("1#")} << QByteArray("2") << qint64(20000) << true
        << digitsCall(0) + QStringList{u8("20000 ATH0")} << true << 1 << u8("LN");
}

void TestEngine::stopping() {
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, bellId);
    QFETCH(qint64, at);
    QFETCH(bool, retry);
    QFETCH(QStringList, expected);
    QFETCH(bool, cancelled);
    QFETCH(int, logLines);
    QFETCH(QString, deliveries);

    Fixture f;
    f.clock.at(at, [&f, retry] { retry ? f.engine.requestRetry() : f.engine.requestCancel(); });
    const TransmitOutcome outcome = f.run(messages, {bellId}, {bellId == "1" ? "5555" : "0312"});
    QCOMPARE(f.port.lines(), expected);
    QCOMPARE(outcome.cancelled, cancelled);
    QCOMPARE(outcome.finished, !(cancelled && retry));
    QCOMPARE(f.logLines().size(), logLines);
    // A stopped run leaves the window as it was: not finished.
    QCOMPARE(f.observer.events.contains(u8("caption メッセージ送信完了")), !cancelled);
    // Every stop ends the pause in progress at once.
    QCOMPARE(f.clock.tickCount(), at);
    QCOMPARE(states(outcome), deliveries);
    QCOMPARE(outcome.leftUnsent(), deliveries.contains(QLatin1Char('-')));
}

void TestEngine::retryRunsEverythingAgain() {
    Fixture f;
    // Retry while the second recipient's number is dialled: the first one has
    // been logged already, and is called and logged again.
    f.clock.at(17000 + 4000, [&f] { f.engine.requestRetry(); });
    const QList<QByteArray> ids{"2", "2"};
    const QList<QByteArray> numbers{"0312", "0312"};
    TransmitOutcome outcome = f.run({u8("0120*5")}, ids, numbers);
    QVERIFY(!outcome.finished);
    QCOMPARE(f.logLines().size(), 1);
    QCOMPARE(f.port.lines().last(), u8("21000 ATH0"));

    f.port.writes.clear();
    f.observer.events.clear();
    outcome = f.run({u8("0120*5")}, ids, numbers);
    QVERIFY(outcome.finished);
    QVERIFY(!f.engine.state().CancelRequested && !f.engine.state().RetryRequested);
    QCOMPARE(f.port.lines(), digitsCall(21000) + digitsCall(38000));
    QCOMPARE(f.logLines().size(), 3);
    QCOMPARE(f.observer.events.first(), u8("caption メッセージ送信中"));
    QCOMPARE(f.observer.events.at(1), u8("buttons 110"));
}

void TestEngine::unconvertibleRecipientIsSkipped_data() {
    QTest::addColumn<QByteArray>("bellId");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pager type unknown")
        << QByteArray("99") << u8("12") << u8("ポケベル種類が登録されていません");
    QTest::newRow("pager type empty") << QByteArray() << u8("12") << u8("ポケベル種類が登録されていません");
    QTest::newRow("character not convertible")
        << QByteArray("2") << u8("1#") << u8("「#」をポケベル種類「PAGER2」の数字に変換できません");
    QTest::newRow("empty message") << QByteArray("2") << QString() << transmittext::reasonEmpty();
    QTest::newRow("password cannot be opened")
        << QByteArray("7") << u8("12") << transmittext::reasonPassword();
}

void TestEngine::unconvertibleRecipientIsSkipped() {
    QFETCH(QByteArray, bellId);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    Fixture f;
    // The second recipient has the digits pager with the same message: only
    // a message that converts for it is dialled.
    const bool secondDialled = !message.isEmpty() && !message.contains(QLatin1Char('#'));
    const TransmitOutcome outcome = f.run({message}, {bellId, "2"}, {"1111", "2222"});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    QVERIFY(!outcome.notPaged.isEmpty());
    QCOMPARE(outcome.notPaged.first().name, QByteArray("N1"));
    QCOMPARE(outcome.notPaged.first().number, QByteArray("1111"));
    QCOMPARE(outcome.notPaged.first().reason, reason);
    QCOMPARE(outcome.notPaged.size(), secondDialled ? 1 : 2);
    QVERIFY(f.observer.events.contains(u8("status ") + reason + u8("。送信しません。")));

    // Nothing is written for the first recipient, and no log line.
    for (const QString& line : f.port.lines())
        QVERIFY2(!line.contains(u8("1111")), qPrintable(line));
    QCOMPARE(f.port.writes.isEmpty(), !secondDialled);
    const QList<QByteArray> log = f.logLines();
    QCOMPARE(log.size(), secondDialled ? 1 : 0);
    if (secondDialled)
        QVERIFY(log.first().contains("N2"));
}

void TestEngine::undialableRecipientIsSkipped_data() {
    QTest::addColumn<QByteArray>("bellId");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("edit"); // conv: a conversion entry holds a command; ext: the extension number
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("hidden"); // never written, never shown
    QTest::addColumn<bool>("secondDialled");

    const QString semicolon = u8("に使えない文字「;」があります");
    QTest::newRow("number with a command")
        << QByteArray("2") << QByteArray("0312;ATS0=1") << u8("12") << QString()
        << u8("ポケベル番号") + semicolon << QByteArray("ATS0") << true;
    QTest::newRow("number with a line break")
        << QByteArray("2") << QByteArray("0312\rATS0=1") << u8("12") << QString()
        << u8("ポケベル番号に使えない文字「改行 (CR)」があります") << QByteArray("ATS0") << true;
    QTest::newRow("number empty") << QByteArray("2") << QByteArray() << u8("12") << QString()
                                  << u8("ポケベル番号がありません") << QByteArray() << true;
    QTest::newRow("number in full-width digits")
        << QByteArray("2") << sj("０３１２") << u8("12") << QString()
        << u8("ポケベル番号に使えない文字「０」があります") << sj("０") << true;
    QTest::newRow("number with a letter that is not DTMF")
        << QByteArray("2") << QByteArray("03e12") << u8("12") << QString()
        << u8("ポケベル番号に使えない文字「e」があります") << QByteArray("03e12") << true;
    QTest::newRow("end characters") << QByteArray("10") << QByteArray("0312") << u8("12") << QString()
                                    << u8("ポケベル種類「PAGER10」の終了文字") + semicolon
                                    << QByteArray(";ATZ") << true;
    // The password's character is not named: the password stays off the screen.
    QTest::newRow("Next Service password")
        << QByteArray("11") << QByteArray("0312") << u8("12") << QString()
        << transmittext::reasonPasswordChars(u8("PAGER11")) << QByteArray("12;4") << true;
    // The plain pager's conversion of "A" is changed to hold a command.
    QTest::newRow("converted digits")
        << QByteArray("1") << QByteArray("5555") << u8("A") << u8("conv")
        << u8("ポケベル種類「PAGER1」の変換結果") + semicolon << QByteArray("ATS0") << false;
    QTest::newRow("extension number") << QByteArray("2") << QByteArray("0312") << u8("12") << u8("ext")
                                      << u8("外線発信番号") + semicolon << QByteArray("ATS0") << false;
}

void TestEngine::undialableRecipientIsSkipped() {
    QFETCH(QByteArray, bellId);
    QFETCH(QByteArray, number);
    QFETCH(QString, message);
    QFETCH(QString, edit);
    QFETCH(QString, reason);
    QFETCH(QByteArray, hidden);
    QFETCH(bool, secondDialled);

    Fixture f;
    if (edit == u8("conv"))
        f.state.tables.conv.ConvOrg.first() = ColumnList{"1;ATS0=1", "22", "33"};
    if (edit == u8("ext")) {
        f.state.settings.UsesExtension = true;
        f.state.settings.ExtensionNumber = "0;ATS0=1";
    }
    const TransmitOutcome outcome = f.run({message}, {bellId, "2"}, {number, "2222"});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    QVERIFY(!outcome.notPaged.isEmpty());
    QCOMPARE(outcome.notPaged.first().number, number);
    QCOMPARE(outcome.notPaged.first().reason, reason);
    QCOMPARE(states(outcome), secondDialled ? u8("NL") : u8("NN"));
    QCOMPARE(outcome.deliveries.first().reason, outcome.notPaged.first().reason);

    // Nothing of the first recipient reaches the modem, the window or the log.
    if (!hidden.isEmpty()) {
        for (const auto& [t, text] : f.port.writes)
            QVERIFY2(!text.contains(hidden), text.constData());
        for (const QString& event : f.observer.events)
            QVERIFY2(!event.startsWith(u8("at ")) || !event.contains(sjis::toUnicode(hidden)),
                     qPrintable(event));
        QVERIFY(!outcome.notPaged.first().reason.contains(u8("12;4")));
    }
    QCOMPARE(f.logLines().size(), secondDialled ? 1 : 0);
    QCOMPARE(f.port.writes.isEmpty(), !secondDialled);
}

void TestEngine::pagerTypeIsCopiedWhenItsCallStarts_data() {
    QTest::addColumn<QString>("edit");
    QTest::newRow("rows exchanged") << u8("exchange");
    QTest::newRow("row deleted") << u8("delete");
    QTest::newRow("table emptied") << u8("clear");
    QTest::newRow("password edited") << u8("password");
}

void TestEngine::pagerTypeIsCopiedWhenItsCallStarts() {
    QFETCH(QString, edit);

    // Pager type "8" (row 7, all three flags, password 5678, end "#") gets
    // "AB" as 11/22; the edit lands in the first piece's message wait, as a
    // settings window's OK would during a pause. Row 8 is pager type "9"
    // (password 2222, end "B").
    Fixture f;
    BellTable& bell = f.state.tables.bell;
    f.clock.at(5500, [&] {
        if (edit == u8("exchange"))
            bell.exchangeRows(7, 8);
        else if (edit == u8("delete"))
            bell.deleteRow(7);
        else if (edit == u8("clear"))
            bell.clear();
        else
            bell.BellPassWord.set(7, "0000");
    });
    const TransmitOutcome outcome = f.run({u8("AB")}, {"8"}, {"5555"});
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    const QStringList expected = {
        u8("0 ATZ"),        u8("3000 ATDT5555;"),
        u8("4000 ATS8=1"),  u8("5000 ATDT*,5678,1,11,#;"),
        u8("6000 ATH0"),    u8("7000 "),
        u8("9000 ATZ"),     u8("12000 ATDT5555;"),
        u8("13000 ATS8=1"), u8("14000 ATDT*,5678,1,22,#;"),
        u8("15000 ATH0"),   u8("16000 "),
    };
    QCOMPARE(f.port.lines(), expected);
    QVERIFY(f.observer.events.contains(u8("at ATDT*,****,1,22,#;")));
    QCOMPARE(states(outcome), u8("L"));
}

void TestEngine::passwordIsMaskedForTheWindow() {
    Fixture f;
    QVERIFY(f.run({u8("12")}, {"5"}, {"44"}).finished);
    QCOMPARE(f.port.lines().at(3), u8("5000 ATDT*,9876,1,12,#;"));
    QVERIFY(f.observer.events.contains(u8("at ATDT*,****,1,12,#;")));
    for (const QString& event : f.observer.events)
        QVERIFY2(!event.contains(u8("9876")), qPrintable(event));
    QVERIFY(!f.dirs.readFile(QStringLiteral("ZELQA.LOG")).contains("9876"));
}

void TestEngine::portErrorEndsWithHangUp() {
    Fixture f;
    f.port.failFrom = 1; // the number dial fails
    const TransmitOutcome outcome = f.run({u8("12")}, {"2"}, {"0312"});
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::Port);
    QCOMPARE(outcome.error, u8("入出力エラー ErrorCode = 5"));
    QVERIFY(outcome.finished);
    // After the failed write: the hang-up, at once, and nothing else.
    QCOMPARE(f.port.lines(), (QStringList{u8("0 ATZ"), u8("3000 ATDT0312;"), u8("3000 ATH0")}));
    QVERIFY(f.logLines().isEmpty());
    QVERIFY(!f.engine.isRunning());
    QCOMPARE(states(outcome), u8("-"));
}

void TestEngine::sendLogErrorEndsWithHangUp() {
    Fixture f;
    f.state.settings.OutTransmissionName = QStringLiteral("../ZELQA.LOG"); // refused: outside ProgramDir
    const TransmitOutcome outcome = f.run({u8("0120*5"), u8("99")}, {"2"}, {"0312"});
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::SendLog);
    // The first message went out: it is paged, only its log line is missing;
    // the second was never called.
    QVERIFY2(
        outcome.error.startsWith(u8("N1 (0312) への送信は済みましたが、送信ログに記録できませんでした。\r")),
        qPrintable(outcome.error));
    QCOMPARE(f.port.lines(), digitsCall(0) + QStringList{u8("17000 ATH0")});
    QCOMPARE(states(outcome), u8("P-"));
    QVERIFY(outcome.leftUnsent());
}

void TestEngine::secondRunIsRefused() {
    Fixture f;
    TransmitOutcome inner;
    f.clock.at(5000, [&] { inner = f.run({u8("99")}, {"2"}, {"7777"}); });
    const TransmitOutcome outer = f.run({u8("0120*5")}, {"2"}, {"0312"});
    QCOMPARE(inner.failure, TransmitOutcome::Failure::Busy);
    QVERIFY(!inner.error.isEmpty());
    QCOMPARE(outer.failure, TransmitOutcome::Failure::None);
    QCOMPARE(f.port.lines(), digitsCall(0));
    QCOMPARE(f.logLines().size(), 1);
}

// What the windows' boxes and zelqa-page's report are made of (their texts:
// tests/widgets/tst_outcomeboxes.cpp).
void TestEngine::outcomeSaysWhatWasNotPaged() {
    Fixture f;
    const TransmitOutcome outcome =
        f.engine.Transmit({"12"}, {"99", "2"}, {"1111", "2222"}, {sj("山田"), "N2"}, false);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    QCOMPARE(notPagedText(outcome.notPaged), u8("山田 (1111)「12」: ポケベル種類が登録されていません"));

    // A port error: the port's message.
    f.port.failFrom = 0;
    const TransmitOutcome failed = f.engine.Transmit({"12"}, {"2"}, {"2222"}, {"N2"}, false);
    QVERIFY(failed.finished);
    QCOMPARE(failed.failure, TransmitOutcome::Failure::Port);
    QCOMPARE(failed.error, u8("入出力エラー ErrorCode = 5"));
    QVERIFY(failed.notPaged.isEmpty());
}

void TestEngine::pagerTypeWithoutTableIsOneLinePerRecipient_data() {
    QTest::addColumn<int>("column"); // 6 BellConv, 7 BellFix
    QTest::addColumn<QString>("reason");
    QTest::newRow("no conversion table") << 6 << u8("ポケベル種類「PAGER1」に変換対応表が選択されていません");
    QTest::newRow("no fixed-phrase table") << 7 << u8("ポケベル種類「PAGER1」に定型文が選択されていません");
}

// A broadcast to three users of a pager type without a table: no converter
// box during the run, one summary line naming the reason for each of them.
void TestEngine::pagerTypeWithoutTableIsOneLinePerRecipient() {
    QFETCH(int, column);
    QFETCH(QString, reason);
    Fixture f;
    BellTable& bell = f.state.tables.bell;
    (column == 6 ? bell.BellConv : bell.BellFix).set(0, "-1");
    const TransmitOutcome outcome =
        f.engine.Transmit({"AB"}, {"1", "1", "1"}, {"1111", "2222", "3333"}, {"N1", "N2", "N3"}, false);
    QVERIFY(outcome.finished);
    QCOMPARE(notPagedText(outcome.notPaged),
             u8("N1 (1111)「AB」: %1\rN2 (2222)「AB」: %1\rN3 (3333)「AB」: %1").arg(reason));
    QVERIFY(f.port.writes.isEmpty());
}

void TestEngine::realClockNoticesCancelAtOnce() {
    // The real clock sleeps in the event loop; "中断" pressed 200 ms into the
    // 3-second pause of the start command must end it right away.
    Fixture f;
    RealClock clock;
    RecordingPort port{clock};
    TransmitEngine engine{f.state, port, clock};
    QTimer::singleShot(200, this, [&engine] { engine.requestCancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    const TransmitOutcome outcome = engine.Transmit({"12"}, {"2"}, {"0312"}, {"N1"}, false);
    QVERIFY(outcome.cancelled);
    QVERIFY2(elapsed.elapsed() < 2500, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(port.writes.size(), 2);
    QCOMPARE(port.writes.last().second, QByteArray("ATH0\r"));
}

void TestEngine::answerLines_data() {
    // "w" a line written, "r" bytes read off the port ("|" separates steps).
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("echo skipped, verbose framing") << u8("wATZ|rATZ\r\r\nOK\r\n") << QStringList{u8("OK")};
    QTest::newRow("split across reads")
        << u8("wATDT0312;|rAT|rDT03|r12;\r|r\r\nNO DIAL|rTONE\r\n") << QStringList{u8("NO DIALTONE")};
    QTest::newRow("numeric, no framing")
        << u8("wATZ|rATZ\r0\r|wATDT1;|rATDT1;\r7\r") << QStringList{u8("0"), u8("7")};
    QTest::newRow("echo after the next line was written")
        << u8("wATDT1234,0120,#;|wATH0|rATDT1234,0120,#;\r\r\nOK\r\nATH0\r\r\nOK\r\n")
        << QStringList{u8("OK"), u8("OK")};
    QTest::newRow("no echo (E0)") << u8("wATE0|wATZ|r\r\nOK\r\n|wATDT1;|r\r\nBUSY\r\n")
                                  << QStringList{u8("OK"), u8("BUSY")};
    QTest::newRow("a line cut short by the next write is kept")
        << u8("wATZ|rATZ\r\r\nOK|wATH0|rATH0\r") << QStringList{u8("OK")};
    QTest::newRow("anything else verbatim") << u8("wATDT1;|r\r\nCONNECT 1200/ARQ\r\n\r\nRING\r\n")
                                            << QStringList{u8("CONNECT 1200/ARQ"), u8("RING")};
}

void TestEngine::answerLines() {
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    AnswerCollector answers;
    for (const QString& op : script.split(QLatin1Char('|'))) {
        const QByteArray bytes = op.mid(1).toLatin1();
        if (op.startsWith(QLatin1Char('w')))
            answers.wrote(bytes + '\r');
        else
            answers.feed(bytes);
    }
    QStringList got;
    for (const QByteArray& line : answers.take())
        got.append(QString::fromLatin1(line));
    QCOMPARE(got, expected);
    QVERIFY(answers.take().isEmpty());
}

// How the scripted modem answers each line: "silent", "ok" (echo and OK at
// once), "late" (echo and OK in two reads, 0.5 s and 0.9 s into each pause).
void TestEngine::answersChangeNoLineNorPause_data() {
    QTest::addColumn<QString>("modem");
    QTest::addColumn<int>("answers");
    QTest::newRow("silent") << u8("silent") << 0;
    QTest::newRow("echo and OK at once") << u8("ok") << 6;
    QTest::newRow("OK split, across pauses") << u8("late") << 6;
}

void TestEngine::answersChangeNoLineNorPause() {
    QFETCH(QString, modem);
    QFETCH(int, answers);
    Fixture f;
    f.port.onWrite = [&](qsizetype, const QByteArray& text) {
        if (modem == u8("ok")) {
            f.port.answers.feed(text + "\r\nOK\r\n");
        } else if (modem == u8("late")) {
            const qint64 now = f.clock.tickCount();
            f.clock.at(now + 500, [&f, text] { f.port.answers.feed(text + "\r\nO"); });
            f.clock.at(now + 900, [&f] { f.port.answers.feed("K\r\n"); });
        }
    };
    const TransmitOutcome outcome = f.run({u8("0120*5")}, {"2"}, {"0312"});
    QCOMPARE(f.port.lines(), digitsCall(0));
    QCOMPARE(f.clock.tickCount(), 17000);
    QCOMPARE(states(outcome), u8("L"));
    QCOMPARE(outcome.deliveries.first().answers, QList<QByteArray>(answers, "OK"));
    QCOMPARE(f.logLines().size(), 1);
}

void TestEngine::refusalEndsTheCall_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qsizetype>("refusedWrite"); // 0 the start command, 1 the dial
    QTest::addColumn<qint64>("answerAfter");     // ms after that line was written
    QTest::addColumn<bool>("ruleOn");
    QTest::addColumn<QStringList>("expected");
    const QStringList dialRefused{u8("0 ATZ"), u8("3000 ATDT0312;"), u8("4001 ATH0"), u8("5001 ")};
    for (const char* code :
         {"ERROR", "NO DIALTONE", "BUSY", "NO CARRIER", "NO ANSWER", "4", "6", "7", "3", "8"})
        QTest::addRow("dial %s", code)
            << QByteArray(code) << qsizetype(1) << qint64(500) << true << dialRefused;
    QTest::newRow("lower case, late in the pause")
        << QByteArray("busy") << qsizetype(1) << qint64(4800) << true
        << QStringList{u8("0 ATZ"), u8("3000 ATDT0312;"), u8("8000 ATH0"), u8("9000 ")};
    const QStringList messageRefused{u8("0 ATZ"),       u8("3000 ATDT0312;"),
                                     u8("8000 ATS8=1"), u8("9000 ATDT0120*5,#;"),
                                     u8("10001 ATH0"),  u8("11001 ")};
    for (const char* code : {"NO CARRIER", "3", "BUSY", "ERROR"})
        QTest::addRow("message dial %s", code)
            << QByteArray(code) << qsizetype(3) << qint64(500) << true << messageRefused;
    QTest::newRow("start command") << QByteArray("ERROR") << qsizetype(0) << qint64(200) << true
                                   << QStringList{u8("0 ATZ"), u8("1001 ATH0"), u8("2001 ")};
    QTest::newRow("start command, numeric") << QByteArray("4") << qsizetype(0) << qint64(200) << true
                                            << QStringList{u8("0 ATZ"), u8("1001 ATH0"), u8("2001 ")};
    QTest::newRow("after the dial's pause: not the dial's")
        << QByteArray("BUSY") << qsizetype(1) << qint64(5200) << true << digitsCall(0);
    QTest::newRow("not a refusal") << QByteArray("CONNECT") << qsizetype(1) << qint64(500) << true
                                   << digitsCall(0);
    QTest::newRow("rule off") << QByteArray("BUSY") << qsizetype(1) << qint64(500) << false << digitsCall(0);
}

void TestEngine::refusalEndsTheCall() {
    QFETCH(QByteArray, answer);
    QFETCH(qsizetype, refusedWrite);
    QFETCH(qint64, answerAfter);
    QFETCH(bool, ruleOn);
    QFETCH(QStringList, expected);
    Fixture f;
    f.state.settings.StopOnModemRefusal = ruleOn;
    QList<QByteArray> shown;
    class AnswerObserver : public RecordingObserver {
    public:
        explicit AnswerObserver(QList<QByteArray>& shown) : m_shown(shown) {}
        void showAnswer(const QByteArray& answer) override { m_shown.append(answer); }

    private:
        QList<QByteArray>& m_shown;
    } observer(shown);
    f.engine.setObserver(&observer);
    f.port.onWrite = [&](qsizetype index, const QByteArray& text) {
        f.port.answers.feed(text); // the echo
        if (index == refusedWrite)
            f.clock.at(f.clock.tickCount() + answerAfter,
                       [&f, answer] { f.port.answers.feed("\r\n" + answer + "\r\n"); });
    };
    const TransmitOutcome outcome = f.run({u8("0120*5")}, {"2"}, {"0312"});
    QCOMPARE(f.port.lines(), expected);
    QCOMPARE(shown, QList<QByteArray>{answer});
    QCOMPARE(outcome.deliveries.first().answers, QList<QByteArray>{answer});
    const bool refused = expected != digitsCall(0);
    QCOMPARE(states(outcome), refused ? u8("N") : u8("L"));
    QCOMPARE(f.logLines().size(), refused ? 0 : 1);
    QCOMPARE(outcome.notPaged.size(), refused ? 1 : 0);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.failure, TransmitOutcome::Failure::None);
    if (refused)
        QVERIFY2(notPagedText(outcome.notPaged).contains(QString::fromLatin1(answer)),
                 qPrintable(notPagedText(outcome.notPaged)));
}

// The second call of a two-piece message is refused: the first went out, but
// the page is incomplete, so the recipient is not logged; the next recipient
// is called at once and logged.
void TestEngine::refusalOfTheSecondPiece() {
    Fixture f;
    int dials = 0;
    f.port.onWrite = [&](qsizetype, const QByteArray& text) {
        if (text == "ATDT5555;\r" && ++dials == 2)
            f.port.answers.feed("BUSY\r");
    };
    const TransmitOutcome outcome = f.run({u8("AB")}, {"1", "1"}, {"5555", "6666"});
    QStringList expected = plainCall(0, "11");
    expected += {u8("56000 ATZ"), u8("59000 ATDT5555;"), u8("59001 ATH0"), u8("60001 ")};
    QStringList second = plainCall(61001, "11") + plainCall(117001, "22");
    second.replaceInStrings(u8("5555"), u8("6666"));
    QCOMPARE(f.port.lines(), expected + second);
    QCOMPARE(states(outcome), u8("NL"));
    QCOMPARE(outcome.notPaged.size(), 1);
    QCOMPARE(outcome.notPaged.first().name, QByteArray("N1"));
    const QList<QByteArray> log = f.logLines();
    QCOMPARE(log.size(), 1);
    QVERIFY(log.first().contains("N2"));
}

// A garbled echo is not taken for one and is shown as an answer: the
// password in it is masked as on the AT-command panel.
void TestEngine::answersKeepThePasswordHidden() {
    Fixture f;
    f.port.onWrite = [&](qsizetype, const QByteArray& text) {
        f.port.answers.feed("~" + text + "\r\nOK\r\n");
    };
    const TransmitOutcome outcome = f.run({u8("0120")}, {"5"}, {"0312"});
    QCOMPARE(states(outcome), u8("L"));
    const QByteArray answers = outcome.deliveries.first().answers.join('|');
    QVERIFY2(answers.contains("~ATDT*,****,1,0120,#;"), answers.constData());
    QVERIFY(!answers.contains("9876"));
}

// Not a byte back during the start command's pause: with the rule on the run
// ends before the dial, naming the device; with it off the page goes out and
// is reported unconfirmed. A port without a receive side cannot tell.
void TestEngine::silentModem_data() {
    QTest::addColumn<bool>("receives");
    QTest::addColumn<bool>("echoes");
    QTest::addColumn<bool>("ruleOn");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("deliveries");
    QTest::addColumn<TransmitOutcome::Failure>("failure");
    using F = TransmitOutcome::Failure;
    QTest::newRow("silent, rule on") << true << false << true << QStringList{u8("0 ATZ"), u8("3000 ATH0")}
                                     << u8("-") << F::SilentModem;
    QTest::newRow("silent, rule off") << true << false << false << digitsCall(0) << u8("U") << F::None;
    QTest::newRow("echo only, rule on") << true << true << true << digitsCall(0) << u8("L") << F::None;
    QTest::newRow("echo only, rule off") << true << true << false << digitsCall(0) << u8("L") << F::None;
    QTest::newRow("no receive side") << false << false << true << digitsCall(0) << u8("L") << F::None;
}

void TestEngine::silentModem() {
    QFETCH(bool, receives);
    QFETCH(bool, echoes);
    QFETCH(bool, ruleOn);
    QFETCH(QStringList, expected);
    QFETCH(QString, deliveries);
    QFETCH(TransmitOutcome::Failure, failure);
    Fixture f;
    f.state.settings.StopOnModemRefusal = ruleOn;
    f.port.receives = receives;
    if (echoes)
        f.port.onWrite = [&f](qsizetype, const QByteArray& text) { f.port.answers.feed(text); };
    const TransmitOutcome outcome = f.run({u8("0120*5")}, {"2"}, {"0312"});
    QCOMPARE(f.port.lines(), expected);
    QCOMPARE(states(outcome), deliveries);
    QCOMPARE(outcome.failure, failure);
    QCOMPARE(f.logLines().size(), deliveries == u8("-") ? 0 : 1);
    if (failure == TransmitOutcome::Failure::SilentModem) {
        QVERIFY2(outcome.error.contains(u8("/dev/ttyTEST0")), qPrintable(outcome.error));
        QCOMPARE(f.port.releases, 1);
    } else {
        QCOMPARE(f.port.releases, 0);
    }
    if (deliveries == u8("U"))
        QCOMPARE(reasonCode(outcome.deliveries.first().why), u8("unconfirmed"));
}

// The last status of a run that went through says how many were paged.
void TestEngine::finalStatusSaysWhatHappened_data() {
    QTest::addColumn<QList<QByteArray>>("numbers");
    QTest::addColumn<QList<QByteArray>>("busy"); // numbers whose dial the modem refuses
    QTest::addColumn<QString>("status");
    QTest::newRow("all paged") << QList<QByteArray>{"0312", "0313"} << QList<QByteArray>{}
                               << u8("status 送信完了");
    QTest::newRow("some not paged") << QList<QByteArray>{"0312", "0313"} << QList<QByteArray>{"0313"}
                                    << u8("status 一部送信しませんでした（2 件中 1 件）");
    QTest::newRow("none paged") << QList<QByteArray>{"0312", "0313"} << QList<QByteArray>{"0312", "0313"}
                                << u8("status 送信しませんでした（2 件すべて）");
    QTest::newRow("the only one not paged")
        << QList<QByteArray>{"0312"} << QList<QByteArray>{"0312"} << u8("status 送信しませんでした");
}

void TestEngine::finalStatusSaysWhatHappened() {
    QFETCH(QList<QByteArray>, numbers);
    QFETCH(QList<QByteArray>, busy);
    QFETCH(QString, status);
    Fixture f;
    f.port.onWrite = [&](qsizetype, const QByteArray& text) {
        for (const QByteArray& number : busy)
            if (text == "ATDT" + number + ";\r")
                f.port.answers.feed("BUSY\r\n");
    };
    QList<QByteArray> ids(numbers.size(), "2");
    f.run({u8("0120*5")}, ids, numbers);
    QStringList statuses = f.observer.events.filter(QRegularExpression(u8("^status")));
    QCOMPARE(statuses.last(), status);
    QVERIFY(f.observer.events.contains(u8("caption メッセージ送信完了")));
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
