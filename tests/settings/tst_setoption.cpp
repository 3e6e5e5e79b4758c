// The options window driven like a user: the radio groups and their per-mode
// lists and choices, the send-log controls and clearing the log, the way to
// the password dialogs, OK writing the settings and Cancel reading them back.

#include "settings/tfrmsetoption.h"
#include "store/appstate.h"
#include "store/settings.h"
#include "filedialogrecorder.h"
#include "boxrecorder.h"
#include "testsupport.h"
#include "widgets/windowhost.h"
#include "fakewindowhost.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>

namespace {

// The per-mode values of the edit call, the second line of each mode list.
bool editValue(const Settings& s, const QString& group) {
    // The group strings are the object name prefixes listed in kGroups. A name that matches
    // neither of the first two falls through to the AfterDetail field, so a fourth group would
    // need its own branch here and in statusOf().
    if (group == QLatin1String("AfterWindow"))
        return s.EditAfter;
    if (group == QLatin1String("Detail"))
        return s.EditDetail;
    return s.EditDetailAfter;
}
int statusOf(const Settings& s, const QString& group) {
    if (group == QLatin1String("AfterWindow"))
        return s.AfterWindowStatus;
    if (group == QLatin1String("Detail"))
        return s.DetailStatus;
    return s.AfterDetailStatus;
}

// Everything one test needs around the options window. A test first changes state.settings, then
// calls open(), then drives the controls through find() and its shortcuts. It compares
// state.settings, which the window edits, with stored(), which is what has been saved.
struct Fixture {
    Fixture() { state.programDir = dirs.programDir(); }
    ~Fixture() { window.reset(); }
    // Stores the settings in memory and opens the window on them.
    void open() {
        // The settings are saved before the window is shown, so that file and memory agree at the
        // start and a Cancel has something to read back.
        QVERIFY(SaveSettings(state.settings).ok());
        if (!window)
            window = std::make_unique<TfrmSetOption>(host);
        // A second open() reuses the same window, so control pointers taken earlier in a test stay
        // valid. Hiding it first makes show() a real transition with a new show event, even if the
        // window is still visible.
        window->hide();
        window->show();
    }
    // Loads into a separate object and leaves state.settings untouched, so a test can tell a
    // change made in memory from one that was saved.
    Settings stored() const {
        Settings settings;
        LoadSettings(settings);
        return settings;
    }
    // qFatal ends the whole test program on a wrong name or type, so callers use the returned
    // pointer without checking it.
    template <class T> T* find(const QString& name) {
        T* child = window->findChild<T*>(name);
        if (!child)
            qFatal("no control %s", qPrintable(name));
        return child;
    }
    template <class T> T* find(const char* name) { return find<T>(QString::fromLatin1(name)); }
    // Names are put together from the group and the button's number: radio("Detail", 2) looks for
    // "DetailRadio2". Renaming a control in the window breaks these lookups at run time, not at
    // compile time.
    QRadioButton* radio(const QString& group, int i) {
        return find<QRadioButton>(group + QStringLiteral("Radio") + QString::number(i));
    }
    QListWidget* list(const QString& group) { return find<QListWidget>(group + QStringLiteral("List")); }
    QComboBox* choice(const QString& group) { return find<QComboBox>(group + QStringLiteral("Combo")); }
    void click(const char* name) {
        auto* button = find<QPushButton>(name);
        // A disabled QPushButton ignores click(), so without this check the test would go on and
        // fail later in a place that says nothing about the button.
        QVERIFY2(button->isEnabled(), name);
        button->click();
    }
    // A mouse click on a line of a list, as the user chooses a mode.
    void clickLine(QListWidget* l, int row) {
        // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and
        // not to the list widget itself.
        const QRect rect = l->visualItemRect(l->item(row));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The user picks an item of a choice.
    void pick(QComboBox* combo, int index) {
        // Setting the index from code does not emit activated(), which Qt keeps for choices made
        // by the user. It is emitted by hand so that handlers connected to either signal run.
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    // Members are built in this order and destroyed in reverse. The host is initialised from state
    // and the window is made with the host, so each must stay below what it uses.
    TempDirs dirs;
    AppState state;
    BoxRecorder boxes;
    FakeWindowHost host{state};
    std::unique_ptr<TfrmSetOption> window;
};

// Serves both as the list of control name prefixes and as the data rows of perModeChoices().
const QStringList kGroups = {QStringLiteral("AfterWindow"), QStringLiteral("Detail"),
                             QStringLiteral("AfterDetail")};

} // namespace

// QTest runs the private slots as tests, and one with a matching _data slot runs once per row.
// Each test makes its own Fixture, so temporary files, recorded boxes and settings in memory do
// not carry over to the next.
class TestSetOption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheSettings_data();
    void showsTheSettings();
    void perModeChoices_data();
    void perModeChoices();
    void keyboardChoosesAMode();
    void startUpWindow();
    void okWritesEverything();
    void cancelReadsBack();
    void sendLogControls();
    void clearingTheLog();
    void pathInLogNameRefused_data();
    void pathInLogNameRefused();
    void choosingTheViewer();
    void passwordButton();
    void helpOfEachTab();
    void everyInputHasAName();
    void choicesShowTheirLongestItem();
    void screenshots();
};

void TestSetOption::showsTheSettings_data() {
    QTest::addColumn<int>("value");
    QTest::newRow("all") << 0;
    QTest::newRow("none") << 1;
    QTest::newRow("per mode") << 2;
    // No radio button has the number 7, so this row expects all three to be unchecked.
    QTest::newRow("out of range") << 7;
}

void TestSetOption::showsTheSettings() {
    QFETCH(int, value);
    Fixture f;
    f.state.settings.AfterWindowStatus = value;
    f.state.settings.DetailStatus = value;
    f.state.settings.AfterDetailStatus = value;
    f.open();
    for (const QString& group : kGroups) {
        // Exactly the button whose number equals the status is checked: for value 1 the loop
        // expects false, true, false, and for 7 false three times.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.radio(group, i)->isChecked(), i == value);
        // Values 0 and 1 apply to every mode at once, so there is nothing to choose in the list.
        // For the out of range value the enabled state is left open.
        if (value == 0 || value == 1) {
            QVERIFY(!f.list(group)->isEnabled());
            QVERIFY(!f.choice(group)->isEnabled());
        }
        if (value == 2)
            QVERIFY(f.list(group)->isEnabled());
        // Opening selects no mode, even when the list is enabled; the user has to choose a line
        // first.
        QCOMPARE(f.list(group)->currentRow(), -1);
        QCOMPARE(f.list(group)->count(), 5);
    }
}

void TestSetOption::perModeChoices_data() {
    QTest::addColumn<QString>("group");
    for (const QString& group : kGroups)
        QTest::newRow(qPrintable(group)) << group;
}

void TestSetOption::perModeChoices() {
    QFETCH(QString, group);
    Fixture f;
    // All three edit values start as false, so the choice must first show index 1 and a pick of
    // index 0 is a visible change, whichever group the row tests.
    f.state.settings.EditAfter = false;
    f.state.settings.EditDetail = false;
    f.state.settings.EditDetailAfter = false;
    f.state.settings.AfterWindowStatus = 0;
    f.state.settings.DetailStatus = 0;
    f.state.settings.AfterDetailStatus = 0;
    f.open();
    QListWidget* list = f.list(group);
    QComboBox* choice = f.choice(group);

    // "呼出しごとに設定する" enables the list only.
    f.radio(group, 2)->click();
    QVERIFY(list->isEnabled());
    QVERIFY(!choice->isEnabled());

    // A mode clicked shows its value; a choice changes it at once.
    f.clickLine(list, 1);
    QVERIFY(choice->isEnabled());
    // In a choice, index 0 means true and index 1 means false. The false set above therefore shows
    // as 1, and picking 0 turns the field to true.
    QCOMPARE(choice->currentIndex(), 1);
    f.pick(choice, 0);
    QVERIFY(editValue(f.state.settings, group));
    // The pick has reached the settings in memory only; the stored ones keep false until OK.
    QVERIFY(!editValue(f.stored(), group));

    // The first radio buttons clear and disable both, keeping the value.
    f.radio(group, 1)->click();
    QVERIFY(!list->isEnabled());
    QVERIFY(!choice->isEnabled());
    // Disabling resets the choice to -1. That reset must not be taken for a user's choice, or it
    // would overwrite the true picked above.
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(choice->currentIndex(), -1);
    QVERIFY(editValue(f.state.settings, group));
    // Going back to the third button does not bring the selection back, so the line is clicked
    // again before its value can be compared.
    f.radio(group, 2)->click();
    f.clickLine(list, 1);
    QCOMPARE(choice->currentIndex(), 0);

    // Another mode keeps its own value.
    f.clickLine(list, 0);
    QCOMPARE(choice->currentIndex(), 0);
    QVERIFY(f.state.settings.NormalAfter && f.state.settings.NormalDetail &&
            f.state.settings.NormalDetailAfter);

    // OK saves the status of the third radio button, 2, along with the value picked for the mode.
    f.click("OKBtn");
    QCOMPARE(statusOf(f.stored(), group), 2);
    QVERIFY(editValue(f.stored(), group));
}

void TestSetOption::keyboardChoosesAMode() {
    Fixture f;
    f.state.settings.DetailStatus = 2;
    // The third line of the list, row 2, acts on this field. With false it must show index 1,
    // unlike the first line, which shows 0.
    f.state.settings.ContinueDetail = false;
    f.open();
    QListWidget* list = f.list(QStringLiteral("Detail"));
    QComboBox* choice = f.choice(QStringLiteral("Detail"));
    // Tabbing into the list makes its first line current: selected, and the
    // one the choice acts on.
    f.window->activateWindow();
    // A widget gets keyboard focus only while its window is active, so without the wait setFocus()
    // might not reach the list in time.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    list->setFocus(Qt::TabFocusReason);
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(list->item(0)->isSelected());
    QCOMPARE(choice->currentIndex(), 0);
    // Starts from row 1, so that a single Down key lands on row 2.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 2);
    QVERIFY(list->item(2)->isSelected());
    QVERIFY(choice->isEnabled());
    QCOMPARE(choice->currentIndex(), 1);
    f.pick(choice, 0);
    QVERIFY(f.state.settings.ContinueDetail);
}

void TestSetOption::startUpWindow() {
    Fixture f;
    f.state.settings.OpenWindow = 0;
    f.open();
    auto* kind = f.find<QComboBox>("OpenWindowKindCombo");
    QVERIFY(!kind->isEnabled());
    QCOMPARE(kind->currentIndex(), -1);
    f.radio(QStringLiteral("OpenWindow"), 2)->click();
    QVERIFY(kind->isEnabled());
    // The kind is chosen, then disabled by the second radio button and enabled again by the third.
    // The 3 stored after OK shows that the detour did not lose it.
    kind->setCurrentIndex(3);
    f.radio(QStringLiteral("OpenWindow"), 1)->click();
    QVERIFY(!kind->isEnabled());
    f.radio(QStringLiteral("OpenWindow"), 2)->click();
    f.click("OKBtn");
    QCOMPARE(f.stored().OpenWindow, 2);
    QCOMPARE(f.stored().OpenWindowKind, 3);

    // open() first saves the settings in memory again, so 2 and 3 appear here only if OK updated
    // those as well as the stored ones. The pointer in kind is still good because the window is
    // reused.
    f.open();
    QVERIFY(f.radio(QStringLiteral("OpenWindow"), 2)->isChecked());
    QCOMPARE(kind->currentIndex(), 3);
    QVERIFY(kind->isEnabled());
}

void TestSetOption::okWritesEverything() {
    Fixture f;
    f.open();
    QVERIFY(f.host.logMenuEnabled);
    // Each click toggles its box from the default: the splash goes from off to on, the send log
    // from on to off.
    f.find<QCheckBox>("SplashCheck")->click();
    f.find<QCheckBox>("OutTransmissionCheck")->click();
    f.radio(QStringLiteral("Detail"), 1)->click();
    f.click("OKBtn");
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.window->result(), int(QDialog::Accepted));
    // The launcher's log entry follows at once.
    QVERIFY(!f.host.logMenuEnabled);
    // Starting from default settings and comparing whole objects also catches OK changing a field
    // that this test never touched.
    Settings expected;
    expected.SplushWindowShow = true;
    expected.OutTransmission = false;
    expected.DetailStatus = 1;
    QCOMPARE(f.stored(), expected);
    QCOMPARE(f.state.settings, expected);
    QVERIFY(f.boxes.boxes().isEmpty());

