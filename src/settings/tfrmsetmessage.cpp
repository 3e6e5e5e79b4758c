/*
 * Edits the stored pager messages directly in the shared tables: adding, updating, deleting and
 * moving change the in-memory message table and the visible list in the same step, so a list line
 * and a table row share one index. Each opening reloads the table and fills the controls; choosing
 * a line then runs showRow, which loads the fields, and typing or picking a pager type refreshes
 * the preview. OK writes the table out, while Cancel has to read the file again because the edits
 * are already in memory. m_guard is true while the user acts, and a FillGuard holds it false while
 * code fills controls, so the change handlers ignore those fills.
 */
#include "settings/tfrmsetmessage.h"

#include "settings/editedfiles.h"

#include "ui_tfrmsetmessage.h"

#include "store/appstate.h"
#include "widgets/windowhost.h"
#include "store/datasets.h"
#include "store/sjis.h"
#include "widgets/callinput.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"

#include <QMetaObject>
#include <QSignalBlocker>

namespace {

// Reload and save both take this list, so what OK writes is what Cancel restores.
const QList<DataFile> kFiles = {DataFile::Message};
constexpr int kHelpContext = 13;
// Room for a long message and its code.
constexpr int kInputWidth = 320;

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

TfrmSetMessage::TfrmSetMessage(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSetMessage>()), m_state(host.state()) {
    m_ui->setupUi(this);
    Ui::TfrmSetMessage& ui = *m_ui;

    m_messages = std::make_unique<ListEditor>(messageList(), ui.UpBtn, ui.DownBtn, u8("【新規メッセージ】"));
    messageList()->setMinimumSize(240, 260);
    ui.UpBtn->setFixedWidth(ui.UpBtn->sizeHint().height() + 12);
    ui.DownBtn->setFixedWidth(ui.DownBtn->sizeHint().height() + 12);
    refuseUnstorableInput(ui.MessageEdit);
    for (QComboBox* combo : {pagerTypeBox(), phraseBox()}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(24);
    }
    // The code in the fixed-pitch font, as in the call windows; a long code
    // wraps inside the panel instead of stretching the fixed-size window.
    ui.ConvertPanel->setFont(fixedPitchFont());
    // Four text lines plus 8 pixels: with a line height of 16 the panel is at least 72 pixels
    // tall.
    ui.ConvertPanel->setMinimumSize(kInputWidth, ui.ConvertPanel->fontMetrics().height() * 4 + 8);
    ui.ConvertPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    ui.ConvertPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_messages->onLineChosen(this, m_guard, [this](int line) { selectMessage(line); });
    connect(ui.UpBtn, &QPushButton::clicked, this, [this] { moveMessage(-1); });
    connect(ui.DownBtn, &QPushButton::clicked, this, [this] { moveMessage(+1); });
    connect(ui.MessageEdit, &QLineEdit::textChanged, this, &TfrmSetMessage::messageEdited);
    connect(ui.AddReNewBtn, &QPushButton::clicked, this, &TfrmSetMessage::addOrUpdateMessage);
    connect(ui.DelBtn, &QPushButton::clicked, this, &TfrmSetMessage::deleteMessage);
    connect(pagerTypeBox(), &QComboBox::currentIndexChanged, this, &TfrmSetMessage::bellChosen);
    connect(phraseBox(), &QComboBox::currentIndexChanged, this, &TfrmSetMessage::phraseChosen);
    connect(ui.FixAddBtn, &QPushButton::clicked, this, &TfrmSetMessage::insertPhrase);

    connect(ui.OKBtn, &QPushButton::clicked, this, &TfrmSetMessage::saveAndClose);
    connect(ui.CancelBtn, &QPushButton::clicked, this, &TfrmSetMessage::reject);
    connect(ui.HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });

    onEachOpening(this, [this] { initialiseForOpening(); });
    fixSizeAndCentre(this);
}

TfrmSetMessage::~TfrmSetMessage() = default;

// ---- the window as a whole ---------------------------------------------------

void TfrmSetMessage::initialiseForOpening() {
    // The table has to be reloaded before the list is filled below. After a failed read the
    // controls are still set up, and the window is closed at the end.
    const bool readable = reloadTable(unreadableAtOpening(u8("メッセージ設定")));
    {
        const FillGuard quiet(m_guard);
        Ui::TfrmSetMessage& ui = *m_ui;
        const Tables& t = m_state.tables;
        QStringList texts;
        for (qsizetype i = 0; i < t.message.rowCount(); ++i)
            texts.append(sjis::toUnicode(t.message.MessageText.at(i)));
        m_messages->fill(texts);
        // Nothing can be edited until a line is chosen; showRow enables these again as far as they
        // suit that line.
        for (QWidget* control : {static_cast<QWidget*>(ui.AddReNewBtn), static_cast<QWidget*>(ui.DelBtn),
                                 static_cast<QWidget*>(ui.FixAddBtn), static_cast<QWidget*>(pagerTypeBox()),
                                 static_cast<QWidget*>(phraseBox()), static_cast<QWidget*>(ui.MessageEdit)})
            control->setEnabled(false);
        ui.MessageEdit->clear();
        clearPreview();
        // Each pager type carries the ID a message stores: that of the first
        // pager type of its name.
        const QSignalBlocker quietBells(pagerTypeBox());
        pagerTypeBox()->clear();
        for (qsizetype b = 0; b < t.bell.rowCount(); ++b)
            pagerTypeBox()->addItem(sjis::toUnicode(t.bell.BellName.at(b)),
                                    BellIdOfName(t.bell, t.bell.BellName.view(b)));
        // Adding the first item to an empty combo box makes it current, so the choice is taken
        // back here, while the box's signals are still blocked.
        pagerTypeBox()->setCurrentIndex(-1);
        const QSignalBlocker quietPhrases(phraseBox());
        phraseBox()->clear();
    }
    fixSizeAndCentre(this);
    if (!readable)
        closeOnceOpened(this);
}

