// The parts the call windows are composed of: the typed field's one rule
// (accepted, refused and given back, the program's own text, the history
// list), and the preview panel with the reverse box it shows and hides.

#include "boxrecorder.h"
#include "testsupport.h"

#include "store/sjis.h"
#include "widgets/callform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class TestCallForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedField();
    void previewPanel();
};

void TestCallForm::typedField() {
    BoxRecorder boxes;
    QComboBox combo;
    combo.setEditable(true);
    TypedField field(&combo);
    QSignalSpy edited(&field, &TypedField::edited);

    combo.setEditText(u8("ｱ山"));
    QCOMPARE(edited.size(), 1);
    QCOMPARE(field.bytes(), sj("ｱ山"));
    QCOMPARE(field.text(), u8("ｱ山"));

    // A character Shift-JIS cannot hold: a warning names it, the field gets
    // its last accepted text back, nothing is taken.
    combo.setEditText(u8("ｱ山😀"));
    QCOMPARE(edited.size(), 1);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().kind, BoxKind::Warning);
    QVERIFY(boxes.boxes().first().text.contains(u8("😀")));
    QCOMPARE(combo.currentText(), u8("ｱ山"));
    QCOMPARE(field.bytes(), sj("ｱ山"));

    // The program's own text and a history fill are no edits, and the
    // history fills the list, never the text.
    field.setBytes(sj("ﾃｽﾄ"));
    std::array<QByteArray, 10> history;
    history[0] = "0312345678";
    field.showHistory(history);
    QCOMPARE(edited.size(), 1);
    QCOMPARE(combo.currentText(), u8("ﾃｽﾄ"));
    QCOMPARE(combo.count(), 1);
    field.append("1");
    QCOMPARE(field.bytes(), sj("ﾃｽﾄ1"));
    QCOMPARE(combo.currentText(), u8("ﾃｽﾄ1"));

    // While the window fills itself, edits are passed over unchecked.
    bool taking = false;
    field.setTaking([&] { return taking; });
    combo.setEditText(u8("x\ty"));
    QCOMPARE(edited.size(), 1);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(field.bytes(), sj("ﾃｽﾄ1"));
    taking = true;
    combo.setEditText(u8("x\tz"));
    QCOMPARE(boxes.boxes().size(), 2);
    QCOMPARE(combo.currentText(), u8("ﾃｽﾄ1"));
}

void TestCallForm::previewPanel() {
    QWidget window;
    auto* code = new QLabel(&window);
    auto* status = new QLabel(&window);
    auto* count = new QLabel(&window);
    ReverseBox reverse(new QCheckBox(&window));
    PreviewPanel panel(code, status, count, &reverse);
    window.show();
    using S = callinput::Preview::State;
    const auto preview = [](S state, const char* statusText, bool red, QByteArray codeText, bool pieces) {
        callinput::Preview p;
        p.state = state;
        p.status = u8(statusText);
        p.statusRed = red;
        p.code = codeText;
        p.sendCount = codeText.isEmpty() ? QString() : QString::number(codeText.count('/') + 1);
        p.pieces = pieces;
        return p;
    };

    panel.show(preview(S::Converted, "4/40", false, "12/34", true));
    QCOMPARE(code->text(), u8("12/34"));
    QCOMPARE(status->text(), u8("4/40"));
    QCOMPARE(count->text(), u8("2"));
    QVERIFY(reverse.isShown());
    reverse.box()->setChecked(true);

    // No message or no pager type: the code panel keeps what it showed.
    panel.show(preview(S::NoMessage, "", false, {}, false));
    QCOMPARE(code->text(), u8("12/34"));
    QVERIFY(status->text().isEmpty());
    QVERIFY(count->text().isEmpty());
    QVERIFY(reverse.isChecked());
    panel.show(preview(S::NoBell, "ERROR", true, {}, false));
    QCOMPARE(code->text(), u8("12/34"));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(Qt::red));

    // One piece hides the reverse box, unchecked; an error empties the code.
    panel.show(preview(S::Converted, "2/40", false, "12", false));
    QVERIFY(!reverse.isShown());
    QVERIFY(!reverse.isChecked());
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(Qt::black));
    panel.show(preview(S::Error, "ERROR", true, {}, false));
    QVERIFY(!panel.hasCode());
    QCOMPARE(status->text(), u8("ERROR"));
    // Hidden, the box keeps its place in the layout.
    QVERIFY(reverse.box()->sizePolicy().retainSizeWhenHidden());
}

QTEST_MAIN(TestCallForm)
#include "tst_callform.moc"
