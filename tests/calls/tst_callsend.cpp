// End to end: the normal-call window opened from the launcher through the
// program's window host, a two-piece message sent with the reverse box set
// through the launcher's Comm1 to zelqa-modem-sim, on the real clock.

#include "calls/callwindows.h"
#include "callfixture.h"
#include "launcheronmodemsim.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QTimer>

using namespace callfixture;

// A single test against real parts: launcher, window host, serial link and modem simulator. It
// compares what the simulator received and what the send log holds.
class TestCallSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalCallFromLauncherThroughModemSim();
};

void TestCallSend::normalCallFromLauncherThroughModemSim() {
    LauncherOnModemSim program;
    QVERIFY(program.start());
    fillTables(program.state.tables);

    QDialog* window = program.host()->window(WindowRole::NormalCall);
    QVERIFY(window);
    bool reverseShown = false;
    // Inside the window's own modal loop, as the user would.
    QTimer::singleShot(0, window, [&] {
        choose(window, "ComboBox1", 0); // 山田
        choose(window, "ComboBox2", 0); // AB -> 11/22
        QCheckBox* reverse = find<QCheckBox>(window, "CheckBox1");
        reverseShown = reverse->isVisible();
        reverse->setChecked(true);
        click(window, "CallBtn");
        click(window, "Button2");
    });
    program.launcher()->openWindowOf(WindowRole::NormalCall);
    QVERIFY(!window->isVisible());
    QVERIFY(reverseShown);
    QCOMPARE(program.boxes.texts(), QStringList());
    program.stop();

    const QStringList expected = {
        u8("ATZ"),       u8("ATDT0312;"), u8("ATS8=1"),
        u8("ATDT22,#;"), u8("ATH0"),      u8("AT"), // second piece first
        u8("ATZ"),       u8("ATDT0312;"), u8("ATS8=1"),
        u8("ATDT11,#;"), u8("ATH0"),      u8("AT"),
        u8("ATH0"), // "閉じる"
    };
    QTRY_COMPARE_WITH_TIMEOUT(program.receivedLines(), expected, 10000);
    const QByteArray log = program.dirs.readFile(QStringLiteral("ZELQA.LOG"));
    QVERIFY2(log.endsWith(sj("山田             0312           AB\r\n")), log.constData());
}

QTEST_MAIN(TestCallSend)
#include "tst_callsend.moc"
