// The typed-input rules the call windows share: the preview built from its
// own conversion's count, the fixed-phrase list, the typed text kept.

#include "widgets/callinput.h"
#include "widgets/outcomeboxes.h"

#include "convert/converter.h"
#include "widgets/dialogs.h"
#include "callfixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace callfixture;

class TestCallInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preview_data();
    void preview();
    void previewIgnoresAnotherConversionsCount();
    void previewOfPagerTypeWithoutTable();
    void phrases();
    void historyOnlyPicked();
};

void TestCallInput::preview_data() {
    QTest::addColumn<int>("bellRow");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("sendCount");
    QTest::addColumn<bool>("pieces");
    using S = callinput::Preview::State;
    QTest::newRow("no message") << 0 << QByteArray() << int(S::NoMessage) << QString() << false
                                << QByteArray() << QString() << false;
    QTest::newRow("no pager type") << -1 << QByteArray("A") << int(S::NoBell) << u8("ERROR") << true
                                   << QByteArray() << QString() << false;
    QTest::newRow("one piece") << 0 << QByteArray("A") << int(S::Converted) << u8("2/2") << false
                               << QByteArray("11") << u8("1") << false;
    // A is 11 and B is 22, four digits against a maximum of 2, hence two pieces. The "/" between
    // them in the code is not counted.
    QTest::newRow("two pieces") << 0 << QByteArray("AB") << int(S::Converted) << u8("4/2") << false
                                << QByteArray("11/22") << u8("2") << true;
    // The count is the conversion's own, not the length of the code: 6 is expected here beside a
    // code of four digits.
    QTest::newRow("phrase") << 1 << sj("ｵﾊﾖｳA") << int(S::Converted) << u8("6/20") << false
                            << QByteArray("1211") << u8("1") << false;
    // One character missing from the conversion table fails the whole message; the 11 for A is not
    // shown as a partial code.
    QTest::newRow("does not convert") << 0 << QByteArray("AX") << int(S::Error) << u8("ERROR") << true
                                      << QByteArray() << QString() << false;
    // No method: nothing counted, nothing to send.
    QTest::newRow("no method") << 2 << QByteArray("A") << int(S::Error) << u8("ERROR") << true << QByteArray()
                               << QString() << false;
}

void TestCallInput::preview() {
    QFETCH(int, bellRow);
    QFETCH(QByteArray, message);
    QFETCH(int, state);
    QFETCH(QString, status);
    QFETCH(bool, red);
    QFETCH(QByteArray, code);
    QFETCH(QString, sendCount);
    QFETCH(bool, pieces);
    Tables tables;
    fillTables(tables);
    const callinput::Preview p = callinput::previewMessage(tables, bellRow, message);
    QCOMPARE(int(p.state), state);
    QCOMPARE(p.status, status);
    QCOMPARE(p.statusRed, red);
    QCOMPARE(p.code, code);
    QCOMPARE(p.sendCount, sendCount);
    QCOMPARE(p.pieces, pieces);
}

void TestCallInput::previewIgnoresAnotherConversionsCount() {
    Tables tables;
    fillTables(tables);
    // ConvertMessage takes the pager type's id, not its row: "2" is row 1, with room for 20. Four
    // times 11 makes the 8.
    ConvertMessage(tables, "2", "AAAA"); // leaves ConvertedLength at 8
    QCOMPARE(ConvertedLength, 8);
    // A count left over from the call above would read "8/2" here.
    QCOMPARE(callinput::previewMessage(tables, 0, "A").status, u8("2/2"));
    // And a pager type that counts nothing does not show that 8 either.
    QCOMPARE(callinput::previewMessage(tables, 2, "A").status, u8("ERROR"));
}

void TestCallInput::previewOfPagerTypeWithoutTable() {
    Tables tables;
    fillTables(tables);
    BoxRecorder boxes;
    const callinput::Preview p = callinput::previewMessage(tables, 3, "A");
    // The converter's own box, which the window shows from the preview's
    // failure; then an empty code with a count of 0.
    QVERIFY(boxes.boxes().isEmpty());
    ShowConversionBox(p.failure);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(int(p.state), int(callinput::Preview::State::Converted));
    QCOMPARE(p.status, u8("0/20"));
    QVERIFY(p.code.isEmpty());
    QVERIFY(p.sendCount.isEmpty());
}

void TestCallInput::phrases() {
    Tables tables;
    fillTables(tables);
    QComboBox combo;
    // Connected before the first fill, so that filling the list is itself watched.
    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
    callinput::fillPhrases(&combo, tables, 0);
    // The list shows code and phrase in table order, while chosenPhrase gives back the phrase
    // alone, in Shift-JIS.
    QCOMPARE(items(&combo), (QStringList{u8("[12] ｵﾊﾖｳ"), u8("[34] ｵﾔｽﾐ")}));
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(callinput::chosenPhrase(&combo), sj("ｵﾊﾖｳ"));
    // No pager type, or one without a phrase table: an empty list.
    tables.bell.BellFix.set(1, "8");
    // The two phrases of the earlier fill must go as well, or the combo box would offer codes this
    // pager type lacks.
    callinput::fillPhrases(&combo, tables, 1);
    QCOMPARE(combo.count(), 0);
    QVERIFY(callinput::chosenPhrase(&combo).isEmpty());
    callinput::fillPhrases(&combo, tables, -1);
    QCOMPARE(combo.count(), 0);
    // Covers all three fills: the index went from -1 to 0 and back, which a combo box normally
    // signals, so fillPhrases has to keep it quiet.
    QCOMPARE(changed.size(), 0);
}

// Typed over entries that start the same or differ only in case, through
// Enter and leaving the field, the text stays as typed; an entry picked from
// the drop-down list replaces it.
void TestCallInput::historyOnlyPicked() {
    QWidget window;
    auto* combo = new QComboBox(&window);
    auto* other = new QLineEdit(&window);
    combo->setEditable(true);
    fillHistory(combo, QList<QByteArray>{sj("0312345678[山田]"), "0312", "ab"});
    callinput::keepTypedText(combo);
    window.show();
    typeKeys(combo, u8("031"));
    QCOMPARE(combo->currentText(), u8("031"));
    typeKeys(combo, u8("AB"));
    other->setFocus();
    QCOMPARE(combo->currentText(), u8("AB"));
    QCOMPARE(combo->count(), 3);

    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(combo->currentText(), u8("0312345678[山田]"));
}

// phrases() creates a QComboBox, which needs the application object this macro sets up.
QTEST_MAIN(TestCallInput)
#include "tst_callinput.moc"
