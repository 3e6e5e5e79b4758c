#include "calls/tfrmcontinuecall.h"

#include "ui_tfrmcontinuecall.h"

#include "convert/converter.h"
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
#include <QTabBar>
#include <QSignalBlocker>

namespace {

constexpr int kHelpContext = 4;
constexpr int kInputWidth = 300;

template <class T> T* child(QWidget* window, const char* name, int n) {
    return window->findChild<T*>(QString::fromLatin1(name) + QString::number(n));
}

} // namespace

TfrmContinueCall::TfrmContinueCall(WindowHost& host, TransmitEngine& engine, AppState& state, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmContinueCall>()), m_host(host), m_state(state),
      m_runner(std::make_unique<CallRunner>(CallMode::Continue, host, engine, state.settings)) {
    m_ui->setupUi(this);
    for (QComboBox* combo : {m_ui->TelNumberCmb, m_ui->BellCmb}) {
        combo->setMinimumWidth(kInputWidth);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    callinput::keepTypedText(m_ui->TelNumberCmb);
    // All five tab captions stay in sight: no scroll arrows over the fifth.
    m_ui->PageControl1->setUsesScrollButtons(false);
    m_ui->PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    m_ui->NumberStatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    callinput::keepPlaceWhenHidden(m_ui->CheckBox1);
    const int statusWidth = fontMetrics().horizontalAdvance(QStringLiteral("000/000")) + 8;

    for (int n = 0; n < kTabs; ++n) {
        Tab& tab = m_tabs[std::size_t(n)];
        tab.window = this;
        tab.index = n;
        tab.phrases = child<QComboBox>(this, "ConstCmb", n + 1);
        tab.add = child<QPushButton>(this, "AddBtn", n + 1);
        tab.message = child<QComboBox>(this, "MessageCmb", n + 1);
        tab.reference = child<QPushButton>(this, "ReferenceBtn", n + 1);
        tab.code = child<QLabel>(this, "ConvertPanel", n + 1);
        tab.status = child<QLabel>(this, "StatusLabel", n + 1);
        for (QComboBox* combo : {tab.phrases, tab.message}) {
            combo->setMinimumWidth(kInputWidth);
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        }
        callinput::keepTypedText(tab.message);
        tab.code->setFont(fixedPitchFont());
        tab.code->setMinimumWidth(kInputWidth);
        tab.code->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tab.status->setMinimumWidth(statusWidth);
        connect(tab.message, &QComboBox::editTextChanged, this,
                [this, &tab](const QString& text) { messageEdited(tab, text); });
        connect(tab.add, &QPushButton::clicked, this, [this, &tab] { addPhrase(tab); });
        connect(tab.reference, &QPushButton::clicked, this, [this, &tab] { lookUpMessage(tab); });
    }

    connect(m_ui->TelNumberCmb, &QComboBox::editTextChanged, this, &TfrmContinueCall::numberEdited);
    connect(m_ui->BellCmb, &QComboBox::currentIndexChanged, this, &TfrmContinueCall::bellChanged);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TfrmContinueCall::lookUpNumber);
    connect(m_ui->CallBtn, &QPushButton::clicked, this, &TfrmContinueCall::call);
    connect(m_ui->CloseBtn, &QPushButton::clicked, this, &TfrmContinueCall::hangUpAndClose);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    connect(m_runner.get(), &CallRunner::runningChanged, this, &TfrmContinueCall::updateCallButton);

    onEachOpening(this, [this] { initialise(); });
    fixSizeAndCentre(this);
}

TfrmContinueCall::~TfrmContinueCall() = default;

