// Every text field of the call windows given text a modem line, the send
// log or the settings store cannot take as it is (see badinput.h), set,
// typed and pasted into a call that is ready to go, then "呼出し": the text
// is refused with a Japanese message or kept harmless. Harmless means every
// line written to the port is one command ending in its CR, a dial holds
// only what a modem dials, the send log keeps one line per page, and the
// histories read back from the settings store as memory holds them. Fields
// are found by enumeration, so a field added later without a way here to
// make its window ready fails by its name.

#include "calls/tfrmcontinuecall.h"
#include "calls/tfrmeditcall.h"
#include "calls/tfrminputbox.h"
#include "calls/tfrmsamecall.h"
#include "calls/tfrmtimecall.h"
#include "store/datafiles.h"
#include "store/timecallfile.h"
#include "modem/dialstring.h"
#include "store/settings.h"
#include "badinput.h"
#include "callfixture.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

using namespace badinput;
using namespace callfixture;

namespace {

// Why a line written to the port is not one harmless command, or "".
QString badPortLine(const QByteArray& line) {
    if (!line.endsWith('\r'))
        return QStringLiteral("no CR at its end");
    const QByteArray body = line.chopped(1);
    if (std::any_of(body.begin(), body.end(), isControl))
        return QStringLiteral("a control byte inside");
    if (body.startsWith("ATDT")) {
        // The dial ends at its one ";", which must close the line.
        QByteArray number = body.mid(4);
        if (number.endsWith(';'))
            number.chop(1);
        if (dialstring::firstBadChar(number) >= 0)
            return QStringLiteral("a dial of something a modem does not dial");
        return {};
    }
    if (body.contains(';') || body.contains("+++"))
        return QStringLiteral("a second command inside");
    return {};
}

// Why the send log is not one line per page, each starting with its date
// and time, or "".
QString badLog(const QByteArray& log) {
    static const QRegularExpression entry(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    const QList<QByteArray> lines = log.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (i == lines.size() - 1) {
            if (!line.isEmpty())
                return QStringLiteral("the last line has no line end");
            break;
        }
        if (!line.endsWith('\r'))
            return QStringLiteral("line %1 ends in a bare LF").arg(i + 1);
        line.chop(1);
        if (std::any_of(line.begin(), line.end(), isControl))
            return QStringLiteral("line %1 holds a control byte: %2").arg(i + 1).arg(describe(line));
        if (i >= 2 && !entry.match(QString::fromLatin1(line)).hasMatch())
            return QStringLiteral("line %1 is no entry of its own: %2").arg(i + 1).arg(describe(line));
    }
    return {};
}

// Why the histories in the settings store are not what memory holds, or "".
QString badHistories(const Settings& memory) {
    Settings stored;
    LoadSettings(stored);
    for (const auto& [name, held, read] :
         {std::tuple{"number", &memory.NumberHistory, &stored.NumberHistory},
          std::tuple{"message", &memory.MessageHistory, &stored.MessageHistory}}) {
        if (*held != *read)
            return QStringLiteral("the %1 history reads back differently").arg(QLatin1String(name));
        for (const QByteArray& entry : *read)
            if (std::any_of(entry.begin(), entry.end(), isControl))
                return QStringLiteral("the %1 history holds %2").arg(QLatin1String(name), describe(entry));
    }
    return {};
}

// A call window in its world: the fixture, the window, and the steps that
// make a call ready with good text in every field.
struct CallWindow {
    const char* name;
    std::function<std::unique_ptr<QDialog>(Fixture&)> create;
    std::function<void(Fixture&, QDialog*)> ready;
    QStringList fields;
};

void set(QDialog* window, const char* combo, const QString& text) {
    find<QComboBox>(window, combo)->lineEdit()->setText(text);
}

QList<CallWindow> callWindows() {
    const auto names = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* n : list)
            out.append(QString::fromLatin1(n));
        return out;
    };
    return {
        {"TfrmEditCall", [](Fixture& f) { return std::make_unique<TfrmEditCall>(f.host); },
         [](Fixture&, QDialog* w) {
             choose(w, "ComboBox1", 1);
             set(w, "TelNumberCmb", QStringLiteral("0312[N]"));
             set(w, "ComboBox3", QStringLiteral("A"));
         },
         names({"TelNumberCmb", "ComboBox3"})},
        {"TfrmContinueCall", [](Fixture& f) { return std::make_unique<TfrmContinueCall>(f.host); },
         [](Fixture&, QDialog* w) {
             choose(w, "BellCmb", 1);
             set(w, "TelNumberCmb", QStringLiteral("0312[N]"));
             for (const char* tab :
                  {"MessageCmb1", "MessageCmb2", "MessageCmb3", "MessageCmb4", "MessageCmb5"})
                 set(w, tab, QStringLiteral("A"));
         },
         names({"TelNumberCmb", "MessageCmb1", "MessageCmb2", "MessageCmb3", "MessageCmb4", "MessageCmb5"})},
        {"TfrmSameCall",
         [](Fixture& f) {
             f.state.tables.group.appendRow({"1", "G"});
             f.state.tables.group.GroupUser.last() = ColumnList{"1", "3"};
             return std::make_unique<TfrmSameCall>(f.host);
         },
         [](Fixture&, QDialog* w) {
             auto* list = find<QListWidget>(w, "ListBox1");
             const QRect rect = list->visualItemRect(list->item(0));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
             set(w, "ComboBox4", QStringLiteral("A"));
         },
         names({"ComboBox4"})},
    };
}

