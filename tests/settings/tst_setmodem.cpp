// The modem settings window driven like a user, on a test state with its own
// ProgramDir and settings file, an engine on a virtual clock, and a window
// host whose Comm1 really opens (a pseudo-terminal through the device map).

#include "settings/tfrmsetmodem.h"
#include "modem/engine.h"
#include "store/appstate.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "fakewindowhost.h"
#include "ptyport.h"
#include "recordingport.h"
#include "settingsfixture.h"
#include "backslashcheck.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <QTabWidget>

namespace {

// The waits are set apart from the pager rows on purpose: the default "12" in the fourth column
// reads back as KindTelWait, while the second bell row holds "10" for BellTelWait. A window that
// reads or stores through the wrong table therefore gives a different number.
QList<QByteArray> kindRow(const QByteArray& id, const char* name, const QByteArray& tel = "12") {
    return {id, sj(name), "2", tel, "10", "30"};
}

// One isolated run of the window: temporary directories, tables filled by hand, recorders for
// message boxes and help requests, and the window itself. Tests change state.settings or the
// environment first, then call open(), because the window fills its controls when it is shown.
struct Fixture {
    Fixture() {
        state.programDir = dirs.programDir();
        // The variables ZELQA_COM1 to ZELQA_COM4 override the stored devices, so a value inherited
        // from the shell would change what DeviceEdit shows and which device OK opens. A test that
        // wants an override must set it after building the fixture.
        for (int port = 1; port <= 4; ++port)
            qunsetenv(("ZELQA_COM" + QByteArray::number(port)).constData());
        Tables& t = state.tables;
        t.bell.appendRow(bellRow("1", "ﾃｽﾄ", "20", "1", "1"));
        // Every detail column set, so a save that drops one shows.
        QList<QByteArray> detailed = bellRow("2", "ﾃﾞﾝﾜ");
        detailed[13] = "1";
        detailed[14] = "1";
        detailed[16] = "1";
        t.bell.appendRow(detailed);
        t.kind.appendRow(kindRow("0", "数字"));
        t.kind.appendRow(kindRow("1", "カナ", "15"));
        // The row has to be appended before its lists are filled in, since last() then refers to
        // that new row. The FIX row below depends on the same order.
        t.conv.appendRow({"1", "CONV"});
        t.conv.ConvOrg.last() = ColumnList{"11"};
        t.conv.ConvDst.last() = ColumnList{"A"};
        t.fix.appendRow({"1", "FIX"});
        t.fix.FixOrg.last() = ColumnList{"12"};
        t.fix.FixDst.last() = ColumnList{sj("ｵﾊﾖｳ")};
    }
    // The window is destroyed explicitly because the members outlive the destructor's body.
    // Without the reset, the port would be closed while the window still existed.
    ~Fixture() {
        window.reset();
        host.port.Close();
    }

    // Both files are written before the window appears, so they hold exactly the fixture's rows.
    // The tests that compare BELL.ZDF or KIND.ZDF before and after a click rely on that starting
    // point.
    void open() {
        QVERIFY(saveDataFiles(state.tables, state.programDir, {DataFile::Bell, DataFile::Kind}));
        openAgain();
    }
    // One window object serves all openings within a fixture, so anything it wrongly carries over
    // from an earlier opening shows up. The hide() matters because show() does nothing on a window
    // that is already visible, and the controls would not be loaded again.
    void openAgain() {
        if (!window)
            window = std::make_unique<TfrmSetModem>(host);
        window->hide();
        window->show();
    }
    // Looks a control up by object name and type, at any depth in the window. A missing or retyped
    // control aborts the run with its name in the output, which is easier to trace than a null
    // pointer used later by the caller.
    template <class T> T* find(const char* name) {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(name); }
    QComboBox* combo(const char* name) { return find<QComboBox>(name); }
    QCheckBox* check(const char* name) { return find<QCheckBox>(name); }
    QListWidget* list() { return find<QListWidget>("ListBox1"); }
    void click(const char* name) { find<QPushButton>(name)->click(); }
    QStringList lines() {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out.append(list()->item(i)->text());
        return out;
    }
    // Reads into a fresh Settings object, so a comparison shows what was really saved and not what
    // the window merely left in state.settings.
    Settings stored() {
        Settings s;
        LoadSettings(s);
        return s;
    }

    TempDirs dirs;
    BoxRecorder boxes;
    HelpRecorder help;
    // The order of these members is their order of construction: the recording port needs the
    // clock, the engine needs state, port and clock, and the host needs state and engine. The
    // engine sends through the recording port, whereas OK reopens host.port, so a simulated call
    // never touches the pseudo-terminal.
    AppState state;
    VirtualClock clock;
    RecordingPort recording{clock};
    TransmitEngine engine{state, recording, clock};
    FakeWindowHost host{state, engine};
    std::unique_ptr<TfrmSetModem> window;
};

} // namespace

