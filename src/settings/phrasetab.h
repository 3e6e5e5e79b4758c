#pragma once

// One of the two table-and-entries tabs of the pager settings window: the
// conversion tables ("変換対応表") or the fixed-phrase tables ("定型文").
//
// The two tabs work alike and differ only in their controls, their texts and
// the table they edit, so one class runs both from a description of each.
// On the left a list editor of the tables (name field, add or rename,
// delete with the question about pager types that use the table), on the
// right a list editor of the selected table's entries (code and text). Every
// change to the list of tables is followed by tablesChanged, on which the
// pager-type tab offers the tables anew.

#include "widgets/listeditor.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class BellTable;
class ColumnList;
class QLineEdit;
class QListWidget;
class QPushButton;
class TableBase;

struct PhraseTabControls {
    QListWidget* tableList;
    QPushButton* tableUp;
    QPushButton* tableDown;
    QLineEdit* nameEdit;
    QPushButton* tableAdd;
    QPushButton* tableDelete;
    QListWidget* entryList;
    QPushButton* entryUp;
    QPushButton* entryDown;
    QLineEdit* codeEdit;
    QLineEdit* textEdit;
    QPushButton* entryAdd;
    QPushButton* entryDelete;
};

// The table one tab edits, looked up afresh for every operation.
struct PhraseTableRef {
    TableBase* table;
    ColumnList* ids;
    ColumnList* names;
    QList<ColumnList>* codes;
    QList<ColumnList>* texts;
    BellTable* bell;
    ColumnList* bellRef; // BellConv or BellFix of every pager type
};

struct PhraseTabTexts {
    QString tablePlaceholder; // "【新規変換表名称】"
    QString entryPlaceholder; // "【新規変換】"
    QString arrow;            // "  →  " between code and text
    // The deletion questions: "%1" the table's name, "%2" the pager type's
    // name or the number of pager types.
    QString usedByOne;
    QString usedByMany;
    // What an entry's code is called in the box that refuses one a modem
    // does not dial ("変換表のコード").
    QString codeName;
};

class PhraseTab : public QObject {
    Q_OBJECT
public:
    PhraseTab(const PhraseTabControls& controls, PhraseTabTexts texts, std::function<PhraseTableRef()> ref,
              QObject* parent = nullptr);

    // Empties both lists and the fields, lists the tables; nothing selected.
    void fill();

    // The line an entry is shown as.
    QString entryLine(const QByteArray& code, const QByteArray& text) const;

Q_SIGNALS:
    void tablesChanged();

private:
    void selectTable(int line);
    void showTable(int t);
    void fillEntries(int t);
    void selectEntry(int line);
    void showEntry(int j);
    void nameEdited();
    void entryEdited();
    void addOrRenameTable();
    void deleteTable();
    void moveTable(int by);
    void addOrUpdateEntry();
    void deleteEntry();
    void moveEntry(int by);

    PhraseTabControls m_c;
    PhraseTabTexts m_texts;
    std::function<PhraseTableRef()> m_ref;
    ListEditor m_tables;
    ListEditor m_entries;
    bool m_tableGuard = true;
    bool m_entryGuard = true;
};
