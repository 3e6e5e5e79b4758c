// The edit-call window driven like a user: typing a number and a message
// with the preview's states, "<追加", the histories, the dial rule and the
// refused characters, and the call with its number and name.

#include "calls/tfrmeditcall.h"

#include "store/settings.h"
#include "callfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace callfixture;

namespace {

// The base class owns the host, settings, port and clock that the window works with, so it has to
// be built before the window and destroyed after it. Inheriting from Fixture guarantees that
// order.
struct EditFixture : Fixture {
    EditFixture() { window.show(); }
    // The progress window lives in the host but becomes the child of the
    // window it was shown for: taken back before that window goes.
    ~EditFixture() { host.detail.setParent(nullptr); }
    QComboBox* number() { return find<QComboBox>(&window, "TelNumberCmb"); }
    QComboBox* bells() { return find<QComboBox>(&window, "ComboBox1"); }
    QComboBox* phrases() { return find<QComboBox>(&window, "ComboBox2"); }
    QComboBox* message() { return find<QComboBox>(&window, "ComboBox3"); }
    QCheckBox* reverse() { return find<QCheckBox>(&window, "CheckBox1"); }
    // Typed as the user does: the edit field's text replaced, signals and all.
    void typeNumber(const QString& text) { number()->lineEdit()->setText(text); }
    void typeMessage(const QString& text) { message()->lineEdit()->setText(text); }
    // Status, code and send count are read from the labels, so the tests check what the user sees
    // and not the window's internal state.
    QString status() { return text(&window, "StatusLabel"); }
    QString code() { return text(&window, "ConvertPanel"); }
    QString sendCount() { return text(&window, "SendCountPanel"); }
    TfrmEditCall window{host};
};

} // namespace

// Each test builds a new EditFixture, so the order of the slots does not matter and no typed text
// or history reaches the next test.
class TestEditCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opening();
    void preview_data();
    void preview();
    void clearedMessageKeepsCode();
    void pagerTypeChangeFillsPhrases();
    void addAppendsPhraseText();
    void callSendsNumberAndName_data();
    void callSendsNumberAndName();
    void twoPiecesReversed();
    void histories();
    void typedOverHistorySentAsTyped();
    void numberFollowsDialRule_data();
    void numberFollowsDialRule();
    void refusedCharacter_data();
    void refusedCharacter();
    void enterDoesNotCall();
    void callButtonDisabledWhileRunning();
    void editModeOptions_data();
    void editModeOptions();
    void close_data();
    void close();
};

void TestEditCall::opening() {
    EditFixture f;
    f.state.settings.NumberHistory[0] = "0312[A]";
    f.state.settings.MessageHistory[0] = "AB";
    // Slot 1 is left empty on purpose: the list must skip it and show AB and A without a gap.
    f.state.settings.MessageHistory[2] = "A";
    // The fixture's constructor has already shown the window, so it has to be shown again to read
    // the history just set.
    f.window.hide();
    f.window.show();
    QCOMPARE(f.window.windowTitle(), u8("編集呼出し"));
    QCOMPARE(items(f.bells()), (QStringList{u8("ﾃｽﾄ"), u8("ﾛﾝｸﾞ"), u8("ﾎｳｼｷﾅｼ"), u8("ﾃｰﾌﾞﾙﾅｼ")}));
    QCOMPARE(f.bells()->currentIndex(), -1);
    // The phrases depend on the pager type, and none is chosen yet; that is also why the add
    // button is disabled.
    QCOMPARE(f.phrases()->count(), 0);
    QCOMPARE(items(f.number()), QStringList{u8("0312[A]")});
    QCOMPARE(items(f.message()), (QStringList{u8("AB"), u8("A")}));
    // An editable combo box takes over the first item added to it as its text. The window has to
    // leave the field empty, or an old number would be ready to call without being typed.
    QVERIFY(f.number()->currentText().isEmpty());
    QVERIFY(f.message()->currentText().isEmpty());
    QVERIFY(!enabled(&f.window, "AddBtn"));
    QVERIFY(!enabled(&f.window, "CallBtn"));
    QVERIFY(f.reverse()->isHidden());
    const QList<std::pair<const char*, const char*>> names = {{"TelNumberCmb", "ポケベル番号"},
                                                              {"ComboBox1", "ポケベル種類"},
                                                              {"ComboBox2", "定型文"},
                                                              {"ComboBox3", "メッセージ"}};
    for (const auto& [control, name] : names)
        QCOMPARE(find<QWidget>(&f.window, control)->accessibleName(), u8(name));
    click(&f.window, "HelpBtn");
    QCOMPARE(f.help.requests(), (QList<HelpRecorder::Request>{{HelpCommand::Context, 3}}));
}

