#pragma once

// The list editors' common pattern: a list of a table's rows that ends with a
// placeholder line in 【】 brackets ("【新規ポケベル名称】"), "↑" / "↓"
// buttons that move the selected row, and fields below it that show the
// selected row and are filled by the editor itself.
//
// What every editor shares, and therefore lives here:
// - FillGuard: while an editor fills its own fields, their change
//   notifications must not count as the user's edits. The guard is a flag the
//   change handlers test; FillGuard switches it off for one scope and back
//   however the scope ends (a box in between, an early return).
// - The arrow rule: "↑" is enabled exactly on lines 1 to n-1, "↓" exactly on
//   lines 0 to n-2, so both are off on the placeholder and with one row.
// - Line edits that keep the list in step with the table: a line inserted
//   before the placeholder, exchanged with its neighbour, removed, or
//   selected again, always quietly, so the editor decides what is shown.
// - The focus rule: the focus entering a list chooses its first line only
//   when the user moved it there, never while the editor is filling.
// The rows' per-row lists (a conversion table's pairs, a group's members)
// travel with their rows in the tables themselves (store/tables.h), so
// moving or deleting a row here never needs to touch them separately.

#include "store/typedentry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QListWidget;
class QObject;

class FillGuard {
public:
    explicit FillGuard(bool& on) : m_on(on), m_was(on) { m_on = false; }
    ~FillGuard() { m_on = m_was; }
    FillGuard(const FillGuard&) = delete;
    FillGuard& operator=(const FillGuard&) = delete;

private:
    bool& m_on;
    bool m_was;
};

class ListEditor {
public:
    // placeholder is "" for a list without one (the detail list of a tab
    // that only edits rows).
    ListEditor(QListWidget* list, QAbstractButton* up, QAbstractButton* down, QString placeholder = {});

    QListWidget* list() const { return m_list; }

    // The rows' lines, then the placeholder; nothing selected, buttons off.
    void fill(const QStringList& lines);
    void clear();

    // Number of rows (the placeholder not counted).
    int rowCount() const;
    // The current line (the one the editor shows), or -1.
    int current() const;
    bool onPlaceholder() const { return hasPlaceholder() && current() == rowCount(); }
    bool onRow() const { return current() >= 0 && current() < rowCount(); }

    // Runs chosen(line) each time the user chooses a line: when the current
    // line changes, and when the line already current is clicked again.
    //
    // A list that gets the focus with no current line makes its first line
    // current. That is a choice only when the user moved the focus there
    // (Tab, Backtab, a click, a shortcut key) and guard, the editor's filling
    // guard, is on. Focus the program moves (a window activated, a tab
    // page switched, a button disabled under the focus) chooses nothing, and
    // while the guard is off the editor is changing its table, so the lines
    // may still show rows that are gone: the list takes the focus then with
    // no line current.
    void onLineChosen(QObject* context, const bool& guard, std::function<void(int line)> chosen);

    // Selects line without running the list's selection handlers.
    void select(int line);
    // "↑" and "↓" by the arrow rule for the selected line.
    void updateArrows();
    void disableArrows();

    // Inserts a row's line just before the placeholder and returns its
    // line number.
    int appendLine(const QString& text);
    void setLine(int line, const QString& text);
    void removeLine(int line);
    void exchangeLines(int a, int b);

    // Whether "↑" / "↓" may move row i of n (the arrow rule itself).
    static bool canMoveUp(int i, int n) { return i >= 1 && i <= n - 1; }
    static bool canMoveDown(int i, int n) { return i >= 0 && i <= n - 2; }

private:
    bool hasPlaceholder() const { return !m_placeholder.isEmpty(); }

    QListWidget* m_list;
    QAbstractButton* m_up;
    QAbstractButton* m_down;
    QString m_placeholder;
};

// What the user typed, as the Shift-JIS bytes a table holds (typedText, the
// program's one rule for typed text); false after an error box naming a tab, line break or control character,
// or a character Shift-JIS cannot hold (nothing is stored then, rather than a replacement character).
bool typedBytes(const QString& text, QByteArray& bytes);

class QLineEdit;

// What a field's text is kept as: Shift-JIS bytes (the data files, the AT
// commands), or Unicode text of the settings store (a file name, a command
// line), where any character but a control character may stand.
enum class StoredAs { ShiftJis, Unicode };

// Makes field refuse, as it is typed or pasted, a character that it cannot
// be stored with: a tab, CR or LF (the files' separators), another control
// character, and for StoredAs::ShiftJis one Shift-JIS has no code for. The
// edit does not happen, the field keeps what it had, and a warning box names
// the character once the key or paste has been handled. Texts the program
// sets itself are not checked: they come from the tables.
void refuseUnstorableInput(QLineEdit* field, StoredAs storedAs = StoredAs::ShiftJis);
