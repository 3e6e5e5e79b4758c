#include "widgets/listeditor.h"

#include "store/messagebox.h"
#include "store/sjis.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QSignalBlocker>

#include <utility>

ListEditor::ListEditor(QListWidget* list, QAbstractButton* up, QAbstractButton* down, QString placeholder)
    : m_list(list), m_up(up), m_down(down), m_placeholder(std::move(placeholder)) {
    // A list that gets the focus with no current line makes its first line
    // current without selecting it; the editor then shows that line, so it
    // is highlighted as well.
    QObject::connect(m_list, &QListWidget::currentRowChanged, m_list, [list](int row) {
        if (QListWidgetItem* item = list->item(row))
            item->setSelected(true);
    });
}

void ListEditor::fill(const QStringList& lines) {
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    m_list->addItems(lines);
    if (hasPlaceholder())
        m_list->addItem(m_placeholder);
    m_list->setCurrentRow(-1);
    disableArrows();
}

void ListEditor::clear() {
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    disableArrows();
}

int ListEditor::rowCount() const {
    return m_list->count() - (hasPlaceholder() && m_list->count() > 0 ? 1 : 0);
}

int ListEditor::current() const {
    return m_list->currentRow();
}

void ListEditor::select(int line) {
    const QSignalBlocker quiet(m_list);
    m_list->setCurrentRow(line);
    if (QListWidgetItem* item = m_list->item(line))
        m_list->scrollToItem(item);
}

void ListEditor::updateArrows() {
    const int i = current();
    const int n = rowCount();
    if (m_up)
        m_up->setEnabled(canMoveUp(i, n));
    if (m_down)
        m_down->setEnabled(canMoveDown(i, n));
}

void ListEditor::disableArrows() {
    if (m_up)
        m_up->setEnabled(false);
    if (m_down)
        m_down->setEnabled(false);
}

int ListEditor::appendLine(const QString& text) {
    const QSignalBlocker quiet(m_list);
    const int line = rowCount();
    m_list->insertItem(line, text);
    return line;
}

void ListEditor::setLine(int line, const QString& text) {
    if (QListWidgetItem* item = m_list->item(line))
        item->setText(text);
}

void ListEditor::removeLine(int line) {
    const QSignalBlocker quiet(m_list);
    delete m_list->takeItem(line);
}

void ListEditor::exchangeLines(int a, int b) {
    QListWidgetItem* first = m_list->item(a);
    QListWidgetItem* second = m_list->item(b);
    if (!first || !second)
        return;
    const QString text = first->text();
    first->setText(second->text());
    second->setText(text);
}

bool typedBytes(const QString& text, QByteArray& bytes) {
    Result<QByteArray> converted = sjis::fromUnicode(text);
    if (!converted) {
        ShowMessage(BoxKind::Error, converted.error().message);
        return false;
    }
    bytes = std::move(converted).value();
    return true;
}
