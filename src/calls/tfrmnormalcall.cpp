/*
 * Sends a stored message to a stored user. A choice in either list starts a check: checkUser()
 * looks for the user's pager type, and once both lists have a choice checkPair() converts the
 * message for it. The outcome is kept in m_pairValid, which updateCallButton() and call() rely on,
 * so code that refills a list or drops a choice has to reset it.
 */
#include "calls/tfrmnormalcall.h"

#include "ui_tfrmnormalcall.h"

#include "convert/converter.h"
#include "store/appstate.h"
#include "store/sjis.h"
#include "widgets/callform.h"
#include "widgets/callrunner.h"
#include "widgets/dialogs.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"
#include "widgets/windowhost.h"

#include <QSignalBlocker>

namespace {

constexpr int kHelpContext = 2;
// Room for a long user name or message.
constexpr int kListWidth = 280;

// Unblocked, the index change would enter checkUser() or checkMessage() again from inside the
// check that refused the choice.
void unchoose(QComboBox* combo) {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(-1);
}

} // namespace

struct TfrmNormalCall::Form {
    explicit Form(Ui::TfrmNormalCall& widgets) : ui(widgets), reverse(widgets.CheckBox1) {}

    // The numbered controls by what they are.
    QComboBox* userBox() const { return ui.ComboBox1; }
    QComboBox* messageBox() const { return ui.ComboBox2; }
    QPushButton* editUsersButton() const { return ui.Button3; }
    QPushButton* editMessagesButton() const { return ui.Button4; }
    QPushButton* closeButton() const { return ui.Button2; }

    Ui::TfrmNormalCall& ui;
    ReverseBox reverse;
};

TfrmNormalCall::TfrmNormalCall(WindowHost& host, QWidget* parent)
    : CallDialog(parent), m_ui(std::make_unique<Ui::TfrmNormalCall>()), m_host(host), m_state(host.state()),
      m_runner(std::make_unique<CallRunner>(CallMode::Normal, host)) {
    m_ui->setupUi(this);
    // Has to follow setupUi(), which creates the widgets that Form and its ReverseBox take.
    m_form = std::make_unique<Form>(*m_ui);
    setInputWidth({m_form->userBox(), m_form->messageBox()}, kListWidth);

    connect(m_form->userBox(), &QComboBox::currentIndexChanged, this, &TfrmNormalCall::checkUser);
    connect(m_form->messageBox(), &QComboBox::currentIndexChanged, this, &TfrmNormalCall::checkMessage);
    connect(m_form->editUsersButton(), &QPushButton::clicked, this,
            [this] { editList(WindowRole::SetDial, m_form->userBox(), m_state.tables.user.UserName); });
    connect(m_form->editMessagesButton(), &QPushButton::clicked, this, [this] {
        editList(WindowRole::SetMessage, m_form->messageBox(), m_state.tables.message.MessageText);
    });
    setUpCall(m_runner.get(), m_ui->CallBtn, m_form->closeButton(), m_ui->HelpBtn, kHelpContext);
}

TfrmNormalCall::~TfrmNormalCall() = default;

void TfrmNormalCall::initialise() {
    m_form->reverse.setShown(false);
    fillCombo(m_form->userBox(), m_state.tables.user.UserName);
    fillCombo(m_form->messageBox(), m_state.tables.message.MessageText);
    // Reset after the lists are filled, so that a pair checked earlier does not count for the new
    // rows.
    m_pairValid = false;
    updateCallButton();
}

void TfrmNormalCall::checkUser() {
    const int user = chosenRow(m_form->userBox());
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
        // Only the user is dropped. The message stays chosen, and the next user picked is checked
        // against it at once.
        unchoose(m_form->userBox());
        m_pairValid = false;
        updateCallButton();
        return;
    }
    if (chosenRow(m_form->messageBox()) < 0)
        return;
    checkPair();
}

// A message alone cannot be converted, as the pager type comes from the user. If it is chosen
// first, checkUser() makes the check later.
void TfrmNormalCall::checkMessage() {
    if (chosenRow(m_form->userBox()) < 0 || chosenRow(m_form->messageBox()) < 0)
        return;
    checkPair();
}

// Both lists must have a choice, because the rows are used as table indices without a check; the
// two callers see to that.
bool TfrmNormalCall::checkPair() {
    const int user = chosenRow(m_form->userBox());
    const int message = chosenRow(m_form->messageBox());
    const QByteArray text = m_state.tables.message.MessageText.at(message);
    const Conversion conversion =
        ConvertMessageWithCount(m_state.tables, m_state.tables.user.UserBell.at(user), text);
    ShowConversionBox(conversion.failure);
    // The converter reports text it cannot convert by this word in place of a code. The message's
    // choice is dropped and the user's kept, so another message can be tried for the same user.
    if (conversion.code == "ERROR") {
        ShowMessage(BoxKind::Error,
                    QString::fromUtf8("選択されたメッセージ [%1] は変換出来ない文字が含まれています。")
                        .arg(sjis::toUnicode(text)));
        unchoose(m_form->messageBox());
        m_pairValid = false;
        updateCallButton();
        return false;
    }
    // The box is offered only for a code with a slash in it: shown for "12/34", hidden for "1234".
    m_form->reverse.setShown(conversion.code.contains('/'));
    m_pairValid = true;
    updateCallButton();
    return true;
}

// Uses the stored outcome instead of converting again, so it can be called freely without raising
// a box. The runner is asked too, which keeps a second call from starting during the first.
void TfrmNormalCall::updateCallButton() {
    const bool chosen = chosenRow(m_form->userBox()) >= 0 && chosenRow(m_form->messageBox()) >= 0;
    m_ui->CallBtn->setEnabled(chosen && m_pairValid && !m_runner->isRunning());
}

// The column is a reference to the table itself, so the refill shows the rows as the editor left
// them. The other list is not refilled, but its choice counts again only after a new check, since
// the pair is no longer valid.
void TfrmNormalCall::editList(WindowRole role, QComboBox* combo, const ColumnList& column) {
    m_host.openWindow(role);
    fillCombo(combo, column);
    m_form->reverse.setShown(false);
    m_pairValid = false;
    updateCallButton();
}

// A row in a list is used as the row in its table, here and in the checks, so the lists must keep
// the order of the tables. The four lists of the call hold one entry each: message, pager type,
// number and name.
void TfrmNormalCall::call() {
    const int user = chosenRow(m_form->userBox());
    const int message = chosenRow(m_form->messageBox());
    if (user < 0 || message < 0 || !m_pairValid)
        return;
    const UserTable& users = m_state.tables.user;
    // Copies: the tables may be edited in another window during the pauses.
    const CallLists lists{{m_state.tables.message.MessageText.at(message)},
                          {users.UserBell.at(user)},
                          {users.UserTel.at(user)},
                          {users.UserName.at(user)}};
    runCall(lists, m_form->reverse);
}
