/*
 * Drives the window that sends up to five messages to one pager. Typing, a phrase, a look-up or a
 * new pager type changes a tab's message or how it converts; the tab's preview is then rebuilt,
 * and the call button is worked out from what the previews hold. That order matters: the preview
 * panels are the only record of which tabs have a code and which block the call, so
 * updateCallButton must run after the refresh. Pressing the button gathers the tabs' texts,
 * records the histories and starts the run.
 */
#include "calls/tfrmcontinuecall.h"

#include "ui_tfrmcontinuecall.h"

#include "convert/converter.h"
#include "modem/dialstring.h"
#include "store/appstate.h"
#include "store/typedentry.h"
#include "store/sjis.h"
#include "widgets/callform.h"
#include "widgets/callrunner.h"
#include "widgets/dialogs.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"
#include "widgets/windowhost.h"

#include <QLineEdit>
#include <QTabBar>
#include <QSignalBlocker>

namespace {

constexpr int kHelpContext = 4;
constexpr int kInputWidth = 300;

// Finds a form control by base name and number, so "ConstCmb" with 1 gives "ConstCmb1". The
// numbers start at 1 while the tab index starts at 0. A control renamed in the form still compiles
// but comes back null here.
template <class T> T* child(QWidget* window, const char* name, int n) {
    return window->findChild<T*>(QString::fromLatin1(name) + QString::number(n));
}

} // namespace

TfrmContinueCall::TfrmContinueCall(WindowHost& host, QWidget* parent)
    : CallDialog(parent), m_ui(std::make_unique<Ui::TfrmContinueCall>()), m_host(host), m_state(host.state()),
      m_runner(std::make_unique<CallRunner>(CallMode::Continue, host)) {
    m_ui->setupUi(this);
    m_number = std::make_unique<TypedField>(m_ui->TelNumberCmb);
    m_reverse = std::make_unique<ReverseBox>(m_ui->CheckBox1);
    setInputWidth({m_ui->TelNumberCmb, m_ui->BellCmb}, kInputWidth);
    // All five tab captions stay in sight: no scroll arrows over the fifth.
    m_ui->PageControl1->setUsesScrollButtons(false);
    m_ui->PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    // The label's own text width is ignored in the layout, so a long reason for a bad number does
    // not widen the window.
    m_ui->NumberStatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const int statusWidth = fontMetrics().horizontalAdvance(QStringLiteral("000/000")) + 8;

    for (int n = 0; n < kTabs; ++n) {
        Tab& tab = m_tabs[std::size_t(n)];
        tab.window = this;
        auto* const phrases = child<QComboBox>(this, "ConstCmb", n + 1);
        auto* const message = child<QComboBox>(this, "MessageCmb", n + 1);
        auto* const code = child<QLabel>(this, "ConvertPanel", n + 1);
        auto* const status = child<QLabel>(this, "StatusLabel", n + 1);
        // The parts are built in place once their widgets are found, since a QObject can be
        // neither copied nor moved. Until then the optionals are empty and must not be
        // dereferenced.
        tab.message.emplace(message);
        tab.phrases.emplace(phrases, child<QPushButton>(this, "AddBtn", n + 1), false);
        tab.preview.emplace(code, status);
        tab.reference = child<QPushButton>(this, "ReferenceBtn", n + 1);
        setInputWidth({phrases, message}, kInputWidth);
        PreviewPanel::setUpCodePanel(code, kInputWidth);
        status->setMinimumWidth(statusWidth);
        // Holding the tab by reference works because m_tabs is a fixed array in the window, whose
        // elements never move.
        connect(&*tab.message, &TypedField::edited, this, [this, &tab] {
            refresh(tab);
            updateCallButton();
        });
        connect(&*tab.phrases, &PhraseAdder::addClicked, this, [this, &tab] { addPhrase(tab); });
        connect(tab.reference, &QPushButton::clicked, this, [this, &tab] { lookUpMessage(tab); });
    }

    connect(m_number.get(), &TypedField::edited, this, &TfrmContinueCall::updateCallButton);
    connect(m_ui->BellCmb, &QComboBox::currentIndexChanged, this, &TfrmContinueCall::bellChanged);
    connect(numberLookUpButton(), &QPushButton::clicked, this, &TfrmContinueCall::lookUpNumber);
    setUpCall(m_runner.get(), m_ui->CallBtn, m_ui->CloseBtn, m_ui->HelpBtn, kHelpContext);
}

