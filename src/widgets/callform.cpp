/*
 * Supplies the building blocks of the call windows and the dialog base that starts, ends and hangs
 * up their calls. What the user types passes through TypedField, which holds text and Shift-JIS
 * bytes together and reports accepted edits by edited(). PreviewPanel displays a finished preview
 * and switches the ReverseBox, whose state the CallRunner then reads. CallDialog does nothing with
 * calls until setUpCall() has given it a runner. The parts hold plain pointers to widgets they do
 * not own, so those widgets have to outlive them.
 */
#include "widgets/callform.h"

#include "store/settings.h"
#include "store/sjis.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"
#include "widgets/windowbasics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

void setInputWidth(std::initializer_list<QComboBox*> combos, int width) {
    for (QComboBox* combo : combos) {
        combo->setMinimumWidth(width);
        // With this policy the size hint no longer follows the longest item, so a long message in
        // the history cannot widen the window.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
}

TypedField::TypedField(QComboBox* combo, QObject* parent) : QObject(parent), m_combo(combo) {
    callinput::keepTypedText(combo);
    connect(combo, &QComboBox::editTextChanged, this, &TypedField::take);
}

void TypedField::take(const QString& text) {
    if (m_taking && !m_taking())
        return;
    // m_text still holds the last accepted text here, and the callback puts it back into the box
    // when the new text is refused. Assigning m_text any earlier would lose what has to be
    // restored.
    const std::optional<QByteArray> bytes =
        callinput::takeTyped(text, [&] { callinput::setComboText(m_combo, m_text); });
    if (!bytes)
        return;
    // Both forms are updated before the signal, so a slot that reads text() or bytes() sees the
    // new value.
    m_text = text;
    m_bytes = *bytes;
    Q_EMIT edited();
}

// The bytes are kept exactly as given and the text is derived from them, so what is sent never
// depends on converting the text back.
void TypedField::setBytes(const QByteArray& bytes) {
    m_bytes = bytes;
    m_text = sjis::toUnicode(bytes);
    callinput::setComboText(m_combo, m_text);
}

void TypedField::showHistory(const std::array<QByteArray, 10>& history) {
    fillHistory(m_combo, history);
    // Refilling an editable combo box can change its edit text, so the accepted text is put back
    // afterwards.
    callinput::setComboText(m_combo, m_text);
}

void recordHistory(Settings& settings, History history, const QList<QByteArray>& entries,
                   const QList<TypedField*>& fields) {
    // A reference into settings, so the save below writes the pushed entries.
    std::array<QByteArray, 10>& list =
        history == History::Messages ? settings.MessageHistory : settings.NumberHistory;
    // The last entry pushed ends on top: A then B on an empty history gives B, A. An entry already
    // present is not moved.
    for (const QByteArray& entry : entries)
        pushHistory(list, entry);
    const Status saved =
        history == History::Messages ? SaveMessageHistory(settings) : SaveNumberHistory(settings);
    if (!saved)
        ShowMessage(BoxKind::Error, saved.error().message);
    // The fields are refilled even after a failed save, since the history in memory has changed
    // all the same.
    for (TypedField* field : fields)
        field->showHistory(list);
}

ReverseBox::ReverseBox(QCheckBox* box) : m_box(box) {
    callinput::keepPlaceWhenHidden(box);
}

void ReverseBox::setShown(bool shown) {
    // The tick is removed before hiding because state() reads only the tick; one left on a hidden
    // box would still reverse the call.
    if (!shown)
        m_box->setChecked(false);
    m_box->setVisible(shown);
}

bool ReverseBox::isShown() const {
    // isVisible() would be false for as long as the window itself is not shown; isHidden() tells
    // whether this box was hidden.
    return !m_box->isHidden();
}

bool ReverseBox::isChecked() const {
    return m_box->isChecked();
}

CallRunner::ReverseState ReverseBox::state() const {
    QCheckBox* box = m_box;
    // The lambda captures the check box and not this object, and it reads the tick when called, so
    // a change between two runs counts.
    return [box] { return box->isChecked(); };
}

PreviewPanel::PreviewPanel(QLabel* code, QLabel* status, QLabel* sendCount, ReverseBox* reverse)
    : m_code(code), m_status(status), m_sendCount(sendCount), m_reverse(reverse) {}

void PreviewPanel::setUpCodePanel(QLabel* code, int width) {
    code->setFont(fixedPitchFont());
    code->setMinimumWidth(width);
    code->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void PreviewPanel::setUpCountPanel(QLabel* count, int digits) {
    // Room for three digits, for example, is the width of "000" plus 8 pixels.
    count->setFixedWidth(count->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 8);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

bool PreviewPanel::hasCode() const {
    return !m_code->text().isEmpty();
}

void PreviewPanel::clear() {
    clearCode();
    showStatus(QString(), false);
    if (m_sendCount)
        setPanelValue(m_sendCount, {});
}

void PreviewPanel::clearCode() {
    setPanelValue(m_code, {});
}

void PreviewPanel::showStatus(const QString& text, bool red) {
    callinput::showStatus(m_status, text, red);
}

// Status and count are replaced in every state, but the code panel and the reverse box are not: an
// error leaves the reverse box as it was, and only a converted message shows or hides it.
void PreviewPanel::show(const callinput::Preview& preview) {
    showStatus(preview.status, preview.statusRed);
    if (m_sendCount)
        setPanelValue(m_sendCount, preview.sendCount);
    switch (preview.state) {
    case callinput::Preview::State::NoMessage:
    case callinput::Preview::State::NoBell:
        break;
    case callinput::Preview::State::Error:
        clearCode();
        break;
    case callinput::Preview::State::Converted:
        setPanelValue(m_code, sjis::toUnicode(preview.code));
        if (m_reverse)
            m_reverse->setShown(preview.pieces);
        break;
    }
}

PhraseAdder::PhraseAdder(QComboBox* phrases, QPushButton* add, bool followChoice, QObject* parent)
    : QObject(parent), m_phrases(phrases), m_add(add) {
    connect(add, &QPushButton::clicked, this, &PhraseAdder::addClicked);
    if (followChoice)
        connect(phrases, &QComboBox::currentIndexChanged, this, [this] {
            // The signal also comes with index -1 when the box is emptied, hence the test. This
            // only ever enables the button; disabling it is left to setAddEnabled().
            if (hasChoice())
                m_add->setEnabled(true);
        });
}

void PhraseAdder::fill(const Tables& tables, qsizetype bellRow) {
    callinput::fillPhrases(m_phrases, tables, bellRow);
}

void PhraseAdder::clear() {
    // The change to no choice stays unannounced, so slots watching the phrase box do not run and
    // the add button keeps its state.
    const QSignalBlocker quiet(m_phrases);
    m_phrases->clear();
}

bool PhraseAdder::hasChoice() const {
    return m_phrases->currentIndex() >= 0;
}

QByteArray PhraseAdder::chosen() const {
    return callinput::chosenPhrase(m_phrases);
}

void PhraseAdder::setAddEnabled(bool enabled) {
    m_add->setEnabled(enabled);
}

CallDialog::CallDialog(QWidget* parent) : QDialog(parent) {}

// Call this once only, as a second call would connect the buttons again and one click would start
// two calls. The virtual methods are reached through lambdas that run on later signals, when the
// derived window is fully built.
void CallDialog::setUpCall(CallRunner* runner, QPushButton* callButton, QPushButton* closeButton,
                           QPushButton* help, int helpContext) {
    m_runner = runner;
    connect(callButton, &QPushButton::clicked, this, [this] { call(); });
    connect(closeButton, &QPushButton::clicked, this, &CallDialog::hangUpAndClose);
    connect(help, &QPushButton::clicked, this, [helpContext] { ShowHelpContext(helpContext); });
    connect(runner, &CallRunner::runningChanged, this, [this] { updateCallButton(); });
    onEachOpening(this, [this] { initialise(); });
    fixSizeAndCentre(this);
}

// With no call running the window closes without touching the runner. A failed hang-up leaves it
// open.
void CallDialog::reject() {
    if (m_runner && m_runner->isRunning() && !m_runner->hangUp())
        return;
    QDialog::reject();
}

void CallDialog::hangUpAndClose() {
    // The base class is called directly because the hang-up is already done; the override could
    // try it again. Unlike reject(), this asks the runner to hang up even when no call is running.
    if (m_runner && m_runner->hangUp())
        QDialog::reject();
}

void CallDialog::runCall(const CallLists& lists, const ReverseBox& reverse) {
    const TransmitOutcome outcome = m_runner->run(lists, reverse.state(), this);
    // close() on a visible dialog goes through reject(), so the rule about a running call holds
    // here too.
    if (m_runner->closeAfterSend(outcome))
        close();
}
