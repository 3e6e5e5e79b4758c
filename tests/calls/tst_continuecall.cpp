// The continuous-call window driven like a user: messages on some tabs,
// "OVER" and "ERROR" blocking the call, the reverse box, a pager-type change
// re-converting every tab with one box for a pager type without a table,
// and the call with its messages in tab order.
#include "calls/tfrmcontinuecall.h"

#include "store/datafiles.h"
#include "store/settings.h"
#include "callfixture.h"

#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

using namespace callfixture;

namespace {

// Builds the object name of a control that exists once per tab: name("MessageCmb", 3) gives
// "MessageCmb3". Tabs count from 1 here, while QTabWidget's indexes count from 0. The result is a
// temporary, so its constData() may only be used within the same expression.
QByteArray name(const char* base, int tab) {
    return QByteArray(base) + QByteArray::number(tab);
}

// The window is built from the host in the base class, so the base must be complete first and must
// outlive it; inheritance gives both. The window is the last thing declared but is still
// constructed before the constructor's body shows it.
struct ContinueFixture : Fixture {
    ContinueFixture() { window.show(); }
    // This body runs before the window member is destroyed. A progress window still parented to
    // the window would be deleted with it, although it is a member of the host and not a heap
    // object.
    ~ContinueFixture() { host.detail.setParent(nullptr); }
    QComboBox* number() { return find<QComboBox>(&window, "TelNumberCmb"); }
    QComboBox* bells() { return find<QComboBox>(&window, "BellCmb"); }
    QComboBox* message(int tab) { return find<QComboBox>(&window, name("MessageCmb", tab).constData()); }
    QComboBox* phrases(int tab) { return find<QComboBox>(&window, name("ConstCmb", tab).constData()); }
    QCheckBox* reverse() { return find<QCheckBox>(&window, "CheckBox1"); }
    // setText() emits textChanged like real typing, and the tests read the result on the next
    // line, so the window has to react at once. It does not set off the combo box's completion;
    // typeKeys() is used where that matters.
    void typeNumber(const QString& text) { number()->lineEdit()->setText(text); }
    void typeMessage(int tab, const QString& text) { message(tab)->lineEdit()->setText(text); }
    QString code(int tab) { return text(&window, name("ConvertPanel", tab).constData()); }
    QString status(int tab) { return text(&window, name("StatusLabel", tab).constData()); }
    bool red(int tab) { return isRed(&window, name("StatusLabel", tab).constData()); }
    bool callable() { return enabled(&window, "CallBtn"); }
    TfrmContinueCall window{host};
};

} // namespace

// Each test builds its own ContinueFixture, so texts, histories and recorded modem lines never
// carry over from one test to the next.
class TestContinueCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opening();
    void tabsTwoAndFiveOnly();
    void blockingStatus_data();
    void blockingStatus();
    void reverseBoxAtTwoConvertedTabs();
    void pagerTypeChangeReconvertsAllTabs();
    void tablelessPagerTypeBoxOnce();
    void addAppendsToItsOwnTab();
    void histories();
    void typedOverHistorySentAsTyped();
    void numberThatCannotBeDialled();
    void ownOptionsAndNoSecondStart_data();
    void ownOptionsAndNoSecondStart();
    void closeHangsUp();
    void lookUps();
    void screenshot();
};

void TestContinueCall::opening() {
    ContinueFixture f;
    QCOMPARE(f.window.windowTitle(), u8("連続呼出し"));
    auto* tabs = find<QTabWidget>(&f.window, "PageControl1");
    QCOMPARE(tabs->count(), 5);
    // The captions are compared exactly: the first one ends in a space, the last one does not.
    QCOMPARE(tabs->tabText(0), u8("メッセージ １ "));
    QCOMPARE(tabs->tabText(4), u8("メッセージ ５"));
    QCOMPARE(f.bells()->count(), 4);
    // No pager type is preselected, and without one nothing can be converted, so the call button
    // and the five add buttons start disabled.
    QCOMPARE(f.bells()->currentIndex(), -1);
    QVERIFY(!f.callable());
    // isHidden() asks about the box itself, whereas isVisible() would also be false because of a
    // hidden parent.
    QVERIFY(f.reverse()->isHidden());
    for (int n = 1; n <= 5; ++n) {
        QVERIFY(!enabled(&f.window, name("AddBtn", n).constData()));
        QVERIFY(!f.message(n)->accessibleName().isEmpty());
        QVERIFY(!f.phrases(n)->accessibleName().isEmpty());
    }
    QVERIFY(!f.number()->accessibleName().isEmpty());
    QVERIFY(!f.bells()->accessibleName().isEmpty());
}

