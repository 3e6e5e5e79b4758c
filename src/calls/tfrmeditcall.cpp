#include "calls/tfrmeditcall.h"

#include "ui_tfrmeditcall.h"

#include "modem/dialstring.h"
#include "store/appstate.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "widgets/callinput.h"
#include "widgets/callrunner.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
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

TfrmEditCall::TfrmEditCall(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditCall>()), m_host(host), m_state(host.state()),
      m_runner(std::make_unique<CallRunner>(CallMode::Edit, host)) {
    m_ui->setupUi(this);
    for (QComboBox* combo : {m_ui->TelNumberCmb, m_ui->ComboBox1, m_ui->ComboBox2, m_ui->ComboBox3}) {
        combo->setMinimumWidth(kInputWidth);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    // The histories are the list, and they change only when a call is made.
    for (QComboBox* combo : {m_ui->TelNumberCmb, m_ui->ComboBox3})
        callinput::keepTypedText(combo);
    m_ui->ConvertPanel->setFont(fixedPitchFont());
    // A long code is cut at the panel's edge instead of stretching the
    // fixed-size window.
    m_ui->ConvertPanel->setMinimumWidth(kInputWidth);
    m_ui->ConvertPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ui->SendCountPanel->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
    m_ui->SendCountPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The status takes the rest of its row: besides a count it may say why a
    // number cannot be dialled.
    m_ui->StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ui->CountLayout->setStretchFactor(m_ui->StatusLabel, 1);
    callinput::keepPlaceWhenHidden(m_ui->CheckBox1);

    connect(m_ui->TelNumberCmb, &QComboBox::editTextChanged, this, &TfrmEditCall::numberEdited);
    connect(m_ui->ComboBox3, &QComboBox::editTextChanged, this, &TfrmEditCall::messageEdited);
    connect(m_ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmEditCall::bellChanged);
    connect(m_ui->ComboBox2, &QComboBox::currentIndexChanged, this, &TfrmEditCall::phraseChosen);
    connect(m_ui->AddBtn, &QPushButton::clicked, this, &TfrmEditCall::addPhrase);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TfrmEditCall::lookUpNumber);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfrmEditCall::lookUpMessage);
    connect(m_ui->CallBtn, &QPushButton::clicked, this, &TfrmEditCall::call);
    connect(m_ui->Button4, &QPushButton::clicked, this, &TfrmEditCall::hangUpAndClose);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    connect(m_runner.get(), &CallRunner::runningChanged, this, &TfrmEditCall::updateCallButton);

    onEachOpening(this, [this] { initialise(); });
    fixSizeAndCentre(this);
}

TfrmEditCall::~TfrmEditCall() = default;

void TfrmEditCall::initialise() {
    m_ui->AddBtn->setEnabled(false);
    setPanelValue(m_ui->ConvertPanel, {});
    m_previewStatus.clear();
    m_previewRed = false;
    setPanelValue(m_ui->SendCountPanel, {});
    setReverseVisible(false);
    {
        const QSignalBlocker quiet(m_ui->ComboBox1);
        fillCombo(m_ui->ComboBox1, m_state.tables.bell.BellName);
    }
    {
        const QSignalBlocker quiet(m_ui->ComboBox2);
        m_ui->ComboBox2->clear();
    }
    fillHistory(m_ui->ComboBox3, m_state.settings.MessageHistory);
    setMessageText({});
    fillHistory(m_ui->TelNumberCmb, m_state.settings.NumberHistory);
    callinput::setComboText(m_ui->TelNumberCmb, {});
    m_numberText.clear();
    m_number.clear();
    updateCallButton();
}

void TfrmEditCall::numberEdited(const QString& text) {
    const std::optional<QByteArray> bytes =
        callinput::takeTyped(text, [&] { callinput::setComboText(m_ui->TelNumberCmb, m_numberText); });
    if (!bytes)
        return;
    m_numberText = text;
    m_number = *bytes;
    updateCallButton();
}

void TfrmEditCall::messageEdited(const QString& text) {
    const std::optional<QByteArray> bytes =
        callinput::takeTyped(text, [&] { callinput::setComboText(m_ui->ComboBox3, m_messageText); });
    if (!bytes)
        return;
    m_messageText = text;
    m_message = *bytes;
    refresh();
    updateCallButton();
}

void TfrmEditCall::setMessageText(const QByteArray& text) {
    m_message = text;
    m_messageText = sjis::toUnicode(text);
    callinput::setComboText(m_ui->ComboBox3, m_messageText);
}

void TfrmEditCall::bellChanged() {
    setPanelValue(m_ui->ConvertPanel, {});
    m_ui->AddBtn->setEnabled(false);
    const int bellRow = chosenRow(m_ui->ComboBox1);
    if (bellRow < 0)
        return;
    refresh();
    callinput::fillPhrases(m_ui->ComboBox2, m_state.tables, bellRow);
    m_ui->AddBtn->setEnabled(true);
    updateCallButton();
}

void TfrmEditCall::phraseChosen() {
    if (m_ui->ComboBox2->currentIndex() >= 0)
        m_ui->AddBtn->setEnabled(true);
}