// Qt Test runs the private slots in the order declared and takes the rows for refusedOnOk from
// refusedOnOk_data. The slots build their own fixtures, so no tables or settings pass between
// them. Environment variables and the application font belong to the whole process, so tests that
// change those restore them through scope guards.
class TestSetModem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstRunDefaults();
    void commandsShowTheirBackslashes();
    void extensionControlsFollowTheBox();
    void waitsStoredPerModeAndDiscardedByCancel();
    void okWritesTheFilesAsLoadedWithTheEditedWaits();
    void com3ReopensThePortOnTheMappedDevice();
    void portThatWillNotOpenIsReportedAndTheWindowCloses();
    void speedTheDeviceRefusesIsReported();
    void hiddenOptionKeptThroughOks();
    void refusalRuleIsAChoice();
    void deviceInUseUnderAnOverride();
    void refusedOnOk_data();
    void refusedOnOk();
    void notWhileACallIsSent();
    void helpOfTheTabInFront();
    void screenshots();
};

void TestSetModem::firstRunDefaults() {
    Fixture f;
    f.open();
    QCOMPARE(f.find<QTabWidget>("PageControl1")->currentIndex(), 0);
    QCOMPARE(f.combo("ComboBox1")->currentText(), u8("COM1"));
    QCOMPARE(f.edit("DeviceEdit")->text(), u8("/dev/ttyS0"));
    QCOMPARE(f.combo("ComboBox2")->currentText(), u8("14400"));
    QCOMPARE(f.combo("ComboBox3")->currentText(), u8("トーン"));
    // The doubled backslashes are C++ escapes. The field itself holds single ones, as in \N2\J0.
    QCOMPARE(f.edit("Edit1")->text(), u8("ATQ0V1X3E1\\N2\\J0&C1&D2"));
    QCOMPARE(f.edit("Edit2")->text(), QString());
    QVERIFY(!f.check("CheckBox1")->isChecked());
    QVERIFY(!f.edit("Edit3")->isEnabled());
    QVERIFY(!f.edit("ExtensionWaitEdit")->isEnabled());
    QVERIFY(!f.check("CheckBox3")->isChecked());
    QVERIFY(f.check("CheckBox2")->isHidden());
    QCOMPARE(f.combo("ComboBox4")->currentText(), u8("ポケベルごとに設定"));
    QCOMPARE(f.find<QLabel>("WaitTitleLabel")->text(), u8("ポケベル名称"));
    QCOMPARE(f.lines(), QStringList({u8("ﾃｽﾄ"), u8("ﾃﾞﾝﾜ")}));
    // No line is selected on opening, which is why the four wait fields checked next are empty
    // although both pagers have waits stored.
    QCOMPARE(f.list()->currentRow(), -1);
    for (const char* field : {"ExtensionWaitEdit", "TelWaitEdit", "MessageWaitEdit", "NextProcessWaitEdit"})
        QCOMPARE(f.edit(field)->text(), QString());
    QCOMPARE(f.boxes.texts(), QStringList());

    // Every input control is found by a screen reader under a name.
    QStringList unnamed;
    // Names are collected and compared at the end, so one run covers all the unnamed controls
    // instead of stopping at the first. The search also reaches inner widgets, such as the line
    // edit inside an editable combo box.
    for (QWidget* w : f.window->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QListWidget*>(w) &&
            !qobject_cast<QCheckBox*>(w))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A control passes with either its own accessible name or one supplied by its
        // accessibility interface, for example from a label that has it as buddy.
        if (w->accessibleName().isEmpty() && (!a || a->text(QAccessible::Name).isEmpty()))
            unnamed.append(w->objectName());
    }
    QCOMPARE(unnamed, QStringList());
    QCOMPARE(f.boxes.texts(), QStringList());
}

// With the program's Japanese font, "\N2\J0" of the start command would
// read "¥N2¥J0"; the command fields draw a backslash.
void TestSetModem::commandsShowTheirBackslashes() {
    // Declared before the fixture so that the window is built with this font already chosen, and
    // is gone before the font object is destroyed.
    const JapaneseUiFont japanese;
    if (!japanese.drawsYenSign())
        QSKIP("no Japanese font that draws a yen sign for the backslash is installed");
    Fixture f;
    f.open();
    for (const char* field : {"Edit1", "Edit2"})
        QVERIFY2(drawsBackslash(f.edit(field)->font()), field);
}

