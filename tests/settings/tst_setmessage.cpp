// The message settings window driven like a user: the stored messages with
// their pager types, the live preview with the call windows' status rule,
// the fixed phrases of the chosen pager type, OK and Cancel.

#include "settings/tfrmsetmessage.h"
#include "settingsfixture.h"

#include <QApplication>
#include <QLabel>

namespace {

const QString kPlaceholder = u8("【新規メッセージ】");

// Pager types: 1 "ﾃｽﾄ" (max 2: "A" is 11, "AB" 11/22), 2 "ﾛﾝｸﾞ" (max 20, the
// same tables), 3 "ﾃｲｹｲﾅｼ" (no fixed phrases), 4 "ﾎｳｼｷﾅｼ" (a method that names
// none). Phrases of table 1: 12 ｵﾊﾖｳ, 34 ｵﾔｽﾐ, 56 BA.
struct Fixture : SettingsFixture<TfrmSetMessage> {
    Fixture() {
        Tables& t = state.tables;
        t.bell.appendRow(bellRow("1", "ﾃｽﾄ", "2", "1", "1"));
        t.bell.appendRow(bellRow("2", "ﾛﾝｸﾞ", "20", "1", "1"));
        t.bell.appendRow(bellRow("3", "ﾃｲｹｲﾅｼ", "20", "1", "-1"));
        t.bell.appendRow(bellRow("4", "ﾎｳｼｷﾅｼ", "20", "1", "1", "9"));
        t.conv.appendRow({"1", "CONV"});
        t.conv.ConvOrg.last() = ColumnList{"11", "22", "33"};
        t.conv.ConvDst.last() = ColumnList{"A", "B", sj("ｵ")};
        t.fix.appendRow({"1", "FIX"});
        t.fix.FixOrg.last() = ColumnList{"12", "34", "56"};
        t.fix.FixDst.last() = ColumnList{sj("ｵﾊﾖｳ"), sj("ｵﾔｽﾐ"), "BA"};
    }
    void addMessage(const char* id, const char* text, const char* bell) {
        state.tables.message.appendRow({id, sj(text), bell});
    }
    QString status() { return find<QLabel>("StatusLabel")->text(); }
    bool statusRed() {
        return find<QLabel>("StatusLabel")->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }
    QString panel() { return find<QLabel>("ConvertPanel")->text(); }
    QStringList phrases() {
        QStringList out;
        for (int i = 0; i < combo("ComboBox2")->count(); ++i)
            out.append(combo("ComboBox2")->itemText(i));
        return out;
    }
};

} // namespace

class TestSetMessage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsOnOpening();
    void activationChoosesNothing();
    void preview_data();
    void preview();
    void previewFollowsTypingAndChoice();
    void phraseLists();
    void insertPhraseOnPlaceholder();
    void addAndUpdate();
    void deletedPagerType();
    void storedBytesThatAreNoShiftJis();
    void deleteAndMove();
    void okWritesCancelDiscards();
    void screenshots();
};

void TestSetMessage::controlsOnOpening() {
    Fixture f;
    f.addMessage("1", "至急", "1");
    f.open();
    QCOMPARE(f.window->windowTitle(), u8("メッセージ設定"));
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("至急"), kPlaceholder}));
    QCOMPARE(f.combo("ComboBox1")->count(), 4);
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), -1);
    QCOMPARE(f.combo("ComboBox2")->count(), 0);
    QCOMPARE(f.enabled({"UpBtn", "DownBtn", "AddReNewBtn", "DelBtn", "FixAddBtn"}), u8("00000"));
    QVERIFY(!f.edit("MessageEdit")->isEnabled());
    QVERIFY(!f.combo("ComboBox1")->isEnabled());
    QVERIFY(!f.combo("ComboBox2")->isEnabled());
    QCOMPARE(f.status(), u8(""));
    QCOMPARE(f.panel(), u8(""));
    QCOMPARE(f.button("FixAddBtn")->text(), u8("追加"));
    const QStringList unnamed = f.unnamedInputs();
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u8(", "))));
    // The placeholder: an empty field with the focus.
    f.select("ListBox1", 1);
    QCOMPARE(f.enabled({"UpBtn", "DownBtn", "AddReNewBtn", "DelBtn", "FixAddBtn"}), u8("00100"));
    QCOMPARE(f.window->focusWidget(), f.edit("MessageEdit"));
    QCOMPARE(f.edit("MessageEdit")->text(), u8(""));
}

