#pragma once

// The pager settings window ("ポケベル設定").
//
// Four tabs over the pager types (BellTable), the conversion tables
// (ConvTable) and the fixed-phrase tables (FixTable): the pager types with
// their main fields, the two kinds of tables with their entries, and each
// pager type's Next Service details. The window edits the program's
// tables themselves, not copies. Each opening reloads the three tables from
// BELL.ZDF, Convert.ZDF and Fixed.ZDF and fills every tab; OK writes the
// three files, Cancel (the button, Esc or the close box) reloads them and so
// throws the changes away. Deleting a pager type is the exception: the users
// and stored messages that used it lose it, and USER.ZDF and MESSAGE.ZDF are
// written at once, so they stay as they are after a Cancel.
//
// A data file that is there but cannot be read is not worked on: its table
// would be empty, and OK would replace the user's file with nothing. The
// window says so and does not open.

#include "settings/phrasetab.h"
#include "widgets/listeditor.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace Ui {
class TfrmSetBell;
}

class WindowHost;
struct AppState;

class TfrmSetBell : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetBell(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmSetBell() override;

    // Cancel: reloads the three tables, then closes.
    void reject() override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QListWidget* bellList() const;
    QComboBox* convTableBox() const;
    QComboBox* phraseTableBox() const;
    QComboBox* kindBox() const;
    QListWidget* convTableList() const;
    QListWidget* convEntryList() const;
    QListWidget* phraseTableList() const;
    QListWidget* phraseEntryList() const;
    QListWidget* detailList() const;
    QTabWidget* pages() const;
    QPushButton* convEntryUpButton() const;
    QPushButton* convEntryDownButton() const;
    QPushButton* convEntryAddButton() const;
    QPushButton* convEntryDeleteButton() const;
    QPushButton* phraseEntryUpButton() const;
    QPushButton* phraseEntryDownButton() const;
    QPushButton* phraseEntryAddButton() const;
    QPushButton* phraseEntryDeleteButton() const;

    void initialiseForOpening();
    // False after an error box ending in whenUnreadable.
    bool reloadTables(const QString& whenUnreadable);
    void saveAndClose();
    void showHelp();

    // Tab "ポケベル種類".
    void fillBellTab();
    void selectBell(int line);
    void showBell(int i);
    void bellEdited();
    void addOrUpdateBell();
    void deleteBell();
    void moveBell(int by);
    bool clearReferences(int i, QByteArrayView id);

    // Tab "ポケベル詳細".
    void fillDetailTab();
    void selectDetail(int line);
    void storeFlag(int which, int index);
    void storePassword(const QString& text);

    std::unique_ptr<Ui::TfrmSetBell> m_ui;
    AppState& m_state;
    std::unique_ptr<ListEditor> m_bells;
    std::unique_ptr<ListEditor> m_details;
    std::unique_ptr<PhraseTab> m_convTab;
    std::unique_ptr<PhraseTab> m_fixTab;
    bool m_bellGuard = true;
    bool m_detailGuard = true;
    // The last reload could not read a file: nothing may be saved.
    bool m_unreadable = false;
};
