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
    m_ui->ListBox1->setFont(fixedPitchFont());
    m_ui->ConvertPanel->setFont(fixedPitchFont());
    // A long code is cut at the panel's edge instead of stretching the
    // fixed-size window.
    for (QLabel* panel : {m_ui->BellNamePanel, m_ui->ConvertPanel})
        panel->setFixedWidth(kPanelWidth);
    // A mouse click makes the row current before it selects it: only the
    // selection says a message has been chosen, by a click or an arrow key.
    connect(m_ui->ListBox1, &QListWidget::itemSelectionChanged, this,
            &TfrmReferenceMessage::previewChosenMessage);
    connect(m_ui->ListBox1, &QListWidget::itemDoubleClicked, this, [this] { takeChosenMessage(true); });
    connect(m_ui->OkBtn, &QPushButton::clicked, this, [this] { takeChosenMessage(false); });
    connect(m_ui->CanselBtn, &QPushButton::clicked, this, &QDialog::reject);
    onEachOpening(this, [this] { fill(); });
    fixSizeAndCentre(this);
}

TfrmReferenceMessage::~TfrmReferenceMessage() = default;

void TfrmReferenceMessage::fill() {
    setPanelValue(m_ui->BellNamePanel, {});
    setPanelValue(m_ui->ConvertPanel, {});
    fillList(m_ui->ListBox1, m_state.tables.message.MessageText);
}

void TfrmReferenceMessage::previewChosenMessage() {
    const int row = chosenRow(m_ui->ListBox1);
    if (row < 0)
        return;
    const MessageTable& messages = m_state.tables.message;
    const BellTable& bells = m_state.tables.bell;
    const QByteArray bellId = messages.MessageBell.at(row);
    if (bellId.isEmpty()) {
        callinput::showStatus(m_ui->BellNamePanel, QStringLiteral(" Not Select."), true);
        setPanelValue(m_ui->ConvertPanel, {});
        return;
    }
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
    if (ReferenceMessageCaller* caller = referenceMessageCaller())
        caller->takeReferenceMessage(m_state.tables.message.MessageText.at(row), byDoubleClick);
    accept();
}