// The window manager activating the window puts the focus into the list:
// that is no choice of the user's, so the opening stays as it was filled.
void TestSetMessage::activationChoosesNothing() {
    Fixture f;
    f.addMessage("1", "至急", "1");
    f.open();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QCOMPARE(QApplication::focusWidget(), f.list("ListBox1"));
    QCOMPARE(f.list("ListBox1")->currentRow(), -1);
    QVERIFY(f.list("ListBox1")->selectedItems().isEmpty());
    QCOMPARE(f.enabled({"UpBtn", "DownBtn", "AddReNewBtn", "DelBtn", "FixAddBtn"}), u8("00000"));
    QVERIFY(!f.edit("MessageEdit")->isEnabled());
    QVERIFY(!f.combo("ComboBox1")->isEnabled());
    QVERIFY(!f.combo("ComboBox2")->isEnabled());
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), -1);
    QCOMPARE(f.status(), u8(""));
    QCOMPARE(f.panel(), u8(""));
    // A line the keyboard then moves to is the user's choice.
    QTest::keyClick(f.list("ListBox1"), Qt::Key_Down);
    QCOMPARE(f.edit("MessageEdit")->text(), u8("至急"));
    QCOMPARE(f.enabled({"DelBtn"}), u8("1"));
}

void TestSetMessage::preview_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bell");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("code");
    QTest::newRow("no pager type") << QByteArray("A") << QByteArray("") << u8("ERROR") << true << u8("");
    QTest::newRow("converts") << QByteArray("A") << QByteArray("2") << u8("2/20") << false << u8("11");
    // Longer than the maximum: shown in black, above it; never refused.
    QTest::newRow("over the maximum")
        << QByteArray("AB") << QByteArray("1") << u8("4/2") << false << u8("11/22");
    QTest::newRow("does not convert") << QByteArray("AX") << QByteArray("2") << u8("ERROR") << true << u8("");
    QTest::newRow("method names none") << QByteArray("A") << QByteArray("4") << u8("ERROR") << true << u8("");
}

void TestSetMessage::preview() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bell);
    QFETCH(QString, status);
    QFETCH(bool, red);
    QFETCH(QString, code);
    Fixture f;
    f.state.tables.message.appendRow({"1", text, bell});
    f.open();
    f.select("ListBox1", 0);
    QCOMPARE(f.status(), status);
    QCOMPARE(f.statusRed(), red);
    QCOMPARE(f.panel(), code);
    QCOMPARE(f.edit("MessageEdit")->text(), QString::fromLatin1(text));
    QCOMPARE(f.enabled({"AddReNewBtn", "DelBtn", "FixAddBtn"}), u8("010"));
    QVERIFY(f.boxes.boxes().isEmpty());
}

void TestSetMessage::previewFollowsTypingAndChoice() {
    Fixture f;
    f.addMessage("1", "A", "");
    f.open();
    f.select("ListBox1", 0);
    QCOMPARE(f.status(), u8("ERROR"));
    QVERIFY(f.statusRed());
    f.choose("ComboBox1", 1);
    QCOMPARE(f.status(), u8("2/20"));
    QVERIFY(!f.statusRed());
    QCOMPARE(f.panel(), u8("11"));
    QVERIFY(f.button("AddReNewBtn")->isEnabled());
    f.type("MessageEdit", u8("AX"));
    QCOMPARE(f.status(), u8("ERROR"));
    QVERIFY(f.statusRed());
    QCOMPARE(f.panel(), u8(""));
    QCOMPARE(unreadPanel(f.window.get()), QString());
    f.type("MessageEdit", u8("ABｵ"));
    QCOMPARE(f.status(), u8("6/20"));
    QCOMPARE(f.panel(), u8("112233"));
    // The message can still be stored with a text that does not convert.
    f.type("MessageEdit", u8("AX"));
    f.click("AddReNewBtn");
    QCOMPARE(f.state.tables.message.row(0), (QList<QByteArray>{"1", "AX", "2"}));
}

void TestSetMessage::phraseLists() {
    Fixture f;
    f.addMessage("1", "A", "1");
    f.addMessage("2", "B", "");
    f.open();
    f.select("ListBox1", 0);
    QCOMPARE(f.phrases(), (QStringList{u8("[12] ｵﾊﾖｳ"), u8("[34] ｵﾔｽﾐ"), u8("[56] BA")}));
    QCOMPARE(f.combo("ComboBox2")->currentIndex(), -1);
    QVERIFY(!f.button("FixAddBtn")->isEnabled());
    f.choose("ComboBox2", 1);
    QVERIFY(f.button("FixAddBtn")->isEnabled());
    // Another pager type: "追加" waits for a phrase of the new list.
    f.choose("ComboBox1", 1);
    QCOMPARE(f.phrases().size(), 3);
    QCOMPARE(f.combo("ComboBox2")->currentIndex(), -1);
    QVERIFY(!f.button("FixAddBtn")->isEnabled());
    // A pager type without a fixed-phrase table offers none.
    f.choose("ComboBox1", 2);
    QVERIFY(f.phrases().isEmpty());
    QVERIFY(!f.button("FixAddBtn")->isEnabled());
    // A message without a pager type: no phrases, no choice.
    f.select("ListBox1", 1);
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), -1);
    QVERIFY(f.phrases().isEmpty());
    QVERIFY(f.combo("ComboBox2")->isEnabled());
}