void TfrmContinueCall::initialise() {
    m_ui->PageControl1->setCurrentIndex(0);
    m_ui->CheckBox1->setChecked(false);
    m_ui->CheckBox1->hide();
    {
        const QSignalBlocker quiet(m_ui->BellCmb);
        fillCombo(m_ui->BellCmb, m_state.tables.bell.BellName);
    }
    for (Tab& tab : m_tabs) {
        tab.add->setEnabled(false);
        {
            const QSignalBlocker quiet(tab.phrases);
            tab.phrases->clear();
        }
        fillHistory(tab.message, m_state.settings.MessageHistory);
        setMessageText(tab, {});
        setPanelValue(tab.code, {});
        callinput::showStatus(tab.status, QString(), false);
    }
    fillHistory(m_ui->TelNumberCmb, m_state.settings.NumberHistory);
    callinput::setComboText(m_ui->TelNumberCmb, {});
    m_numberText.clear();
    m_number.clear();
    updateCallButton();
}

void TfrmContinueCall::numberEdited(const QString& text) {
    const std::optional<QByteArray> bytes =
        callinput::takeTyped(text, [&] { callinput::setComboText(m_ui->TelNumberCmb, m_numberText); });
    if (!bytes)
        return;
    m_numberText = text;
    m_number = *bytes;
    updateCallButton();
}

void TfrmContinueCall::bellChanged() {
    for (Tab& tab : m_tabs) {
        setPanelValue(tab.code, {});
        tab.add->setEnabled(false);
    }
    if (chosenRow(m_ui->BellCmb) < 0)
        return;
    refreshAll();
    fillPhrases();
    updateCallButton();
}

void TfrmContinueCall::fillPhrases() {
    for (Tab& tab : m_tabs) {
        callinput::fillPhrases(tab.phrases, m_state.tables, chosenRow(m_ui->BellCmb));
        tab.add->setEnabled(true);
    }
}

