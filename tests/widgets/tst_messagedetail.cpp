// The progress window: its controls, what a run shows in it, and its buttons
// acting on the engine (on a virtual clock, so the pauses take no time).

#include "widgets/tfrmmessagedetail.h"
#include "widgets/windowbasics.h"
#include "store/appstate.h"
#include "fakewindowhost.h"
#include "recordingport.h"
#include "screenreader.h"
#include "boxrecorder.h"
#include "testsupport.h"
#include "backslashcheck.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

// A digits-only pager with the Next Service password 9876 and waits
// 0 / 5 / 6 / 7: a call writes its start command at 0, the number dial at
// 3000, "ATS8=1" at 8000, the message at 9000, "ATH0" at 15000 and the end
// command at 16000, and ends at 17000.
struct Fixture {
    Fixture() {
        state.programDir = dirs.programDir();
        state.tables.bell.appendRow(
            {"1", "P", "", "#", "", "8", "-1", "-1", "4", "0", "5", "6", "7", "0", "1", "9876", "0"});
        state.settings.StartAtCommand = "ATZ";
        state.settings.OutTransmission = false;
        engine.setObserver(&window);
    }
    TransmitOutcome run() { return engine.Transmit({"0120"}, {"1"}, {"0312"}, {sj("山田")}, false); }

    template <class T> T* find(const char* name) {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    QString text(const char* name) { return find<QLabel>(name)->text(); }
    void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    QString buttons() {
        return QString::number(find<QPushButton>("RetryBtn")->isEnabled()) +
               QString::number(find<QPushButton>("CanselBtn")->isEnabled()) +
               QString::number(find<QPushButton>("CloseBtn")->isEnabled());
    }

    TempDirs dirs;
    BoxRecorder boxes;
    AppState state;
    VirtualClock clock;
    RecordingPort port{clock};
    TransmitEngine engine{state, port, clock};
    FakeWindowHost host{state, engine};
    TfrmMessageDetail window{host};
};

} // namespace

class TestMessageDetail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controls();
    void showsTheRunAsItGoes();
    void finishedRun();
    void cancelStopsAndCloses();
    void retryKeepsTheWindow();
    void plusAndMinusMoveTheWait();
    void closeStaysEnabledAfterTheRunsBox();
    void closeHangsUp();
    void failedHangUpKeepsTheWindowOpen();
    void closeBoxOnlyHides();
    void everyControlInsideTheWindow();
    void showsTheLastAnswer();
    void commandPanelsShowTheirBackslashes();
    void screenshot();
};

void TestMessageDetail::controls() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), u8("メッセージ送信中"));
    const QList<std::pair<const char*, QString>> buttons = {{"MinusBtn", u8("－")},
                                                            {"PlusBtn", u8("＋")},
                                                            {"RetryBtn", u8("ﾘﾄﾗｲ")},
                                                            {"CanselBtn", u8("中断")},
                                                            {"CloseBtn", u8("閉じる")}};
    for (const auto& [name, text] : buttons) {
        QCOMPARE(f.find<QPushButton>(name)->text(), text);
        QVERIFY(!f.find<QPushButton>(name)->autoDefault());
    }
    for (const char* panel :
         {"NamePanel", "MessagePanel", "RemainSecondPanel", "AtCommandPanel", "AnswerPanel", "StatusPanel"})
        QVERIFY(!f.find<QLabel>(panel)->accessibleName().isEmpty());
    QCOMPARE(f.find<QLabel>("AnswerPanel")->accessibleName(), u8("モデムの応答"));
    QStringList labels;
    for (const QLabel* label : f.window.findChildren<QLabel*>())
        labels.append(label->text());
    for (const char* label :
         {"呼出し先", "メッセージ", "ウエイト", "秒", "ATコマンド", "モデムの応答", "ステータス"})
        QVERIFY2(labels.contains(u8(label)), label);
    // Fixed size.
    QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
}

void TestMessageDetail::showsTheRunAsItGoes() {
    Fixture f;
    f.window.show();
    QString during;
    QString read;
    QString unread;
    f.clock.at(10000, [&] {
        during = f.text("NamePanel") + u8("|") + f.text("MessagePanel") + u8("|") + f.text("AtCommandPanel") +
                 u8("|") + f.text("StatusPanel") + u8("|") + f.text("RemainSecondPanel") + u8("|") +
                 f.buttons() + u8("|") + f.window.windowTitle();
        read = spoken(f.find<QLabel>("StatusPanel")) + u8("|") + spoken(f.find<QLabel>("RemainSecondPanel"));
        unread = unreadPanel(&f.window);
    });
    QVERIFY(f.run().finished);
    // In the message wait (9000 to 15000): 5 seconds left shown after 1 s;
    // the password masked.
    QCOMPARE(during, u8(" 山田 (0312)|0120| ATDT****,0120,#;| メッセージ送信中|5|110|メッセージ送信中"));
    // A screen reader reads each panel's caption and value.
    QCOMPARE(read, u8("ステータス メッセージ送信中|ウエイト 5"));
    QCOMPARE(unread, QString());
}

