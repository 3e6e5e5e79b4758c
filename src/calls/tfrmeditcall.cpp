/*
 * Makes one call from a typed number, a typed message and a chosen pager type. A change to the
 * message or pager type goes through refresh(), which converts the text for the preview; a change
 * to the number needs only updateCallButton(). The conversion's status is kept in m_previewStatus
 * and m_previewRed, so that a fault in the number can cover it and later give way to it. call()
 * reads the same fields, records them in the histories and hands them to runCall().
 */
#include "calls/tfrmeditcall.h"

#include "ui_tfrmeditcall.h"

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
#include <QSignalBlocker>

namespace {

constexpr int kHelpContext = 3;
// Room for a number with a name, a long message and its code.
constexpr int kInputWidth = 300;

} // namespace

// Holds a reference to the generated widgets, so m_form is declared after m_ui in the class and is
// destroyed before it.
struct TfrmEditCall::Form {
    explicit Form(Ui::TfrmEditCall& widgets)
        : ui(widgets), number(widgets.TelNumberCmb), message(widgets.ComboBox3),
          phrases(widgets.ComboBox2, widgets.AddBtn, true), reverse(widgets.CheckBox1),
          preview(widgets.ConvertPanel, widgets.StatusLabel, widgets.SendCountPanel, &reverse) {}
    // The numbered controls by what they are.
    QComboBox* bellBox() const { return ui.ComboBox1; }
    QPushButton* numberLookUpButton() const { return ui.Button3; }
    QPushButton* messageLookUpButton() const { return ui.Button1; }
    QPushButton* closeButton() const { return ui.Button4; }

    Ui::TfrmEditCall& ui;
    TypedField number;
    TypedField message;
    PhraseAdder phrases;
    // Declared before preview, which is given its address when it is constructed.
    ReverseBox reverse;
    PreviewPanel preview;
};

TfrmEditCall::TfrmEditCall(WindowHost& host, QWidget* parent)
    : CallDialog(parent), m_ui(std::make_unique<Ui::TfrmEditCall>()), m_host(host), m_state(host.state()),
      m_runner(std::make_unique<CallRunner>(CallMode::Edit, host)) {
    m_ui->setupUi(this);
    // The histories are the lists, and they change only when a call is made.
    m_form = std::make_unique<Form>(*m_ui);
    setInputWidth({m_ui->TelNumberCmb, m_form->bellBox(), m_ui->ComboBox2, m_ui->ComboBox3}, kInputWidth);
    PreviewPanel::setUpCodePanel(m_ui->ConvertPanel, kInputWidth);
    PreviewPanel::setUpCountPanel(m_ui->SendCountPanel, 4);
    // The status takes the rest of its row: besides a count it may say why a
    // number cannot be dialled.
    m_ui->StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ui->CountLayout->setStretchFactor(m_ui->StatusLabel, 1);

    // The number plays no part in the conversion, so editing it only re-checks the button and the
    // status. A message edit has to be converted first, because the button depends on the new
    // preview having a code.
    connect(&m_form->number, &TypedField::edited, this, &TfrmEditCall::updateCallButton);
    connect(&m_form->message, &TypedField::edited, this, [this] {
        refresh();
        updateCallButton();
    });
    connect(m_form->bellBox(), &QComboBox::currentIndexChanged, this, &TfrmEditCall::bellChanged);
    connect(&m_form->phrases, &PhraseAdder::addClicked, this, &TfrmEditCall::addPhrase);
    connect(m_form->numberLookUpButton(), &QPushButton::clicked, this, &TfrmEditCall::lookUpNumber);
    connect(m_form->messageLookUpButton(), &QPushButton::clicked, this, &TfrmEditCall::lookUpMessage);
    setUpCall(m_runner.get(), m_ui->CallBtn, m_form->closeButton(), m_ui->HelpBtn, kHelpContext);
}

TfrmEditCall::~TfrmEditCall() = default;

void TfrmEditCall::initialise() {
    m_form->phrases.setAddEnabled(false);
    m_form->preview.clear();
    // The updateCallButton() at the end shows the stored status while no number is typed, so an
    // old one left here could come back on the emptied form.
    m_previewStatus.clear();
    m_previewRed = false;
    m_form->reverse.setShown(false);
    fillCombo(m_form->bellBox(), m_state.tables.bell.BellName);
    m_form->phrases.clear();
    m_form->message.showHistory(m_state.settings.MessageHistory);
    m_form->message.setBytes({});
    m_form->number.showHistory(m_state.settings.NumberHistory);
    m_form->number.setBytes({});
    updateCallButton();
}

// The code on show belongs to the previous pager type, so it goes before the new choice is looked
// at. With nothing chosen the method stops there and phrases cannot be added.
void TfrmEditCall::bellChanged() {
    m_form->preview.clearCode();
    m_form->phrases.setAddEnabled(false);
    const int bellRow = chosenRow(m_form->bellBox());
    if (bellRow < 0)
        return;
    refresh();
    m_form->phrases.fill(m_state.tables, bellRow);
    m_form->phrases.setAddEnabled(true);
    updateCallButton();
}

