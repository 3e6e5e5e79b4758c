// The boxes the windows show for what the converter, the data sets, the
// engine and the port return: kind, text and buttons, in order.

#include "widgets/outcomeboxes.h"

#include "modem/comm.h"
#include "store/appstate.h"
#include "recordingport.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QTest>

#include <thread>

namespace {

const QString kNoConvText =
    u8("選択されたポケベルまたは、ユーザ使用のポケベルには変換対応表が選択されていません。\r\r"
       "                  ｢ポケベル設定｣で変換対応表の設定を下さい。");
const QString kNoFixText =
    u8("選択されたポケベルまたは、ユーザ使用のポケベルには定型文が選択されていません。\r\r"
       "                 ｢ポケベル設定｣で定型文の設定を下さい。");

NotPaged notPaged(const char* name, const char* reason) {
    return {name, "0312", "12", u8(reason), DeliveryReason::Unconvertible};
}

TransmitOutcome outcomeOf(TransmitOutcome::Failure failure, const QString& error, bool finished,
                          const QList<NotPaged>& notPaged) {
    TransmitOutcome outcome;
    outcome.failure = failure;
    outcome.error = error;
    outcome.finished = finished;
    outcome.notPaged = notPaged;
    return outcome;
}

} // namespace

class TestOutcomeBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversionBoxes_data();
    void conversionBoxes();
    void reloadBoxes();
    void transmitBoxes_data();
    void transmitBoxes();
    void transmitBoxesOfARun();
    void portErrorsFromTheWatchThread();
};

void TestOutcomeBoxes::conversionBoxes_data() {
    QTest::addColumn<ConvertFailure>("failure");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("no conversion table") << ConvertFailure::NoConversionTable << QStringList{kNoConvText};
    QTest::newRow("no fixed-phrase table") << ConvertFailure::NoFixedPhraseTable << QStringList{kNoFixText};
    // The others are shown in the windows' panels ("ERROR"), not in a box.
    for (const auto& [failure, name] : {std::pair{ConvertFailure::None, "none"},
                                        {ConvertFailure::NoPagerType, "no pager type"},
                                        {ConvertFailure::NoMethod, "no method"},
                                        {ConvertFailure::Unconvertible, "unconvertible"}})
        QTest::newRow(name) << failure << QStringList{};
}

void TestOutcomeBoxes::conversionBoxes() {
    QFETCH(ConvertFailure, failure);
    QFETCH(QStringList, texts);
    BoxRecorder boxes;
    ShowConversionBox(failure);
    QCOMPARE(boxes.texts(), texts);
    for (const BoxRecorder::Box& box : boxes.boxes()) {
        QCOMPARE(box.kind, BoxKind::Error);
        QCOMPARE(box.buttons, BoxButtons::Ok);
    }
}

// One error box per missing file in load order, then the password warning;
// the error that ended a reload is left to the window that knows what it
// means.
void TestOutcomeBoxes::reloadBoxes() {
    ReloadOutcome outcome;
    outcome.missing = {{Error::Kind::NotFound, u8("[BELL.ZDF] ファイルが見つかりませんでした。")},
                       {Error::Kind::NotFound, u8("[USER.ZDF] ファイルが見つかりませんでした。")}};
    outcome.passwordWarning = u8("パスワードを読み出せません");
    BoxRecorder boxes;
    ShowReloadBoxes(outcome);
    QCOMPARE(boxes.texts(), (QStringList{outcome.missing.at(0).message, outcome.missing.at(1).message,
                                         outcome.passwordWarning}));
    QCOMPARE(boxes.boxes().at(0).kind, BoxKind::Error);
    QCOMPARE(boxes.boxes().at(1).kind, BoxKind::Error);
    QCOMPARE(boxes.boxes().at(2).kind, BoxKind::Warning);

    boxes.clear();
    ShowReloadBoxes({Error{Error::Kind::Io, u8("[Convert.ZDF] 読み込めません")}, {}, {}});
    QVERIFY(boxes.boxes().isEmpty());
}

