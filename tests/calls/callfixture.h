#pragma once

// A call window's world for widget tests: the tables of a small address
// book, an engine on a virtual clock writing to a recording port, and a
// window host whose Comm1 is open on a pseudo-terminal, so a call takes no
// time and needs no modem. Boxes are answered by the recorder.

#include "modem/engine.h"
#include "store/appstate.h"
#include "store/sjis.h"
#include "fakewindowhost.h"
#include "ptyport.h"
#include "recordingport.h"
#include "screenreader.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <optional>

namespace callfixture {

// id, name, max, conversion table, fixed-phrase table, method; waits 0 so the
// lines are read by their order, "#" ends each message dial.
inline void addBell(BellTable& bell, const char* id, const QByteArray& name, const char* numMax,
                    const char* convId, const char* fixId, const char* kind) {
    bell.appendRow(
        {id, name, "", "#", "", numMax, convId, fixId, kind, "0", "0", "0", "0", "0", "0", "", "0"});
}

// Pager types: 1 "ﾃｽﾄ" (max 2: "AB" is 11/22), 2 "ﾛﾝｸﾞ" (max 20, same
// tables), 3 "ﾎｳｼｷﾅｼ" (a method number that names none), 4 "ﾃｰﾌﾞﾙﾅｼ" (no
// conversion table). The phrase 12 is ｵﾊﾖｳ.
// Users: 山田 (pager type 1), 鈴木 (none), 佐藤 (2), 田中 (a deleted pager type 7).
// Messages: AB (two pieces for 1), A, AX (X does not convert), B (no pager type).
inline void fillTables(Tables& t) {
    addBell(t.bell, "1", sj("ﾃｽﾄ"), "2", "1", "1", "0");
    addBell(t.bell, "2", sj("ﾛﾝｸﾞ"), "20", "1", "1", "0");
    addBell(t.bell, "3", sj("ﾎｳｼｷﾅｼ"), "20", "1", "1", "9");
    addBell(t.bell, "4", sj("ﾃｰﾌﾞﾙﾅｼ"), "20", "9", "1", "0");
    t.conv.appendRow({"1", "CONV"});
    t.conv.ConvOrg.last() = ColumnList{"11", "22", "33"};
    t.conv.ConvDst.last() = ColumnList{"A", "B", sj("ｱ")};
    t.fix.appendRow({"1", "FIX"});
    t.fix.FixOrg.last() = ColumnList{"12", "34"};
    t.fix.FixDst.last() = ColumnList{sj("ｵﾊﾖｳ"), sj("ｵﾔｽﾐ")};
    t.user.appendRow({"1", sj("山田"), "0312", "1"});
    t.user.appendRow({"2", sj("鈴木"), "0456", ""});
    t.user.appendRow({"3", sj("佐藤"), "0789", "2"});
    t.user.appendRow({"4", sj("田中"), "0111", "7"});
    t.message.appendRow({"1", "AB", "1"});
    t.message.appendRow({"2", "A", "1"});
    t.message.appendRow({"3", "AX", "1"});
    t.message.appendRow({"4", "B", ""});
}

struct Fixture {
    Fixture() {
        state.programDir = dirs.programDir();
        fillTables(state.tables);
        state.settings.StartAtCommand = "ATZ";
        state.settings.EndAtCommand = "";
        // The progress window neither shown nor closed: the tests that care set it.
        state.settings.DetailStatus = 1;
        state.settings.AfterDetailStatus = 1;
        state.settings.AfterWindowStatus = 1;
        engine.setObserver(&host.detail);
        host.port.SetDeviceResolver([path = pty->path](int) { return path; });
        host.port.Open();
    }
    ~Fixture() { host.port.Close(); }

    // The lines written, in order, without their times.
    QStringList lines() const {
        QStringList result;
        for (const auto& [t, text] : port.writes)
            result.append(QString::fromLatin1(text));
        return result;
    }
    // The message dials in order: the pieces as the pager got them.
    QStringList pieces() const {
        static const QRegularExpression dial(QStringLiteral("^ATDT(\\d+),#;\r$"));
        QStringList result;
        for (const QString& line : lines())
            if (const auto match = dial.match(line); match.hasMatch())
                result.append(match.captured(1));
        return result;
    }
    QByteArray sendLog() const { return dirs.readFile(QStringLiteral("ZELQA.LOG")); }

    TempDirs dirs;
    BoxRecorder boxes;
    HelpRecorder help;
    std::optional<PtyPort> pty{std::in_place};
    AppState state;
    VirtualClock clock;
    RecordingPort port{clock};
    TransmitEngine engine{state, port, clock};
    FakeWindowHost host{state, engine};
};

template <class T> T* find(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

inline void click(QWidget* window, const char* name) {
    QTest::mouseClick(find<QAbstractButton>(window, name), Qt::LeftButton);
}

inline QString text(QWidget* window, const char* name) {
    return find<QLabel>(window, name)->text();
}

inline bool isRed(QWidget* window, const char* name) {
    return find<QLabel>(window, name)->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

inline bool enabled(QWidget* window, const char* name) {
    return find<QWidget>(window, name)->isEnabled();
}

// Chooses item index of a combo box as the user does, signals and all.
inline void choose(QWidget* window, const char* name, int index) {
    find<QComboBox>(window, name)->setCurrentIndex(index);
}

// Typed key by key into an editable combo box's field and finished with
// Enter, as a user types it: in the active window, with the field focused
// (a field's completion works only while it has the focus).
inline void typeKeys(QComboBox* combo, const QString& text) {
    QWidget* window = combo->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QLineEdit* edit = combo->lineEdit();
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// History entries a completer would turn the typed "031234" and "AB" into:
// a longer number with a name, a longer message, a message equal but for
// its case.
inline void fillLookalikeHistories(Settings& settings) {
    settings.NumberHistory[0] = sj("0312345678[山田]");
    settings.MessageHistory[0] = "ABA";
    settings.MessageHistory[1] = "ab";
}

inline QStringList items(QComboBox* combo) {
    QStringList result;
    for (int i = 0; i < combo->count(); ++i)
        result.append(combo->itemText(i));
    return result;
}

} // namespace callfixture

namespace callfixture {

// Every visible control of a shown window lies inside it: nothing cut off at
// its fixed size. Names the first control that sticks out.
inline QString controlOutside(QWidget* window) {
    const QRect area = window->rect();
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->isWindow())
            continue;
        const QRect place(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!area.contains(place))
            return child->objectName();
    }
    return {};
}

} // namespace callfixture
