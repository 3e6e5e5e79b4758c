#include "calls/tfrmnormalcall.h"

#include "ui_tfrmnormalcall.h"

#include "convert/converter.h"
#include "store/appstate.h"
#include "store/sjis.h"
#include "widgets/callinput.h"
#include "widgets/callrunner.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"
#include "widgets/windowhost.h"

#include <QSignalBlocker>

namespace {

constexpr int kHelpContext = 2;
// Room for a long user name or message.
constexpr int kListWidth = 280;

void unchoose(QComboBox* combo) {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(-1);
}

} // namespace

TfrmNormalCall::TfrmNormalCall(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmNormalCall>()), m_host(host), m_state(host.state()),
      m_runner(std::make_unique<CallRunner>(CallMode::Normal, host)) {
    m_ui->setupUi(this);
    for (QComboBox* combo : {m_ui->ComboBox1, m_ui->ComboBox2}) {
        combo->setMinimumWidth(kListWidth);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    callinput::keepPlaceWhenHidden(m_ui->CheckBox1);

    connect(m_ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmNormalCall::checkUser);
    connect(m_ui->ComboBox2, &QComboBox::currentIndexChanged, this, &TfrmNormalCall::checkMessage);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TfrmNormalCall::editUsers);
    connect(m_ui->Button4, &QPushButton::clicked, this, &TfrmNormalCall::editMessages);
    connect(m_ui->CallBtn, &QPushButton::clicked, this, &TfrmNormalCall::call);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TfrmNormalCall::hangUpAndClose);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    // The engine's pauses keep this window responsive: a second "呼出し"
    // meanwhile would be refused by the runner; the button says so first.
    connect(m_runner.get(), &CallRunner::runningChanged, this, &TfrmNormalCall::updateCallButton);

    onEachOpening(this, [this] { initialise(); });
    fixSizeAndCentre(this);
}

TfrmNormalCall::~TfrmNormalCall() = default;

void TfrmNormalCall::initialise() {
    setReverseVisible(false);
    fillCombo(m_ui->ComboBox1, m_state.tables.user.UserName);
    fillCombo(m_ui->ComboBox2, m_state.tables.message.MessageText);
    m_pairValid = false;
    updateCallButton();
}

void TfrmNormalCall::checkUser() {
    const int user = chosenRow(m_ui->ComboBox1);
    if (user < 0)
        return;
    const UserTable& users = m_state.tables.user;
    // A pager type deleted since the user was saved is as missing as an empty
    // one: converting for it could only end in the "cannot convert" box,
    // which would blame the message.
    if (FindBellRow(m_state.tables.bell, users.UserBell.view(user)) < 0) {
        ShowMessage(BoxKind::Error,
                    QString::fromUtf8("選択されたユーザ [%1] にポケベル種類が設定されていません。")
                        .arg(sjis::toUnicode(users.UserName.at(user))));
        unchoose(m_ui->ComboBox1);
        m_pairValid = false;
        updateCallButton();
        return;
    }
    if (chosenRow(m_ui->ComboBox2) < 0)
        return;
    checkPair();
}

void TfrmNormalCall::checkMessage() {
    if (chosenRow(m_ui->ComboBox1) < 0 || chosenRow(m_ui->ComboBox2) < 0)
        return;
    checkPair();
}

bool TfrmNormalCall::checkPair() {
    const int user = chosenRow(m_ui->ComboBox1);
    const int message = chosenRow(m_ui->ComboBox2);
    const QByteArray text = m_state.tables.message.MessageText.at(message);
    const Conversion conversion =
        ConvertMessageWithCount(m_state.tables, m_state.tables.user.UserBell.at(user), text);
    ShowConversionBox(conversion.failure);
    if (conversion.code == "ERROR") {
        ShowMessage(BoxKind::Error,
                    QString::fromUtf8("選択されたメッセージ [%1] は変換出来ない文字が含まれています。")
                        .arg(sjis::toUnicode(text)));
        unchoose(m_ui->ComboBox2);
        m_pairValid = false;
        updateCallButton();
        return false;
    }
    setReverseVisible(conversion.code.contains('/'));
    m_pairValid = true;
    updateCallButton();
    return true;
}

void TfrmNormalCall::updateCallButton() {
    const bool chosen = chosenRow(m_ui->ComboBox1) >= 0 && chosenRow(m_ui->ComboBox2) >= 0;
    m_ui->CallBtn->setEnabled(chosen && m_pairValid && !m_runner->isRunning());
}

void TfrmNormalCall::setReverseVisible(bool visible) {
    if (!visible)
        m_ui->CheckBox1->setChecked(false);
    m_ui->CheckBox1->setVisible(visible);
}

void TfrmNormalCall::editUsers() {
    m_host.openWindow(WindowRole::SetDial);
    fillCombo(m_ui->ComboBox1, m_state.tables.user.UserName);
    setReverseVisible(false);
    m_pairValid = false;
    updateCallButton();
}

void TfrmNormalCall::editMessages() {
    m_host.openWindow(WindowRole::SetMessage);
    fillCombo(m_ui->ComboBox2, m_state.tables.message.MessageText);
    setReverseVisible(false);
    m_pairValid = false;
    updateCallButton();
}

void TfrmNormalCall::call() {
    const int user = chosenRow(m_ui->ComboBox1);
    const int message = chosenRow(m_ui->ComboBox2);
    if (user < 0 || message < 0 || !m_pairValid)
        return;
    const UserTable& users = m_state.tables.user;
    // Copies: the tables may be edited in another window during the pauses.
    const CallLists lists{{m_state.tables.message.MessageText.at(message)},
                          {users.UserBell.at(user)},
                          {users.UserTel.at(user)},
                          {users.UserName.at(user)}};
    const TransmitOutcome outcome = m_runner->run(
        lists, [this] { return m_ui->CheckBox1->isChecked(); }, this);
    if (m_runner->closeAfterSend(outcome))
        close();
}

void TfrmNormalCall::reject() {
    if (m_runner->isRunning() && !m_runner->hangUp())
        return;
    QDialog::reject();
}

void TfrmNormalCall::hangUpAndClose() {
    if (m_runner->hangUp())
        QDialog::reject();
}