void TfrmEditCall::addPhrase() {
    if (chosenRow(m_ui->ComboBox1) < 0 || m_ui->ComboBox2->currentIndex() < 0)
        return;
    setMessageText(m_message + callinput::chosenPhrase(m_ui->ComboBox2));
    refresh();
    updateCallButton();
}

void TfrmEditCall::refresh() {
    // The chosen row itself, not the first pager type of its name: the
    // preview is for the pager type the call will be made with.
    const callinput::Preview preview =
        callinput::previewMessage(m_state.tables, chosenRow(m_ui->ComboBox1), m_message);
    ShowConversionBox(preview.failure);
    m_previewStatus = preview.status;
    m_previewRed = preview.statusRed;
    setPanelValue(m_ui->SendCountPanel, preview.sendCount);
    switch (preview.state) {
    case callinput::Preview::State::NoMessage:
    case callinput::Preview::State::NoBell:
        break;
    case callinput::Preview::State::Error:
        setPanelValue(m_ui->ConvertPanel, {});
        break;
    case callinput::Preview::State::Converted:
        setPanelValue(m_ui->ConvertPanel, sjis::toUnicode(preview.code));
        setReverseVisible(preview.pieces);
        break;
    }
    showStatus();
}

void TfrmEditCall::showStatus() {
    const QByteArray number = callinput::splitNumberName(m_number).number;
    if (!m_number.isEmpty()) {
        if (const auto fault = dialstring::checkNumber(number)) {
            callinput::showStatus(m_ui->StatusLabel, fault->reason, true);
            return;
        }
    }
    callinput::showStatus(m_ui->StatusLabel, m_previewStatus, m_previewRed);
}

void TfrmEditCall::updateCallButton() {
    showStatus();
    const bool numberDials =
        !m_number.isEmpty() && !dialstring::checkNumber(callinput::splitNumberName(m_number).number);
    m_ui->CallBtn->setEnabled(chosenRow(m_ui->ComboBox1) >= 0 && numberDials && !m_message.isEmpty() &&
                              !m_ui->ConvertPanel->text().isEmpty() && !m_runner->isRunning());
}

void TfrmEditCall::setReverseVisible(bool visible) {
    if (!visible)
        m_ui->CheckBox1->setChecked(false);
    m_ui->CheckBox1->setVisible(visible);
}

void TfrmEditCall::takeReferenceUser(const ReferenceUser& user) {
    const QByteArray text = user.tel + '[' + user.name + ']';
    m_number = text;
    m_numberText = sjis::toUnicode(text);
    callinput::setComboText(m_ui->TelNumberCmb, m_numberText);
    {
        const QSignalBlocker quiet(m_ui->ComboBox1);
        m_ui->ComboBox1->setCurrentIndex(int(user.bellRow));
    }
    setPanelValue(m_ui->ConvertPanel, {});
    m_ui->AddBtn->setEnabled(false);
    callinput::fillPhrases(m_ui->ComboBox2, m_state.tables, user.bellRow);
    m_ui->AddBtn->setEnabled(true);
}

void TfrmEditCall::takeReferenceMessage(const QByteArray& text, bool byDoubleClick) {
    Q_UNUSED(byDoubleClick);
    setMessageText(text);
    setPanelValue(m_ui->ConvertPanel, {});
    m_ui->AddBtn->setEnabled(false);
    refresh();
    updateCallButton();
}

void TfrmEditCall::lookUpNumber() {
    {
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

void TfrmEditCall::pushHistories() {
    Settings& settings = m_state.settings;
    callinput::pushHistory(settings.MessageHistory, m_message);
    // A history that cannot be stored is told, but the page still goes out.
    if (const Status saved = SaveMessageHistory(settings); !saved)
        ShowMessage(BoxKind::Error, saved.error().message);
    fillHistory(m_ui->ComboBox3, settings.MessageHistory);
    callinput::setComboText(m_ui->ComboBox3, m_messageText);

    callinput::pushHistory(settings.NumberHistory, m_number);
    if (const Status saved = SaveNumberHistory(settings); !saved)
        ShowMessage(BoxKind::Error, saved.error().message);
    fillHistory(m_ui->TelNumberCmb, settings.NumberHistory);
    callinput::setComboText(m_ui->TelNumberCmb, m_numberText);
}

void TfrmEditCall::call() {
    const int bellRow = chosenRow(m_ui->ComboBox1);
    if (bellRow < 0 || !m_ui->CallBtn->isEnabled())
        return;
    pushHistories();
    const callinput::NumberAndName recipient = callinput::splitNumberName(m_number);
    const CallLists lists{
        {m_message}, {m_state.tables.bell.BellId.at(bellRow)}, {recipient.number}, {recipient.name}};
    const TransmitOutcome outcome = m_runner->run(
        lists, [this] { return m_ui->CheckBox1->isChecked(); }, this);
    if (m_runner->closeAfterSend(outcome))
        close();
}

void TfrmEditCall::reject() {
    if (m_runner->isRunning() && !m_runner->hangUp())
        return;
    QDialog::reject();
}

void TfrmEditCall::hangUpAndClose() {
    if (m_runner->hangUp())
        QDialog::reject();
}