// The rows use the fixture's pager types: row 0 takes 2 characters per piece, row 1 takes 20, row
// 2 has no method and -1 means none chosen. A converts to 11 and B to 22; X has no code.
void TestEditCall::preview_data() {
    QTest::addColumn<int>("bell");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("sendCount");
    QTest::addColumn<bool>("reverse");
    QTest::newRow("one piece") << 0 << u8("A") << u8("2/2") << false << u8("11") << u8("1") << false;
    // AB gives 1122, four characters against a maximum of 2, so the code is shown split as 11/22,
    // two pieces are counted and the reverse box appears.
    QTest::newRow("two pieces") << 0 << u8("AB") << u8("4/2") << false << u8("11/22") << u8("2") << true;
    QTest::newRow("small kana folded") << 1 << u8("ｧ") << u8("2/20") << false << u8("33") << u8("1") << false;
    QTest::newRow("does not convert")
        << 0 << u8("AX") << u8("ERROR") << true << QString() << QString() << false;
    QTest::newRow("no pager type") << -1 << u8("A") << u8("ERROR") << true << QString() << QString() << false;
    QTest::newRow("no method") << 2 << u8("A") << u8("ERROR") << true << QString() << QString() << false;
}

void TestEditCall::preview() {
    QFETCH(int, bell);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(bool, red);
    QFETCH(QString, code);
    QFETCH(QString, sendCount);
    QFETCH(bool, reverse);
    EditFixture f;
    choose(&f.window, "ComboBox1", bell);
    // The number is good in each row and goes in before the message, so the last change is the
    // message and its preview is what the status shows.
    f.typeNumber(u8("0312"));
    f.typeMessage(message);
    QCOMPARE(f.status(), status);
    QCOMPARE(isRed(&f.window, "StatusLabel"), red);
    QCOMPARE(f.code(), code);
    QCOMPARE(f.sendCount(), sendCount);
    QCOMPARE(f.reverse()->isVisible(), reverse);
    // With a valid number the button follows the preview alone: no code, no call.
    QCOMPARE(enabled(&f.window, "CallBtn"), !code.isEmpty());
    // A message that does not convert is reported in the red status only; a box for each keystroke
    // would interrupt the typing.
    QVERIFY(f.boxes.boxes().isEmpty());
    // A screen reader reads the status with its caption, and every other panel.
    QCOMPARE(spoken(find<QLabel>(&f.window, "StatusLabel")), u8("変換状態 ") + status);
    QCOMPARE(unreadPanel(&f.window), QString());
}

void TestEditCall::clearedMessageKeepsCode() {
    EditFixture f;
    choose(&f.window, "ComboBox1", 0);
    f.typeNumber(u8("0312"));
    f.typeMessage(u8("AB"));
    f.typeMessage(QString());
    QCOMPARE(f.status(), QString());
    QCOMPARE(f.sendCount(), QString());
    // Erasing the message clears the status and the send count, but the code panel goes on showing
    // the last code.
    QCOMPARE(f.code(), u8("11/22"));
    // The code still on show must not count as something to send, so the button cannot be decided
    // from the panel's text.
    QVERIFY(!enabled(&f.window, "CallBtn"));
}

void TestEditCall::pagerTypeChangeFillsPhrases() {
    EditFixture f;
    // Typed before any pager type is chosen. The text is kept and converted as soon as a type is
    // picked below.
    f.typeMessage(u8("AB"));
    QCOMPARE(f.status(), u8("ERROR"));
    choose(&f.window, "ComboBox1", 1);
    // Each entry shows the phrase's code in brackets before its text; only the text is added to a
    // message.
    QCOMPARE(items(f.phrases()), (QStringList{u8("[12] ｵﾊﾖｳ"), u8("[34] ｵﾔｽﾐ")}));
    QCOMPARE(f.phrases()->currentIndex(), 0);
    QVERIFY(enabled(&f.window, "AddBtn"));
    QCOMPARE(f.status(), u8("4/20"));
    // All four characters fit into row 1's 20, so the code has no slash; row 0 would show 11/22
    // for the same text.
    QCOMPARE(f.code(), u8("1122"));
    // A pager type without tables: the converter's box, an empty code and no call.
    choose(&f.window, "ComboBox1", 3);
    // This one box comes from row 3; neither the ERROR without a pager type nor the change to row
    // 1 raised any.
    QCOMPARE(f.boxes.boxes().size(), 1);
    QCOMPARE(f.code(), QString());
    QVERIFY(!enabled(&f.window, "CallBtn"));
    // Nor does a screen reader read the code that was there.
    QCOMPARE(unreadPanel(&f.window), QString());
}