    f.open();
    // The box was left unchecked by the first round, so this click turns the log on again and the
    // menu entry must come back with it.
    f.find<QCheckBox>("OutTransmissionCheck")->click();
    f.click("OKBtn");
    QVERIFY(f.host.logMenuEnabled);
}

void TestSetOption::cancelReadsBack() {
    Fixture f;
    f.state.settings.DetailStatus = 2;
    f.open();
    // Taken after open(), when memory and the saved settings are equal, so it is the state that
    // Cancel has to restore.
    const Settings before = f.state.settings;
    f.find<QLineEdit>("ExecEdit")->setText(QStringLiteral("/usr/bin/gedit"));
    f.find<QLineEdit>("NameEdit")->setText(QStringLiteral("OTHER.LOG"));
    f.find<QCheckBox>("OutTransmissionCheck")->click();
    // Row 4 acts on TimeDetail, which starts as true. Picking index 1 makes it false in memory at
    // once, so Cancel cannot just drop the contents of the controls; it has to read the stored
    // value back.
    f.clickLine(f.list(QStringLiteral("Detail")), 4);
    f.pick(f.choice(QStringLiteral("Detail")), 1);
    QVERIFY(!f.state.settings.TimeDetail);
    f.click("CancelBtn");
    QCOMPARE(f.window->result(), int(QDialog::Rejected));
    QCOMPARE(f.state.settings, before);
    QCOMPARE(f.state.settings.OutTransmissionExec, QStringLiteral("xdg-open"));
    QVERIFY(f.host.logMenuEnabled);

    // Esc is a Cancel too.
    f.open();
    // Makes the same change a second time, so the true expected at the end can only come from Esc
    // having undone it.
    f.clickLine(f.list(QStringLiteral("Detail")), 4);
    f.pick(f.choice(QStringLiteral("Detail")), 1);
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    QVERIFY(f.state.settings.TimeDetail);
}

