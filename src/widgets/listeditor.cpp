#include "widgets/listeditor.h"

#include "widgets/messagebox.h"
#include "store/sjis.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QSignalBlocker>
#include <QValidator>

#include <QEvent>
#include <QFocusEvent>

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

namespace {

// Remembers the current line as a mouse press reaches the list, before the
// list moves it, so a click can be told to be on the line already current.
class PressWatch : public QObject {
public:
    explicit PressWatch(QListWidget* list) : QObject(list), m_list(list) {
        list->viewport()->installEventFilter(this);
    }
    int rowAtPress = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            rowAtPress = m_list->currentRow();
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget* m_list;
};

// Lets the list take the focus without making a line current, unless the
// user moved the focus there while the editor is not filling its controls.
// It lives as long as the editor whose guard it reads.
class FocusWatch : public QObject {
public:
    FocusWatch(QListWidget* list, const bool& guard, QObject* editor)
        : QObject(editor), m_list(list), m_guard(guard) {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_list || event->type() != QEvent::FocusIn || m_delivering)
            return QObject::eventFilter(watched, event);
        if (m_guard && movedByUser(static_cast<QFocusEvent*>(event)->reason()))
            return false;
        // The list's own focus handling runs as always (its frame, its
        // cursor); a line it makes current is taken back before anyone
        // hears of it.
        const int before = m_list->currentRow();
        const QSignalBlocker quiet(m_list);
        m_delivering = true;
        static_cast<QObject*>(m_list)->event(event);
        m_delivering = false;
        if (before < 0 && m_list->currentRow() >= 0)
            m_list->setCurrentRow(-1);
        return true;
    }

private:
    static bool movedByUser(Qt::FocusReason reason) {
        return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
               reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
    }

    QListWidget* m_list;
    const bool& m_guard;
    bool m_delivering = false;
};

} // namespace

void ListEditor::onLineChosen(QObject* context, const bool& guard, std::function<void(int line)> chosen) {
    new FocusWatch(m_list, guard, context);
    QObject::connect(m_list, &QListWidget::currentRowChanged, context, chosen);
    // A click on the line that is current already changes no row, yet the
    // user chose it again: it is shown again, which also sets the arrows
    // that an add left as they were.
    auto* watch = new PressWatch(m_list);
    QObject::connect(m_list, &QListWidget::itemClicked, context,
                     [list = m_list, watch, chosen](QListWidgetItem* item) {
                         const int row = list->row(item);
                         if (row >= 0 && row == watch->rowAtPress)
                             chosen(row);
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
    Result<QByteArray> typed = typedText(text);
    if (!typed) {
        ShowMessage(BoxKind::Error, typed.error().message);
        return false;
    }
    bytes = std::move(typed).value();
    return true;
}

namespace {

// Why text cannot be stored, or "" when it can.
QString unstorableReason(const QString& text, StoredAs storedAs) {
    if (const QString reason = controlCharacterReason(text); !reason.isEmpty())
        return reason;
    if (storedAs == StoredAs::Unicode)
        return {};
    // A replacement mark is how bytes of a hand-edited file that are no
    // Shift-JIS are shown; the program puts them into the field itself, and
    // storing them is refused when the row is added or updated.
    QString checked = text;
    checked.remove(QChar::ReplacementCharacter);
    const Result<QByteArray> bytes = sjis::fromUnicode(checked);
    return bytes ? QString() : bytes.error().message;
}

class StorableTextValidator : public QValidator {
public:
    StorableTextValidator(QLineEdit* field, StoredAs storedAs)
        : QValidator(field), m_field(field), m_storedAs(storedAs) {}

    State validate(QString& input, int& pos) const override {
        Q_UNUSED(pos);
        const QString reason = unstorableReason(input, m_storedAs);
        if (reason.isEmpty())
            return Acceptable;
        // The box waits until the line edit has undone the edit: a modal
        // box in the middle of its key handling would run it re-entrantly.
        if (!m_boxPending) {
            m_boxPending = true;
            QMetaObject::invokeMethod(
                const_cast<StorableTextValidator*>(this),
                [this, reason] {
                    m_boxPending = false;
                    ShowMessage(BoxKind::Warning, reason);
                    if (m_field)
                        m_field->setFocus();
                },
                Qt::QueuedConnection);
        }
        return Invalid;
    }

private:
    QPointer<QLineEdit> m_field;
    StoredAs m_storedAs;
    mutable bool m_boxPending = false;
};

} // namespace

void refuseUnstorableInput(QLineEdit* field, StoredAs storedAs) {
    field->setValidator(new StorableTextValidator(field, storedAs));
}