TfrmContinueCall::~TfrmContinueCall() = default;

QPushButton* TfrmContinueCall::numberLookUpButton() const {
    return m_ui->Button3;
}

void TfrmContinueCall::initialise() {
    m_ui->PageControl1->setCurrentIndex(0);
    m_reverse->setShown(false);
    fillCombo(m_ui->BellCmb, m_state.tables.bell.BellName);
    for (Tab& tab : m_tabs) {
        tab.phrases->setAddEnabled(false);
        tab.phrases->clear();
        tab.message->showHistory(m_state.settings.MessageHistory);
        tab.message->setBytes({});
        tab.preview->clear();
    }
    m_number->showHistory(m_state.settings.NumberHistory);
    m_number->setBytes({});
    // The number has just been emptied, so this leaves the call button disabled until the user
    // enters something.
    updateCallButton();
}

void TfrmContinueCall::bellChanged() {
    // The codes shown belong to the former pager type, so they go first, even when no type is
    // chosen now and nothing is converted in their place.
    for (Tab& tab : m_tabs) {
        tab.preview->clearCode();
        tab.phrases->setAddEnabled(false);
    }
    if (chosenRow(m_ui->BellCmb) < 0)
        return;
    refreshAll();
    fillPhrases();
    updateCallButton();
}

void TfrmContinueCall::fillPhrases() {
    for (Tab& tab : m_tabs) {
        tab.phrases->fill(m_state.tables, chosenRow(m_ui->BellCmb));
        tab.phrases->setAddEnabled(true);
    }
}

// Leaves the call button alone, as refresh does for one tab; the callers follow either with
// updateCallButton.
void TfrmContinueCall::refreshAll() {
    // Five tabs, one pager type: a missing table is told once.
    ConvertFailure failure = ConvertFailure::None;
    for (Tab& tab : m_tabs) {
        const callinput::Preview preview = previewOf(tab);
        showPreview(tab, preview);
        // Keeps the first failure met; those of later tabs do not replace it.
        if (failure == ConvertFailure::None)
            failure = preview.failure;
    }
    ShowConversionBox(failure);
}

void TfrmContinueCall::refresh(Tab& tab) {
    const callinput::Preview preview = previewOf(tab);
    ShowConversionBox(preview.failure);
    showPreview(tab, preview);
}

callinput::Preview TfrmContinueCall::previewOf(const Tab& tab) const {
    return callinput::previewMessage(m_state.tables, chosenRow(m_ui->BellCmb), tab.message->bytes());
}

void TfrmContinueCall::showPreview(Tab& tab, const callinput::Preview& preview) {
    // Every message of a continuous call is one transmission.
    if (preview.state == callinput::Preview::State::Converted && preview.pieces) {
        // Without a code the tab is not counted among the messages ready to send.
        tab.preview->clearCode();
        // updateCallButton compares this exact text to block the call, so the two must change
        // together.
        tab.preview->showStatus(QStringLiteral("OVER"), true);
        return;
    }
    tab.preview->show(preview);
    // An emptied message leaves no code behind to count as a message to send.
    if (preview.state == callinput::Preview::State::NoMessage)
        tab.preview->clearCode();
}

void TfrmContinueCall::addPhrase(Tab& tab) {
    // An empty phrase list has nothing to add.
    if (chosenRow(m_ui->BellCmb) < 0 || !tab.phrases->hasChoice())
        return;
    tab.message->append(tab.phrases->chosen());
    refresh(tab);
    updateCallButton();
}