// Tabs 1, 3 and 4 stay empty. An empty tab neither blocks the call nor sends an empty page; the
// filled ones go out in tab order.
void TestContinueCall::tabsTwoAndFiveOnly() {
    ContinueFixture f;
    f.state.settings.OutTransmission = true;
    f.typeNumber(u8("0312[山田]"));
    choose(&f.window, "BellCmb", 1); // ﾛﾝｸﾞ: one piece each
    f.typeMessage(2, u8("B"));
    f.typeMessage(5, u8("A"));
    QCOMPARE(f.code(2), u8("22"));
    // The status is the count over the pager type's maximum: B becomes 22, which is 2 of the 20
    // this type takes.
    QCOMPARE(f.status(2), u8("2/20"));
    QCOMPARE(f.code(5), u8("11"));
    QVERIFY(f.callable());
    click(&f.window, "CallBtn");
    QCOMPARE(f.pieces(), (QStringList{u8("22"), u8("11")}));
    // Only the part before the bracket is dialled; the name goes to the history and the log.
    QVERIFY(f.lines().contains(u8("ATDT0312;\r")));
    // Tab 5's message was pushed last, so it is at the top.
    QCOMPARE(f.state.settings.MessageHistory.at(0), QByteArray("A"));
    QCOMPARE(f.state.settings.MessageHistory.at(1), QByteArray("B"));
    QCOMPARE(f.state.settings.NumberHistory.at(0), sj("0312[山田]"));
    QVERIFY(f.sendLog().contains(sj("山田")));
}

// Two ways for a filled tab to block the call. With row 0 the maximum is 2, so AB (11/22) would
// need two pieces, and a tab holds one transmission. With row 1 the length would fit, but X has no
// code.
void TestContinueCall::blockingStatus_data() {
    QTest::addColumn<int>("bell");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::newRow("two pieces: OVER") << 0 << u8("AB") << u8("OVER");
    QTest::newRow("unconvertible: ERROR") << 1 << u8("AX") << u8("ERROR");
}

void TestContinueCall::blockingStatus() {
    QFETCH(int, bell);
    QFETCH(QString, message);
    QFETCH(QString, status);
    ContinueFixture f;
    f.typeNumber(u8("0312"));
    choose(&f.window, "BellCmb", bell);
    // Tab 1 holds a good message first, so that the button going off afterwards can only come from
    // tab 3.
    f.typeMessage(1, u8("A"));
    QVERIFY(f.callable());
    f.typeMessage(3, message);
    QCOMPARE(f.status(3), status);
    QVERIFY(f.red(3));
    QCOMPARE(f.code(3), QString());
    QVERIFY(!f.callable());
    // Read on its tab, which was hidden while it changed.
    find<QTabWidget>(&f.window, "PageControl1")->setCurrentIndex(2);
    QCOMPARE(unreadPanel(&f.window), QString());
    // Erasing the message frees the call again.
    f.typeMessage(3, QString());
    QCOMPARE(f.status(3), QString());
    QVERIFY(f.callable());
    // And with no converted tab left, nothing can be called.
    f.typeMessage(1, QString());
    // An empty tab does not block, but it does not count either: at least one tab has to be
    // converted.
    QVERIFY(!f.callable());
}

void TestContinueCall::reverseBoxAtTwoConvertedTabs() {
    ContinueFixture f;
    f.typeNumber(u8("0312"));
    choose(&f.window, "BellCmb", 1);
    f.typeMessage(1, u8("A"));
    // One converted tab has no order to reverse, so the box only appears with the second one.
    QVERIFY(f.reverse()->isHidden());
    f.typeMessage(4, u8("B"));
    QVERIFY(!f.reverse()->isHidden());
    f.reverse()->setChecked(true);
    // Each message is one transmission, so the tab order stays.
    click(&f.window, "CallBtn");
    QCOMPARE(f.pieces(), (QStringList{u8("11"), u8("22")}));
    f.typeMessage(4, QString());
    QVERIFY(f.reverse()->isHidden());
    // The box loses its tick as it goes. Otherwise a hidden tick would still be set when the box
    // next appears.
    QVERIFY(!f.reverse()->isChecked());
}

