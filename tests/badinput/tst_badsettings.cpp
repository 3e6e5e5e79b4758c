// Every text field of the settings editors given text a data file, the
// settings store or a modem cannot take as it is (see badinput.h), set,
// typed and pasted, then the row's add/update and OK: the text is refused
// with a Japanese message, or what OK saved reads back through the real
// loaders exactly as memory holds it, with no control byte in it. Fields are
// found by enumeration, so a field added later without a way here to reach
// it fails by its name.

#include "settings/tfrmsetbell.h"
#include "settings/tfrmsetdial.h"
#include "settings/tfrmconfirmpassword.h"
#include "settings/tfrmloginpassword.h"
#include "settings/tfrmsetloginpassword.h"
#include "settings/tfrmsetmessage.h"
#include "settings/tfrmsetmodem.h"
#include "settings/tfrmsetoption.h"
#include "modem/dialstring.h"
#include "modem/engine.h"
#include "store/appstate.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/settings.h"
#include "badinput.h"
#include "fakewindowhost.h"
#include "recordingport.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <map>
#include <memory>

using namespace badinput;

namespace {

QList<QByteArray> bellRow(const QByteArray& id, const char* name, const QByteArray& max = "20",
                          const QByteArray& conv = "-1", const QByteArray& fix = "-1") {
    return {id, sj(name), "", "#", "", max, conv, fix, "0", "0", "10", "10", "30", "0", "1", "1234", "0"};
}

// A small address book and pager setup, every file written, in a ProgramDir
// of its own.
void fillTables(Tables& t) {
    t.bell.appendRow(bellRow("1", "数字", "20", "1", "1"));
    t.bell.appendRow(bellRow("2", "カナ", "20", "1", "-1"));
    t.kind.appendRow({"0", sj("数字"), "0", "10", "10", "30"});
    t.conv.appendRow({"1", "CONV"});
    t.conv.ConvOrg.last() = ColumnList{"11", "22"};
    t.conv.ConvDst.last() = ColumnList{"A", sj("ｱ")};
    t.fix.appendRow({"1", "FIX"});
    t.fix.FixOrg.last() = ColumnList{"12"};
    t.fix.FixDst.last() = ColumnList{sj("ｵﾊﾖｳ")};
    t.user.appendRow({"1", sj("山田"), "0312", "1"});
    t.user.appendRow({"2", sj("鈴木"), "0456", "2"});
    t.group.appendRow({"1", sj("営業")});
    t.group.GroupUser.last() = ColumnList{"1", "2"};
    t.message.appendRow({"1", "A", "1"});
}

// How a field is reached and its edit committed: the tab, the lines chosen
// (list name, line), and the add/update button ("" for a field stored as
// it changes).
struct Reach {
    int tab = -1;
    // -1: the list's last line, its placeholder for a new row.
    QList<std::pair<const char*, int>> lines;
    const char* commit = "";
    // Good text the other fields of a new row need (field, text; a combo box
    // gets the index its text names).
    QList<std::pair<const char*, const char*>> fill = {};
};

struct Editor {
    const char* name;
    std::function<std::unique_ptr<QDialog>(WindowHost& host)> create;
    QList<DataFile> files;
    std::map<QString, Reach> fields;
    std::function<void(QWidget*)> warmUp = {};
    // The same fields on a new row, where a new row can be added.
    std::map<QString, Reach> newRows = {};
};

QList<Editor> editors() {
    const auto f = [](const char* n) { return QString::fromLatin1(n); };
    return {
        {"TfrmSetDial",
         [](WindowHost& host) { return std::make_unique<TfrmSetDial>(host); },
         {DataFile::User, DataFile::Group},
         {{f("UserNameEdit"), {0, {{"ListBox1", 0}}, "UserAddReNewBtn"}},
          {f("UserTelEdit"), {0, {{"ListBox1", 0}}, "UserAddReNewBtn"}},
          {f("GroupNameEdit"), {1, {{"ListBox2", 0}}, "GroupAddReNewBtn"}}},
         {},
         {{f("UserNameEdit"),
           {0, {{"ListBox1", -1}}, "UserAddReNewBtn", {{"UserTelEdit", "0312"}, {"ComboBox1", "0"}}}},
          {f("UserTelEdit"),
           {0, {{"ListBox1", -1}}, "UserAddReNewBtn", {{"UserNameEdit", "新人"}, {"ComboBox1", "0"}}}},
          {f("GroupNameEdit"), {1, {{"ListBox2", -1}}, "GroupAddReNewBtn"}}}},
        {"TfrmSetMessage",
         [](WindowHost& host) { return std::make_unique<TfrmSetMessage>(host); },
         {DataFile::Message},
         {{f("MessageEdit"), {-1, {{"ListBox1", 0}}, "AddReNewBtn"}}},
         {},
         {{f("MessageEdit"), {-1, {{"ListBox1", -1}}, "AddReNewBtn", {{"ComboBox1", "0"}}}}}},
        {"TfrmSetBell",
         [](WindowHost& host) { return std::make_unique<TfrmSetBell>(host); },
         {DataFile::Bell, DataFile::Conv, DataFile::Fix},
         {{f("BellNameEdit"), {0, {{"ListBox1", 0}}, "AddReNewBtn"}},
          {f("BellStartFreeEdit"), {0, {{"ListBox1", 0}}, "AddReNewBtn"}},
          {f("BellEndEdit"), {0, {{"ListBox1", 0}}, "AddReNewBtn"}},
          {f("BellStartConstEdit"), {0, {{"ListBox1", 0}}, "AddReNewBtn"}},
          {f("BellNumMaxEdit"), {0, {{"ListBox1", 0}}, "AddReNewBtn"}},
          {f("ConvNameEdit"), {1, {{"ListBox2", 0}}, "ConvAddReNewBtn"}},
          {f("OrgEdit"), {1, {{"ListBox2", 0}, {"ListBox3", 0}}, "ConvAddReNewBtn2"}},
          {f("DstEdit"), {1, {{"ListBox2", 0}, {"ListBox3", 0}}, "ConvAddReNewBtn2"}},
          {f("FixNameEdit"), {2, {{"ListBox4", 0}}, "FixAddReNewBtn"}},
          {f("FixOrgEdit"), {2, {{"ListBox4", 0}, {"ListBox5", 0}}, "FixAddReNewBtn2"}},
          {f("FixDstEdit"), {2, {{"ListBox4", 0}, {"ListBox5", 0}}, "FixAddReNewBtn2"}},
          {f("PassWordEdit"), {3, {{"ListBox6", 0}}, ""}}},
         // The second pager type renamed, from the first tab.
         [](QWidget* w) {
             w->findChild<QListWidget*>(QStringLiteral("ListBox1"))->setCurrentRow(1);
             w->findChild<QLineEdit*>(QStringLiteral("BellNameEdit"))->setText(QString::fromUtf8("カナ2"));
             w->findChild<QPushButton*>(QStringLiteral("AddReNewBtn"))->click();
         },
         {{f("BellNameEdit"),
           {0, {{"ListBox1", -1}}, "AddReNewBtn", {{"BellNumMaxEdit", "20"}, {"ComboBox3", "0"}}}},
          {f("BellEndEdit"),
           {0,
            {{"ListBox1", -1}},
            "AddReNewBtn",
            {{"BellNameEdit", "新"}, {"BellNumMaxEdit", "20"}, {"ComboBox3", "0"}}}},
          {f("ConvNameEdit"), {1, {{"ListBox2", -1}}, "ConvAddReNewBtn"}},
          {f("OrgEdit"), {1, {{"ListBox2", 0}, {"ListBox3", -1}}, "ConvAddReNewBtn2", {{"DstEdit", "B"}}}},
          {f("DstEdit"), {1, {{"ListBox2", 0}, {"ListBox3", -1}}, "ConvAddReNewBtn2", {{"OrgEdit", "33"}}}},
          {f("FixNameEdit"), {2, {{"ListBox4", -1}}, "FixAddReNewBtn"}},
          {f("FixOrgEdit"),
           {2, {{"ListBox4", 0}, {"ListBox5", -1}}, "FixAddReNewBtn2", {{"FixDstEdit", "ｵﾔｽﾐ"}}}},
          {f("FixDstEdit"),
           {2, {{"ListBox4", 0}, {"ListBox5", -1}}, "FixAddReNewBtn2", {{"FixOrgEdit", "34"}}}}}},
    };
}

template <class T> T* child(QWidget* window, const QString& name) {
    return window->findChild<T*>(name);
}

// Whether any value of the files' tables is bytes.
bool holds(const Tables& t, const QList<DataFile>& files, const QByteArray& bytes) {
    const auto inTable = [&](const TableBase& table) {
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            if (table.row(r).contains(bytes))
                return true;
        return false;
    };
    const auto inLists = [&](const QList<ColumnList>& lists) {
        for (const ColumnList& list : lists)
            if (list.contains(bytes))
                return true;
        return false;
    };
    for (const DataFile file : files) {
        switch (file) {
        case DataFile::Bell:
            if (inTable(t.bell))
                return true;
            break;
        case DataFile::Conv:
            if (inTable(t.conv) || inLists(t.conv.ConvOrg) || inLists(t.conv.ConvDst))
                return true;
            break;
        case DataFile::Fix:
            if (inTable(t.fix) || inLists(t.fix.FixOrg) || inLists(t.fix.FixDst))
                return true;
            break;
        case DataFile::User:
            if (inTable(t.user))
                return true;
            break;
        case DataFile::Group:
            if (inTable(t.group))
                return true;
            break;
        case DataFile::Message:
            if (inTable(t.message))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// The first saved value that goes into a dial line and holds what a modem
// does not dial, or "": a pager number, a pager type's start and end
// characters and Next Service password, the codes of its tables.
QString undiallable(const Tables& t) {
    const auto check = [](const char* what, const QByteArray& value) {
        return dialstring::firstBadChar(value) >= 0
                   ? QStringLiteral("%1 %2 cannot be dialled").arg(QLatin1String(what), describe(value))
                   : QString();
    };
    QStringList problems;
    for (qsizetype r = 0; r < t.user.rowCount(); ++r)
        problems.append(check("UserTel", t.user.UserTel.at(r)));
    for (qsizetype r = 0; r < t.bell.rowCount(); ++r) {
        problems.append(check("BellStartFree", t.bell.BellStartFree.at(r)));
        problems.append(check("BellEnd", t.bell.BellEnd.at(r)));
        problems.append(check("BellStartConst", t.bell.BellStartConst.at(r)));
        problems.append(check("BellPassWord", t.bell.BellPassWord.at(r)));
    }
    for (const ColumnList& codes : t.conv.ConvOrg)
        for (const QByteArray& code : codes)
            problems.append(check("ConvOrg", code));
    for (const ColumnList& codes : t.fix.FixOrg)
        for (const QByteArray& code : codes)
            problems.append(check("FixOrg", code));
    problems.removeAll(QString());
    return problems.value(0);
}

const QList<DataFile> kAllFiles = {DataFile::Bell, DataFile::Conv,  DataFile::Fix,
                                   DataFile::User, DataFile::Group, DataFile::Message};

// One bad text into one field of a freshly opened editor, then its add or
// update and OK. Returns what went wrong, or "".
QString tryField(const Editor& editor, const QString& fieldName, const Reach& reach, const BadText& bad,
                 Entry entry) {
    TempDirs dirs;
    BoxRecorder boxes;
    HelpRecorder help;
    AppState state;
    state.programDir = dirs.programDir();
    fillTables(state.tables);
    FakeWindowHost host{state};
    if (!saveDataFiles(state.tables, state.programDir, kAllFiles))
        return QStringLiteral("fixture not saved");

    std::unique_ptr<QDialog> window = editor.create(host);
    window->show();
    // A good edit first, so a save that stops half-way shows in the files.
    if (editor.warmUp)
        editor.warmUp(window.get());
    const Tables before = loadFiles(state.programDir, kAllFiles);
    if (reach.tab >= 0)
        child<QTabWidget>(window.get(), QStringLiteral("PageControl1"))->setCurrentIndex(reach.tab);
    for (const auto& [name, line] : reach.lines) {
        auto* list = child<QListWidget>(window.get(), QString::fromLatin1(name));
        list->setCurrentRow(line < 0 ? list->count() - 1 : line);
    }
    for (const auto& [name, text] : reach.fill) {
        if (auto* combo = child<QComboBox>(window.get(), QString::fromLatin1(name)))
            combo->setCurrentIndex(QByteArray(text).toInt());
        else
            child<QLineEdit>(window.get(), QString::fromLatin1(name))->setText(QString::fromUtf8(text));
    }
    QLineEdit* field = child<QLineEdit>(window.get(), fieldName);
    if (!field->isEnabled())
        return QStringLiteral("the field is not enabled after choosing its row");
    boxes.clear();
    enter(field, bad.text, entry);
    const QString shown = field->text();
    // Enter in a field is the window's OK: then there is nothing more to press.
    const bool closedByEnter = !window->isVisible();
    if (*reach.commit && !closedByEnter) {
        auto* commit = child<QPushButton>(window.get(), QString::fromLatin1(reach.commit));
        if (commit->isEnabled())
            commit->click();
    }
    if (window->isVisible()) {
        auto* ok = child<QPushButton>(window.get(), QStringLiteral("OKBtn"));
        if (ok->isEnabled())
            ok->click();
    }
    QCoreApplication::processEvents();

    if (const QString unclear = unclearBox(boxes); !unclear.isEmpty())
        return QStringLiteral("a box that is no clear message: ") + unclear;
    if (window->isVisible()) {
        // Refused: the user was told, and no file changed.
        if (boxes.boxes().isEmpty())
            return QStringLiteral("OK kept the window open without a message");
        if (const QString diff = tablesDiff(before, loadFiles(state.programDir, kAllFiles), kAllFiles);
            !diff.isEmpty())
            return QStringLiteral("files changed although the save was refused: ") + diff;
        return {};
    }
    if (const QString diff = readBackDiff(state.tables, state.programDir, editor.files); !diff.isEmpty())
        return QStringLiteral("saved files read back differently: ") + diff;
    if (const QString why = undiallable(loadFiles(state.programDir, kAllFiles)); !why.isEmpty())
        return QStringLiteral("saved: ") + why;
    // Taken without a word: then it is stored as it was shown.
    if (!closedByEnter && boxes.boxes().isEmpty() && shown == bad.text) {
        const Result<QByteArray> bytes = sjis::fromUnicode(shown);
        if (!bytes)
            return QStringLiteral("a text Shift-JIS cannot hold was taken without a message");
        if (!holds(loadFiles(state.programDir, editor.files), editor.files, bytes.value()))
            return QStringLiteral("the text shown is not what was saved");
    }
    return {};
}

// ---- the windows that write the settings store -------------------------------

// What a settings-store window needs around it: an engine on a recording
// port for the modem window, and a window host.
struct HiveWorld {
    HiveWorld() {
        state.programDir = dirs.programDir();
        fillTables(state.tables);
    }
    ~HiveWorld() { host.port.Close(); }
    TempDirs dirs;
    BoxRecorder boxes;
    HelpRecorder help;
    AppState state;
    VirtualClock clock;
    RecordingPort port{clock};
    TransmitEngine engine{state, port, clock};
    FakeWindowHost host{state, engine};
};

struct HiveReach {
    int tab = -1;
    // Made ready for the field: a line chosen, a box ticked.
    std::function<void(QWidget*)> ready = {};
    // A second field that must hold the same text (a password and its repeat).
    const char* mirror = "";
};

struct HiveWindow {
    const char* name;
    std::function<std::unique_ptr<QDialog>(HiveWorld&)> create;
    std::map<QString, HiveReach> fields;
};

void chooseLine(QWidget* w, const char* list, int line) {
    w->findChild<QListWidget*>(QString::fromLatin1(list))->setCurrentRow(line);
}

QList<HiveWindow> hiveWindows() {
    const auto f = [](const char* n) { return QString::fromLatin1(n); };
    const auto extensionOn = [](QWidget* w) {
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
    };
    const auto firstWaitLine = [](QWidget* w) { chooseLine(w, "ListBox1", 0); };
    return {
        {"TfrmSetModem",
         [](HiveWorld& h) { return std::make_unique<TfrmSetModem>(h.host); },
         {{f("DeviceEdit"),
           {0,
            [](QWidget* w) { w->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentIndex(0); }}},
          {f("Edit1"), {0}},
          {f("Edit2"), {0}},
          {f("Edit3"), {0, extensionOn}},
          {f("ExtensionWaitEdit"),
           {1,
            [=](QWidget* w) {
                extensionOn(w);
                firstWaitLine(w);
            }}},
          {f("TelWaitEdit"), {1, firstWaitLine}},
          {f("MessageWaitEdit"), {1, firstWaitLine}},
          {f("NextProcessWaitEdit"), {1, firstWaitLine}}}},
        {"TfrmSetOption",
         [](HiveWorld& h) { return std::make_unique<TfrmSetOption>(h.host); },
         {{f("ExecEdit"),
           {1,
            [](QWidget* w) {
                w->findChild<QCheckBox*>(QStringLiteral("OutTransmissionCheck"))->setChecked(true);
            }}},
          {f("NameEdit"),
           {1,
            [](QWidget* w) {
                w->findChild<QCheckBox*>(QStringLiteral("OutTransmissionCheck"))->setChecked(true);
            }}}}},
        {"TfrmSetLoginPassword",
         [](HiveWorld& h) { return std::make_unique<TfrmSetLoginPassword>(h.host); },
         {{f("Edit1"), {-1, {}, "Edit2"}}, {f("Edit2"), {-1, {}, "Edit1"}}}},
        // These two only check: nothing may change, every box must be clear.
        {"TfrmLoginPassword",
         [](HiveWorld& h) { return std::make_unique<TfrmLoginPassword>(h.host); },
         {{f("Edit1"), {}}}},
        {"TfrmConfirmPassword",
         [](HiveWorld& h) { return std::make_unique<TfrmConfirmPassword>(h.host); },
         {{f("Edit1"), {}}}},
    };
}

// Every text the settings hold, for the control-byte check.
QString controlInSettings(const Settings& s) {
    const QList<std::pair<const char*, QByteArray>> bytes = {{"StartAtCommand", s.StartAtCommand},
                                                             {"EndAtCommand", s.EndAtCommand},
                                                             {"ExtensionNumber", s.ExtensionNumber}};
    for (const auto& [name, value] : bytes)
        if (std::any_of(value.begin(), value.end(), isControl))
            return QStringLiteral("%1 holds %2").arg(QLatin1String(name), describe(value));
    QList<std::pair<const char*, QString>> texts = {{"OutTransmissionExec", s.OutTransmissionExec},
                                                    {"OutTransmissionName", s.OutTransmissionName}};
    for (const QString& device : s.CommDevice)
        texts.append({"CommDevice", device});
    for (const auto& [name, value] : texts)
        for (const QChar c : value)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return QStringLiteral("%1 holds %2").arg(QLatin1String(name), describe(value.toUtf8()));
    return {};
}

Settings storedSettings() {
    Settings s;
    LoadSettings(s);
    return s;
}

const QList<DataFile> kHiveFiles = {DataFile::Bell, DataFile::Kind};

QString tryHiveField(const HiveWindow& hw, const QString& fieldName, const BadText& bad, Entry entry) {
    HiveWorld h;
    if (!saveDataFiles(h.state.tables, h.state.programDir, kHiveFiles) || !SaveSettings(h.state.settings) ||
        !SaveDeviceSettings(h.state.settings))
        return QStringLiteral("fixture not saved");
    std::unique_ptr<QDialog> window = hw.create(h);
    window->show();
    const Settings before = storedSettings();
    const Tables filesBefore = loadFiles(h.state.programDir, kHiveFiles);
    const HiveReach& reach = hw.fields.at(fieldName);
    if (reach.tab >= 0)
        child<QTabWidget>(window.get(), QStringLiteral("PageControl1"))->setCurrentIndex(reach.tab);
    if (reach.ready)
        reach.ready(window.get());
    QLineEdit* field = child<QLineEdit>(window.get(), fieldName);
    if (!field->isEnabled())
        return QStringLiteral("the field is not enabled");
    h.boxes.clear();
    enter(field, bad.text, entry);
    if (*reach.mirror && window->isVisible())
        enter(child<QLineEdit>(window.get(), QString::fromLatin1(reach.mirror)), bad.text, entry);
    if (window->isVisible()) {
        // The login has no OK: Enter in its field checks.
        if (auto* ok = child<QPushButton>(window.get(), QStringLiteral("OKBtn"))) {
            if (ok->isEnabled())
                ok->click();
        } else {
            QTest::keyClick(field, Qt::Key_Return);
        }
    }
    QCoreApplication::processEvents();

    if (const QString unclear = unclearBox(h.boxes); !unclear.isEmpty())
        return QStringLiteral("a box that is no clear message: ") + unclear;
    const Settings after = storedSettings();
    if (!(after.UsesPassword == before.UsesPassword) && after.UsesLoginPassword) {
        // A password that was set must be one the login takes as it is typed.
        TfrmLoginPassword login{h.host};
        login.show();
        auto* typed = login.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        typeKeys(typed, bad.text);
        if (login.isVisible())
            QTest::keyClick(typed, Qt::Key_Return);
        QCoreApplication::processEvents();
        if (login.result() != QDialog::Accepted)
            return QStringLiteral("a password was set that cannot be typed at the login");
    }
    if (window->isVisible()) {
        if (h.boxes.boxes().isEmpty())
            return QStringLiteral("OK kept the window open without a message");
        if (!(after == before))
            return QStringLiteral("the settings changed although OK was refused");
        if (const QString diff =
                tablesDiff(filesBefore, loadFiles(h.state.programDir, kHiveFiles), kHiveFiles);
            !diff.isEmpty())
            return QStringLiteral("files changed although OK was refused: ") + diff;
        return {};
    }
    if (!(after == h.state.settings))
        return QStringLiteral("the settings read back differently from memory");
    if (const QString why = controlInSettings(after); !why.isEmpty())
        return QStringLiteral("stored: ") + why;
    if (const QString diff = readBackDiff(h.state.tables, h.state.programDir, kHiveFiles); !diff.isEmpty())
        return QStringLiteral("saved files read back differently: ") + diff;
    // The port lines of the modem window are written at the next call; what
    // it stored is checked above.
    return {};
}

} // namespace

class TestBadSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFieldOfEveryEditor_data();
    void everyFieldOfEveryEditor();
    void everyFieldOfTheSettingsStoreWindows_data();
    void everyFieldOfTheSettingsStoreWindows();
};

void TestBadSettings::everyFieldOfEveryEditor_data() {
    QTest::addColumn<int>("editor");
    QTest::addColumn<QString>("field");
    AppState state;
    FakeWindowHost host{state};
    BoxRecorder boxes;
    const QList<Editor> all = editors();
    for (int e = 0; e < all.size(); ++e) {
        std::unique_ptr<QDialog> window = all[e].create(host);
        for (const Field& f : textFields(window.get()))
            QTest::addRow("%s %s", all[e].name, qPrintable(f.name)) << e << f.name;
    }
}

void TestBadSettings::everyFieldOfEveryEditor() {
    QFETCH(int, editor);
    QFETCH(QString, field);
    const Editor e = editors().at(editor);
    if (e.fields.find(field) == e.fields.end())
        QFAIL(qPrintable(QStringLiteral("%1: no way to reach and commit the field %2 is known here")
                             .arg(QLatin1String(e.name), field)));
    QStringList failures;
    for (const BadText& bad : badTexts())
        for (const Entry entry : kEntries) {
            if (entry == Entry::Keys && bad.text.size() > 100)
                continue; // key by key it adds nothing to the paste but time
            if (const QString why = tryField(e, field, e.fields.at(field), bad, entry); !why.isEmpty())
                failures.append(
                    QStringLiteral("%1 %2 %3: %4")
                        .arg(field, QLatin1String(bad.name), QLatin1String(entryName(entry)), why));
            // A new row goes through the same checks: the pasted and the
            // program-set text are enough to show it.
            const auto newRow = e.newRows.find(field);
            if (newRow == e.newRows.end() || (entry != Entry::Set && entry != Entry::Paste))
                continue;
            if (const QString why = tryField(e, field, newRow->second, bad, entry); !why.isEmpty())
                failures.append(
                    QStringLiteral("%1 (new row) %2 %3: %4")
                        .arg(field, QLatin1String(bad.name), QLatin1String(entryName(entry)), why));
        }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void TestBadSettings::everyFieldOfTheSettingsStoreWindows_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("field");
    const QList<HiveWindow> all = hiveWindows();
    for (int w = 0; w < all.size(); ++w) {
        HiveWorld h;
        std::unique_ptr<QDialog> window = all[w].create(h);
        for (const Field& f : textFields(window.get()))
            QTest::addRow("%s %s", all[w].name, qPrintable(f.name)) << w << f.name;
    }
}

void TestBadSettings::everyFieldOfTheSettingsStoreWindows() {
    QFETCH(int, window);
    QFETCH(QString, field);
    const HiveWindow hw = hiveWindows().at(window);
    if (hw.fields.find(field) == hw.fields.end())
        QFAIL(qPrintable(QStringLiteral("%1: no way to reach the field %2 is known here")
                             .arg(QLatin1String(hw.name), field)));
    QStringList failures;
    for (const BadText& bad : badTexts())
        for (const Entry entry : kEntries) {
            if (entry == Entry::Keys && bad.text.size() > 100)
                continue; // key by key it adds nothing to the paste but time
            if (const QString why = tryHiveField(hw, field, bad, entry); !why.isEmpty())
                failures.append(
                    QStringLiteral("%1 %2 %3: %4")
                        .arg(field, QLatin1String(bad.name), QLatin1String(entryName(entry)), why));
        }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestBadSettings)
#include "tst_badsettings.moc"