// Reads its answer off the preview panels and converts nothing itself. With a good number, a pager
// type, two tabs holding a code and three empty, converted is 2: the button is enabled and the
// reverse box shown. If a third tab says "OVER", the button is disabled although two messages are
// ready.
void TfrmContinueCall::updateCallButton() {
    int converted = 0;
    bool blocked = false;
    for (const Tab& tab : m_tabs) {
        if (tab.preview->hasCode())
            ++converted;
        const QString status = tab.preview->status()->text();
        if (status == QLatin1String("ERROR") || status == QLatin1String("OVER"))
            blocked = true;
    }
    const QByteArray& typed = m_number->bytes();
    // Only the number part is checked, not the name. An empty field gives no fault and so no
    // reason under it, but still keeps the button disabled.
    const auto fault =
        typed.isEmpty() ? std::nullopt : dialstring::checkNumber(splitNumberName(typed).number);
    // Why a typed number cannot be called is said under it.
    callinput::showStatus(m_ui->NumberStatusLabel, fault ? fault->reason : QString(), true);
    m_ui->CallBtn->setEnabled(!typed.isEmpty() && !fault && chosenRow(m_ui->BellCmb) >= 0 && !blocked &&
                              converted > 0 && !m_runner->isRunning());
    m_reverse->setShown(converted >= 2);
}

// Runs while the look-up is still open and only sets the controls; lookUpNumber converts the
// messages once the dialog has closed.
void TfrmContinueCall::takeReferenceUser(const ReferenceUser& user) {
    m_number->setBytes(numberWithName(user.tel, user.name));
    {
        // Keeps bellChanged from running in the middle of this, which is why the codes are cleared
        // and the phrases filled by hand below. A bellRow of -1 leaves the combo with nothing
        // chosen.
        const QSignalBlocker quiet(m_ui->BellCmb);
        m_ui->BellCmb->setCurrentIndex(int(user.bellRow));
    }
    // Without a pager type the phrase lists are left empty.
    for (Tab& tab : m_tabs) {
        tab.preview->clearCode();
        tab.phrases->fill(m_state.tables, user.bellRow);
        tab.phrases->setAddEnabled(true);
    }
}

void TfrmContinueCall::Tab::takeReferenceMessage(const QByteArray& chosen, bool byDoubleClick) {
    Q_UNUSED(byDoubleClick);
    message->setBytes(chosen);
    // The old code no longer matches the text; lookUpMessage makes the new one after the dialog
    // closes.
    preview->clearCode();
}

void TfrmContinueCall::lookUpNumber() {
    {
        // The inner braces end the registration as soon as openWindow returns, before refreshAll
        // can show a box. The refresh also runs when the dialog was cancelled, and then converts
        // the unchanged texts again.
        const ScopedReferenceCaller<ReferenceTelCaller> caller(this);
        m_host.openWindow(WindowRole::ReferenceTel);
    }
    refreshAll();
    updateCallButton();
}

void TfrmContinueCall::lookUpMessage(Tab& tab) {
    {
        const ScopedReferenceCaller<ReferenceMessageCaller> caller(&tab);
        m_host.openWindow(WindowRole::ReferenceMessage);
    }
    refreshAll();
    updateCallButton();
}

void TfrmContinueCall::call() {
    const int bellRow = chosenRow(m_ui->BellCmb);
    // The button's state stands for all the checks of updateCallButton, so a call that comes by
    // another way than a click is held to them too.
    if (bellRow < 0 || !m_ui->CallBtn->isEnabled())
        return;
    QList<QByteArray> messages;
    QList<TypedField*> fields;
    // The two lists can differ in length: with only tabs 1 and 3 filled, messages holds two texts
    // in tab order, while fields holds all five.
    for (Tab& tab : m_tabs) {
        fields.append(&*tab.message);
        if (!tab.message->isEmpty())
            messages.append(tab.message->bytes());
    }
    // Both histories are recorded before the run starts, so the entries are kept whatever becomes
    // of the call.
    recordHistory(m_state.settings, History::Messages, messages, fields);
    recordHistory(m_state.settings, History::Numbers, {m_number->bytes()}, {m_number.get()});

    const NumberAndName recipient = splitNumberName(m_number->bytes());
    // One pager type, one number and one name stand beside up to five messages.
    const CallLists lists{
        messages, {m_state.tables.bell.BellId.at(bellRow)}, {recipient.number}, {recipient.name}};
    runCall(lists, *m_reverse);
}