void TestSetOption::sendLogControls() {
    Fixture f;
    f.state.settings.OutTransmission = false;
    f.open();
    const QStringList controls = {QStringLiteral("ExecLabel"), QStringLiteral("ExecEdit"),
                                  QStringLiteral("ExecBrowseBtn"), QStringLiteral("NameLabel"),
                                  QStringLiteral("NameEdit")};
    for (const QString& name : controls)
        QVERIFY2(!f.find<QWidget>(name)->isEnabled(), qPrintable(name));
    // Clearing does not depend on whether logging is on, as a log written earlier may still be
    // there. It depends on the name: the button goes off when the field is empty and comes back
    // with the first character typed.
    auto* clear = f.find<QPushButton>("ClearLogBtn");
    QVERIFY(clear->isEnabled());
    f.find<QCheckBox>("OutTransmissionCheck")->click();
    for (const QString& name : controls)
        QVERIFY2(f.find<QWidget>(name)->isEnabled(), qPrintable(name));
    f.find<QLineEdit>("NameEdit")->clear();
    QVERIFY(!clear->isEnabled());
    QTest::keyClicks(f.find<QLineEdit>("NameEdit"), QStringLiteral("A"));
    QVERIFY(clear->isEnabled());
}

void TestSetOption::clearingTheLog() {
    Fixture f;
    // ZELQA.LOG is the name in the settings, while NEW.LOG is only typed into the field. With both
    // files present the test shows which name the button goes by: the one in the field.
    f.dirs.writeFile(QStringLiteral("ZELQA.LOG"), "old log\r\n");
    f.dirs.writeFile(QStringLiteral("NEW.LOG"), "new log\r\n");
    f.open();
    auto* name = f.find<QLineEdit>("NameEdit");
    name->setText(QStringLiteral("NEW.LOG"));

    // Answers the question with Cancel, after which the file must still exist.
    f.boxes.queueAnswer(BoxAnswer::Cancel);
    f.click("ClearLogBtn");
    QCOMPARE(f.boxes.texts(), QStringList{u8("ログファイル( NEW.LOG )をクリアしてもよろしいですか？")});
    QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Confirmation);
    QCOMPARE(f.boxes.boxes().first().buttons, BoxButtons::OkCancel);
    QVERIFY(QFile::exists(f.dirs.path(QStringLiteral("NEW.LOG"))));

    // No answer is queued this time, and the recorder's own answer lets the clearing go ahead.
    // Only the file named in the field disappears.
    f.click("ClearLogBtn");
    QVERIFY(!QFile::exists(f.dirs.path(QStringLiteral("NEW.LOG"))));
    QVERIFY(QFile::exists(f.dirs.path(QStringLiteral("ZELQA.LOG"))));
    // A log that is not there any more is not reported.
    f.boxes.clear();
    f.click("ClearLogBtn");
    // The single box is the question itself; a second one would be an error message about the
    // missing file.
    QCOMPARE(f.boxes.boxes().size(), 1);
    // Clearing does not take over the typed name as a setting; that is left to OK.
    QCOMPARE(f.state.settings.OutTransmissionName, QStringLiteral("ZELQA.LOG"));
}