void TestSetMessage::insertPhraseOnPlaceholder() {
    Fixture f;
    f.open();
    f.select("ListBox1", 0);
    f.choose("ComboBox1", 1);
    // An empty text: no preview yet, as in the call windows.
    QCOMPARE(f.status(), u8(""));
    f.choose("ComboBox2", 2);
    f.click("FixAddBtn");
    QCOMPARE(f.edit("MessageEdit")->text(), u8("BA"));
    // The converter's own count for a phrase code.
    QCOMPARE(f.status(), u8("4/20"));
    QCOMPARE(f.panel(), u8("56"));
    // The phrase goes on at the end.
    f.choose("ComboBox2", 0);
    f.click("FixAddBtn");
    QCOMPARE(f.edit("MessageEdit")->text(), u8("BAｵﾊﾖｳ"));
    QCOMPARE(f.state.tables.message.rowCount(), 0);
    f.click("AddReNewBtn");
    QCOMPARE(f.state.tables.message.row(0), (QList<QByteArray>{"1", sj("BAｵﾊﾖｳ"), "2"}));
}

void TestSetMessage::addAndUpdate() {
    Fixture f;
    f.state.tables.bell.appendRow(bellRow("9", "ﾛﾝｸﾞ", "30", "1", "1"));
    f.addMessage("5", "A", "1");
    f.open();
    // Empty text on an add: nothing.
    f.select("ListBox1", 1);
    f.click("AddReNewBtn");
    QCOMPARE(f.state.tables.message.rowCount(), 1);
    // No pager type chosen: stored with an empty one.
    f.type("MessageEdit", u8("至急連絡"));
    f.click("AddReNewBtn");
    QCOMPARE(f.state.tables.message.row(1), (QList<QByteArray>{"6", sj("至急連絡"), ""}));
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("A"), u8("至急連絡"), kPlaceholder}));
    QCOMPARE(f.list("ListBox1")->currentRow(), 1);
    QCOMPARE(f.enabled({"AddReNewBtn", "DelBtn"}), u8("01"));
    // An update with the second pager type of a name stores the first's ID,
    // and takes an empty text.
    f.select("ListBox1", 0);
    QVERIFY(!f.button("AddReNewBtn")->isEnabled());
    f.choose("ComboBox1", 4);
    f.type("MessageEdit", u8(""));
    f.click("AddReNewBtn");
    QCOMPARE(f.state.tables.message.row(0), (QList<QByteArray>{"5", "", "2"}));
    QCOMPARE(f.lines("ListBox1").at(0), u8(""));
    QVERIFY(!f.button("AddReNewBtn")->isEnabled());
    // Text Shift-JIS cannot hold never gets into the field.
    f.edit("MessageEdit")->insert(u8("😀"));
    QCOMPARE(f.edit("MessageEdit")->text(), u8(""));
    QTRY_COMPARE(f.boxes.texts().size(), 1);
}

void TestSetMessage::deletedPagerType() {
    Fixture f;
    f.addMessage("1", "AB", "7");
    f.open();
    f.select("ListBox1", 0);
    QCOMPARE(f.combo("ComboBox1")->currentIndex(), -1);
    QCOMPARE(f.edit("MessageEdit")->text(), u8("AB"));
    QCOMPARE(f.status(), u8("ERROR"));
    QVERIFY(f.phrases().isEmpty());
    QVERIFY(!f.button("AddReNewBtn")->isEnabled());
    QCOMPARE(f.state.tables.message.MessageBell.at(0), QByteArray("7"));
}

void TestSetMessage::storedBytesThatAreNoShiftJis() {
    Fixture f;
    f.state.tables.message.appendRow({"1", QByteArray("A\x85\x40"), "2"});
    f.open();
    // Shown and previewed without a box; storing it as shown is refused.
    f.select("ListBox1", 0);
    f.type("MessageEdit", f.edit("MessageEdit")->text() + u8("A"));
    QCOMPARE(f.status(), u8("ERROR"));
    QVERIFY(f.boxes.boxes().isEmpty());
    f.click("AddReNewBtn");
    QCOMPARE(f.boxes.texts().size(), 1);
    QCOMPARE(f.state.tables.message.MessageText.at(0), QByteArray("A\x85\x40"));
}