bool TfrmSetMessage::reloadTable(const QString& whenUnreadable) {
    // The result is remembered so that saveAndClose refuses to write a table that was not read
    // properly over the file.
    m_unreadable = !reloadEditedFiles(m_state, kFiles, whenUnreadable);
    return !m_unreadable;
}

void TfrmSetMessage::saveAndClose() {
    if (m_unreadable)
        return;
    // A failed save leaves the window open with the edits still in memory, so OK can be pressed
    // again.
    if (!saveEditedFiles(m_state, kFiles))
        return;
    accept();
}

// Reloading is what discards the edits, since they were made in the shared table itself. The
// window closes whether or not the reload succeeds.
void TfrmSetMessage::reject() {
    reloadTable(unreadableAfterCancel(u8("メッセージ設定")));
    QDialog::reject();
}

// ---- the list ------------------------------------------------------------------

void TfrmSetMessage::selectMessage(int line) {
    if (line < 0)
        return;
    const FillGuard quiet(m_guard);
    showRow(line);
}

// Callers hold a FillGuard. Without it, the setText below would run messageEdited, which could
// enable the add-or-update button although the user changed nothing.
void TfrmSetMessage::showRow(int i) {
    Ui::TfrmSetMessage& ui = *m_ui;
    const Tables& t = m_state.tables;
    m_messages->updateArrows();
    ui.FixAddBtn->setEnabled(false);
    const bool placeholder = i >= m_messages->rowCount();
    // An existing message has nothing to update until it is edited, so its button waits for
    // messageEdited or bellChosen.
    ui.AddReNewBtn->setEnabled(placeholder);
    ui.DelBtn->setEnabled(!placeholder);
    pagerTypeBox()->setCurrentIndex(-1);
    fillPhrasesFor(-1);
    clearPreview();
    if (placeholder) {
        ui.MessageEdit->clear();
    } else {
        ui.MessageEdit->setText(sjis::toUnicode(t.message.MessageText.at(i)));
        // A pager type deleted since shows as none; the message keeps its text.
        const qsizetype bell = FindBellRow(t.bell, t.message.MessageBell.view(i));
        if (bell >= 0) {
            pagerTypeBox()->setCurrentIndex(int(bell));
            // Goes through the ID held by the chosen item, not through bell. If pager types 0 and
            // 3 share a name, a message stored with the ID of 3 shows item 3 but gets the phrases
            // of 0.
            fillPhrasesFor(chosenBellRow());
        }
        showPreview();
    }
    for (QWidget* control : {static_cast<QWidget*>(ui.MessageEdit), static_cast<QWidget*>(pagerTypeBox()),
                             static_cast<QWidget*>(phraseBox())})
        control->setEnabled(true);
    if (placeholder)
        ui.MessageEdit->setFocus();
}

void TfrmSetMessage::messageEdited() {
    if (!m_guard)
        return;
    if (m_messages->onRow())
        m_ui->AddReNewBtn->setEnabled(true);
    showPreview();
}

void TfrmSetMessage::bellChosen() {
    if (!m_guard)
        return;
    Ui::TfrmSetMessage& ui = *m_ui;
    setPanelValue(ui.ConvertPanel, {});
    if (m_messages->onRow())
        ui.AddReNewBtn->setEnabled(true);
    if (pagerTypeBox()->currentIndex() < 0)
        return;
    fillPhrasesFor(chosenBellRow());
    // Has to follow the fill: if filling makes a phrase current, phraseChosen enables the button,
    // and the blocked reset to -1 in fillPhrasesFor does not disable it again.
    ui.FixAddBtn->setEnabled(false);
    showPreview();
}

void TfrmSetMessage::phraseChosen() {
    if (m_guard && phraseBox()->currentIndex() >= 0)
        m_ui->FixAddBtn->setEnabled(true);
}

void TfrmSetMessage::insertPhrase() {
    Ui::TfrmSetMessage& ui = *m_ui;
    if (chosenBellRow() < 0 || phraseBox()->currentIndex() < 0)
        return;
    // The phrase alone, at the end of the text; the field's change shows the
    // preview and enables "< 追加（更新）" as typing would.
    ui.MessageEdit->setText(ui.MessageEdit->text() + sjis::toUnicode(callinput::chosenPhrase(phraseBox())));
}