void TfrmContinueCall::refreshAll() {
    // Five tabs, one pager type: a missing table is told once.
    ConvertFailure failure = ConvertFailure::None;
    for (Tab& tab : m_tabs) {
        const callinput::Preview preview = previewOf(tab);
        showPreview(tab, preview);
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
    return callinput::previewMessage(m_state.tables, chosenRow(m_ui->BellCmb), tab.bytes);
}

void TfrmContinueCall::showPreview(Tab& tab, const callinput::Preview& preview) {
    switch (preview.state) {
    case callinput::Preview::State::NoMessage:
        setPanelValue(tab.code, {});
        callinput::showStatus(tab.status, QString(), false);
        break;
    case callinput::Preview::State::NoBell:
        callinput::showStatus(tab.status, preview.status, true);
        break;
    case callinput::Preview::State::Error:
        setPanelValue(tab.code, {});
        callinput::showStatus(tab.status, preview.status, true);
        break;
    case callinput::Preview::State::Converted:
        // Every message of a continuous call is one transmission.
        if (preview.pieces) {
            setPanelValue(tab.code, {});
            callinput::showStatus(tab.status, QStringLiteral("OVER"), true);
        } else {
            setPanelValue(tab.code, sjis::toUnicode(preview.code));
            callinput::showStatus(tab.status, preview.status, false);
        }
        break;
    }
}

void TfrmContinueCall::messageEdited(Tab& tab, const QString& text) {
    const std::optional<QByteArray> bytes =
        callinput::takeTyped(text, [&] { callinput::setComboText(tab.message, tab.text); });
    if (!bytes)
        return;
    tab.text = text;
    tab.bytes = *bytes;
    refresh(tab);
    updateCallButton();
}

void TfrmContinueCall::setMessageText(Tab& tab, const QByteArray& text) {
    tab.bytes = text;
    tab.text = sjis::toUnicode(text);
    callinput::setComboText(tab.message, tab.text);
}

void TfrmContinueCall::addPhrase(Tab& tab) {
    // An empty phrase list has nothing to add.
    if (chosenRow(m_ui->BellCmb) < 0 || tab.phrases->currentIndex() < 0)
        return;
    setMessageText(tab, tab.bytes + callinput::chosenPhrase(tab.phrases));
    refresh(tab);
    updateCallButton();
}

void TfrmContinueCall::updateCallButton() {
    int converted = 0;
    bool blocked = false;
    for (const Tab& tab : m_tabs) {
        if (!tab.code->text().isEmpty())
            ++converted;
        const QString status = tab.status->text();
        if (status == QLatin1String("ERROR") || status == QLatin1String("OVER"))
            blocked = true;
    }
    const QByteArray number = callinput::splitNumberName(m_number).number;
    const auto fault = m_number.isEmpty() ? std::nullopt : dialstring::checkNumber(number);
    // Why a typed number cannot be called is said under it.
    callinput::showStatus(m_ui->NumberStatusLabel, fault ? fault->reason : QString(), true);
    m_ui->CallBtn->setEnabled(!m_number.isEmpty() && !fault && chosenRow(m_ui->BellCmb) >= 0 && !blocked &&
                              converted > 0 && !m_runner->isRunning());
    if (converted < 2) {
        m_ui->CheckBox1->setChecked(false);
        m_ui->CheckBox1->hide();
    } else {
        m_ui->CheckBox1->show();
    }
}

void TfrmContinueCall::takeReferenceUser(const ReferenceUser& user) {
    const QByteArray text = user.tel + '[' + user.name + ']';
    m_number = text;
    m_numberText = sjis::toUnicode(text);
    callinput::setComboText(m_ui->TelNumberCmb, m_numberText);
    {
        const QSignalBlocker quiet(m_ui->BellCmb);
        m_ui->BellCmb->setCurrentIndex(int(user.bellRow));
    }
    for (Tab& tab : m_tabs) {
        setPanelValue(tab.code, {});
        tab.add->setEnabled(true);
        const QSignalBlocker quiet(tab.phrases);
        tab.phrases->clear();
    }
    if (user.bellRow >= 0)
        fillPhrases();
}

void TfrmContinueCall::Tab::takeReferenceMessage(const QByteArray& chosen, bool byDoubleClick) {
    Q_UNUSED(byDoubleClick);
    window->setMessageText(*this, chosen);
    setPanelValue(code, {});
}

void TfrmContinueCall::lookUpNumber() {
    {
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
    if (bellRow < 0 || !m_ui->CallBtn->isEnabled())
        return;
    Settings& settings = m_state.settings;
    QList<QByteArray> messages;
    for (const Tab& tab : m_tabs) {
        if (tab.bytes.isEmpty())
            continue;
        messages.append(tab.bytes);
        callinput::pushHistory(settings.MessageHistory, tab.bytes);
    }
    // A history that cannot be stored is told, but the page still goes out.
    if (const Status saved = SaveMessageHistory(settings); !saved)
        ShowMessage(BoxKind::Error, saved.error().message);
    for (Tab& tab : m_tabs) {
        fillHistory(tab.message, settings.MessageHistory);
        callinput::setComboText(tab.message, tab.text);
    }
    callinput::pushHistory(settings.NumberHistory, m_number);
    if (const Status saved = SaveNumberHistory(settings); !saved)
        ShowMessage(BoxKind::Error, saved.error().message);
    fillHistory(m_ui->TelNumberCmb, settings.NumberHistory);
    callinput::setComboText(m_ui->TelNumberCmb, m_numberText);

    const callinput::NumberAndName recipient = callinput::splitNumberName(m_number);
    const CallLists lists{
        messages, {m_state.tables.bell.BellId.at(bellRow)}, {recipient.number}, {recipient.name}};
    const TransmitOutcome outcome = m_runner->run(
        lists, [this] { return m_ui->CheckBox1->isChecked(); }, this);
    if (m_runner->closeAfterSend(outcome))
        close();
}

void TfrmContinueCall::reject() {
    if (m_runner->isRunning() && !m_runner->hangUp())
        return;
    QDialog::reject();
}

void TfrmContinueCall::hangUpAndClose() {
    if (m_runner->hangUp())
        QDialog::reject();
}
