// The normal-call window driven like a user: pick a user and a message and
// call; the boxes that refuse a user without a pager type and a message that
// does not convert; the reverse box with the pieces; "設定", "閉じる" and the
// call button during a run.

#include "calls/tfrmnormalcall.h"

#include "callfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

using namespace callfixture;

namespace {

struct NormalFixture : Fixture {
    NormalFixture() { window.show(); }
    // The progress window lives in the host but becomes the child of the
    // window it was shown for: taken back before that window goes.
    ~NormalFixture() { host.detail.setParent(nullptr); }
    QComboBox* users() { return find<QComboBox>(&window, "ComboBox1"); }
    QComboBox* messages() { return find<QComboBox>(&window, "ComboBox2"); }
    QCheckBox* reverse() { return find<QCheckBox>(&window, "CheckBox1"); }
    TfrmNormalCall window{host};
};

} // namespace

class TestNormalCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opening();
    void callSendsUsersMessage();
    void twoPiecesReversed();
    void refusedChoices_data();
    void refusedChoices();
    void settingsButtonsRefill_data();
    void settingsButtonsRefill();
    void callButtonDisabledWhileRunning();
    void closeHangsUp_data();
    void closeHangsUp();
    void closeStaysOpenWhenHangUpFails();
    void detailAndAfterSendOptions();
};

void TestNormalCall::opening() {
    NormalFixture f;
    QCOMPARE(f.window.windowTitle(), u8("通常呼出し"));
    QCOMPARE(items(f.users()), (QStringList{u8("山田"), u8("鈴木"), u8("佐藤"), u8("田中")}));
    QCOMPARE(items(f.messages()), (QStringList{u8("AB"), u8("A"), u8("AX"), u8("B")}));
    QCOMPARE(f.users()->currentIndex(), -1);
    QCOMPARE(f.messages()->currentIndex(), -1);
    QVERIFY(!enabled(&f.window, "CallBtn"));
    QVERIFY(f.reverse()->isHidden());
    QCOMPARE(f.users()->accessibleName(), u8("呼出し先"));
    QCOMPARE(f.messages()->accessibleName(), u8("メッセージ"));
    click(&f.window, "HelpBtn");
    QCOMPARE(f.help.requests(), (QList<HelpRecorder::Request>{{HelpCommand::Context, 2}}));

    // Each opening starts again from nothing chosen.
    choose(&f.window, "ComboBox1", 0);
    f.window.hide();
    f.window.show();
    QCOMPARE(f.users()->currentIndex(), -1);
}

void TestNormalCall::callSendsUsersMessage() {
    NormalFixture f;
    choose(&f.window, "ComboBox1", 0); // 山田, ﾃｽﾄ
    QVERIFY(!enabled(&f.window, "CallBtn"));
    choose(&f.window, "ComboBox2", 1); // A -> 11
    QVERIFY(enabled(&f.window, "CallBtn"));
    QVERIFY(f.reverse()->isHidden());
    click(&f.window, "CallBtn");
    QCOMPARE(f.lines(), (QStringList{u8("ATZ\r"), u8("ATDT0312;\r"), u8("ATS8=1\r"), u8("ATDT11,#;\r"),
                                     u8("ATH0\r"), u8("\r")}));
    QVERIFY(f.boxes.boxes().isEmpty());
    const QByteArray log = f.sendLog();
    QVERIFY2(log.endsWith(sj("山田             0312           A\r\n")), log.constData());
    // Stays open with its choices; the histories are the edit call's.
    QVERIFY(f.window.isVisible());
    QCOMPARE(f.users()->currentIndex(), 0);
    QVERIFY(f.state.settings.MessageHistory[0].isEmpty());
}

void TestNormalCall::twoPiecesReversed() {
    NormalFixture f;
    choose(&f.window, "ComboBox1", 0);
    choose(&f.window, "ComboBox2", 0); // AB -> 11/22
    QVERIFY(f.reverse()->isVisible());
    f.reverse()->setChecked(true);
    click(&f.window, "CallBtn");
    QCOMPARE(f.pieces(), (QStringList{u8("22"), u8("11")}));

    // A one-piece message hides the box and clears it.
    choose(&f.window, "ComboBox2", 1);
    QVERIFY(f.reverse()->isHidden());
    QVERIFY(!f.reverse()->isChecked());
    // Shown again, it starts unchecked.
    choose(&f.window, "ComboBox2", 0);
    QVERIFY(f.reverse()->isVisible());
    QVERIFY(!f.reverse()->isChecked());
}

void TestNormalCall::refusedChoices_data() {
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("userKept");
    QTest::newRow("no pager type") << 1 << 1
                                   << u8("選択されたユーザ [鈴木] にポケベル種類が設定されていません。")
                                   << false;
    QTest::newRow("deleted pager type")
        << 3 << 1 << u8("選択されたユーザ [田中] にポケベル種類が設定されていません。") << false;
    QTest::newRow("does not convert")
        << 0 << 2 << u8("選択されたメッセージ [AX] は変換出来ない文字が含まれています。") << true;
}