void TestSetOption::pathInLogNameRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << u8("../outside.log");
    QTest::newRow("subdirectory") << u8("sub/outside.log");
    // On Linux a backslash is an ordinary character in a file name, yet it must be refused just
    // like a slash.
    QTest::newRow("backslash") << u8("sub\\outside.log");
    // Has no separator at all, so a check that looks only for slashes would let it pass.
    QTest::newRow("dot dot") << u8("..");
}

void TestSetOption::pathInLogNameRefused() {
    QFETCH(QString, name);
    Fixture f;
    QVERIFY(QDir(f.dirs.programDir()).mkdir(QStringLiteral("sub")));
    // This is the file that the "subdirectory" name would reach, so a clearing that went ahead
    // would show as its loss.
    f.dirs.writeFile(QStringLiteral("sub/outside.log"), "x");
    f.open();
    f.find<QLineEdit>("NameEdit")->setText(name);
    f.click("ClearLogBtn");
    QCOMPARE(f.boxes.boxes().size(), 1);
    // The name is refused before the question is asked: the one box is a warning, not a
    // confirmation.
    QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Warning);
    QVERIFY(QFile::exists(f.dirs.path(QStringLiteral("sub/outside.log"))));

    f.boxes.clear();
    // With a refused name OK warns again, keeps the window open and changes the name neither in
    // the stored settings nor in memory.
    f.click("OKBtn");
    QCOMPARE(f.boxes.boxes().size(), 1);
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.stored().OutTransmissionName, QStringLiteral("ZELQA.LOG"));
    QCOMPARE(f.state.settings.OutTransmissionName, QStringLiteral("ZELQA.LOG"));
}

