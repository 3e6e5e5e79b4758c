#pragma once

// What the bad-input tests share: the texts a user may type or paste that a
// data file, the settings store or a modem line cannot take as they are, the
// three ways text reaches a field (set, typed key by key, pasted), and the
// checks that what was saved reads back as it was shown.

#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/sjis.h"
#include "store/tables.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace badinput {

struct BadText {
    const char* name;
    QString text;
};

// Texts no field of the program should store or send as they are.
inline QList<BadText> badTexts() {
    return {
        {"over-long", QString(300, QChar(u'ｱ')) + QString(300, QChar(u'山')) + QStringLiteral("END")},
        {"long number", QString(5000, QLatin1Char('0'))},
        {"long message", QString(5000, QLatin1Char('A'))},
        {"number beyond int", QStringLiteral("99999999999999999999")},
        {"path out of its folder", QStringLiteral("../../x")},
        // Not bad at all: half-width kana with a sound mark is Shift-JIS.
        {"half-width kana", QString::fromUtf8("ｱﾟｶﾞ")},
        {"emoji", QString::fromUtf8("ab😀c")},
        {"euro", QString::fromUtf8("a€b")},
        {"tab", QStringLiteral("a\tb")},
        {"CR", QStringLiteral("a\rb")},
        {"LF", QStringLiteral("a\nb")},
        {"CR LF", QStringLiteral("a\r\nb")},
        {"NUL", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
        {"end of file 0x1A", QStringLiteral("a") + QChar(0x1A) + QStringLiteral("b")},
        {"semicolon command", QStringLiteral("0312;ATH0")},
        {"ATH", QStringLiteral("ATH")},
        {"+++", QStringLiteral("+++")},
        {"modifiers", QStringLiteral("0312!@, 5")},
        {"full-width digits", QString::fromUtf8("０３１２")},
        {"name with command", QStringLiteral("0312[x;ATZ]")},
        {"name with CR LF", QStringLiteral("0312[x\r\ny]")},
        {"name with tab", QStringLiteral("0312[x\ty]")},
        {"name with NUL", QStringLiteral("0312[x") + QChar(u'\0') + QStringLiteral("y]")},
    };
}

// Set: the program's own setText; Keys: key by key; Paste: from the
// clipboard; InputMethod: committed by an input method, as Japanese is typed.
enum class Entry { Set, Keys, Paste, InputMethod };
inline constexpr Entry kEntries[] = {Entry::Set, Entry::Keys, Entry::Paste, Entry::InputMethod};

inline const char* entryName(Entry e) {
    switch (e) {
    case Entry::Set:
        return "set";
    case Entry::Keys:
        return "typed";
    case Entry::Paste:
        return "pasted";
    case Entry::InputMethod:
        return "committed by an input method";
    }
    return "";
}

// A key press for every character, as a keyboard or an input method sends
// it: tab, CR and LF as their own keys, a character beyond the BMP whole.
inline void typeKeys(QWidget* field, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, len);
        i += len - 1;
        Qt::Key key = Qt::Key_unknown;
        if (one == u"\t")
            key = Qt::Key_Tab;
        else if (one == u"\r")
            key = Qt::Key_Return;
        else if (one == u"\n")
            key = Qt::Key_Enter;
        // Enter may have pressed the window's default button and closed it.
        if (!field->isVisible())
            return;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
        QApplication::sendEvent(field, &release);
    }
}

// Replaces what the field holds with text, the way entry says. Pending
// boxes (a refusal shows its box after the key has been handled) are shown
// before this returns.
inline void enter(QLineEdit* field, const QString& text, Entry entry) {
    switch (entry) {
    case Entry::Set:
        field->setText(text);
        break;
    case Entry::Keys:
        field->setFocus();
        field->selectAll();
        typeKeys(field, text);
        break;
    case Entry::Paste:
        QGuiApplication::clipboard()->setText(text);
        field->selectAll();
        field->paste();
        break;
    case Entry::InputMethod: {
        field->setFocus();
        field->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
        break;
    }
    }
    QCoreApplication::processEvents();
}