void TestNormalCall::refusedChoices() {
    QFETCH(int, user);
    QFETCH(int, message);
    QFETCH(QString, box);
    QFETCH(bool, userKept);
    NormalFixture f;
    // The message first: the user's check converts the pair too.
    choose(&f.window, "ComboBox2", message);
    QVERIFY(f.boxes.boxes().isEmpty());
    choose(&f.window, "ComboBox1", user);
    QCOMPARE(f.boxes.texts(), QStringList{box});
    QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Error);
    QCOMPARE(f.users()->currentIndex(), userKept ? user : -1);
    QCOMPARE(f.messages()->currentIndex(), userKept ? -1 : message);
    QVERIFY(!enabled(&f.window, "CallBtn"));
    QVERIFY(f.port.writes.isEmpty());
}

void TestNormalCall::settingsButtonsRefill_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("role");
    QTest::newRow("users") << QByteArray("Button3") << int(WindowRole::SetDial);
    QTest::newRow("messages") << QByteArray("Button4") << int(WindowRole::SetMessage);
}

void TestNormalCall::settingsButtonsRefill() {
    QFETCH(QByteArray, button);
    QFETCH(int, role);
    NormalFixture f;
    choose(&f.window, "ComboBox1", 0);
    choose(&f.window, "ComboBox2", 0);
    QVERIFY(enabled(&f.window, "CallBtn"));
    // The settings window adds a row while it is open.
    f.host.onOpen = [&f](WindowRole opened) {
        if (opened == WindowRole::SetDial)
            f.state.tables.user.appendRow({"9", sj("新人"), "0999", "1"});
        else
            f.state.tables.message.appendRow({"9", "BA", "1"});
        return int(QDialog::Accepted);
    };
    click(&f.window, button.constData());
    QCOMPARE(f.host.opened, QList<WindowRole>{WindowRole(role)});
    QComboBox* refilled = role == int(WindowRole::SetDial) ? f.users() : f.messages();
    QCOMPARE(refilled->count(), 5);
    QCOMPARE(refilled->currentIndex(), -1);
    QVERIFY(!enabled(&f.window, "CallBtn"));
    QVERIFY(f.reverse()->isHidden());
}

void TestNormalCall::callButtonDisabledWhileRunning() {
    NormalFixture f;
    choose(&f.window, "ComboBox1", 0);
    choose(&f.window, "ComboBox2", 1);
    bool enabledDuringRun = true;
    f.clock.at(1000, [&] { enabledDuringRun = enabled(&f.window, "CallBtn"); });
    click(&f.window, "CallBtn");
    QVERIFY(!enabledDuringRun);
    QVERIFY(enabled(&f.window, "CallBtn"));
}

void TestNormalCall::closeHangsUp_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("閉じる") << false;
    QTest::newRow("Esc") << true;
}

void TestNormalCall::closeHangsUp() {
    QFETCH(bool, escape);
    NormalFixture f;
    choose(&f.window, "ComboBox1", 0);
    choose(&f.window, "ComboBox2", 0);
    // "閉じる" in the pause after "ATS8=1": hung up at once (and again by the
    // engine's wait, which ends on the cancel), nothing else, the window closes.
    f.clock.at(3500, [&] {
        if (escape)
            QTest::keyClick(&f.window, Qt::Key_Escape);
        else
            click(&f.window, "Button2");
    });
    click(&f.window, "CallBtn");
    QCOMPARE(f.lines(),
             (QStringList{u8("ATZ\r"), u8("ATDT0312;\r"), u8("ATS8=1\r"), u8("ATH0\r"), u8("ATH0\r")}));
    QVERIFY(!f.window.isVisible());
    QVERIFY(f.sendLog().isEmpty());
}

void TestNormalCall::closeStaysOpenWhenHangUpFails() {
    NormalFixture f;
    f.port.failFrom = 0;
    click(&f.window, "Button2");
    QCOMPARE(f.boxes.texts(), QStringList{u8("入出力エラー ErrorCode = 5")});
    QVERIFY(f.window.isVisible());
}

void TestNormalCall::detailAndAfterSendOptions() {
    NormalFixture f;
    f.state.settings.DetailStatus = 2;
    f.state.settings.NormalDetail = false;
    f.state.settings.AfterWindowStatus = 2;
    f.state.settings.NormalAfter = true;
    choose(&f.window, "ComboBox1", 0);
    choose(&f.window, "ComboBox2", 1);
    bool detailShown = true;
    f.clock.at(1000, [&] { detailShown = f.host.detail.isVisible(); });
    click(&f.window, "CallBtn");
    QVERIFY(!detailShown);
    QCOMPARE(f.pieces(), QStringList{u8("11")});
    QVERIFY(!f.window.isVisible());
}

QTEST_MAIN(TestNormalCall)
#include "tst_normalcall.moc"
