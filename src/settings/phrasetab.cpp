/*
 * Drives a two-level editor: a list of tables, and the code and text entries of the table chosen
 * in it. Edits go straight into the columns that m_ref() hands out, and nothing is written to disk
 * here. Each list shows its rows followed by a placeholder line, so a line number doubles as a row
 * index, and one equal to the row count means a new row. Choosing a line sets the fields and
 * buttons; the add, delete and move slots change data and list line together to keep the two in
 * step. Table changes emit tablesChanged(), entry changes do not.
 */
#include "settings/phrasetab.h"

#include "modem/dialstring.h"
#include "widgets/messagebox.h"
#include "store/sjis.h"
#include "store/tables.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <utility>

// Members are initialised in declaration order, so m_texts has to be declared ahead of m_tables
// and m_entries: both take their placeholder from it, the parameter having been moved from by
// then.
PhraseTab::PhraseTab(const PhraseTabControls& controls, PhraseTabTexts texts,
                     std::function<PhraseTableRef()> ref, QObject* parent)
    : QObject(parent), m_c(controls), m_texts(std::move(texts)), m_ref(std::move(ref)),
      m_tables(controls.tableList, controls.tableUp, controls.tableDown, m_texts.tablePlaceholder),
      m_entries(controls.entryList, controls.entryUp, controls.entryDown, m_texts.entryPlaceholder) {
    m_tables.onLineChosen(this, m_tableGuard, [this](int line) { selectTable(line); });
    connect(m_c.tableUp, &QPushButton::clicked, this, [this] { moveTable(-1); });
    connect(m_c.tableDown, &QPushButton::clicked, this, [this] { moveTable(+1); });
    connect(m_c.nameEdit, &QLineEdit::textChanged, this, &PhraseTab::nameEdited);
    connect(m_c.tableAdd, &QPushButton::clicked, this, &PhraseTab::addOrRenameTable);
    connect(m_c.tableDelete, &QPushButton::clicked, this, &PhraseTab::deleteTable);
    m_entries.onLineChosen(this, m_entryGuard, [this](int line) { selectEntry(line); });
    connect(m_c.entryUp, &QPushButton::clicked, this, [this] { moveEntry(-1); });
    connect(m_c.entryDown, &QPushButton::clicked, this, [this] { moveEntry(+1); });
    connect(m_c.codeEdit, &QLineEdit::textChanged, this, &PhraseTab::entryEdited);
    connect(m_c.textEdit, &QLineEdit::textChanged, this, &PhraseTab::entryEdited);
    connect(m_c.entryAdd, &QPushButton::clicked, this, &PhraseTab::addOrUpdateEntry);
    connect(m_c.entryDelete, &QPushButton::clicked, this, &PhraseTab::deleteEntry);
}

// Used both when a list is filled and when one entry is changed, so an edited line reads the same
// as after a reload.
QString PhraseTab::entryLine(const QByteArray& code, const QByteArray& text) const {
    return sjis::toUnicode(code) + m_texts.arrow + sjis::toUnicode(text);
}

void PhraseTab::fill() {
    // Both guards are held while the fields are cleared, so that the textChanged signals this
    // causes are not taken for typing.
    const FillGuard tableQuiet(m_tableGuard);
    const FillGuard entryQuiet(m_entryGuard);
    const PhraseTableRef r = m_ref();
    m_entries.clear();
    QStringList names;
    for (qsizetype i = 0; i < r.names->count(); ++i)
        names.append(sjis::toUnicode(r.names->at(i)));
    m_tables.fill(names);
    // No table is chosen after a fill, so there is nothing to edit: selectTable() enables the name
    // field, and selectEntry() the entry fields.
    for (QLineEdit* field : {m_c.nameEdit, m_c.codeEdit, m_c.textEdit}) {
        field->clear();
        field->setEnabled(false);
    }
    for (QPushButton* button :
         {m_c.entryUp, m_c.entryDown, m_c.tableAdd, m_c.tableDelete, m_c.entryAdd, m_c.entryDelete})
        button->setEnabled(false);
}

void PhraseTab::selectTable(int line) {
    // A negative line means that nothing is selected; the fields stay as they are.
    if (line < 0)
        return;
    const FillGuard tableQuiet(m_tableGuard);
    const FillGuard entryQuiet(m_entryGuard);
    showTable(line);
    fillEntries(line);
}