QString tryField(const CallWindow& cw, const QString& fieldName, const BadText& bad, Entry entry) {
    Fixture f;
    f.state.settings.OutTransmission = true;
    std::unique_ptr<QDialog> window = cw.create(f);
    const auto detach = qScopeGuard([&] { f.host.detail.setParent(nullptr); });
    window->show();
    cw.ready(f, window.get());
    if (!enabled(window.get(), "CallBtn"))
        return QStringLiteral("the good call is not ready");
    QLineEdit* field = find<QComboBox>(window.get(), qPrintable(fieldName))->lineEdit();
    f.boxes.clear();
    enter(field, bad.text, entry);
    if (window->isVisible() && enabled(window.get(), "CallBtn"))
        click(window.get(), "CallBtn");
    QCoreApplication::processEvents();

    if (const QString unclear = unclearBox(f.boxes); !unclear.isEmpty())
        return QStringLiteral("a box that is no clear message: ") + unclear;
    for (const auto& [time, line] : f.port.writes)
        if (const QString why = badPortLine(line); !why.isEmpty())
            return QStringLiteral("the port got %1: %2").arg(describe(line), why);
    if (const QString why = badLog(f.sendLog()); !why.isEmpty())
        return QStringLiteral("send log: ") + why;
    if (const QString why = badHistories(f.state.settings); !why.isEmpty())
        return why;
    return {};
}

// ---- the timed-call editor and its name box --------------------------------

// The six stored fields of each entry (the fire time and done mark live in
// memory only) compared with the list file read back, and no control byte.
QString badTimeCallList(const TimeCallList& memory, const QString& programDir, const QByteArray& name) {
    TimeCallList disk;
    if (!LoadTimeCallList(disk, programDir, name))
        return QStringLiteral("the list file cannot be read back");
    if (disk.rowCount() != memory.rowCount())
        return QStringLiteral("%1 entries in memory, %2 read back")
            .arg(memory.rowCount())
            .arg(disk.rowCount());
    for (qsizetype r = 0; r < memory.rowCount(); ++r) {
        const QList<QByteArray> held = memory.row(r).mid(0, 6);
        const QList<QByteArray> read = disk.row(r).mid(0, 6);
        if (held != read)
            return QStringLiteral("entry %1 reads back differently").arg(r);
    }
    return controlIn("timed-call list", disk);
}