void TestEditCall::addAppendsPhraseText() {
    EditFixture f;
    choose(&f.window, "ComboBox1", 1);
    f.typeNumber(u8("0312"));
    f.typeMessage(u8("A"));
    click(&f.window, "AddBtn");
    // The phrase's text, not its code; the converter turns it into the code.
    QCOMPARE(f.message()->currentText(), u8("Aｵﾊﾖｳ"));
    // A gives 11 and the whole phrase gives 12, so the two run together as 1112.
    QCOMPARE(f.code(), u8("1112"));
    // The count is the converter's own and not the length of the code: 1112 has four characters,
    // while the status says 6.
    QCOMPARE(f.status(), u8("6/20"));
    f.phrases()->setCurrentIndex(1);
    click(&f.window, "AddBtn");
    // A second phrase goes to the end of the message, after the first, and does not replace it.
    QCOMPARE(f.message()->currentText(), u8("Aｵﾊﾖｳｵﾔｽﾐ"));
    QVERIFY(enabled(&f.window, "CallBtn"));
}

void TestEditCall::callSendsNumberAndName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("dial");
    QTest::addColumn<QByteArray>("logged");
    // In the log line the name is padded to 17 bytes and the number to 15, with the message after
    // them: ABC is followed by 14 spaces and 123456 by 9.
    QTest::newRow("number and name") << u8("123456[ABC]") << u8("ATDT123456;\r")
                                     << QByteArray("ABC              123456         A\r\n");
    // Without brackets the whole text is the number, and the name's column in the log stays blank.
    QTest::newRow("number alone") << u8("123456") << u8("ATDT123456;\r")
                                  << QByteArray("                 123456         A\r\n");
    // ゼ ends in the byte of "[" and ゾ in that of "]".
    QTest::newRow("double-byte name")
        << u8("0312[ゼゾ山]") << u8("ATDT0312;\r") << sj("ゼゾ山           0312           A\r\n");
}

void TestEditCall::callSendsNumberAndName() {
    QFETCH(QString, typed);
    QFETCH(QString, dial);
    QFETCH(QByteArray, logged);
    EditFixture f;
    choose(&f.window, "ComboBox1", 0);
    f.typeNumber(typed);
    f.typeMessage(u8("A"));
    QVERIFY(enabled(&f.window, "CallBtn"));
    click(&f.window, "CallBtn");
    // The whole exchange is compared, so an extra or missing command fails too. The modem is
    // reset, the number dialled, the comma's pause set to one second, the code sent after it, and
    // the line hung up.
    QCOMPARE(f.lines(),
             (QStringList{u8("ATZ\r"), dial, u8("ATS8=1\r"), u8("ATDT11,#;\r"), u8("ATH0\r"), u8("\r")}));
    const QByteArray log = f.sendLog();
    QVERIFY2(log.endsWith(logged), log.constData());
    // With the fixture's default options the window stays open after a call; editModeOptions()
    // covers the setting that closes it.
    QVERIFY(f.window.isVisible());
}

void TestEditCall::twoPiecesReversed() {
    EditFixture f;
    choose(&f.window, "ComboBox1", 0);
    f.typeNumber(u8("0312"));
    f.typeMessage(u8("AB"));
    // The box can be used here because AB needs two pieces with row 0.
    f.reverse()->setChecked(true);
    click(&f.window, "CallBtn");
    // Unlike the tabs of the continuous call, the pieces of one message do change places: 11/22
    // goes out as 22, then 11.
    QCOMPARE(f.pieces(), (QStringList{u8("22"), u8("11")}));
    // One piece again: the box goes, unchecked.
    f.typeMessage(u8("A"));
    QVERIFY(f.reverse()->isHidden());
    QVERIFY(!f.reverse()->isChecked());
}