// The line edits of window a user can type into: plain ones and those of
// editable combo boxes, by the name of the field (the combo box for its
// line edit). Read-only and hidden ones are skipped.
struct Field {
    QString name;
    QLineEdit* edit;
};
inline QList<Field> textFields(QWidget* window) {
    QList<Field> out;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (edit->isReadOnly())
            continue;
        QString name = edit->objectName();
        if (auto* combo = qobject_cast<QComboBox*>(edit->parentWidget())) {
            if (!combo->isEditable() || combo->lineEdit() != edit)
                continue;
            name = combo->objectName();
        }
        out.append({name, edit});
    }
    return out;
}

// A box text the user can read: not empty and in Japanese.
inline bool isJapanese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x3000)
            return true;
    return false;
}

// The first box that is not a clear Japanese message, or "".
inline QString unclearBox(const BoxRecorder& boxes) {
    for (const QString& text : boxes.texts())
        if (!isJapanese(text))
            return text.isEmpty() ? QStringLiteral("(empty box)") : text;
    return {};
}

// A byte no stored text may hold: the line and field separators, NUL and
// the 0x1A that ends a data file.
inline bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

inline QString describe(const QByteArray& value) {
    return QString::fromLatin1(value.toPercentEncoding(QByteArray(), "%"));
}

// Compares two tables row by row, per-row lists included; "" when equal.
inline QString tableDiff(const char* label, const TableBase& a, const TableBase& b) {
    if (a.rowCount() != b.rowCount())
        return QStringLiteral("%1: %2 rows in memory, %3 read back")
            .arg(QLatin1String(label))
            .arg(a.rowCount())
            .arg(b.rowCount());
    for (qsizetype r = 0; r < a.rowCount(); ++r) {
        const QList<QByteArray> ra = a.row(r);
        const QList<QByteArray> rb = b.row(r);
        for (qsizetype c = 0; c < ra.size(); ++c)
            if (ra.at(c) != rb.value(c))
                return QStringLiteral("%1 row %2 column %3: %4 in memory, %5 read back")
                    .arg(QLatin1String(label))
                    .arg(r)
                    .arg(c)
                    .arg(describe(ra.at(c)), describe(rb.value(c)));
    }
    return {};
}

inline QString listsDiff(const char* label, const QList<ColumnList>& a, const QList<ColumnList>& b) {
    if (a.size() != b.size())
        return QStringLiteral("%1: list count differs").arg(QLatin1String(label));
    for (qsizetype r = 0; r < a.size(); ++r)
        if (!(a.at(r) == b.at(r)))
            return QStringLiteral("%1 row %2: the list read back differs").arg(QLatin1String(label)).arg(r);
    return {};
}

// Every value of a table that holds a control byte, as "label row column".
inline QString controlIn(const char* label, const TableBase& t) {
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
        const QList<QByteArray> row = t.row(r);
        for (qsizetype c = 0; c < row.size(); ++c)
            if (std::any_of(row.at(c).begin(), row.at(c).end(), isControl))
                return QStringLiteral("%1 row %2 column %3 holds %4")
                    .arg(QLatin1String(label))
                    .arg(r)
                    .arg(c)
                    .arg(describe(row.at(c)));
    }
    return {};
}

inline QString controlInLists(const char* label, const QList<ColumnList>& lists) {
    for (qsizetype r = 0; r < lists.size(); ++r)
        for (const QByteArray& value : lists.at(r))
            if (std::any_of(value.begin(), value.end(), isControl))
                return QStringLiteral("%1 row %2 holds %3")
                    .arg(QLatin1String(label))
                    .arg(r)
                    .arg(describe(value));
    return {};
}

