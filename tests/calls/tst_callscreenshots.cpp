// Screenshots of the four windows filled from the shipped data, for a look
// under a real display server (xvfb-run -a -s '-screen 0 1280x1024x24' with
// QT_QPA_PLATFORM=xcb) with ZELQA_SCREENSHOT_DIR set. Skipped otherwise.

#include "calls/tfrmeditcall.h"
#include "calls/tfrmnormalcall.h"
#include "calls/tfrmreferencemessage.h"
#include "calls/tfrmreferencetel.h"
#include "store/datafiles.h"
#include "callfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace callfixture;

// One slot walks through all four windows on a single Fixture, so the settings and tables prepared
// at the top serve each of them and the box check at the end covers the whole run.
class TestCallScreenshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void screenshots();
};

void TestCallScreenshots::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    // QSKIP returns from the slot, so without the variable neither the data files nor the windows
    // are touched.
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    Fixture f;
    Tables& t = f.state.tables;
    // The fixture arrives with its own small test tables; they are emptied so that the lists hold
    // just the shipped rows and the one appended below.
    t.clear();
    const QString data = shippedDataDir() + QLatin1Char('/');
    QVERIFY(LoadBellFile(t.bell, data).ok());
    QVERIFY(LoadConvFile(t.conv, data).ok());
    QVERIFY(LoadFixFile(t.fix, data).ok());
    QVERIFY(LoadKindFile(t.kind, data).ok());
    QVERIFY(LoadUserFile(t.user, data).ok());
    QVERIFY(LoadMessageFile(t.message, data).ok());
    // A long message that needs two calls.
    t.message.appendRow(
        {"9", sj("ホンジツノカイギハ15ジカラ3カイノダイカイギシツニヘンコウニナリマシタ"), "1"});
    // Both histories are set before the first window opens, because the edit-call window fills its
    // lists when it is shown.
    f.state.settings.NumberHistory[0] = sj("02000000002[試験　花子]");
    f.state.settings.MessageHistory[0] = sj("至急連絡下さい");

    TfrmNormalCall normal(f.host);
    normal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&normal));
    choose(&normal, "ComboBox1", 0);
    // The message appended above is the last row, hence rowCount() - 1. It has to need two calls,
    // or the reverse box checked next would stay hidden.
    choose(&normal, "ComboBox2", int(t.message.rowCount() - 1));
    QVERIFY(find<QCheckBox>(&normal, "CheckBox1")->isVisible());
    QVERIFY(normal.grab().save(out + QStringLiteral("/normalcall.png")));

    TfrmEditCall edit(f.host);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    find<QComboBox>(&edit, "TelNumberCmb")->lineEdit()->setText(u8("02000000001[見本　太郎]"));
    choose(&edit, "ComboBox1", 0);
    find<QComboBox>(&edit, "ComboBox3")->lineEdit()->setText(u8("ホンジツノカイギハ15ジカラ"));
    // The phrase list is filled by the pager type chosen in ComboBox1, so a phrase can only be
    // picked after that. AddBtn then appends its text to the message.
    find<QComboBox>(&edit, "ComboBox2")->setCurrentIndex(1);
    click(&edit, "AddBtn");
    QVERIFY(enabled(&edit, "CallBtn"));
    QVERIFY(edit.grab().save(out + QStringLiteral("/editcall.png")));
    // A character the pager type cannot show, and a number a modem would not dial.
    find<QComboBox>(&edit, "ComboBox3")->lineEdit()->setText(u8("会議は漢字で"));
    QVERIFY(!enabled(&edit, "CallBtn"));
    QVERIFY(edit.grab().save(out + QStringLiteral("/editcall-error.png")));
    // Only the number changes here; the message that does not convert is still in place from the
    // grab before.
    find<QComboBox>(&edit, "TelNumberCmb")->lineEdit()->setText(u8("0200;0001[見本　太郎]"));
    QVERIFY(edit.grab().save(out + QStringLiteral("/editcall-number.png")));

    TfrmReferenceTel tel(f.host);
    tel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tel));
    find<QListWidget>(&tel, "ListBox1")->setCurrentRow(2);
    QVERIFY(tel.grab().save(out + QStringLiteral("/referencetel.png")));

    TfrmReferenceMessage message(f.host);
    message.show();
    QVERIFY(QTest::qWaitForWindowExposed(&message));
    find<QListWidget>(&message, "ListBox1")->setCurrentRow(2);
    QVERIFY(message.grab().save(out + QStringLiteral("/referencemessage.png")));
    // The fixture records the message boxes, so an empty list means that no window raised one at
    // any step.
    QCOMPARE(f.boxes.texts(), QStringList());
}

QTEST_MAIN(TestCallScreenshots)
#include "tst_callscreenshots.moc"
