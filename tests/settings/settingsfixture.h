#pragma once

// What the settings-window tests share: the state of a test with its own
// ProgramDir on a fake window host, every box answered by a recorder, and a
// user's way of driving a window (select a line, type, choose, press).

#include "store/appstate.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "screenreader.h"
#include "boxrecorder.h"
#include "fakewindowhost.h"
#include "testsupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <utility>

// A pager type row: ID, name, maximum, conversion table, fixed-phrase
// table, method; the rest as a new row has it.
inline QList<QByteArray> bellRow(const QByteArray& id, const char* name, const QByteArray& max = "20",
                                 const QByteArray& conv = "-1", const QByteArray& fix = "-1",
                                 const QByteArray& kind = "0") {
    return {id, sj(name), "", "#", "", max, conv, fix, kind, "0", "10", "10", "30", "0", "0", "", "0"};
}

template <class Window> struct SettingsFixture {
    // files: the data files the window loads, written by open() and save().
    explicit SettingsFixture(QList<DataFile> files = {DataFile::User, DataFile::Group, DataFile::Message})
        : m_files(std::move(files)) {
        state.programDir = dirs.programDir();
    }
    ~SettingsFixture() { window.reset(); }

    // Writes the tables the window loads as files, then opens it.
    void open() {
        save();
        openAgain();
    }
    void save() { QVERIFY(saveDataFiles(state.tables, state.programDir, m_files)); }
    void openAgain() {
        if (!window)
            window = std::make_unique<Window>(host);
        window->hide();
        window->show();
    }

    template <class T> T* find(const char* name) {
        T* child = window->template findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    QListWidget* list(const char* name) { return find<QListWidget>(name); }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(name); }
    QComboBox* combo(const char* name) { return find<QComboBox>(name); }
    QPushButton* button(const char* name) { return find<QPushButton>(name); }
    void click(const char* name) {
        QPushButton* b = button(name);
        QVERIFY2(b->isEnabled(), name);
        b->click();
    }
    QStringList lines(const char* name) {
        QStringList out;
        QListWidget* l = list(name);
        for (int i = 0; i < l->count(); ++i)
            out.append(l->item(i)->text());
        return out;
    }
    void select(const char* name, int line) { list(name)->setCurrentRow(line); }
    // A mouse click on the line, as the user chooses it (also the line that
    // is current already).
    void clickLine(const char* name, int line) {
        QListWidget* l = list(name);
        const QRect rect = l->visualItemRect(l->item(line));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void selectLast(const char* name) { select(name, list(name)->count() - 1); }
    void type(const char* name, const QString& text) { edit(name)->setText(text); }
    void choose(const char* name, int index) { combo(name)->setCurrentIndex(index); }
    // "1" for each enabled button, "0" for each disabled one.
    QString enabled(std::initializer_list<const char*> names) {
        QString out;
        for (const char* n : names)
            out += button(n)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }
    // The input controls that no screen reader could name.
    QStringList unnamedInputs() {
        QStringList unnamed;
        for (QWidget* w : window->template findChildren<QWidget*>()) {
            if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
                !qobject_cast<QListWidget*>(w) && !qobject_cast<QCheckBox*>(w))
                continue;
            if (w->parent() && qobject_cast<QComboBox*>(w->parent()))
                continue; // a combo box's own line edit
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            if (w->accessibleName().isEmpty() && (!a || a->text(QAccessible::Name).isEmpty()))
                unnamed.append(w->objectName());
        }
        return unnamed;
    }

    TempDirs dirs;
    BoxRecorder boxes;
    HelpRecorder help;
    AppState state;
    FakeWindowHost host{state};
    std::unique_ptr<Window> window;

private:
    QList<DataFile> m_files;
};
