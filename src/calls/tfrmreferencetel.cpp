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
    m_ui->ListBox1->setFont(fixedPitchFont());
    // A long text is cut at the panel's edge instead of stretching the
    // fixed-size window.
    for (QLabel* panel : {m_ui->BellNumberPanel, m_ui->BellKindPanel})
        panel->setFixedWidth(kPanelWidth);
    // A mouse click makes the row current before it selects it: only the
    // selection says a user has been chosen, by a click or an arrow key.
    connect(m_ui->ListBox1, &QListWidget::itemSelectionChanged, this, &TfrmReferenceTel::showChosenUser);
    connect(m_ui->ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmReferenceTel::takeChosenUser);
    connect(m_ui->OkBtn, &QPushButton::clicked, this, &TfrmReferenceTel::takeChosenUser);
    connect(m_ui->CanselBtn, &QPushButton::clicked, this, &QDialog::reject);
    onEachOpening(this, [this] { fill(); });
    fixSizeAndCentre(this);
}

TfrmReferenceTel::~TfrmReferenceTel() = default;

void TfrmReferenceTel::fill() {
    setPanelValue(m_ui->BellNumberPanel, {});
    setPanelValue(m_ui->BellKindPanel, {});
    fillList(m_ui->ListBox1, m_state.tables.user.UserName);
}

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
    user.bellRow = FindBellRow(m_state.tables.bell, user.bellId);
    if (ReferenceTelCaller* caller = referenceTelCaller())
        caller->takeReferenceUser(user);
    accept();
}
