/*
 * Lists the stored messages, previews the chosen one and hands its text to the window that is
 * waiting for it. setUpLookUp() is given three callbacks: the column to list, the preview and the
 * taking of the choice. The preview uses the pager type stored with the message, which need not be
 * the one chosen in the calling window.
 */
#include "calls/tfrmreferencemessage.h"

#include "ui_tfrmreferencemessage.h"

#include "calls/referencecaller.h"
#include "convert/converter.h"
#include "store/appstate.h"
#include "store/sjis.h"
#include "widgets/callinput.h"
#include "widgets/dialogs.h"
#include "widgets/windowhost.h"
#include "widgets/outcomeboxes.h"

namespace {

// Room for a long code.
constexpr int kPanelWidth = 300;

} // namespace

TfrmReferenceMessage::TfrmReferenceMessage(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmReferenceMessage>()), m_state(host.state()) {
    m_ui->setupUi(this);
    m_ui->ConvertPanel->setFont(fixedPitchFont());
    const LookUpForm form{
        m_ui->ListBox1, m_ui->OkBtn, m_ui->CanselBtn, {m_ui->BellNamePanel, m_ui->ConvertPanel}};
    // The column is passed as a function, so the list can be read from the table when it is needed
    // instead of being copied here.
    setUpLookUp(
        this, form, kPanelWidth, [this]() -> const ColumnList& { return m_state.tables.message.MessageText; },
        [this] { previewChosenMessage(); }, [this](bool byDoubleClick) { takeChosenMessage(byDoubleClick); });
}

TfrmReferenceMessage::~TfrmReferenceMessage() = default;

void TfrmReferenceMessage::previewChosenMessage() {
    const int row = chosenRow(m_ui->ListBox1);
    if (row < 0)
        return;
    const MessageTable& messages = m_state.tables.message;
    const BellTable& bells = m_state.tables.bell;
    const QByteArray bellId = messages.MessageBell.at(row);
    if (bellId.isEmpty()) {
        callinput::showStatus(m_ui->BellNamePanel, QStringLiteral(" Not Select."), true);
        // Without this the code of the message chosen before would stay beside a message that has
        // no pager type.
        setPanelValue(m_ui->ConvertPanel, {});
        return;
    }
    // A stored pager type that is no longer in the table gives a negative row. The name panel then
    // shows only a space, and the conversion below is still tried with the stored ID.
    const qsizetype bellRow = FindBellRow(bells, bellId);
    callinput::showStatus(m_ui->BellNamePanel,
                          QStringLiteral(" ") +
                              (bellRow >= 0 ? sjis::toUnicode(bells.BellName.at(bellRow)) : QString()),
                          false);
    const Conversion conversion =
        ConvertMessageWithCount(m_state.tables, bellId, messages.MessageText.at(row));
    ShowConversionBox(conversion.failure);
    if (conversion.code != "ERROR")
        callinput::showStatus(m_ui->ConvertPanel, QStringLiteral(" ") + sjis::toUnicode(conversion.code),
                              false);
    else
        callinput::showStatus(m_ui->ConvertPanel, QStringLiteral(" Can not Convert."), true);
}

void TfrmReferenceMessage::takeChosenMessage(bool byDoubleClick) {
    const int row = chosenRow(m_ui->ListBox1);
    if (row < 0)
        return;
    // The text is handed over before the dialog is accepted. With no window registered the dialog
    // just closes.
    if (ReferenceMessageCaller* caller = referenceMessageCaller())
        caller->takeReferenceMessage(m_state.tables.message.MessageText.at(row), byDoubleClick);
    accept();
}
