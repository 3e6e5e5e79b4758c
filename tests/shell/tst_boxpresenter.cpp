// The widget box: caption, icon, buttons and line breaks of each kind, and
// the answer each way of ending the box gives. Boxes are shown modelessly
// here and ended with keys, so nothing waits on a modal loop.

#include "shell/boxpresenter.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Builds message boxes with buildMessageBox and checks them as widgets, without running them. The
// first tests read the properties of a box that is never shown: caption, icon, buttons, text. The
// last one shows the box, ends it by key or by closing, and then asks answerOf what the user
// chose. answerOf is given the button set as well as the box, and for a box with OK alone every
// way out tested here counts as OK.
class TestBoxPresenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void buttons_data();
    void buttons();
    void lineBreaksAndPlainText();
    void answers_data();
    void answers();
};

void TestBoxPresenter::kinds_data() {
    QTest::addColumn<BoxKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("warning") << BoxKind::Warning << QString::fromUtf8("警告") << QMessageBox::Warning;
    QTest::newRow("error") << BoxKind::Error << QString::fromUtf8("ｴﾗｰ") << QMessageBox::Critical;
    QTest::newRow("information") << BoxKind::Information << QString::fromUtf8("情報")
                                 << QMessageBox::Information;
    QTest::newRow("confirmation") << BoxKind::Confirmation << QString::fromUtf8("確認")
                                  << QMessageBox::Question;
}

void TestBoxPresenter::kinds() {
    QFETCH(BoxKind, kind);
    QFETCH(QString, caption);
    QFETCH(QMessageBox::Icon, icon);
    auto box = buildMessageBox(kind, QStringLiteral("x"), BoxButtons::Ok);
    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(box->icon(), icon);
}

void TestBoxPresenter::buttons_data() {
    QTest::addColumn<BoxButtons>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("ok") << BoxButtons::Ok << QStringList{QStringLiteral("OK")};
    QTest::newRow("ok-cancel") << BoxButtons::OkCancel
                               << QStringList{QStringLiteral("OK"), QString::fromUtf8("ｷｬﾝｾﾙ")};
}

void TestBoxPresenter::buttons() {
    QFETCH(BoxButtons, buttons);
    QFETCH(QStringList, texts);
    auto box = buildMessageBox(BoxKind::Confirmation, QStringLiteral("x"), buttons);
    QStringList shown;
    for (QAbstractButton* b : box->buttons())
        shown.append(b->text());
    // Both lists are sorted, so the order in which buttons() returns them does not matter.
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
    // OK is the default in both sets, which is why Enter answers OK in the answers test.
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("OK"));
    // Escape needs a button to stand for: the cancel button where there is one, otherwise the only
    // button, OK.
    QCOMPARE(box->escapeButton()->text(),
             texts.size() == 1 ? QStringLiteral("OK") : QString::fromUtf8("ｷｬﾝｾﾙ"));
}

void TestBoxPresenter::lineBreaksAndPlainText() {
    // The lone carriage return has to become a line feed, and the tags have to stay visible as
    // typed, which the plain text format checked below ensures.
    auto box = buildMessageBox(BoxKind::Error, QString::fromUtf8("一行目\r<b>二行目</b>"), BoxButtons::Ok);
    QCOMPARE(box->text(), QString::fromUtf8("一行目\n<b>二行目</b>"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
}

void TestBoxPresenter::answers_data() {
    QTest::addColumn<BoxButtons>("buttons");
    QTest::addColumn<int>("key"); // 0: close the window
    QTest::addColumn<BoxAnswer>("answer");
    QTest::newRow("ok-cancel enter") << BoxButtons::OkCancel << int(Qt::Key_Return) << BoxAnswer::Ok;
    // With two buttons, Escape and closing the window both mean Cancel.
    QTest::newRow("ok-cancel escape") << BoxButtons::OkCancel << int(Qt::Key_Escape) << BoxAnswer::Cancel;
    QTest::newRow("ok-cancel closed") << BoxButtons::OkCancel << 0 << BoxAnswer::Cancel;
    // With OK alone there is nothing to cancel, so the same two ways give OK.
    QTest::newRow("ok escape") << BoxButtons::Ok << int(Qt::Key_Escape) << BoxAnswer::Ok;
    QTest::newRow("ok closed") << BoxButtons::Ok << 0 << BoxAnswer::Ok;
}

void TestBoxPresenter::answers() {
    QFETCH(BoxButtons, buttons);
    QFETCH(int, key);
    QFETCH(BoxAnswer, answer);
    auto box = buildMessageBox(BoxKind::Confirmation, QStringLiteral("x"), buttons);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // Key 0 is no key press but the mark for closing the window, as its close button would.
    if (key)
        QTest::keyClick(box.get(), Qt::Key(key));
    else
        box->close();
    // The box must have ended before its answer is read.
    QVERIFY(!box->isVisible());
    QCOMPARE(answerOf(*box, buttons), answer);
}

QTEST_MAIN(TestBoxPresenter)
#include "tst_boxpresenter.moc"