void TestContinueCall::pagerTypeChangeReconvertsAllTabs() {
    ContinueFixture f;
    f.typeNumber(u8("0312"));
    choose(&f.window, "BellCmb", 1);
    // Under row 1 both texts fit: AB is 1122, 4 of 20, and A is 11, 2 of 20. Only A also fits the
    // maximum of 2 chosen below, which is why tab 3 is the odd one out.
    for (int n = 1; n <= 5; ++n)
        f.typeMessage(n, n == 3 ? u8("A") : u8("AB"));
    for (int n = 1; n <= 5; ++n)
        QCOMPARE(f.status(n), n == 3 ? u8("2/20") : u8("4/20"));
    QVERIFY(f.callable());
    choose(&f.window, "BellCmb", 0); // max 2: AB is two pieces
    // Four of the five pages are hidden at this point, so the change has to reach tabs the user is
    // not looking at: status, phrase list and add button alike.
    for (int n = 1; n <= 5; ++n) {
        QCOMPARE(f.status(n), n == 3 ? u8("2/2") : u8("OVER"));
        QCOMPARE(items(f.phrases(n)).size(), 2);
        QVERIFY(enabled(&f.window, name("AddBtn", n).constData()));
    }
    // Tab 3 alone could be sent, but a single OVER is enough to hold back the whole call.
    QVERIFY(!f.callable());
}

void TestContinueCall::tablelessPagerTypeBoxOnce() {
    ContinueFixture f;
    f.typeNumber(u8("0312"));
    for (int n = 1; n <= 5; ++n)
        f.typeMessage(n, u8("A"));
    QCOMPARE(f.status(1), u8("ERROR")); // no pager type yet
    // Row 3 has no conversion table. All five tabs are converted again and each of them fails, yet
    // the user gets one box and not five.
    choose(&f.window, "BellCmb", 3);
    // The count starts with the fixture, so it also shows that typing without a pager type raised
    // no box, only the ERROR status.
    QCOMPARE(f.boxes.boxes().size(), 1);
    QVERIFY(f.boxes.texts().first().contains(u8("変換対応表が選択されていません")));
    QVERIFY(!f.callable());
}

void TestContinueCall::addAppendsToItsOwnTab() {
    ContinueFixture f;
    choose(&f.window, "BellCmb", 1);
    // Index 1 is the phrase listed as "[34] ｵﾔｽﾐ". The text goes into the message and converting
    // it gives the 34 expected below.
    f.phrases(2)->setCurrentIndex(1);
    click(&f.window, "AddBtn2");
    QCOMPARE(f.message(2)->currentText(), u8("ｵﾔｽﾐ"));
    QCOMPARE(f.code(2), u8("34"));
    QCOMPARE(f.message(1)->currentText(), QString());
    // A pager type without a fixed-phrase table: "<追加" adds nothing.
    f.state.tables.bell.BellFix.set(1, "9");
    // The phrase lists are read from the tables when a pager type is chosen. Row 1 is already
    // chosen, so the test goes to row 0 and back to have the changed BellFix read.
    choose(&f.window, "BellCmb", 0);
    choose(&f.window, "BellCmb", 1);
    f.boxes.clear();
    QCOMPARE(f.phrases(2)->count(), 0);
    click(&f.window, "AddBtn2");
    QCOMPARE(f.message(2)->currentText(), u8("ｵﾔｽﾐ"));
}

void TestContinueCall::histories() {
    ContinueFixture f;
    f.state.settings.MessageHistory.fill(QByteArray());
    f.state.settings.MessageHistory[0] = "B";
    f.state.settings.MessageHistory[1] = "A";
    // The fixture has already shown the window, and the lists are filled on showing. Hiding and
    // showing it again makes it read the history set above.
    f.window.hide();
    f.window.show();
    // Empty history slots are left out of the list, so only the two filled ones appear.
    QCOMPARE(items(f.message(3)), (QStringList{u8("B"), u8("A")}));
    f.typeNumber(u8("0312"));
    choose(&f.window, "BellCmb", 1);
    // The history starts as B, A. Tab 1's A is known and does not move; tab 2's AA is new and goes
    // in front, which gives AA, B, A.
    f.typeMessage(1, u8("A"));
    f.typeMessage(2, u8("AA"));
    click(&f.window, "CallBtn");
    // A known message keeps its place; a new one goes to the top.
    QCOMPARE(f.state.settings.MessageHistory.at(0), QByteArray("AA"));
    QCOMPARE(f.state.settings.MessageHistory.at(1), QByteArray("B"));
    QCOMPARE(f.state.settings.MessageHistory.at(2), QByteArray("A"));
    // The lists are refilled after the call, and that must not disturb the text standing in the
    // edit field.
    QCOMPARE(f.message(1)->currentText(), u8("A"));
    QCOMPARE(items(f.message(1)).first(), u8("AA"));
}