void TestSetModem::extensionControlsFollowTheBox() {
    Fixture f;
    // A number is stored beforehand so that the test can tell a disabled field from a cleared one:
    // "0" must still be there after the box has been ticked and unticked.
    f.state.settings.ExtensionNumber = "0";
    QVERIFY(SaveSettings(f.state.settings));
    f.open();
    f.list()->setCurrentRow(0);
    QCOMPARE(f.edit("ExtensionWaitEdit")->text(), u8("0"));
    // Packs the state of six controls into one string, one digit per control in the order listed,
    // so a failed comparison shows which one differs. For instance, "101111" would mean that only
    // ExtensionNumberLabel stayed disabled.
    const auto enabled = [&] {
        QString out;
        for (const char* name : {"Edit3", "ExtensionNumberLabel", "ExtensionWaitEdit", "ExtensionStepLabel",
                                 "ExtensionArrowLabel", "ExtensionSecondLabel"})
            out += f.find<QWidget>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    };
    QCOMPARE(enabled(), u8("000000"));
    f.check("CheckBox1")->click();
    QCOMPARE(enabled(), u8("111111"));
    // This edit is made while the box is ticked and has to survive unticking, both in the field
    // and in the table. Disabling the controls must not reset the wait to its former "0".
    f.edit("ExtensionWaitEdit")->setText(u8("3"));
    f.check("CheckBox1")->click();
    QCOMPARE(enabled(), u8("000000"));
    QCOMPARE(f.edit("Edit3")->text(), u8("0"));
    QCOMPARE(f.edit("ExtensionWaitEdit")->text(), u8("3"));
    QCOMPARE(f.state.tables.bell.BellExtensionWait.at(0), QByteArray("3"));
}

void TestSetModem::waitsStoredPerModeAndDiscardedByCancel() {
    Fixture f;
    f.open();
    const BellTable& bell = f.state.tables.bell;
    const KindTable& kind = f.state.tables.kind;

    f.list()->setCurrentRow(1);
    QCOMPARE(f.edit("MessageWaitEdit")->text(), u8("10"));
    // Typing goes straight into the table in memory, at the selected row, without waiting for OK.
    // Cancel therefore has something to undo, as checked further down.
    f.edit("MessageWaitEdit")->setText(u8("15"));
    QCOMPARE(bell.BellMessageWait.at(1), QByteArray("15"));

    // The other mode: its names, nothing selected, and a field edited before
    // a line is chosen stores nowhere.
    f.combo("ComboBox4")->setCurrentIndex(1);
    QCOMPARE(f.find<QLabel>("WaitTitleLabel")->text(), u8("ポケベル種別"));
    QCOMPARE(f.lines(), QStringList({u8("数字"), u8("カナ")}));
    QCOMPARE(f.list()->currentRow(), -1);
    // Switching the mode clears the selection but not the fields, so the "15" typed for the pager
    // is still displayed. With no row selected, the "99" typed next must reach neither the kind
    // table nor the pager edited before.
    QCOMPARE(f.edit("MessageWaitEdit")->text(), u8("15"));
    f.edit("TelWaitEdit")->setText(u8("99"));
    QCOMPARE(kind.KindTelWait.at(0), QByteArray("12"));
    QCOMPARE(kind.KindTelWait.at(1), QByteArray("15"));
    QCOMPARE(bell.BellTelWait.at(1), QByteArray("10"));
    // Selecting a line loads its stored wait over the stray "99". Loading the fields must not
    // itself write the old text into the newly selected row.
    f.list()->setCurrentRow(1);
    QCOMPARE(f.edit("TelWaitEdit")->text(), u8("15"));
    f.edit("NextProcessWaitEdit")->setText(u8("40"));
    QCOMPARE(kind.KindNextProcessWait.at(1), QByteArray("40"));

    f.combo("ComboBox4")->setCurrentIndex(0);
    f.list()->setCurrentRow(1);
    QCOMPARE(f.edit("MessageWaitEdit")->text(), u8("15"));

    // Taken while the edits exist in memory. Cancel has to bring the tables back to "10" and "30"
    // and leave these bytes as they are; it must not save the restored tables or reopen the port.
    const QByteArray bellFile = f.dirs.readFile(u8("BELL.ZDF"));
    const QByteArray kindFile = f.dirs.readFile(u8("KIND.ZDF"));
    f.click("CancelBtn");
    QVERIFY(!f.window->isVisible());
    QCOMPARE(bell.BellMessageWait.at(1), QByteArray("10"));
    QCOMPARE(kind.KindNextProcessWait.at(1), QByteArray("30"));
    QCOMPARE(f.dirs.readFile(u8("BELL.ZDF")), bellFile);
    QCOMPARE(f.dirs.readFile(u8("KIND.ZDF")), kindFile);
    QCOMPARE(f.host.reopenCount, 0);

    f.openAgain();
    f.list()->setCurrentRow(1);
    QCOMPARE(f.edit("MessageWaitEdit")->text(), u8("10"));
    QCOMPARE(f.boxes.texts(), QStringList());
}