// The tables of files as the real loaders read them from programDir.
inline Tables loadFiles(const QString& programDir, const QList<DataFile>& files) {
    Tables t;
    for (const DataFile file : files) {
        switch (file) {
        case DataFile::Bell:
            static_cast<void>(LoadBellFile(t.bell, programDir));
            break;
        case DataFile::Conv:
            static_cast<void>(LoadConvFile(t.conv, programDir));
            break;
        case DataFile::Fix:
            static_cast<void>(LoadFixFile(t.fix, programDir));
            break;
        case DataFile::Kind:
            static_cast<void>(LoadKindFile(t.kind, programDir));
            break;
        case DataFile::User:
            static_cast<void>(LoadUserFile(t.user, programDir));
            break;
        case DataFile::Group:
            static_cast<void>(LoadGroupFile(t.group, programDir));
            break;
        case DataFile::Message:
            static_cast<void>(LoadMessageFile(t.message, programDir));
            break;
        case DataFile::TimeCall:
            static_cast<void>(LoadTimeCallFile(t.timeCall, programDir));
            break;
        }
    }
    return t;
}

// Where the tables of files differ, "a" against "b" ("" when they are the
// same), and any control byte in "b".
inline QString tablesDiff(const Tables& a, const Tables& b, const QList<DataFile>& files) {
    QStringList problems;
    const auto check = [&](const QString& p) {
        if (!p.isEmpty())
            problems.append(p);
    };
    for (const DataFile file : files) {
        switch (file) {
        case DataFile::Bell:
            check(tableDiff("BELL.ZDF", a.bell, b.bell));
            check(controlIn("BELL.ZDF", b.bell));
            break;
        case DataFile::Conv:
            check(tableDiff("Convert.ZDF", a.conv, b.conv));
            check(listsDiff("Convert.ZDF codes", a.conv.ConvOrg, b.conv.ConvOrg));
            check(listsDiff("Convert.ZDF texts", a.conv.ConvDst, b.conv.ConvDst));
            check(controlIn("Convert.ZDF", b.conv));
            check(controlInLists("Convert.ZDF codes", b.conv.ConvOrg));
            check(controlInLists("Convert.ZDF texts", b.conv.ConvDst));
            break;
        case DataFile::Fix:
            check(tableDiff("Fixed.ZDF", a.fix, b.fix));
            check(listsDiff("Fixed.ZDF codes", a.fix.FixOrg, b.fix.FixOrg));
            check(listsDiff("Fixed.ZDF texts", a.fix.FixDst, b.fix.FixDst));
            check(controlIn("Fixed.ZDF", b.fix));
            check(controlInLists("Fixed.ZDF codes", b.fix.FixOrg));
            check(controlInLists("Fixed.ZDF texts", b.fix.FixDst));
            break;
        case DataFile::Kind:
            check(tableDiff("KIND.ZDF", a.kind, b.kind));
            break;
        case DataFile::User:
            check(tableDiff("USER.ZDF", a.user, b.user));
            check(controlIn("USER.ZDF", b.user));
            break;
        case DataFile::Group:
            check(tableDiff("Group.ZDF", a.group, b.group));
            check(listsDiff("Group.ZDF members", a.group.GroupUser, b.group.GroupUser));
            check(controlIn("Group.ZDF", b.group));
            break;
        case DataFile::Message:
            check(tableDiff("MESSAGE.ZDF", a.message, b.message));
            check(controlIn("MESSAGE.ZDF", b.message));
            break;
        case DataFile::TimeCall:
            check(tableDiff("TIMECALL.ZDF", a.timeCall, b.timeCall));
            check(controlIn("TIMECALL.ZDF", b.timeCall));
            break;
        }
    }
    return problems.join(QStringLiteral("; "));
}

// The data files a window edits read back through the real loaders and
// compared with the tables in memory.
inline QString readBackDiff(const Tables& memory, const QString& programDir, const QList<DataFile>& files) {
    return tablesDiff(memory, loadFiles(programDir, files), files);
}

} // namespace badinput