// The number and all five messages go out as typed, over history entries
// that start the same or differ only in case.
void TestContinueCall::typedOverHistorySentAsTyped() {
    ContinueFixture f;
    fillLookalikeHistories(f.state.settings);
    f.window.hide();
    f.window.show();
    choose(&f.window, "BellCmb", 1);
    // Real key events are needed here, because a combo box completes from the user's keystrokes
    // and not from setText().
    typeKeys(f.number(), u8("031234"));
    auto* tabs = find<QTabWidget>(&f.window, "PageControl1");
    for (int tab = 1; tab <= 5; ++tab) {
        // A control on a hidden page cannot take the keyboard focus, so each tab is brought to the
        // front before typing into it.
        tabs->setCurrentIndex(tab - 1);
        typeKeys(f.message(tab), u8("AB"));
        QCOMPARE(f.message(tab)->currentText(), u8("AB"));
    }
    QCOMPARE(f.number()->currentText(), u8("031234"));
    click(&f.window, "CallBtn");
    QVERIFY2(f.lines().contains(u8("ATDT031234;\r")), qPrintable(f.lines().join(u8("|"))));
    // Five equal messages are five transmissions; duplicates are not merged.
    QCOMPARE(f.pieces(), QStringList(5, u8("1122")));
    // A name in the log would mean that a history entry had replaced the typed number.
    QVERIFY(!f.sendLog().contains(sj("山田")));
}

void TestContinueCall::numberThatCannotBeDialled() {
    ContinueFixture f;
    choose(&f.window, "BellCmb", 1);
    // The message converts, so the button depends on the number alone from here on.
    f.typeMessage(1, u8("A"));
    // The dial command itself ends in ";", as in ATDT0312;, so one inside the number would end the
    // dialling early.
    f.typeNumber(u8("03;12"));
    QVERIFY(!f.callable());
    // The reason has a label of its own here, since each status label belongs to one tab's
    // message.
    QVERIFY(!text(&f.window, "NumberStatusLabel").isEmpty());
    f.typeNumber(u8("0312"));
    QVERIFY(f.callable());
    QCOMPARE(text(&f.window, "NumberStatusLabel"), QString());
}

void TestContinueCall::ownOptionsAndNoSecondStart_data() {
    QTest::addColumn<bool>("own");
    QTest::newRow("this call's flags set") << true;
    QTest::newRow("only the normal call's set") << false;
}

// The progress-window and after-send options are read for this call mode's
// own flags, and "呼出し" is disabled while the run goes on.
void TestContinueCall::ownOptionsAndNoSecondStart() {
    QFETCH(bool, own);
    ContinueFixture f;
    Settings& s = f.state.settings;
    s.DetailStatus = 2;
    s.AfterWindowStatus = 2;
    // The two modes always get opposite flags, so a window that read the normal call's flags would
    // fail in both data rows.
    s.ContinueDetail = s.ContinueAfter = own;
    s.NormalDetail = s.NormalAfter = !own;
    f.typeNumber(u8("0312"));
    choose(&f.window, "BellCmb", 1);
    f.typeMessage(1, u8("A"));
    // Both results start with the wrong answer. If the clock never ran the callback, the
    // comparisons would fail instead of passing by accident.
    bool detailShown = !own;
    bool callableDuringRun = true;
    f.clock.at(1000, [&] {
        detailShown = f.host.detail.isVisible();
        callableDuringRun = enabled(&f.window, "CallBtn");
    });
    // The click returns only when the run is over, so anything to be seen during the run has to be
    // scheduled on the clock beforehand.
    click(&f.window, "CallBtn");
    QCOMPARE(detailShown, own);
    QVERIFY(!callableDuringRun);
    QCOMPARE(f.window.isVisible(), !own);
}