// A saved list "朝" with one entry, and the input box answered by onName.
struct TimeWorld : Fixture {
    TimeWorld() {
        host.windows[WindowRole::InputBox] = &inputBox;
        TimeCallList list;
        list.appendRow({"2026/1/5", "10:00", "0", "3", "A", "0"});
        QVERIFY(SaveTimeCallList(list, state.programDir, sj("朝")));
        state.tables.timeCall.appendRow({"1", sj("朝")});
        QVERIFY(SaveTimeCallFile(state.tables.timeCall, state.programDir));
        host.onOpen = [this](WindowRole role) {
            if (role != WindowRole::InputBox || !onName)
                return int(QDialog::Rejected);
            // One answer: the name box asks again after a refusal.
            const auto answer = std::exchange(onName, nullptr);
            answer(inputBox);
            return int(QDialog::Accepted);
        };
    }
    ~TimeWorld() { host.detail.setParent(nullptr); }
    std::function<void(TfrmInputBox&)> onName;
    TfrmInputBox inputBox{host};
    TfrmTimeCall window{host};
};

QString tryTimeField(const QString& fieldName, const BadText& bad, Entry entry) {
    TimeWorld w;
    w.window.show();
    QWidget* win = &w.window;
    const QStringList entryFields = {QStringLiteral("YearEdit"),   QStringLiteral("MonthEdit"),
                                     QStringLiteral("DayEdit"),    QStringLiteral("HourEdit"),
                                     QStringLiteral("MinuteEdit"), QStringLiteral("ComboBox4")};
    QByteArray listName = sj("朝");
    if (fieldName == QLatin1String("Edit1")) {
        // The input box of a new list's name: a new list with one entry, saved.
        auto* lists = find<QComboBox>(win, "ComboBox5");
        lists->setCurrentIndex(lists->count() - 1);
        auto* entries = find<QListWidget>(win, "ListBox1");
        QTest::mouseClick(entries->viewport(), Qt::LeftButton, {},
                          entries->visualItemRect(entries->item(0)).center());
        for (const auto& [edit, text] :
             {std::pair{"YearEdit", "2026"}, std::pair{"MonthEdit", "1"}, std::pair{"DayEdit", "5"},
              std::pair{"HourEdit", "10"}, std::pair{"MinuteEdit", "0"}}) {
            QLineEdit* e = find<QLineEdit>(win, edit);
            e->setText(QString::fromLatin1(text));
            Q_EMIT e->textEdited(e->text());
        }
        for (const auto& [name, index] : {std::pair{"ComboBox1", 0}, std::pair{"ComboBox2", 2}}) {
            auto* combo = find<QComboBox>(win, name);
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
        }
        find<QComboBox>(win, "ComboBox4")->lineEdit()->setText(QStringLiteral("A"));
        click(win, "AddReNewBtn");
        if (w.state.tables.timeCallList.rowCount() != 1)
            return QStringLiteral("the good entry cannot be added");
        QString typed;
        w.onName = [&](TfrmInputBox& box) {
            box.show();
            enter(box.findChild<QLineEdit*>(QStringLiteral("Edit1")), bad.text, entry);
            typed = box.text();
            box.hide();
        };
        w.boxes.clear();
        click(win, "SaveBtn");
        QCoreApplication::processEvents();
        if (const QString unclear = unclearBox(w.boxes); !unclear.isEmpty())
            return QStringLiteral("a box that is no clear message: ") + unclear;
        TimeCallTable names;
        if (!LoadTimeCallFile(names, w.state.programDir))
            return QStringLiteral("TIMECALL.ZDF cannot be read back");
        if (const QString diff = tableDiff("TIMECALL.ZDF", w.state.tables.timeCall, names); !diff.isEmpty())
            return diff;
        if (const QString why = controlIn("TIMECALL.ZDF", names); !why.isEmpty())
            return why;
        if (names.rowCount() < 2)
            return w.boxes.boxes().isEmpty() ? QStringLiteral("the name was dropped without a message")
                                             : QString();
        listName = names.TimeCallName.at(1);
        if (!QFileInfo::exists(timeCallListPath(w.state.programDir, listName).value()))
            return QStringLiteral("the list was named but its file is not there");
        return badTimeCallList(w.state.tables.timeCallList, w.state.programDir, listName);
    }
    if (!entryFields.contains(fieldName))
        return QStringLiteral("no way to reach the field is known here");
    find<QComboBox>(win, "ComboBox5")->setCurrentIndex(0);
    auto* list = find<QListWidget>(win, "ListBox1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QLineEdit* field = fieldName == QLatin1String("ComboBox4") ? find<QComboBox>(win, "ComboBox4")->lineEdit()
                                                               : find<QLineEdit>(win, qPrintable(fieldName));
    w.boxes.clear();
    enter(field, bad.text, entry);
    if (entry == Entry::Set)
        Q_EMIT field->textEdited(field->text()); // as an input method's commit
    const QString shown = field->text();
    if (w.window.isVisible() && enabled(win, "AddReNewBtn"))
        click(win, "AddReNewBtn");
    if (w.window.isVisible() && enabled(win, "SaveBtn"))
        click(win, "SaveBtn");
    QCoreApplication::processEvents();
    if (const QString unclear = unclearBox(w.boxes); !unclear.isEmpty())
        return QStringLiteral("a box that is no clear message: ") + unclear;
    if (const QString why = badTimeCallList(w.state.tables.timeCallList, w.state.programDir, listName);
        !why.isEmpty())
        return why;
    // A message taken without a word is stored as it was shown.
    if (fieldName == QLatin1String("ComboBox4") && w.boxes.boxes().isEmpty() && shown == bad.text) {
        TimeCallList disk;
        static_cast<void>(LoadTimeCallList(disk, w.state.programDir, listName));
        const Result<QByteArray> bytes = sjis::fromUnicode(shown);
        if (!bytes || !disk.CallMessage.contains(bytes.value()))
            return QStringLiteral("the message shown is not what was saved");
    }
    return {};
}

} // namespace

class TestBadCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFieldOfEveryCallWindow_data();
    void everyFieldOfEveryCallWindow();
    void everyFieldOfTheTimedCallEditor_data();
    void everyFieldOfTheTimedCallEditor();
};

void TestBadCalls::everyFieldOfEveryCallWindow_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("field");
    const QList<CallWindow> all = callWindows();
    for (int w = 0; w < all.size(); ++w) {
        Fixture f;
        std::unique_ptr<QDialog> window = all[w].create(f);
        for (const Field& field : textFields(window.get()))
            QTest::addRow("%s %s", all[w].name, qPrintable(field.name)) << w << field.name;
    }
}

void TestBadCalls::everyFieldOfEveryCallWindow() {
    QFETCH(int, window);
    QFETCH(QString, field);
    const CallWindow cw = callWindows().at(window);
    if (!cw.fields.contains(field))
        QFAIL(qPrintable(QStringLiteral("%1: no way to make a call ready around the field %2 is known here")
                             .arg(QLatin1String(cw.name), field)));
    QStringList failures;
    for (const BadText& bad : badTexts())
        for (const Entry entry : kEntries) {
            if (entry == Entry::Keys && bad.text.size() > 100)
                continue; // key by key it adds nothing to the paste but time
            if (const QString why = tryField(cw, field, bad, entry); !why.isEmpty())
                failures.append(
                    QStringLiteral("%1 %2 %3: %4")
                        .arg(field, QLatin1String(bad.name), QLatin1String(entryName(entry)), why));
        }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void TestBadCalls::everyFieldOfTheTimedCallEditor_data() {
    QTest::addColumn<QString>("field");
    TimeWorld w;
    for (QWidget* window : {static_cast<QWidget*>(&w.window), static_cast<QWidget*>(&w.inputBox)})
        for (const Field& field : textFields(window))
            QTest::newRow(qPrintable(field.name)) << field.name;
}

void TestBadCalls::everyFieldOfTheTimedCallEditor() {
    QFETCH(QString, field);
    QStringList failures;
    for (const BadText& bad : badTexts())
        for (const Entry entry : kEntries) {
            if (entry == Entry::Keys && bad.text.size() > 100)
                continue; // key by key it adds nothing to the paste but time
            if (const QString why = tryTimeField(field, bad, entry); !why.isEmpty())
                failures.append(
                    QStringLiteral("%1 %2 %3: %4")
                        .arg(field, QLatin1String(bad.name), QLatin1String(entryName(entry)), why));
        }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestBadCalls)
#include "tst_badcalls.moc"
