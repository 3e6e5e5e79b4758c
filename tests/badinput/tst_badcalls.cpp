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
#include "calls/tfrmsamecall.h"
#include "modem/dialstring.h"
#include "store/settings.h"
#include "badinput.h"
#include "callfixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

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
        {"TfrmEditCall", [](Fixture& f) { return std::make_unique<TfrmEditCall>(f.host, f.engine, f.state); },
         [](Fixture&, QDialog* w) {
             choose(w, "ComboBox1", 1);
             set(w, "TelNumberCmb", QStringLiteral("0312[N]"));
             set(w, "ComboBox3", QStringLiteral("A"));
         },
         names({"TelNumberCmb", "ComboBox3"})},
        {"TfrmContinueCall",
         [](Fixture& f) { return std::make_unique<TfrmContinueCall>(f.host, f.engine, f.state); },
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
             return std::make_unique<TfrmSameCall>(f.host, f.engine, f.state);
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

} // namespace

class TestBadCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFieldOfEveryCallWindow_data();
    void everyFieldOfEveryCallWindow();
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
        for (const Entry entry : {Entry::Set, Entry::Keys, Entry::Paste}) {
            if (entry == Entry::Keys && bad.text.size() > 100)
                continue; // key by key it adds nothing to the paste but time
            if (const QString why = tryField(cw, field, bad, entry); !why.isEmpty())
                failures.append(
                    QStringLiteral("%1 %2 %3: %4")
                        .arg(field, QLatin1String(bad.name), QLatin1String(entryName(entry)), why));
        }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestBadCalls)
#include "tst_badcalls.moc"