// "閉じる" during a run hangs up, stops the run and closes the window.
void TestContinueCall::closeHangsUp() {
    ContinueFixture f;
    f.typeNumber(u8("0312"));
    choose(&f.window, "BellCmb", 1);
    f.typeMessage(1, u8("A"));
    // Scheduled before the call starts, because the click on CallBtn does not return until the run
    // has ended.
    f.clock.at(1000, [&] { click(&f.window, "CloseBtn"); });
    click(&f.window, "CallBtn");
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.lines().last(), u8("ATH0\r"));
    // At 1000 on the test's clock no message has gone out yet, so closing then must leave no piece
    // sent.
    QVERIFY(f.pieces().isEmpty());
}

// The look-ups fill this window: the number one the number, its name and
// pager type; each tab's one only its own tab.
void TestContinueCall::lookUps() {
    ContinueFixture f;
    // Stands in for the look-up windows: it hands a choice to the waiting window through the
    // caller hook, then returns Accepted as if the user had confirmed it.
    f.host.onOpen = [](WindowRole role) {
        if (role == WindowRole::ReferenceTel)
            referenceTelCaller()->takeReferenceUser({"0789", sj("佐藤"), "2", 1});
        else
            referenceMessageCaller()->takeReferenceMessage("B", false);
        return int(QDialog::Accepted);
    };
    f.typeMessage(1, u8("A"));
    click(&f.window, "Button3");
    // The number and name passed above are joined into the form the user would type, and the last
    // value, 1, becomes the pager type's index.
    QCOMPARE(f.number()->currentText(), u8("0789[佐藤]"));
    QCOMPARE(f.bells()->currentIndex(), 1);
    QCOMPARE(f.phrases(5)->count(), 2);
    // The A was typed while there was no pager type. The one that came with the number converts it
    // now.
    QCOMPARE(f.code(1), u8("11"));
    click(&f.window, "ReferenceBtn3");
    QCOMPARE(f.message(3)->currentText(), u8("B"));
    QCOMPARE(f.code(3), u8("22"));
    QCOMPARE(f.message(1)->currentText(), u8("A"));
    QVERIFY(f.callable());
    QCOMPARE(f.host.opened, (QList<WindowRole>{WindowRole::ReferenceTel, WindowRole::ReferenceMessage}));
}

// For a look under a real display server (xvfb-run with QT_QPA_PLATFORM=xcb)
// with ZELQA_SCREENSHOT_DIR set: the shipped data, a number with a name,
// three tabs filled, one of them OVER.
void TestContinueCall::screenshot() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    ContinueFixture f;
    // The window was shown with the fixture's tables. It is hidden while they are swapped, so that
    // the next show() takes up the shipped pager types.
    f.window.hide();
    Tables& t = f.state.tables;
    t.clear();
    const QString data = shippedDataDir() + QLatin1Char('/');
    QVERIFY(LoadBellFile(t.bell, data).ok());
    QVERIFY(LoadConvFile(t.conv, data).ok());
    QVERIFY(LoadFixFile(t.fix, data).ok());
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.typeNumber(u8("02000000002[試験　花子]"));
    choose(&f.window, "BellCmb", 0);
    f.typeMessage(1, u8("ｼｷｭｳ ﾚﾝﾗｸｸﾀﾞｻｲ"));
    f.typeMessage(2, u8("ﾎﾝｼﾞﾂﾉｶｲｷﾞﾊ15ｼﾞｶﾗ3ｶｲﾉﾀﾞｲｶｲｷﾞｼﾂﾆﾍﾝｺｳﾆﾅﾘﾏｼﾀ"));
    f.typeMessage(3, u8("123"));
    // The layout is checked before each grab, and again after the switch of tabs, because another
    // page is then on show.
    QCOMPARE(controlOutside(&f.window), QString());
    QVERIFY(f.window.grab().save(out + QStringLiteral("/continuecall.png")));
    find<QTabWidget>(&f.window, "PageControl1")->setCurrentIndex(1);
    QCOMPARE(controlOutside(&f.window), QString());
    QVERIFY(f.window.grab().save(out + QStringLiteral("/continuecall-over.png")));
}

QTEST_MAIN(TestContinueCall)
#include "tst_continuecall.moc"