void TestEditCall::histories() {
    EditFixture f;
    // Fills all ten slots with different texts: slot 0 is A, slot 1 AB, slot 3 ABBB, and slot 9
    // has nine Bs. Each can be recognised after the list has moved.
    for (int i = 0; i < 10; ++i)
        f.state.settings.MessageHistory[std::size_t(i)] = "A" + QByteArray(i, 'B');
    f.window.hide();
    f.window.show();
    choose(&f.window, "ComboBox1", 1);
    f.typeNumber(u8("0312[X]"));
    // Taken from the list: an entry already there keeps its place.
    f.message()->setCurrentIndex(3);
    QCOMPARE(f.message()->currentText(), u8("ABBB"));
    click(&f.window, "CallBtn");
    QCOMPARE(f.state.settings.MessageHistory[3], QByteArray("ABBB"));
    // Had the repeated message been moved to the top, ABBB would be here and A in slot 1.
    QCOMPARE(f.state.settings.MessageHistory[0], QByteArray("A"));
    QCOMPARE(f.state.settings.NumberHistory[0], QByteArray("0312[X]"));
    // The number's list is refreshed right after the call, without the window being shown again.
    QCOMPARE(items(f.number()), QStringList{u8("0312[X]")});
    // A new message goes on top and the oldest is dropped; the texts stay.
    f.typeMessage(u8("BA"));
    click(&f.window, "CallBtn");
    QCOMPARE(f.state.settings.MessageHistory[0], QByteArray("BA"));
    // Everything moves down one place, so the text with eight Bs from slot 8 ends in slot 9 and
    // the one with nine drops out.
    QCOMPARE(f.state.settings.MessageHistory[9], QByteArray("ABBBBBBBB"));
    QCOMPARE(f.message()->count(), 10);
    // Refilling a combo box would normally change its text, so the window has to put back what the
    // user typed.
    QCOMPARE(f.message()->currentText(), u8("BA"));
    QCOMPARE(f.number()->currentText(), u8("0312[X]"));
    QCOMPARE(items(f.number()), QStringList{u8("0312[X]")});
    // Both are in the settings store.
    Settings stored;
    // Loaded into a fresh Settings object, so the comparisons below see what was really written
    // and not the copy in memory.
    QVERIFY(LoadSettings(stored).isEmpty());
    QCOMPARE(stored.MessageHistory, f.state.settings.MessageHistory);
    QCOMPARE(stored.NumberHistory, f.state.settings.NumberHistory);
}

// Typed over entries that start the same or differ only in case, the
// number and the message go out as typed: the history offers its entries,
// it never fills one in.
void TestEditCall::typedOverHistorySentAsTyped() {
    EditFixture f;
    fillLookalikeHistories(f.state.settings);
    f.window.hide();
    f.window.show();
    choose(&f.window, "ComboBox1", 1);
    // Typed key by key, because setText() would bypass the completion this test is about.
    typeKeys(f.number(), u8("031234"));
    typeKeys(f.message(), u8("AB"));
    QCOMPARE(f.number()->currentText(), u8("031234"));
    QCOMPARE(f.message()->currentText(), u8("AB"));
    click(&f.window, "CallBtn");
    QVERIFY2(f.lines().contains(u8("ATDT031234;\r")), qPrintable(f.lines().join(u8("|"))));
    QCOMPARE(f.pieces(), QStringList{u8("1122")});
    const QByteArray log = f.sendLog();
    // The name's column is blank, so neither the number nor the name of a similar history entry
    // was used.
    QVERIFY2(log.endsWith("                 031234         AB\r\n"), log.constData());
    QCOMPARE(f.state.settings.NumberHistory[0], QByteArray("031234"));
    QCOMPARE(f.state.settings.MessageHistory[0], QByteArray("AB"));
}

// A command character, a digit that is not ASCII, and no number at all. The last row has no
// character to blame, so its column is empty and the test leaves out that check.
void TestEditCall::numberFollowsDialRule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("character");
    QTest::newRow("command") << u8("0312;ATZ[N]") << u8(";");
    QTest::newRow("full-width digit") << u8("０312") << u8("０");
    QTest::newRow("only a name") << u8("[N]") << QString();
}

void TestEditCall::numberFollowsDialRule() {
    QFETCH(QString, typed);
    QFETCH(QString, character);
    EditFixture f;
    choose(&f.window, "ComboBox1", 0);
    // The message converts with this pager type, so the red status below can only come from the
    // number.
    f.typeMessage(u8("A"));
    f.typeNumber(typed);
    QVERIFY(!enabled(&f.window, "CallBtn"));
    QVERIFY(isRed(&f.window, "StatusLabel"));
    QVERIFY2(f.status().contains(u8("ポケベル番号")), qPrintable(f.status()));
    if (!character.isEmpty())
        QVERIFY2(f.status().contains(character), qPrintable(f.status()));
    // The reason is shown whole, not cut at the label's edge.
    QLabel* status = find<QLabel>(&f.window, "StatusLabel");
    QVERIFY(status->width() >= status->fontMetrics().horizontalAdvance(status->text()));
    // A name may hold anything; the number decides.
    f.typeNumber(u8("0312[;]"));
    QVERIFY(enabled(&f.window, "CallBtn"));
    // The number's error shares the label with the conversion status. Once the number is good, the
    // status of the unchanged message has to come back.
    QCOMPARE(f.status(), u8("2/2"));
}