void TestMessageDetail::finishedRun() {
    Fixture f;
    f.window.show();
    QVERIFY(f.run().finished);
    QCOMPARE(f.window.windowTitle(), u8("メッセージ送信完了"));
    QCOMPARE(f.text("StatusPanel"), u8(" 送信完了"));
    QCOMPARE(f.text("AtCommandPanel"), QString());
    QCOMPARE(unreadPanel(&f.window), QString());
    QCOMPARE(f.buttons(), u8("001"));
    // The next run sets it back to sending.
    f.clock.at(f.clock.tickCount() + 100, [&] { QCOMPARE(f.buttons(), u8("110")); });
    QVERIFY(f.run().finished);
}

// A window manager activates the window again when the finished run's box
// (the not-paged notice, say) closes, or when the user comes back to it:
// "閉じる" stays the way to hang up. Only a new opening disables it.
void TestMessageDetail::closeStaysEnabledAfterTheRunsBox() {
    Fixture f;
    f.window.show();
    QVERIFY(f.run().finished);
    QCOMPARE(f.buttons(), u8("001"));
    // A real box over the window, closed as the user would.
    QMessageBox box(QMessageBox::Information, u8("情報"), u8("呼び出せなかった呼出し先があります。"),
                    QMessageBox::Ok, &f.window);
    QTimer::singleShot(0, &box, &QMessageBox::accept);
    box.exec();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&f.window, &activate);
    QCOMPARE(f.buttons(), u8("001"));

    // Hidden and shown again for the next call: closed until that run ends.
    f.window.hide();
    f.window.show();
    QCOMPARE(f.buttons(), u8("000"));
}

void TestMessageDetail::cancelStopsAndCloses() {
    Fixture f;
    f.window.show();
    f.clock.at(4000, [&] { f.click("CanselBtn"); });
    const TransmitOutcome outcome = f.run();
    QVERIFY(outcome.finished && outcome.cancelled);
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.port.lines(), (QStringList{u8("0 ATZ"), u8("3000 ATDT0312;"), u8("4000 ATH0")}));
    // The stopped run left the window as it was.
    QCOMPARE(f.text("StatusPanel"), u8(" ポケベル番号送信中"));
}

void TestMessageDetail::retryKeepsTheWindow() {
    Fixture f;
    f.window.show();
    f.clock.at(12000, [&] { f.click("RetryBtn"); });
    const TransmitOutcome outcome = f.run();
    QVERIFY(!outcome.finished);
    QVERIFY(f.window.isVisible());
    QCOMPARE(f.port.lines().last(), u8("12000 ATH0"));
}

void TestMessageDetail::plusAndMinusMoveTheWait() {
    Fixture f;
    // The number wait runs from 3000 to 8000: three "＋" and one "－".
    f.clock.at(3500, [&] {
        f.click("PlusBtn");
        f.click("PlusBtn");
        f.click("PlusBtn");
        f.click("MinusBtn");
    });
    QString shown;
    f.clock.at(3600, [&] { shown = f.text("RemainSecondPanel"); });
    QVERIFY(f.run().finished);
    QCOMPARE(shown, u8("6"));
    QCOMPARE(f.port.lines().at(2), u8("10000 ATS8=1"));
}

void TestMessageDetail::closeHangsUp() {
    Fixture f;
    f.window.show();
    QVERIFY(f.run().finished);
    f.port.writes.clear();
    f.click("CloseBtn");
    QCOMPARE(f.port.lines(), QStringList{u8("17000 ATH0")});
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.boxes.texts(), QStringList());
}

// The port went away after the run: the modem may still be off-hook, so the
// window stays with the port's error instead of closing as if all were well.
void TestMessageDetail::failedHangUpKeepsTheWindowOpen() {
    Fixture f;
    f.window.show();
    QVERIFY(f.run().finished);
    f.port.failFrom = f.port.writes.size();
    f.click("CloseBtn");
    QCOMPARE(f.port.lines().last(), u8("17000 ATH0"));
    QCOMPARE(f.boxes.texts(), QStringList{u8("入出力エラー ErrorCode = 5")});
    QCOMPARE(f.boxes.boxes().at(0).kind, BoxKind::Error);
    QVERIFY(f.window.isVisible());
    QCOMPARE(f.buttons(), u8("001"));

    // Once the port takes it, "閉じる" closes.
    f.port.failFrom = -1;
    f.click("CloseBtn");
    QVERIFY(!f.window.isVisible());
}