void TestSetModem::okWritesTheFilesAsLoadedWithTheEditedWaits() {
    Fixture f;
    PtyPort pty;
    // OK reopens the chosen port, so COM1 needs a device that really opens or an error box would
    // appear. The path is saved before open() because the window must find it when it loads the
    // stored devices.
    f.state.settings.CommDevice[0] = pty.path;
    QVERIFY(SaveDeviceSettings(f.state.settings));
    f.open();
    // Copies made before any edit. The same three changes are applied to them below, so a
    // difference in the files can only come from the window altering something else, such as a
    // detail column.
    BellTable expectedBell = f.state.tables.bell;
    KindTable expectedKind = f.state.tables.kind;

    f.list()->setCurrentRow(1);
    f.edit("TelWaitEdit")->setText(u8("20"));
    // The values 600 here and 0 for the message wait below are the two ends of the accepted range,
    // so this test also shows that both limits are allowed.
    f.edit("NextProcessWaitEdit")->setText(u8("600"));
    f.combo("ComboBox4")->setCurrentIndex(1);
    f.list()->setCurrentRow(0);
    f.edit("MessageWaitEdit")->setText(u8("0"));
    f.combo("ComboBox2")->setCurrentIndex(5);
    f.combo("ComboBox3")->setCurrentIndex(1);
    f.edit("Edit1")->setText(u8("ATZ"));
    f.edit("Edit2")->setText(u8("ATH0"));
    f.check("CheckBox3")->click();
    f.click("OKBtn");
    QCOMPARE(f.boxes.texts(), QStringList());
    QVERIFY(!f.window->isVisible());

    expectedBell.BellTelWait.set(1, "20");
    expectedBell.BellNextProcessWait.set(1, "600");
    expectedKind.KindMessageWait.set(0, "0");
    // Saved by the program's own savers elsewhere, byte for byte the same.
    QTemporaryDir other;
    const QString otherDir = other.path() + QLatin1Char('/');
    QVERIFY(SaveBellFile(expectedBell, otherDir));
    QVERIFY(SaveKindFile(expectedKind, otherDir));
    // A file that cannot be opened yields a marker text instead of an empty array, so it cannot be
    // mistaken for an empty file.
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    };
    QCOMPARE(f.dirs.readFile(u8("BELL.ZDF")), bytesOf(otherDir + u8("BELL.ZDF")));
    QCOMPARE(f.dirs.readFile(u8("KIND.ZDF")), bytesOf(otherDir + u8("KIND.ZDF")));

    const Settings s = f.stored();
    // The settings hold combo box indexes, not the values displayed. Index 5 is stored as 5 and
    // opens the port at 38400, just as the first-run index 3 shows 14400 and index 0 stands for
    // 1200.
    QCOMPARE(s.UsesCommSpeed, 5);
    QCOMPARE(s.UsesCommLine, 1);
    QCOMPARE(s.StartAtCommand, QByteArray("ATZ"));
    QCOMPARE(s.EndAtCommand, QByteArray("ATH0"));
    QVERIFY(s.SendINS64WaitCommand);
    // The mode left showing in ComboBox4 is saved as well: it was at index 1 when OK was clicked.
    QCOMPARE(s.UsesWaitKind, 1);
    QCOMPARE(f.state.settings, s);
    QCOMPARE(f.host.port.BaudRateUserDefined, quint16(38400));
}

void TestSetModem::com3ReopensThePortOnTheMappedDevice() {
    Fixture f;
    PtyPort pty;
    f.open();
    // The index counts from 0 and the port from 1: entry 2 is COM3, is stored as UsesCommPort 2
    // and keeps its device in CommDevice[2], yet opens with Port 3.
    f.combo("ComboBox1")->setCurrentIndex(2);
    QCOMPARE(f.edit("DeviceEdit")->text(), u8("/dev/ttyS2"));
    f.edit("DeviceEdit")->setText(pty.path);
    // Each port keeps its own device in the field.
    f.combo("ComboBox1")->setCurrentIndex(0);
    QCOMPARE(f.edit("DeviceEdit")->text(), u8("/dev/ttyS0"));
    f.combo("ComboBox1")->setCurrentIndex(2);
    QCOMPARE(f.edit("DeviceEdit")->text(), pty.path);
    f.click("OKBtn");
    QCOMPARE(f.boxes.texts(), QStringList());
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.host.reopenCount, 1);
    QVERIFY(f.host.port.IsOpen());
    QCOMPARE(f.host.port.Port, quint8(3));
    QCOMPARE(f.host.port.OpenDevice(), pty.path);
    const Settings s = f.stored();
    QCOMPARE(s.UsesCommPort, 2);
    QCOMPARE(s.CommDevice[2], pty.path);
    QCOMPARE(s.CommDevice[0], u8("/dev/ttyS0"));

    // The next opening shows the saved device.
    f.openAgain();
    QCOMPARE(f.combo("ComboBox1")->currentText(), u8("COM3"));
    QCOMPARE(f.edit("DeviceEdit")->text(), pty.path);
}

