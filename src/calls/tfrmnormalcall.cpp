#include "calls/tfrmnormalcall.h"

#include "ui_tfrmnormalcall.h"

#include "convert/converter.h"
#include "store/appstate.h"
#include "store/sjis.h"
#include "widgets/callform.h"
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

TfrmNormalCall::TfrmNormalCall(WindowHost& host, TransmitEngine& engine, AppState& state, QWidget* parent)
    : CallDialog(parent), m_ui(std::make_unique<Ui::TfrmNormalCall>()), m_host(host), m_state(state),
      m_runner(std::make_unique<CallRunner>(CallMode::Normal, host, engine, state.settings)) {
    m_ui->setupUi(this);
    setCallRunner(m_runner.get());
    m_reverse = std::make_unique<ReverseBox>(m_ui->CheckBox1);
    setInputWidth({userBox(), messageBox()}, kListWidth);

    connect(userBox(), &QComboBox::currentIndexChanged, this, &TfrmNormalCall::checkUser);
    connect(messageBox(), &QComboBox::currentIndexChanged, this, &TfrmNormalCall::checkMessage);
    connect(editUsersButton(), &QPushButton::clicked, this, &TfrmNormalCall::editUsers);
    connect(editMessagesButton(), &QPushButton::clicked, this, &TfrmNormalCall::editMessages);
    connect(m_ui->CallBtn, &QPushButton::clicked, this, &TfrmNormalCall::call);
    connect(closeButton(), &QPushButton::clicked, this, &TfrmNormalCall::hangUpAndClose);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    // The engine's pauses keep this window responsive: a second "呼出し"
    // meanwhile would be refused by the runner; the button says so first.
    connect(m_runner.get(), &CallRunner::runningChanged, this, &TfrmNormalCall::updateCallButton);

    onEachOpening(this, [this] { initialise(); });
    fixSizeAndCentre(this);
}

TfrmNormalCall::~TfrmNormalCall() = default;

QComboBox* TfrmNormalCall::userBox() const {
    return m_ui->ComboBox1;
}

QComboBox* TfrmNormalCall::messageBox() const {
    return m_ui->ComboBox2;
}

QPushButton* TfrmNormalCall::editUsersButton() const {
    return m_ui->Button3;
}

QPushButton* TfrmNormalCall::editMessagesButton() const {
    return m_ui->Button4;
}

QPushButton* TfrmNormalCall::closeButton() const {
    return m_ui->Button2;
}

void TfrmNormalCall::initialise() {
    m_reverse->setShown(false);
    fillCombo(userBox(), m_state.tables.user.UserName);
    fillCombo(messageBox(), m_state.tables.message.MessageText);
    m_pairValid = false;
    updateCallButton();
}

void TfrmNormalCall::checkUser() {
    const int user = chosenRow(userBox());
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
        unchoose(userBox());
        m_pairValid = false;
        updateCallButton();
        return;
    }
    if (chosenRow(messageBox()) < 0)
        return;
    checkPair();
}

void TfrmNormalCall::checkMessage() {
    if (chosenRow(userBox()) < 0 || chosenRow(messageBox()) < 0)
        return;
    checkPair();
}

bool TfrmNormalCall::checkPair() {
    const int user = chosenRow(userBox());
    const int message = chosenRow(messageBox());
    const QByteArray text = m_state.tables.message.MessageText.at(message);
    const Conversion conversion =
        ConvertMessageWithCount(m_state.tables, m_state.tables.user.UserBell.at(user), text);
    ShowConversionBox(conversion.failure);
    if (conversion.code == "ERROR") {
        ShowMessage(BoxKind::Error,
                    QString::fromUtf8("選択されたメッセージ [%1] は変換出来ない文字が含まれています。")
                        .arg(sjis::toUnicode(text)));
        unchoose(messageBox());
        m_pairValid = false;
        updateCallButton();
        return false;
    }
    m_reverse->setShown(conversion.code.contains('/'));
    m_pairValid = true;
    updateCallButton();
    return true;
}

void TfrmNormalCall::updateCallButton() {
    const bool chosen = chosenRow(userBox()) >= 0 && chosenRow(messageBox()) >= 0;
    m_ui->CallBtn->setEnabled(chosen && m_pairValid && !m_runner->isRunning());
}

void TfrmNormalCall::editUsers() {
    m_host.openWindow(WindowRole::SetDial);
    fillCombo(userBox(), m_state.tables.user.UserName);
    m_reverse->setShown(false);
    m_pairValid = false;
    updateCallButton();
}

void TfrmNormalCall::editMessages() {
    m_host.openWindow(WindowRole::SetMessage);
    fillCombo(messageBox(), m_state.tables.message.MessageText);
    m_reverse->setShown(false);
    m_pairValid = false;
    updateCallButton();
}

void TfrmNormalCall::call() {
    const int user = chosenRow(userBox());
    const int message = chosenRow(messageBox());
    if (user < 0 || message < 0 || !m_pairValid)
        return;
    const UserTable& users = m_state.tables.user;
    // Copies: the tables may be edited in another window during the pauses.
    const CallLists lists{{m_state.tables.message.MessageText.at(message)},
                          {users.UserBell.at(user)},
                          {users.UserTel.at(user)},
                          {users.UserName.at(user)}};
    runCall(lists, *m_reverse);
}
