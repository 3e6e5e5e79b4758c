// The boxes the windows show for what the converter, the data sets, the
// engine and the port return: kind, text and buttons, in order.

#include "widgets/outcomeboxes.h"

#include "testsupport.h"

#include <QTest>

namespace {

const QString kNoConvText =
    u8("選択されたポケベルまたは、ユーザ使用のポケベルには変換対応表が選択されていません。\r\r"
       "                  ｢ポケベル設定｣で変換対応表の設定を下さい。");
const QString kNoFixText =
    u8("選択されたポケベルまたは、ユーザ使用のポケベルには定型文が選択されていません。\r\r"
       "                 ｢ポケベル設定｣で定型文の設定を下さい。");

} // namespace

class TestOutcomeBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversionBoxes_data();
    void conversionBoxes();
    void reloadBoxes();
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

QTEST_MAIN(TestOutcomeBoxes)
#include "tst_outcomeboxes.moc"