void TfrmEditCall::addPhrase() {
    if (chosenRow(m_form->bellBox()) < 0 || !m_form->phrases.hasChoice())
        return;
    m_form->message.append(m_form->phrases.chosen());
    refresh();
    updateCallButton();
}

// Callers run updateCallButton() after this, since the button reads the code shown here.
// showStatus() comes last so that a fault in the number has the final word on the status line.
void TfrmEditCall::refresh() {
    // The chosen row itself, not the first pager type of its name: the
    // preview is for the pager type the call will be made with.
    const callinput::Preview preview =
        callinput::previewMessage(m_state.tables, chosenRow(m_form->bellBox()), m_form->message.bytes());
    ShowConversionBox(preview.failure);
    m_previewStatus = preview.status;
    m_previewRed = preview.statusRed;
    m_form->preview.show(preview);
    showStatus();
}

// A faulty number wins over the conversion's status and is shown in red with its reason. An empty
// number is no fault here, so the conversion's status stays visible, although numberDials() still
// refuses it.
void TfrmEditCall::showStatus() {
    const QByteArray& typed = m_form->number.bytes();
    if (!typed.isEmpty()) {
        if (const auto fault = dialstring::checkNumber(splitNumberName(typed).number)) {
            m_form->preview.showStatus(fault->reason, true);
            return;
        }
    }
    m_form->preview.showStatus(m_previewStatus, m_previewRed);
}

// checkNumber() gives a fault or nothing, so no result means the number can be dialled. Only the
// part before the name counts: of "123[Office]" it is "123" that is checked.
bool TfrmEditCall::numberDials() const {
    const QByteArray& typed = m_form->number.bytes();
    return !typed.isEmpty() && !dialstring::checkNumber(splitNumberName(typed).number);
}

// Refreshes the status first, because a number edit arrives here without passing through
// refresh().
void TfrmEditCall::updateCallButton() {
    showStatus();
    m_ui->CallBtn->setEnabled(chosenRow(m_form->bellBox()) >= 0 && numberDials() &&
                              !m_form->message.isEmpty() && m_form->preview.hasCode() &&
                              !m_runner->isRunning());
}

// Runs while the look-up dialog is still open. It leaves the code cleared, and lookUpNumber()
// converts the message once the dialog has returned.
void TfrmEditCall::takeReferenceUser(const ReferenceUser& user) {
    m_form->number.setBytes(numberWithName(user.tel, user.name));
    {
        // Unblocked, the change would run bellChanged() and convert here, and lookUpNumber() would
        // convert again, so one failure could be reported twice.
        const QSignalBlocker quiet(m_form->bellBox());
        // A user whose pager type is not in the table comes with a negative row. That leaves
        // nothing chosen in the box, and updateCallButton() then keeps the call disabled.
        m_form->bellBox()->setCurrentIndex(int(user.bellRow));
    }
    m_form->preview.clearCode();
    m_form->phrases.fill(m_state.tables, user.bellRow);
    m_form->phrases.setAddEnabled(true);
}

// Converts and updates the button itself, so lookUpMessage() has nothing to do after the dialog,
// unlike lookUpNumber().
void TfrmEditCall::takeReferenceMessage(const QByteArray& text, bool byDoubleClick) {
    Q_UNUSED(byDoubleClick);
    m_form->message.setBytes(text);
    m_form->preview.clearCode();
    m_form->phrases.setAddEnabled(false);
    refresh();
    updateCallButton();
}

void TfrmEditCall::lookUpNumber() {
    {
        // Registered only for this block, so the dialog can find this window while it is open. The
        // conversion below also runs after a cancel, when it repeats the one for the unchanged
        // fields.
        const ScopedReferenceCaller<ReferenceTelCaller> caller(this);
        m_host.openWindow(WindowRole::ReferenceTel);
    }
    refresh();
    updateCallButton();
}

void TfrmEditCall::lookUpMessage() {
    const ScopedReferenceCaller<ReferenceMessageCaller> caller(this);
    m_host.openWindow(WindowRole::ReferenceMessage);
}

void TfrmEditCall::call() {
    const int bellRow = chosenRow(m_form->bellBox());
    // The enabled state carries the checks of updateCallButton(), so they are not repeated here.
    if (bellRow < 0 || !m_ui->CallBtn->isEnabled())
        return;
    recordHistory(m_state.settings, History::Messages, {m_form->message.bytes()}, {&m_form->message});
    recordHistory(m_state.settings, History::Numbers, {m_form->number.bytes()}, {&m_form->number});
    // The history keeps the text as typed, name included, while the call needs number and name
    // apart.
    const NumberAndName recipient = splitNumberName(m_form->number.bytes());
    const CallLists lists{{m_form->message.bytes()},
                          {m_state.tables.bell.BellId.at(bellRow)},
                          {recipient.number},
                          {recipient.name}};
    runCall(lists, m_form->reverse);
}
