/*
 * Lists the users by name, shows the number and pager type of the chosen one and hands that user
 * to the waiting window. setUpLookUp() connects the list and buttons to showChosenUser() and
 * takeChosenUser(); both read the tables afresh by the chosen row and change nothing in them.
 */
#include "calls/tfrmreferencetel.h"

#include "ui_tfrmreferencetel.h"

#include "calls/referencecaller.h"
#include "store/appstate.h"
#include "store/sjis.h"
#include "widgets/callinput.h"
#include "widgets/dialogs.h"
#include "widgets/windowhost.h"

namespace {

// Room for a name with its number and a pager type's name.
constexpr int kPanelWidth = 260;

} // namespace

TfrmReferenceTel::TfrmReferenceTel(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmReferenceTel>()), m_state(host.state()) {
    m_ui->setupUi(this);
    const LookUpForm form{
        m_ui->ListBox1, m_ui->OkBtn, m_ui->CanselBtn, {m_ui->BellNumberPanel, m_ui->BellKindPanel}};
    // The double-click flag is ignored, because OK and a double-click hand over the same thing.
    setUpLookUp(
        this, form, kPanelWidth, [this]() -> const ColumnList& { return m_state.tables.user.UserName; },
        [this] { showChosenUser(); }, [this](bool) { takeChosenUser(); });
}

TfrmReferenceTel::~TfrmReferenceTel() = default;

void TfrmReferenceTel::showChosenUser() {
    const int row = chosenRow(m_ui->ListBox1);
    if (row < 0)
        return;
    const UserTable& users = m_state.tables.user;
    const BellTable& bells = m_state.tables.bell;
    setPanelValue(m_ui->BellNumberPanel, QStringLiteral(" ") + sjis::toUnicode(users.UserTel.at(row)));
    // A pager type that has been deleted since is as good as none.
    const qsizetype bellRow = FindBellRow(bells, users.UserBell.view(row));
    if (bellRow >= 0)
        callinput::showStatus(m_ui->BellKindPanel,
                              QStringLiteral(" ") + sjis::toUnicode(bells.BellName.at(bellRow)), false);
    else
        callinput::showStatus(m_ui->BellKindPanel, QStringLiteral(" Not Select."), true);
}

void TfrmReferenceTel::takeChosenUser() {
    const int row = chosenRow(m_ui->ListBox1);
    if (row < 0)
        return;
    const UserTable& users = m_state.tables.user;
    ReferenceUser user;
    user.tel = users.UserTel.at(row);
    user.name = users.UserName.at(row);
    user.bellId = users.UserBell.at(row);
    // The row is looked up now and travels with the ID. It is negative when the user has no pager
    // type or one no longer in the table, so the receiving window has to accept that as no choice.
    user.bellRow = FindBellRow(m_state.tables.bell, user.bellId);
    // The user is handed over before accept(), so the caller's fields are filled while this dialog
    // is still open. Without a caller the choice goes nowhere.
    if (ReferenceTelCaller* caller = referenceTelCaller())
        caller->takeReferenceUser(user);
    accept();
}