void TestSetModem::portThatWillNotOpenIsReportedAndTheWindowCloses() {
    Fixture f;
    PtyPort pty;
    f.open();
    f.combo("ComboBox1")->setCurrentIndex(1);
    // The path lies inside the test's own temporary directory, where nothing creates it, so
    // opening fails on any machine whatever serial devices it has.
    const QString missing = f.dirs.path(u8("no-such-tty"));
    f.edit("DeviceEdit")->setText(missing);
    f.edit("Edit1")->setText(u8("ATZ"));
    f.click("OKBtn");
    QCOMPARE(f.boxes.boxes().size(), 1);
    QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Error);
    QVERIFY2(f.boxes.texts().first().startsWith(u8("オープンエラー ErrorCode = -1")),
             qPrintable(f.boxes.texts().first()));
    QVERIFY(f.boxes.texts().first().contains(missing));
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.host.port.IsOpen());
    // Saving does not depend on the port opening: the new port, device and command are all stored
    // although the error was reported. The window closes too, in contrast to a refused input,
    // which keeps it open and stores nothing.
    const Settings s = f.stored();
    QCOMPARE(s.UsesCommPort, 1);
    QCOMPARE(s.CommDevice[1], missing);
    QCOMPARE(s.StartAtCommand, QByteArray("ATZ"));
}

void TestSetModem::speedTheDeviceRefusesIsReported() {
    Fixture f;
    PtyPort pty;
    // The terminal's speed locked, so the driver quietly keeps its own, as a
    // serial driver does with a speed it cannot run.
    const int slave = ::open(QFile::encodeName(pty.path).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    const auto closeSlave = qScopeGuard([slave] { ::close(slave); });
    termios lock{};
    // In the lock structure a set bit freezes the matching terminal setting. Only the speed bits
    // are set, so the port can still change everything else and the speed is the one thing
    // refused.
    lock.c_cflag = CBAUD;
    if (::ioctl(slave, TIOCSLCKTRMIOS, &lock) != 0)
        QSKIP("locking a terminal's settings needs CAP_SYS_ADMIN");
    f.state.settings.CommDevice[0] = pty.path;
    QVERIFY(SaveDeviceSettings(f.state.settings));
    f.open();
    f.combo("ComboBox2")->setCurrentIndex(0);
    f.click("OKBtn");
    QCOMPARE(f.boxes.boxes().size(), 1);
    // The box names the error code, then the device and the speed on the next line. Index 0 was
    // chosen, hence 1200 bps.
    QVERIFY2(f.boxes.texts().first().startsWith(u8("オープンエラー ErrorCode = -1\r") + pty.path + u8(": ") +
                                                u8("通信速度 1200 bps")),
             qPrintable(f.boxes.texts().first()));
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.host.port.IsOpen());
    QCOMPARE(f.stored().UsesCommSpeed, 0);
}

void TestSetModem::hiddenOptionKeptThroughOks() {
    // Both values are tried because a save that always wrote the same one would pass with only one
    // of them. Each pass builds a new fixture, so the second does not inherit the first one's
    // settings.
    for (const bool stored : {true, false}) {
        Fixture f;
        PtyPort pty;
        f.state.settings.NotDivisionAtCommand = stored;
        f.state.settings.CommDevice[0] = pty.path;
        QVERIFY(SaveSettings(f.state.settings));
        QVERIFY(SaveDeviceSettings(f.state.settings));
        f.open();
        // Each round saves what the window loaded from the previous save. Repeating it catches a
        // value that survives one OK but is lost or inverted when it is read back.
        for (int ok = 0; ok < 3; ++ok) {
            f.click("OKBtn");
            QVERIFY(!f.window->isVisible());
            QCOMPARE(f.stored().NotDivisionAtCommand, stored);
            f.openAgain();
        }
        QCOMPARE(f.boxes.texts(), QStringList());
    }
}