void TestMessageDetail::closeBoxOnlyHides() {
    Fixture f;
    f.window.show();
    f.clock.at(5000, [&] { f.window.close(); });
    const TransmitOutcome outcome = f.run();
    QVERIFY(outcome.finished && !outcome.cancelled);
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.port.writes.size(), 6);
    QCOMPARE(f.window.windowTitle(), u8("メッセージ送信完了"));
}

// The window's size is fixed: no panel or button may reach past its edge,
// whatever the panels show.
void TestMessageDetail::everyControlInsideTheWindow() {
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.find<QLabel>("AtCommandPanel")->setText(QString(200, QLatin1Char('9')));
    f.find<QLabel>("NamePanel")->setText(QString(60, QChar(0x5C71)));
    QCoreApplication::processEvents();
    for (const QWidget* child : f.window.findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        const QRect inWindow(child->mapTo(&f.window, QPoint(0, 0)), child->size());
        QVERIFY2(f.window.rect().contains(inWindow),
                 qPrintable(child->objectName() + QStringLiteral(" reaches past the window")));
    }
}

// The modem echoes each line and answers OK, and BUSY to the dial: the
// panel shows each answer as it comes (never the echo); the refused call
// still hangs up, whose OK is the last.
void TestMessageDetail::showsTheLastAnswer() {
    Fixture f;
    f.window.show();
    f.port.onWrite = [&](qsizetype, const QByteArray& text) {
        f.port.answers.feed(text + (text.startsWith("ATDT0312") ? "\r\nBUSY\r\n" : "\r\nOK\r\n"));
    };
    QString afterStart;
    f.clock.at(2000, [&] { afterStart = f.text("AnswerPanel"); });
    const TransmitOutcome outcome = f.run();
    QCOMPARE(afterStart, u8(" OK"));
    QCOMPARE(f.text("AnswerPanel"), u8(" OK")); // the end command's answer
    QCOMPARE(outcome.notPaged.size(), 1);
    QVERIFY(outcome.deliveries.first().answers.contains("BUSY"));
}

// With the program's Japanese font the start command's "\N2" would read
// "¥N2", in the command and in the modem's echo of it.
void TestMessageDetail::commandPanelsShowTheirBackslashes() {
    const JapaneseUiFont japanese;
    if (!japanese.drawsYenSign())
        QSKIP("no Japanese font that draws a yen sign for the backslash is installed");
    Fixture f;
    for (const char* panel : {"AtCommandPanel", "AnswerPanel"})
        QVERIFY2(drawsBackslash(f.find<QLabel>(panel)->font()), panel);
    QVERIFY(drawsBackslash(commandFont()));
}

// The window in the middle of a run, saved for a look when
// ZELQA_SCREENSHOT_DIR is set (under Xvfb). Skipped otherwise.
void TestMessageDetail::screenshot() {
    const QString dir = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    // The program's own Japanese font, with its yen sign at U+005C.
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QApplication::setFont(QFont(QStringList{u8("IPAPGothic"), u8("IPAGothic")}));
    Fixture f;
    f.window.show();
    f.port.onWrite = [&](qsizetype, const QByteArray& text) { f.port.answers.feed(text + "\r\nOK\r\n"); };
    bool saved = false;
    f.clock.at(10000, [&] { saved = f.window.grab().save(dir + QStringLiteral("/message-detail.png")); });
    QVERIFY(f.run().finished);
    QVERIFY(saved);

    // A refused dial, just after its hang-up was written.
    Fixture refused;
    refused.window.show();
    refused.port.onWrite = [&](qsizetype index, const QByteArray& text) {
        if (index < 2)
            refused.port.answers.feed(text + (index == 0 ? "\r\nOK\r\n" : "\r\nBUSY\r\n"));
    };
    saved = false;
    refused.clock.at(4500, [&] {
        saved = refused.window.grab().save(dir + QStringLiteral("/message-detail-refused.png"));
    });
    QCOMPARE(refused.run().notPaged.size(), 1);
    QVERIFY(saved);
}

QTEST_MAIN(TestMessageDetail)
#include "tst_messagedetail.moc"