// Everything the selection of table line t shows, but the entries.
void PhraseTab::showTable(int t) {
    const PhraseTableRef r = m_ref();
    m_tables.updateArrows();
    const bool placeholder = t >= m_tables.rowCount();
    // On the placeholder the button adds, so it is on at once; on a table it renames, and stays
    // off until nameEdited() sees a change.
    m_c.tableAdd->setEnabled(placeholder);
    m_c.tableDelete->setEnabled(!placeholder);
    m_c.nameEdit->setText(placeholder ? QString() : sjis::toUnicode(r.names->at(t)));
    if (placeholder)
        m_entries.clear();
    for (QLineEdit* field : {m_c.codeEdit, m_c.textEdit}) {
        field->clear();
        field->setEnabled(false);
    }
    // The entry list has no selection after a change of table, so nothing here has an entry to act
    // on until showEntry() runs.
    for (QPushButton* button : {m_c.entryUp, m_c.entryDown, m_c.entryAdd, m_c.entryDelete})
        button->setEnabled(false);
    m_c.nameEdit->setEnabled(true);
    // A disabled field takes no focus: enabled first.
    if (placeholder)
        m_c.nameEdit->setFocus();
}

void PhraseTab::fillEntries(int t) {
    const PhraseTableRef r = m_ref();
    // The placeholder's index equals the count and ends here. The entry list is then left empty,
    // without a placeholder of its own, so no entry can be added before its table exists.
    if (t < 0 || t >= r.names->count()) {
        m_entries.clear();
        return;
    }
    const ColumnList& codes = r.codes->at(t);
    const ColumnList& texts = r.texts->at(t);
    QStringList lines;
    // The codes decide how many lines there are. With three codes and two texts, the third line
    // shows its code and the arrow with no text after it.
    for (qsizetype k = 0; k < codes.count(); ++k)
        lines.append(entryLine(codes.at(k), k < texts.count() ? texts.at(k) : QByteArray()));
    m_entries.fill(lines);
}

void PhraseTab::selectEntry(int line) {
    if (line < 0)
        return;
    const FillGuard entryQuiet(m_entryGuard);
    showEntry(line);
}

void PhraseTab::showEntry(int j) {
    const PhraseTableRef r = m_ref();
    const int t = m_tables.current();
    m_entries.updateArrows();
    // As with tables, the index just past the last entry is the placeholder: both fields start
    // empty and the button adds rather than updates.
    const bool placeholder = j >= m_entries.rowCount();
    m_c.entryAdd->setEnabled(placeholder);
    m_c.entryDelete->setEnabled(!placeholder);
    if (placeholder) {
        m_c.codeEdit->clear();
        m_c.textEdit->clear();
    } else {
        m_c.codeEdit->setText(sjis::toUnicode(r.codes->at(t).at(j)));
        m_c.textEdit->setText(sjis::toUnicode(r.texts->at(t).at(j)));
    }
    m_c.codeEdit->setEnabled(true);
    m_c.textEdit->setEnabled(true);
    if (placeholder)
        m_c.codeEdit->setFocus();
}

void PhraseTab::nameEdited() {
    // Only typing counts, not text set under a FillGuard. The placeholder needs nothing here, as
    // showTable() has already enabled the button for it.
    if (m_tableGuard && m_tables.onRow())
        m_c.tableAdd->setEnabled(true);
}

void PhraseTab::entryEdited() {
    if (m_entryGuard && m_tables.onRow() && m_entries.onRow())
        m_c.entryAdd->setEnabled(true);
}

void PhraseTab::addOrRenameTable() {
    const int t = m_tables.current();
    if (t < 0)
        return;
    PhraseTableRef r = m_ref();
    QByteArray name;
    // Converted before anything is changed, so a name that cannot be stored leaves table and list
    // untouched.
    if (!typedBytes(m_c.nameEdit->text(), name))
        return;
    if (t < m_tables.rowCount()) {
        // Any name is accepted on a rename, the empty one included.
        r.names->set(t, name);
        // Only the name changes on a rename. The row keeps its id, so the bellRef values that hold
        // this id still point to it.
        m_tables.setLine(t, sjis::toUnicode(name));
        m_tables.select(t);
        m_c.tableAdd->setEnabled(false);
    } else {
        if (name.isEmpty())
            return;
        // No limit of 21 tables: the per-row lists grow with the table.
        const FillGuard tableQuiet(m_tableGuard);
        const FillGuard entryQuiet(m_entryGuard);
        const int line = m_tables.appendLine(sjis::toUnicode(name));
        // The row has to be appended before showTable() and fillEntries(), which read the name and
        // entries at the new index.
        r.table->appendRow({NextId(*r.ids), name});
        m_tables.select(line);
        showTable(line);
        fillEntries(line);
    }
    Q_EMIT tablesChanged();
}