// Looks the row up by the ID in the item data, because the combo box index can be that of a later
// pager type with the same name. Returns -1 when nothing is chosen.
qsizetype TfrmSetMessage::chosenBellRow() const {
    const QComboBox* combo = pagerTypeBox();
    if (combo->currentIndex() < 0)
        return -1;
    return FindBellRow(m_state.tables.bell, combo->currentData().toByteArray());
}

void TfrmSetMessage::fillPhrasesFor(qsizetype bellRow) {
    QComboBox* combo = phraseBox();
    callinput::fillPhrases(combo, m_state.tables, bellRow);
    // Nothing chosen: "追加" waits until the user picks a phrase of this list.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(-1);
}

void TfrmSetMessage::clearPreview() {
    setPanelValue(m_ui->ConvertPanel, {});
    callinput::showStatus(m_ui->StatusLabel, QString(), false);
}

// The call windows' preview, for the pager type the message will be stored
// with (the first of the chosen name).
void TfrmSetMessage::showPreview() {
    Ui::TfrmSetMessage& ui = *m_ui;
    // A text that cannot be stored (bytes of a hand-edited file that are no
    // Shift-JIS) converts to nothing; the box about it comes when it is
    // added or updated, not at every key.
    const Result<QByteArray> text = sjis::fromUnicode(ui.MessageEdit->text());
    if (!text) {
        setPanelValue(ui.ConvertPanel, {});
        callinput::showStatus(ui.StatusLabel, QStringLiteral("ERROR"), true);
        return;
    }
    // The row is -1 when no pager type is chosen; the preview is still asked for, and its state
    // decides below whether a code is shown.
    const callinput::Preview preview =
        callinput::previewMessage(m_state.tables, chosenBellRow(), text.value());
    ShowConversionBox(preview.failure);
    if (preview.state == callinput::Preview::State::Converted)
        setPanelValue(ui.ConvertPanel, sjis::toUnicode(preview.code));
    else
        setPanelValue(ui.ConvertPanel, {});
    callinput::showStatus(ui.StatusLabel, preview.status, preview.statusRed);
}

void TfrmSetMessage::addOrUpdateMessage() {
    Ui::TfrmSetMessage& ui = *m_ui;
    const int i = m_messages->current();
    if (i < 0)
        return;
    const bool add = i >= m_messages->rowCount();
    // Only adding needs a text; an existing message may pass this check with an empty one.
    if (add && ui.MessageEdit->text().isEmpty())
        return;
    QByteArray text;
    if (!typedBytes(ui.MessageEdit->text(), text))
        return;
    // No pager type chosen: stored with none. The preview never stops it.
    const QByteArray bell =
        pagerTypeBox()->currentIndex() < 0 ? QByteArray() : pagerTypeBox()->currentData().toByteArray();
    MessageTable& message = m_state.tables.message;
    if (add) {
        // Selecting the new line under the guard keeps the fields as the user left them. Since
        // showRow does not run, the delete button is enabled by hand below.
        const FillGuard quiet(m_guard);
        message.appendRow({NextId(message.MessageId), text, bell});
        // The arrows keep their state until the next selection.
        m_messages->select(m_messages->appendLine(sjis::toUnicode(text)));
        ui.DelBtn->setEnabled(true);
    } else {
        message.MessageText.set(i, text);
        message.MessageBell.set(i, bell);
        m_messages->setLine(i, sjis::toUnicode(text));
        m_messages->select(i);
    }
    // The row now matches the fields, so there is nothing to store until the next edit.
    ui.AddReNewBtn->setEnabled(false);
}

void TfrmSetMessage::deleteMessage() {
    const int i = m_messages->current();
    if (i < 0 || i >= m_messages->rowCount())
        return;
    const FillGuard quiet(m_guard);
    m_messages->removeLine(i);
    m_state.tables.message.deleteRow(i);
    m_messages->select(i);
    showRow(i);
}

void TfrmSetMessage::moveMessage(int by) {
    const int i = m_messages->current();
    const int to = i + by;
    // Both ends must be real messages, so nothing trades places with the placeholder: with three
    // messages, moving row 2 down gives 3, which is refused, as is moving row 0 up to -1.
    if (i < 0 || to < 0 || i >= m_messages->rowCount() || to >= m_messages->rowCount())
        return;
    const FillGuard quiet(m_guard);
    m_state.tables.message.exchangeRows(i, to);
    m_messages->exchangeLines(i, to);
    m_messages->select(to);
    // Called directly because the selection above is made under the guard; it also updates the
    // arrows for the new position.
    showRow(to);
}

QListWidget* TfrmSetMessage::messageList() const {
    return m_ui->ListBox1;
}

QComboBox* TfrmSetMessage::pagerTypeBox() const {
    return m_ui->ComboBox1;
}

QComboBox* TfrmSetMessage::phraseBox() const {
    return m_ui->ComboBox2;
}
