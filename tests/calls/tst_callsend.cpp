// End to end: the normal-call window opened from the launcher through the
// program's window host, a two-piece message sent with the reverse box set
// through the launcher's Comm1 to zelqa-modem-sim, on the real clock.

#include "calls/callwindows.h"
#include "modem/comm.h"
#include "shell/startup.h"
#include "shell/tfrmmain.h"
#include "shell/windowhostimpl.h"
#include "store/appstate.h"
#include "../modem/modemsim.h"
#include "callfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace callfixture;

class TestCallSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalCallFromLauncherThroughModemSim();
};

void TestCallSend::normalCallFromLauncherThroughModemSim() {
    AppState state;
    TempDirs dirs;
    ModemSim sim;
    QVERIFY(sim.waitReady());
    QTemporaryDir lockDir;
    qputenv("ZELQA_COM1", QFile::encodeName(sim.link));
    qputenv("ZELQA_LOCK_DIR", QFile::encodeName(lockDir.path()));
    BoxRecorder boxes; // the data files are missing
    {
        StartupHooks hooks;
        hooks.createWindows = programHooks(state).createWindows;
        Startup startup(state, dirs.programDir(), {.openWindow = 0, .hideSplash = true}, hooks);
        QVERIFY(startup.run().ok());
        QTRY_VERIFY(startup.launcher()->comm1().IsOpen());
        fillTables(state.tables);
        state.settings.StartAtCommand = "ATZ";
        state.settings.EndAtCommand = "AT";
        boxes.clear();

        QDialog* window = startup.host()->window(WindowRole::NormalCall);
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
        startup.launcher()->openWindowOf(WindowRole::NormalCall);
        QVERIFY(!window->isVisible());
        QVERIFY(reverseShown);
        QCOMPARE(boxes.texts(), QStringList());
    }
    qunsetenv("ZELQA_COM1");
    qunsetenv("ZELQA_LOCK_DIR");

    const QStringList expected = {
        u8("ATZ"),       u8("ATDT0312;"), u8("ATS8=1"),
        u8("ATDT22,#;"), u8("ATH0"),      u8("AT"), // second piece first
        u8("ATZ"),       u8("ATDT0312;"), u8("ATS8=1"),
        u8("ATDT11,#;"), u8("ATH0"),      u8("AT"),
        u8("ATH0"), // "閉じる"
    };
    const auto received = [&sim] {
        QStringList lines;
        for (const auto& [t, line] : sim.lines())
            lines.append(line);
        return lines;
    };
    QTRY_COMPARE_WITH_TIMEOUT(received(), expected, 10000);
    const QByteArray log = dirs.readFile(QStringLiteral("ZELQA.LOG"));
    QVERIFY2(log.endsWith(sj("山田             0312           AB\r\n")), log.constData());
}

QTEST_MAIN(TestCallSend)
#include "tst_callsend.moc"