void PhraseTab::deleteTable() {
    const int t = m_tables.current();
    if (t < 0 || t >= m_tables.rowCount())
        return;
    const FillGuard tableQuiet(m_tableGuard);
    PhraseTableRef r = m_ref();
    // Taken before the row goes: the id finds the references to this table, the name is for the
    // question.
    const QByteArray id = r.ids->at(t);
    const QString name = sjis::toUnicode(r.names->at(t));
    // Users are gathered first and changed only after the answer, so Cancel leaves every reference
    // and the table as they were.
    QList<qsizetype> users;
    for (qsizetype b = 0; b < r.bellRef->count(); ++b)
        if (r.bellRef->view(b) == id)
            users.append(b);
    // One user is named in the question, several are only counted. Their references are emptied on
    // OK, since the id they hold is about to lose its row.
    if (!users.isEmpty()) {
        const QString question =
            users.size() == 1
                ? m_texts.usedByOne.arg(name, sjis::toUnicode(r.bell->BellName.at(users.first())))
                : m_texts.usedByMany.arg(name, QString::number(users.size()));
        if (ShowMessage(BoxKind::Warning, question, BoxButtons::OkCancel) != BoxAnswer::Ok)
            return;
        // In memory only: BELL.ZDF is written with everything else on OK.
        for (const qsizetype b : users)
            r.bellRef->set(b, QByteArray());
    }
    const FillGuard entryQuiet(m_entryGuard);
    m_tables.removeLine(t);
    r.table->deleteRow(t);
    m_tables.select(t);
    showTable(t);
    fillEntries(t);
    Q_EMIT tablesChanged();
}

void PhraseTab::moveTable(int by) {
    const int t = m_tables.current();
    const int to = t + by;
    if (t < 0 || t >= m_tables.rowCount() || to < 0 || to >= m_tables.rowCount())
        return;
    const FillGuard tableQuiet(m_tableGuard);
    const FillGuard entryQuiet(m_entryGuard);
    // Whole rows are exchanged, so each id travels with its name and references by id need no
    // change.
    m_ref().table->exchangeRows(t, to);
    m_tables.exchangeLines(t, to);
    m_tables.select(to);
    showTable(to);
    // The entries shown are still the moved table's; they are listed anew
    // so their list starts unselected like after any table selection.
    fillEntries(to);
    Q_EMIT tablesChanged();
}

void PhraseTab::addOrUpdateEntry() {
    const int t = m_tables.current();
    const int j = m_entries.current();
    if (t < 0 || t >= m_tables.rowCount() || j < 0)
        return;
    // Refused only when both fields are empty; an entry with just one of them filled goes on to
    // the checks below.
    if (m_c.codeEdit->text().isEmpty() && m_c.textEdit->text().isEmpty())
        return;
    QByteArray code, text;
    // Both fields are converted, and the code checked, before either column is touched, so a
    // refused entry never leaves a code without its text.
    if (!typedBytes(m_c.codeEdit->text(), code) || !typedBytes(m_c.textEdit->text(), text))
        return;
    // The code is what the pager is dialled: the engine's rule is told here,
    // not first at a call.
    if (const auto fault = dialstring::checkPart(code, m_texts.codeName)) {
        ShowMessage(BoxKind::Error, fault->message);
        m_c.codeEdit->setFocus();
        return;
    }
    PhraseTableRef r = m_ref();
    // References into the row's own lists, so the changes below land in the tables without being
    // stored back.
    ColumnList& codes = (*r.codes)[t];
    ColumnList& texts = (*r.texts)[t];
    // On the placeholder the entry is appended to both columns, because code and text belong
    // together only by having the same index.
    if (j >= m_entries.rowCount()) {
        const int line = m_entries.appendLine(entryLine(code, text));
        codes.append(code);
        texts.append(text);
        m_entries.select(line);
        m_c.entryDelete->setEnabled(true);
    } else {
        codes.set(j, code);
        texts.set(j, text);
        m_entries.setLine(j, entryLine(code, text));
        m_entries.select(j);
    }
    // What is typed is now stored; entryEdited() turns the button on again at the next change.
    m_c.entryAdd->setEnabled(false);
}

void PhraseTab::deleteEntry() {
    const int t = m_tables.current();
    const int j = m_entries.current();
    if (t < 0 || t >= m_tables.rowCount() || j < 0 || j >= m_entries.rowCount())
        return;
    const FillGuard entryQuiet(m_entryGuard);
    // Code and text go from the same index in both columns; removing just one would pair every
    // later code with the wrong text.
    PhraseTableRef r = m_ref();
    (*r.codes)[t].remove(j);
    (*r.texts)[t].remove(j);
    m_entries.removeLine(j);
    // Selects what moved up into the gap, or the placeholder when the last entry was deleted.
    m_entries.select(j);
    showEntry(j);
}

void PhraseTab::moveEntry(int by) {
    const int t = m_tables.current();
    const int j = m_entries.current();
    const int to = j + by;
    // Both ends of the exchange must be real entries, so the first cannot go up and the last
    // cannot trade places with the placeholder.
    if (t < 0 || t >= m_tables.rowCount() || j < 0 || to < 0 || j >= m_entries.rowCount() ||
        to >= m_entries.rowCount())
        return;
    const FillGuard entryQuiet(m_entryGuard);
    PhraseTableRef r = m_ref();
    (*r.codes)[t].exchange(j, to);
    (*r.texts)[t].exchange(j, to);
    m_entries.exchangeLines(j, to);
    // The selection follows the moved entry, so repeated clicks carry the same one further.
    m_entries.select(to);
    showEntry(to);
}