void TestEditCall::refusedCharacter_data() {
    QTest::addColumn<QByteArray>("control");
    QTest::newRow("message") << QByteArray("ComboBox3");
    QTest::newRow("name") << QByteArray("TelNumberCmb");
}

void TestEditCall::refusedCharacter() {
    QFETCH(QByteArray, control);
    EditFixture f;
    choose(&f.window, "ComboBox1", 0);
    QLineEdit* edit = find<QComboBox>(&f.window, control.constData())->lineEdit();
    // An accepted text comes first, so that there is something to return to when the next one is
    // refused.
    edit->setText(u8("0312[A]"));
    edit->setText(u8("0312[A😀]"));
    // Putting the old text back changes the field again, and that change must not raise a second
    // box.
    QCOMPARE(f.boxes.texts().size(), 1);
    QVERIFY2(f.boxes.texts().first().contains(u8("😀")), qPrintable(f.boxes.texts().first()));
    QCOMPARE(edit->text(), u8("0312[A]"));
}

// Enter finishes typing; it never sends a page on its own.
void TestEditCall::enterDoesNotCall() {
    EditFixture f;
    choose(&f.window, "ComboBox1", 0);
    f.typeNumber(u8("0312"));
    f.typeMessage(u8("A"));
    // The button has to be usable before Enter is pressed; otherwise the missing call would prove
    // nothing.
    QVERIFY(enabled(&f.window, "CallBtn"));
    // In a dialog, Enter in a field can press a default button, which here must not be the one
    // that calls.
    QTest::keyClick(f.message()->lineEdit(), Qt::Key_Return);
    QVERIFY(f.port.writes.isEmpty());
    QVERIFY(f.window.isVisible());
}

void TestEditCall::callButtonDisabledWhileRunning() {
    EditFixture f;
    choose(&f.window, "ComboBox1", 0);
    f.typeNumber(u8("0312"));
    f.typeMessage(u8("A"));
    // Starts as true, so the test fails if the callback never runs during the call.
    bool enabledDuringRun = true;
    f.clock.at(1000, [&] { enabledDuringRun = enabled(&f.window, "CallBtn"); });
    click(&f.window, "CallBtn");
    QVERIFY(!enabledDuringRun);
    // The button must come back after the run, or the user could not call again without reopening
    // the window.
    QVERIFY(enabled(&f.window, "CallBtn"));
}

void TestEditCall::editModeOptions_data() {
    QTest::addColumn<bool>("own");
    QTest::newRow("edit flags set") << true;
    QTest::newRow("only the normal call's set") << false;
}

// The options' own flags are the edit call's, not another mode's.
void TestEditCall::editModeOptions() {
    QFETCH(bool, own);
    EditFixture f;
    Settings& s = f.state.settings;
    s.DetailStatus = 2;
    s.AfterWindowStatus = 2;
    // The edit flags and the normal call's are always opposite, so reading the wrong pair gives
    // the wrong result in both rows.
    s.EditDetail = s.EditAfter = own;
    s.NormalDetail = s.NormalAfter = !own;
    choose(&f.window, "ComboBox1", 0);
    f.typeNumber(u8("0312"));
    f.typeMessage(u8("A"));
    // Starts with the wrong answer, and is read while the run goes on, since the click below
    // returns only after it.
    bool detailShown = !own;
    f.clock.at(1000, [&] { detailShown = f.host.detail.isVisible(); });
    click(&f.window, "CallBtn");
    QCOMPARE(detailShown, own);
    QCOMPARE(f.window.isVisible(), !own);
}

void TestEditCall::close_data() {
    QTest::addColumn<bool>("portFails");
    QTest::newRow("hung up") << false;
    QTest::newRow("hang-up fails") << true;
}

void TestEditCall::close() {
    QFETCH(bool, portFails);
    EditFixture f;
    // The port fails from the write with this index on: 0 makes the very first one fail, -1 none.
    f.port.failFrom = portFails ? 0 : -1;
    click(&f.window, "Button4");
    // The hang-up is tried once in both rows, and closing does not repeat it when the port fails.
    QCOMPARE(f.lines(), QStringList{u8("ATH0\r")});
    // A modem that may still be off-hook keeps the window open, with the error.
    QCOMPARE(f.window.isVisible(), portFails);
    QCOMPARE(f.boxes.texts().size(), portFails ? 1 : 0);
}

QTEST_MAIN(TestEditCall)
#include "tst_editcall.moc"
