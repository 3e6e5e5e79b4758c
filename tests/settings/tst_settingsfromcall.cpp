// End to end: the normal call's two "設定" buttons open the user and the
// message settings windows through the program's own window host, from the
// launcher, and the call window offers what was added there afterwards.

#include "shell/startup.h"
#include "shell/tfrmmain.h"
#include "shell/windowhostimpl.h"
#include "ptyport.h"
#include "settingsfixture.h"

#include <QComboBox>
#include <QDialog>
#include <QTimer>

// One data-driven test that runs once for the users and once for the messages, each time with new
// tables, a new directory and a new start-up.
class TestSettingsFromCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsButtonsOpenTheWindows_data();
    void settingsButtonsOpenTheWindows();
};

void TestSettingsFromCall::settingsButtonsOpenTheWindows_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("role");
    QTest::addColumn<QByteArray>("choice");
    // Each row ties together the button in the call window, the settings window it must open and
    // the combo box that must offer the new entry afterwards.
    QTest::newRow("users") << QByteArray("Button3") << int(WindowRole::SetDial) << QByteArray("ComboBox1");
    QTest::newRow("messages") << QByteArray("Button4") << int(WindowRole::SetMessage)
                              << QByteArray("ComboBox2");
}

void TestSettingsFromCall::settingsButtonsOpenTheWindows() {
    QFETCH(QByteArray, button);
    QFETCH(int, role);
    QFETCH(QByteArray, choice);
    AppState state;
    TempDirs dirs;
    PtyPort port(true);
    BoxRecorder boxes; // the data files are missing
    // Only the bell table gets a row. Users and messages are saved empty, which is why the combo
    // box starts with no items.
    state.tables.bell.appendRow(bellRow("1", "数字"));
    QVERIFY(saveDataFiles(state.tables, dirs.programDir(),
                          {DataFile::Bell, DataFile::User, DataFile::Group, DataFile::Message}));
    {
        StartupHooks hooks;
        // Takes only the window creation from the program's hooks; the others keep their defaults.
        hooks.createWindows = programHooks(state).createWindows;
        Startup startup(state, dirs.programDir(), {.openWindow = 0, .hideSplash = true}, hooks);
        QVERIFY(startup.run().ok());
        // Drops whatever was reported during start-up, so the check at the end covers only the
        // steps made here.
        boxes.clear();
        QDialog* call = startup.host()->window(WindowRole::NormalCall);
        QDialog* settings = startup.host()->window(WindowRole(role));
        QVERIFY(call);
        QVERIFY(settings);
        auto* offered = call->findChild<QComboBox*>(QString::fromLatin1(choice));
        QVERIFY(offered);
        int before = -1;
        int after = -1;
        bool settingsShown = false;
        // Inside the call window's modal loop, and then inside the settings
        // window's, as the user would.
        QTimer::singleShot(0, call, [&] {
            before = offered->count();
            // Must be queued before the button is clicked further down. That click does not return
            // until the settings window closes, so only a timer can act inside the window's own
            // loop.
            QTimer::singleShot(0, settings, [&] {
                settingsShown = settings->isVisible();
                auto* list = settings->findChild<QListWidget*>(QStringLiteral("ListBox1"));
                list->setCurrentRow(list->count() - 1);
                if (role == int(WindowRole::SetDial)) {
                    settings->findChild<QLineEdit*>(QStringLiteral("UserNameEdit"))->setText(u8("山田"));
                    settings->findChild<QLineEdit*>(QStringLiteral("UserTelEdit"))->setText(u8("0312"));
                    settings->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentIndex(0);
                    settings->findChild<QPushButton*>(QStringLiteral("UserAddReNewBtn"))->click();
                } else {
                    settings->findChild<QLineEdit*>(QStringLiteral("MessageEdit"))->setText(u8("至急"));
                    settings->findChild<QPushButton*>(QStringLiteral("AddReNewBtn"))->click();
                }
                settings->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            });
            call->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            // Reached only after the settings window has closed, so the count already includes the
            // entry added there.
            after = offered->count();
            // Ends the call window's modal loop; without it openWindowOf() below would never
            // return.
            call->reject();
        });
        // Blocks while both timers do their work, so the local variables they capture by reference
        // are still alive.
        startup.launcher()->openWindowOf(WindowRole::NormalCall);
        QVERIFY(settingsShown);
        QVERIFY(!settings->isVisible());
        QCOMPARE(settings->result(), int(QDialog::Accepted));
        QCOMPARE(before, 0);
        QCOMPARE(after, 1);
        QCOMPARE(offered->itemText(0), role == int(WindowRole::SetDial) ? u8("山田") : u8("至急"));
        QCOMPARE(boxes.texts(), QStringList());
    }
    // Start-up and its windows are gone by now, and the tables are read into new objects, so the
    // entry can only come from the saved files. The sum is 1 + 0 for the users row and 0 + 1 for
    // the messages row.
    UserTable users;
    MessageTable messages;
    QVERIFY(LoadUserFile(users, dirs.programDir()));
    QVERIFY(LoadMessageFile(messages, dirs.programDir()));
    QCOMPARE(users.rowCount() + messages.rowCount(), 1);
}

QTEST_MAIN(TestSettingsFromCall)
#include "tst_settingsfromcall.moc"
