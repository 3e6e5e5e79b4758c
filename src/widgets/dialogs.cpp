/*
 * Gives the windows their list font, their file questions and their list fills. Both file
 * questions go through one program-wide presenter when it is set, and to Qt's own dialogs
 * otherwise. The fills store a table row or the raw bytes beside each text, and chosenRow reads
 * the row back, so no window has to derive it from an item's position.
 */
#include "widgets/dialogs.h"

#include "store/columnlist.h"
#include "store/sjis.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QWidget>

namespace {

// Created on first use and returned by reference, so setFileDialogPresenter can replace it in
// place. It starts empty.
FileDialogPresenter& fileDialogPresenter() {
    static FileDialogPresenter presenter;
    return presenter;
}

} // namespace

QFont fixedPitchFont(int pointSize) {
    QFont font;
    font.setFamilies({QString::fromUtf8("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    // The hint and the fixed pitch guide Qt's choice when none of the named families is installed.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
    if (const FileDialogPresenter& presenter = fileDialogPresenter())
        return presenter({parent, caption, directory, filter, false});
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
    if (const FileDialogPresenter& presenter = fileDialogPresenter())
        return presenter({parent, caption, directory, filter, true});
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

FileDialogPresenter setFileDialogPresenter(FileDialogPresenter presenter) {
    // Passing the returned presenter back in later restores the earlier state.
    return std::exchange(fileDialogPresenter(), std::move(presenter));
}

void fillList(QListWidget* list, const ColumnList& column, const QString& placeholder) {
    const QSignalBlocker quiet(list);
    list->clear();
    if (!placeholder.isEmpty()) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(placeholder, list);
        item->setData(kRowRole, -1);
    }
    for (qsizetype row = 0; row < column.count(); ++row) {
        auto* item = new QListWidgetItem(sjis::toUnicode(column.at(row)), list);
        item->setData(kRowRole, int(row));
    }
    list->setCurrentRow(-1);
}

void fillCombo(QComboBox* combo, const ColumnList& column, const QString& placeholder) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    // addItem stores its second argument under Qt::UserRole, which is the value of kRowRole;
    // chosenRow depends on the two being equal.
    if (!placeholder.isEmpty())
        combo->addItem(placeholder, -1);
    for (qsizetype row = 0; row < column.count(); ++row)
        combo->addItem(sjis::toUnicode(column.at(row)), int(row));
    // An empty combo box chooses the first item added to it, so the choice is taken back here.
    combo->setCurrentIndex(-1);
}

void fillHistory(QComboBox* combo, const QList<QByteArray>& history) {
    const QSignalBlocker quiet(combo);
    // Read before clear, which also empties the edit text.
    const QString text = combo->currentText();
    combo->clear();
    for (const QByteArray& entry : history) {
        // Entries "a", "", "b" give two items, so an item's index is not its index in the history.
        if (entry.isEmpty())
            continue;
        combo->addItem(sjis::toUnicode(entry));
        combo->setItemData(combo->count() - 1, entry, kBytesRole);
    }
    // Adding the first item chooses it, which would replace the text.
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(text);
}

void fillHistory(QComboBox* combo, const std::array<QByteArray, 10>& history) {
    fillHistory(combo, QList<QByteArray>(history.begin(), history.end()));
}

int chosenRow(const QComboBox* combo) {
    const int index = combo->currentIndex();
    if (index < 0)
        return -1;
    // An item without a row, such as a history entry, would convert to 0 and pass for the first
    // table row; ok tells them apart.
    bool ok = false;
    const int row = combo->itemData(index, kRowRole).toInt(&ok);
    return ok ? row : -1;
}

int chosenRow(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    // A list can keep a current item after its selection is cleared, so both are tested.
    if (!item || !item->isSelected())
        return -1;
    bool ok = false;
    const int row = item->data(kRowRole).toInt(&ok);
    return ok ? row : -1;
}