void TestSetMessage::deleteAndMove() {
    Fixture f;
    f.addMessage("1", "A", "1");
    f.addMessage("2", "B", "2");
    f.addMessage("3", "AB", "");
    f.open();
    f.select("ListBox1", 2);
    QCOMPARE(f.enabled({"UpBtn", "DownBtn"}), u8("10"));
    f.click("UpBtn");
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("A"), u8("AB"), u8("B"), kPlaceholder}));
    QCOMPARE(f.state.tables.message.MessageId.toList(), (QList<QByteArray>{"1", "3", "2"}));
    QCOMPARE(f.list("ListBox1")->currentRow(), 1);
    QCOMPARE(f.edit("MessageEdit")->text(), u8("AB"));
    QCOMPARE(f.enabled({"UpBtn", "DownBtn"}), u8("11"));
    // Deleting the last message selects the placeholder; no question.
    f.select("ListBox1", 2);
    f.click("DelBtn");
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("A"), u8("AB"), kPlaceholder}));
    QCOMPARE(f.list("ListBox1")->currentRow(), 2);
    QCOMPARE(f.enabled({"AddReNewBtn", "DelBtn"}), u8("10"));
    QCOMPARE(f.edit("MessageEdit")->text(), u8(""));
    QCOMPARE(f.status(), u8(""));
    QVERIFY(f.boxes.boxes().isEmpty());
}

void TestSetMessage::okWritesCancelDiscards() {
    Fixture f;
    f.addMessage("1", "A", "1");
    f.open();
    const QByteArray before = f.dirs.readFile(u8("MESSAGE.ZDF"));
    f.select("ListBox1", 0);
    f.click("DelBtn");
    f.click("CancelBtn");
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.state.tables.message.MessageText.toList(), QList<QByteArray>{"A"});
    QCOMPARE(f.dirs.readFile(u8("MESSAGE.ZDF")), before);
    f.openAgain();
    QCOMPARE(f.lines("ListBox1"), (QStringList{u8("A"), kPlaceholder}));
    QCOMPARE(f.status(), u8(""));
    f.select("ListBox1", 1);
    f.type("MessageEdit", u8("B"));
    f.click("AddReNewBtn");
    f.click("HelpBtn");
    QCOMPARE(f.help.requests().size(), 1);
    QCOMPARE(f.help.requests().at(0).context, 13);
    f.click("OKBtn");
    QCOMPARE(f.window->result(), int(QDialog::Accepted));
    MessageTable messages;
    QVERIFY(LoadMessageFile(messages, f.state.programDir));
    QCOMPARE(messages.row(1), (QList<QByteArray>{"2", "B", ""}));
    // Esc and the close box are Cancel too.
    f.openAgain();
    f.select("ListBox1", 0);
    f.click("DelBtn");
    f.window->reject();
    QCOMPARE(f.state.tables.message.rowCount(), 2);
}

// The window with the shipped data, for a look at the layout; run under Xvfb
// with ZELQA_SCREENSHOT_DIR set. Skipped otherwise.
void TestSetMessage::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    QFont font(QStringList{u8("IPAGothic"), u8("Noto Sans CJK JP"), u8("IPAPGothic")});
    QApplication::setFont(font);
    Fixture f;
    f.state.tables.clear();
    for (const char* file : {"BELL.ZDF", "Convert.ZDF", "Fixed.ZDF", "KIND.ZDF", "MESSAGE.ZDF"})
        QVERIFY(QFile::copy(shippedDataDir() + u8("/") + u8(file), f.dirs.path(u8(file))));
    QVERIFY(LoadBellFile(f.state.tables.bell, f.state.programDir));
    QVERIFY(LoadConvFile(f.state.tables.conv, f.state.programDir));
    QVERIFY(LoadFixFile(f.state.tables.fix, f.state.programDir));
    QVERIFY(LoadKindFile(f.state.tables.kind, f.state.programDir));
    f.openAgain();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.select("ListBox1", 0);
    if (f.combo("ComboBox1")->currentIndex() < 0)
        f.choose("ComboBox1", 0);
    f.choose("ComboBox2", 0);
    QTest::qWait(100);
    QVERIFY(f.window->grab().save(out + u8("/setmessage.png")));
    // A message with no pager type: "ERROR" in red.
    f.selectLast("ListBox1");
    f.type("MessageEdit", u8("至急連絡ください"));
    QTest::qWait(100);
    QVERIFY(f.window->grab().save(out + u8("/setmessage-error.png")));
}

QTEST_MAIN(TestSetMessage)
#include "tst_setmessage.moc"