void TestSetModem::refusalRuleIsAChoice() {
    Fixture f;
    PtyPort pty;
    f.state.settings.CommDevice[0] = pty.path;
    QVERIFY(SaveDeviceSettings(f.state.settings));
    f.open();
    QVERIFY(f.check("RefusalCheckBox")->isChecked()); // the default
    f.check("RefusalCheckBox")->click();
    f.click("OKBtn");
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.stored().StopOnModemRefusal, false);
    f.openAgain();
    QVERIFY(!f.check("RefusalCheckBox")->isChecked());
    QCOMPARE(f.boxes.texts(), QStringList());
}

// ZELQA_COM1 wins over the stored device: the field shows what is opened,
// says why, and OK keeps the stored device.
void TestSetModem::deviceInUseUnderAnOverride() {
    Fixture f;
    PtyPort pty;
    f.state.settings.CommDevice[0] = u8("/dev/ttyS0");
    QVERIFY(SaveDeviceSettings(f.state.settings));
    // Set after the fixture is built, since its constructor clears these variables, and before
    // open(), since the window decides then what the field shows.
    qputenv("ZELQA_COM1", QFile::encodeName(pty.path));
    const auto unset = qScopeGuard([] { qunsetenv("ZELQA_COM1"); });
    f.open();
    QLineEdit* device = f.edit("DeviceEdit");
    QCOMPARE(device->text(), pty.path);
    QVERIFY(device->isReadOnly());
    const QLabel* note = f.find<QLabel>("DeviceOverrideLabel");
    // isVisibleTo() asks whether the label would show if the window did, so the answer does not
    // depend on the window being on screen. It still turns false once the label itself is hidden.
    QVERIFY(note->isVisibleTo(f.window.get()));
    QVERIFY2(note->text().contains(u8("ZELQA_COM1")) && note->text().contains(u8("/dev/ttyS0")),
             qPrintable(note->text()));
    // COM2 has no override: its own device, editable, no note.
    f.combo("ComboBox1")->setCurrentIndex(1);
    QVERIFY(!device->isReadOnly());
    QVERIFY(!note->isVisibleTo(f.window.get()));
    f.combo("ComboBox1")->setCurrentIndex(0);
    // The field holds the pseudo-terminal's path at this moment. OK must open that device but not
    // copy the path into CommDevice[0], or a temporary override would become permanent.
    f.click("OKBtn");
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.stored().CommDevice[0], u8("/dev/ttyS0"));
    QCOMPARE(f.boxes.texts(), QStringList());
}

void TestSetModem::refusedOnOk_data() {
    // mode is the ComboBox4 index for a row about waits, with row as the line to select. A mode of
    // -1 means a field that belongs to no list, and -2 adds a switch to COM2 after the text is
    // typed. expected need only be part of the message.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("extension");
    QTest::addColumn<QString>("expected"); // empty: accepted

    const QString waitText = u8("0 から 600 までの整数（秒）を半角数字で入力してください。");
    QTest::newRow("letters")
        << 0 << 1 << u8("TelWaitEdit") << u8("abc") << false
        << u8("ポケベル [ ﾃﾞﾝﾜ ] の「ポケベル番号発信」から「メッセージ発信」までのウエイト "
              "[ abc ] は使えません。\r") +
               waitText;
    QTest::newRow("over 600")
        << 1 << 0 << u8("NextProcessWaitEdit") << u8("601") << false
        << u8("ポケベル種別 [ 数字 ] の「回線切断」から「次プロセス（連続呼出し時）」まで"
              "のウエイト [ 601 ] は使えません。\r") +
               waitText;
    QTest::newRow("empty") << 0 << 0 << u8("MessageWaitEdit") << QString() << false
                           << u8("ポケベル [ ﾃｽﾄ ] の「メッセージ発信」から「回線切断」までのウエイト [  ] "
                                 "は使えません。\r") +
                                  waitText;
    QTest::newRow("negative") << 1 << 1 << u8("TelWaitEdit") << u8("-1") << false << u8("[ -1 ]");
    QTest::newRow("full-width") << 0 << 0 << u8("TelWaitEdit") << u8("１０") << false << u8("[ １０ ]");
    QTest::newRow("fraction") << 0 << 0 << u8("TelWaitEdit") << u8("1.5") << false << u8("[ 1.5 ]");
    // The message puts a space on either side of the value, so " 5" appears as "[  5 ]" with two
    // spaces in front. The empty value above likewise leaves two spaces between the brackets.
    QTest::newRow("space") << 0 << 0 << u8("TelWaitEdit") << u8(" 5") << false << u8("[  5 ]");
    // Leading zeros do not count against the value: "0600" is read as 600, which is the upper
    // limit and so accepted.
    QTest::newRow("600 and leading zero") << 0 << 0 << u8("TelWaitEdit") << u8("0600") << false << QString();
    // The same "x" is accepted here and refused in the next row. The extension wait is checked
    // only while the extension box is ticked, and the outside line number follows the same rule
    // further down.
    QTest::newRow("extension wait unused")
        << 0 << 0 << u8("ExtensionWaitEdit") << u8("x") << false << QString();
    QTest::newRow("extension wait used") << 0 << 0 << u8("ExtensionWaitEdit") << u8("x") << true
                                         << u8("「内線発信」から「ポケベル番号発信」までのウエイト [ x ]");
    QTest::newRow("outside line with a command")
        << -1 << -1 << u8("Edit3") << u8("0;ATZ") << true << u8("「;」");
    QTest::newRow("outside line unused") << -1 << -1 << u8("Edit3") << u8("0;ATZ") << false << QString();
    QTest::newRow("escape in the end command")
        << -1 << -1 << u8("Edit2") << u8("+++") << false << u8("「+++」");
    QTest::newRow("escape in the start command")
        << -1 << -1 << u8("Edit1") << u8("AT+++H0") << false << u8("開始時ATコマンドに「+++」");
    QTest::newRow("device relative")
        << -1 << -1 << u8("DeviceEdit") << u8("ttyUSB0") << false
        << u8("COM1 のデバイスには、/ で始まるデバイスファイルのパスを入力してくだ"
              "さい。");
    QTest::newRow("device empty") << -1 << -1 << u8("DeviceEdit") << QString() << false
                                  << u8("COM1 のデバイスには");
    // Typed for COM1, then COM2 chosen: COM1 is not opened, and the choice stays.
    QTest::newRow("device of a port not chosen")
        << -2 << -1 << u8("DeviceEdit") << u8("ttyUSB0") << false << QString();
}