void TestSetOption::choosingTheViewer() {
    Fixture f;
    FileDialogRecorder dialogs;
    const QString program = f.dirs.path(QStringLiteral("my viewer"));
    f.dirs.writeFile(QStringLiteral("my viewer"), "#!/bin/sh\n");
    // The owner's execute permission is what sets this file apart from notes.txt, which is written
    // without it and is turned down further on.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    f.dirs.writeFile(QStringLiteral("notes.txt"), "text");
    f.open();
    auto* exec = f.find<QLineEdit>("ExecEdit");

    dialogs.queueAnswer(program);
    f.click("ExecBrowseBtn");
    QCOMPARE(dialogs.requests().size(), 1);
    QCOMPARE(dialogs.requests().first().caption, u8("送信記録閲覧実行ファイルを選択してください"));
    QVERIFY(!dialogs.requests().first().filter.contains(QStringLiteral(".exe")));
    // Quoted, so the space does not split the program's name.
    QCOMPARE(QProcess::splitCommand(exec->text()), QStringList{program});

    // A file that cannot be executed brings up one box, and the field keeps the program chosen
    // before.
    dialogs.queueAnswer(f.dirs.path(QStringLiteral("notes.txt")));
    f.click("ExecBrowseBtn");
    QCOMPARE(f.boxes.boxes().size(), 1);
    QCOMPARE(QProcess::splitCommand(exec->text()), QStringList{program});

    // Cancelled: nothing changes.
    f.click("ExecBrowseBtn");
    QCOMPARE(QProcess::splitCommand(exec->text()), QStringList{program});
}