void TestOutcomeBoxes::transmitBoxes_data() {
    using F = TransmitOutcome::Failure;
    QTest::addColumn<TransmitOutcome>("outcome");
    QTest::addColumn<QList<BoxKind>>("kinds");
    QTest::addColumn<QStringList>("texts");
    const QList<NotPaged> two = {notPaged("A", "理由1"), notPaged("B", "理由2")};
    const QString list =
        u8("次の呼出し先には送信しませんでした。\r\rA (0312)「12」: 理由1\rB (0312)「12」: 理由2");
    QTest::newRow("all paged") << outcomeOf(F::None, {}, true, {}) << QList<BoxKind>{} << QStringList{};
    QTest::newRow("not paged") << outcomeOf(F::None, {}, true, two) << QList<BoxKind>{BoxKind::Warning}
                               << QStringList{list};
    // A retry runs again: the list comes with the run that is over.
    QTest::newRow("not paged, retry")
        << outcomeOf(F::None, {}, false, two) << QList<BoxKind>{} << QStringList{};
    QTest::newRow("port error, then the list")
        << outcomeOf(F::Port, u8("入出力エラー"), true, two)
        << QList<BoxKind>{BoxKind::Error, BoxKind::Warning} << QStringList{u8("入出力エラー"), list};
    QTest::newRow("send-log error") << outcomeOf(F::SendLog, u8("ログ"), true, {})
                                    << QList<BoxKind>{BoxKind::Error} << QStringList{u8("ログ")};
    QTest::newRow("lists do not match") << outcomeOf(F::Input, u8("一覧"), true, {})
                                        << QList<BoxKind>{BoxKind::Error} << QStringList{u8("一覧")};
    QTest::newRow("silent modem") << outcomeOf(F::SilentModem, u8("応答しません"), true, {})
                                  << QList<BoxKind>{BoxKind::Error} << QStringList{u8("応答しません")};
    // A refused second run wrote nothing: its warning alone.
    QTest::newRow("second run refused") << outcomeOf(F::Busy, u8("送信中"), true, two)
                                        << QList<BoxKind>{BoxKind::Warning} << QStringList{u8("送信中")};
}

void TestOutcomeBoxes::transmitBoxes() {
    QFETCH(TransmitOutcome, outcome);
    QFETCH(QList<BoxKind>, kinds);
    QFETCH(QStringList, texts);
    BoxRecorder boxes;
    ShowTransmitOutcome(outcome);
    QCOMPARE(boxes.texts(), texts);
    QList<BoxKind> shown;
    for (const BoxRecorder::Box& box : boxes.boxes())
        shown.append(box.kind);
    QCOMPARE(shown, kinds);
    // The timed calls keep the same texts.
    QCOMPARE(transmitOutcomeTexts(outcome), texts);
}

// A run of a real engine: a recipient of an unknown pager type, then a port
// that fails.
void TestOutcomeBoxes::transmitBoxesOfARun() {
    TempDirs dirs;
    AppState state;
    state.programDir = dirs.programDir();
    state.tables.bell.appendRow(
        {"2", "P", "", "#", "", "8", "-1", "-1", "4", "0", "1", "1", "1", "0", "0", "", "0"});
    state.settings.OutTransmission = false;
    VirtualClock clock;
    RecordingPort port{clock};
    TransmitEngine engine{state, port, clock};
    BoxRecorder boxes;

    ShowTransmitOutcome(engine.Transmit({"12"}, {"99", "2"}, {"1111", "2222"}, {sj("山田"), "N2"}, false));
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().kind, BoxKind::Warning);
    QCOMPARE(
        boxes.texts().first(),
        u8("次の呼出し先には送信しませんでした。\r\r山田 (1111)「12」: ポケベル種類が登録されていません"));

    // A port error: one error box with the port's message.
    boxes.clear();
    port.failFrom = 0;
    ShowTransmitOutcome(engine.Transmit({"12"}, {"2"}, {"2222"}, {"N2"}, false));
    QCOMPARE(boxes.texts(), QStringList{u8("入出力エラー ErrorCode = 5")});
    QCOMPARE(boxes.boxes().first().kind, BoxKind::Error);
}

// The port reports a failed handler from its watch thread; the box comes on
// the user-interface thread.
void TestOutcomeBoxes::portErrorsFromTheWatchThread() {
    BoxRecorder boxes;
    TComm comm;
    showPortErrorsOf(comm);
    std::thread watch([&comm] { Q_EMIT comm.errorOccurred(u8("受信処理の失敗")); });
    watch.join();
    QVERIFY(boxes.boxes().isEmpty()); // not from the watch thread itself
    QTRY_COMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().kind, BoxKind::Error);
    QCOMPARE(boxes.texts(), QStringList{u8("受信処理の失敗")});
}

QTEST_MAIN(TestOutcomeBoxes)
#include "tst_outcomeboxes.moc"