void TestSetModem::refusedOnOk() {
    QFETCH(int, mode);
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, extension);
    QFETCH(QString, expected);

    Fixture f;
    PtyPort pty;
    f.state.settings.CommDevice[0] = pty.path;
    QVERIFY(SaveDeviceSettings(f.state.settings));
    f.open();
    if (extension)
        f.check("CheckBox1")->click();
    if (mode >= 0) {
        f.combo("ComboBox4")->setCurrentIndex(mode);
        f.list()->setCurrentRow(row);
    }
    // In mode -2 the bad path is typed while COM1 is selected. The lines below then move to COM2
    // and give it a working device, so OK can succeed.
    f.edit(field.toLatin1().constData())->setText(value);
    if (mode == -2) {
        f.combo("ComboBox1")->setCurrentIndex(1);
        f.edit("DeviceEdit")->setText(pty.path);
    }
    // Back on the first tab in the other mode: the refusal shows the wait.
    f.find<QTabWidget>("PageControl1")->setCurrentIndex(0);
    if (mode >= 0)
        f.combo("ComboBox4")->setCurrentIndex(1 - mode);
    // Taken after the edits and just before OK, so the later comparisons show what the click
    // itself wrote.
    const QByteArray bellFile = f.dirs.readFile(u8("BELL.ZDF"));
    const Settings before = f.stored();
    f.click("OKBtn");

    if (expected.isEmpty()) {
        QCOMPARE(f.boxes.texts(), QStringList());
        QVERIFY(!f.window->isVisible());
        if (mode == -2)
            QCOMPARE(f.stored().UsesCommPort, 1);
        return;
    }
    QCOMPARE(f.boxes.boxes().size(), 1);
    QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Error);
    QVERIFY2(f.boxes.texts().first().contains(expected), qPrintable(f.boxes.texts().first()));
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.dirs.readFile(u8("BELL.ZDF")), bellFile);
    QCOMPARE(f.stored(), before);
    QCOMPARE(f.host.reopenCount, 0);
    // A refused wait has to be put in front of the user again: the second tab, the mode and line
    // it belongs to, and the rejected text unchanged in its field. The test moved away from all of
    // these beforehand, so they cannot match by chance.
    if (mode >= 0) {
        QCOMPARE(f.find<QTabWidget>("PageControl1")->currentIndex(), 1);
        QCOMPARE(f.combo("ComboBox4")->currentIndex(), mode);
        QCOMPARE(f.list()->currentRow(), row);
        QCOMPARE(f.edit(field.toLatin1().constData())->text(), value);
    }
}