void TestSetOption::passwordButton() {
    Fixture f;
    f.open();
    // Every window the host is asked for counts as accepted. As no password is set yet, the
    // setting dialog opens directly, without a confirmation first.
    f.host.onOpen = [](WindowRole) { return int(QDialog::Accepted); };
    f.click("PasswordBtn");
    QCOMPARE(f.host.opened, QList<WindowRole>{WindowRole::SetLoginPassword});

    f.state.settings.UsesLoginPassword = true;
    f.state.settings.UsesPassword = PasswordDigest("pass");
    f.host.opened.clear();
    f.click("PasswordBtn");
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(f.host.opened, (QList<WindowRole>{WindowRole::ConfirmPassword, WindowRole::SetLoginPassword}));

    f.host.opened.clear();
    // A refused confirmation must end the sequence, so the setting dialog is not opened after it.
    f.host.onOpen = [](WindowRole) { return int(QDialog::Rejected); };
    f.click("PasswordBtn");
    QCOMPARE(f.host.opened, QList<WindowRole>{WindowRole::ConfirmPassword});
}

void TestSetOption::helpOfEachTab() {
    Fixture f;
    HelpRecorder help;
    f.open();
    auto* tabs = f.find<QTabWidget>("PageControl1");
    QCOMPARE(tabs->count(), 3);
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        f.click("HelpBtn");
    }
    // One request per tab, in tab order: 14 for the first, 20 for the second and 21 for the third.
    // Moving a tab without its help number makes the comparison fail.
    const QList<HelpRecorder::Request> expected = {
        {HelpCommand::Context, 14}, {HelpCommand::Context, 20}, {HelpCommand::Context, 21}};
    QCOMPARE(help.requests(), expected);
}

void TestSetOption::everyInputHasAName() {
    Fixture f;
    f.open();
    const QList<QWidget*> inputs = f.window->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* w : inputs) {
        // QAbstractButton covers push buttons, check boxes and radio buttons in one cast.
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QListWidget*>(w) &&
            !qobject_cast<QAbstractButton*>(w))
            continue;
        // Skips helper widgets that Qt creates inside its own controls; they have a "qt_" name or
        // none.
        if (w->objectName().startsWith(QLatin1String("qt_")) || w->objectName().isEmpty())
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(face && !face->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        ++checked;
    }
    // Guards the loop itself: if the filters above skipped everything, no name would be checked
    // and the test would still pass.
    QVERIFY(checked > 20);
}

// Each choice beside a mode list has room for its longest item in the
// program's Japanese font: "表示しない" cut to "表示" reads as its opposite.
void TestSetOption::choicesShowTheirLongestItem() {
    const QFont before = QApplication::font();
    // Set before the window is built, so that the layout is worked out with this font from the
    // start.
    QApplication::setFont(QFont(QStringList{u8("IPAPGothic"), u8("IPAGothic")}));
    Fixture f;
    f.state.settings.AfterWindowStatus = 2;
    f.state.settings.DetailStatus = 2;
    f.state.settings.AfterDetailStatus = 2;
    f.open();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    for (const QString& group : kGroups) {
        QComboBox* choice = f.choice(group);
        QStyleOptionComboBox option;
        option.initFrom(choice);
        option.editable = false;
        // Asks the style for the part of the box that shows the text, without the arrow and the
        // frame. Comparing with the full width of the widget would accept an item that is still
        // cut off.
        const QRect field = choice->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, choice);
        for (int i = 0; i < choice->count(); ++i)
            QVERIFY2(choice->fontMetrics().horizontalAdvance(choice->itemText(i)) <= field.width(),
                     qPrintable(group + u8(": ") + choice->itemText(i)));
    }
    // The window goes first, so it does not have to lay itself out again when the old font
    // returns.
    f.window.reset();
    QApplication::setFont(before);
}

void TestSetOption::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    // Runs only when a target directory is given in the environment; an ordinary test run reports
    // it as skipped.
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    QApplication::setFont(QFont(QStringList{u8("IPAPGothic"), u8("IPAGothic")}));
    Fixture f;
    f.state.settings.DetailStatus = 2;
    f.open();
    f.clickLine(f.list(QStringLiteral("Detail")), 1);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* tabs = f.find<QTabWidget>("PageControl1");
    // In tab order, as the loop uses one index for both the tab and the file name.
    const QStringList names = {u8("/setoption-window.png"), u8("/setoption-file.png"),
                               u8("/setoption-security.png")};
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        QVERIFY(f.window->grab().save(out + names.at(i)));
    }
}

QTEST_MAIN(TestSetOption)
#include "tst_setoption.moc"