void TestSetModem::notWhileACallIsSent() {
    Fixture f;
    PtyPort pty;
    f.state.settings.CommDevice[0] = pty.path;
    QVERIFY(SaveDeviceSettings(f.state.settings));
    f.open();
    f.combo("ComboBox2")->setCurrentIndex(0);
    const QByteArray bellFile = f.dirs.readFile(u8("BELL.ZDF"));
    bool ran = false;
    // Transmit() returns only when the call is over, so the click has to come from inside it. The
    // virtual clock runs this callback during the call, and requestCancel() then ends the call so
    // that Transmit() can return.
    f.clock.at(1, [&] {
        ran = true;
        QVERIFY(f.engine.isRunning());
        f.click("OKBtn");
        f.engine.requestCancel();
    });
    const TransmitOutcome outcome = f.engine.Transmit({"A"}, {"1"}, {"0312"}, {sj("山田")}, false);
    // Shows that the callback was really reached. If the call failed too early, the message gives
    // the reason reported for the first pager not reached, or else the general error.
    QVERIFY2(ran, qPrintable(outcome.notPaged.isEmpty() ? outcome.error : outcome.notPaged.first().reason));
    QCOMPARE(f.boxes.boxes().size(), 1);
    QVERIFY2(f.boxes.texts().first().contains(u8("送信中")), qPrintable(f.boxes.texts().first()));
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.host.reopenCount, 0);
    // The stored speed is still the first-run index 3, although index 0 is selected in the window.
    // That selection stays there, so the second OK can store 0 without being set again.
    QCOMPARE(f.stored().UsesCommSpeed, 3);
    QCOMPARE(f.dirs.readFile(u8("BELL.ZDF")), bellFile);

    // Once the call is over, the same OK goes through.
    f.boxes.clear();
    f.click("OKBtn");
    QCOMPARE(f.boxes.texts(), QStringList());
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.stored().UsesCommSpeed, 0);
    QCOMPARE(f.host.reopenCount, 1);
}

void TestSetModem::helpOfTheTabInFront() {
    Fixture f;
    f.open();
    f.click("HelpBtn");
    f.find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    f.click("HelpBtn");
    // The number follows the tab in front when the button is clicked: context 8 for the first and
    // 19 for the second, recorded in that order.
    QCOMPARE(f.help.requests(),
             (QList<HelpRecorder::Request>{{HelpCommand::Context, 8}, {HelpCommand::Context, 19}}));
}

// Under Xvfb (QT_QPA_PLATFORM=xcb) with ZELQA_SCREENSHOT_DIR set: both tabs,
// the extension line in use and a pager type's waits shown.
void TestSetModem::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    // The program's own Japanese font, with its yen sign at U+005C.
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QApplication::setFont(QFont(QStringList{u8("IPAPGothic"), u8("IPAGothic")}));
    Fixture f;
    Tables& t = f.state.tables;
    // Removes the fixture's sample rows so that the pictures show only the shipped pagers and
    // types. open() then saves these tables to the temporary program directory, not back to the
    // shipped one.
    t.clear();
    const QString data = shippedDataDir() + QLatin1Char('/');
    QVERIFY(LoadBellFile(t.bell, data).ok());
    QVERIFY(LoadKindFile(t.kind, data).ok());
    f.open();
    // Grabbing starts only once the window system has exposed the window, so its layout has
    // settled by the first picture.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.check("CheckBox1")->click();
    f.edit("Edit3")->setText(u8("0"));
    f.edit("DeviceEdit")->setText(u8("/dev/serial/by-id/usb-Modem_1234-if00"));
    QVERIFY(f.window->grab().save(out + QStringLiteral("/setmodem-modem.png")));
    f.find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    f.list()->setCurrentRow(0);
    QVERIFY(f.window->grab().save(out + QStringLiteral("/setmodem-wait.png")));
    f.combo("ComboBox4")->setCurrentIndex(1);
    f.list()->setCurrentRow(1);
    QVERIFY(f.window->grab().save(out + QStringLiteral("/setmodem-wait-kind.png")));
    // The device an override puts in use, and the note beside it.
    qputenv("ZELQA_COM1", "/dev/ttyUSB1");
    const auto unset = qScopeGuard([] { qunsetenv("ZELQA_COM1"); });
    // The override was set while the window was open, so it has to be closed and shown again to
    // pick it up. reject() closes it without saving the values typed for the earlier pictures.
    f.window->reject();
    f.openAgain();
    QVERIFY(f.window->grab().save(out + QStringLiteral("/setmodem-override.png")));
    QCOMPARE(f.boxes.texts(), QStringList());
}

// Creates the QApplication that the widgets need and runs the slots. The generated moc code is
// included after it because a class with Q_OBJECT defined in a source file needs that code in the
// same translation unit.
QTEST_MAIN(TestSetModem)
#include "tst_setmodem.moc"
