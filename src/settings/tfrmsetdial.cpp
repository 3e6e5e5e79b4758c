#include "settings/tfrmsetdial.h"

#include "settings/editedfiles.h"

#include "ui_tfrmsetdial.h"

#include "modem/dialstring.h"
#include "store/appstate.h"
#include "widgets/windowhost.h"
#include "store/datasets.h"
#include "store/sjis.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"

#include <QMetaObject>
#include <QSignalBlocker>

#include <array>

namespace {

// Reloading and saving both take this list, so the two tables are handled as a pair: groups refer
// to users by ID and would not match a user table from another state. The pager types are only
// read here, so they are not in it.
const QList<DataFile> kFiles = {DataFile::User, DataFile::Group};

// Help topics of the two tabs, in tab order.
constexpr std::array<int, 2> kHelpContexts = {9, 18};

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Sets a choice without emitting currentIndexChanged, which for ComboBox2 would run memberChosen
// as if the user had picked something. An index of -1 leaves nothing chosen.
void setChoice(QComboBox* combo, int index) {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index);
}

} // namespace

TfrmSetDial::TfrmSetDial(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSetDial>()), m_state(host.state()) {
    m_ui->setupUi(this);
    Ui::TfrmSetDial& ui = *m_ui;

    m_users =
        std::make_unique<ListEditor>(userList(), ui.UserUpBtn, ui.UserDownBtn, u8("【新規ユーザ名称】"));
    m_groups =
        std::make_unique<ListEditor>(groupList(), ui.GroupUpBtn, ui.GroupDownBtn, u8("【新規グループ名称】"));
    m_members = std::make_unique<ListEditor>(memberList(), memberUpButton(), memberDownButton(),
                                             u8("【新規グループユーザ】"));

    for (QListWidget* list : {userList(), groupList(), memberList()})
        list->setMinimumSize(200, 240);
    // The size is fixed before any names are in the choices: it must not
    // depend on what they will hold.
    for (QComboBox* combo : {pagerTypeBox(), memberUserBox()}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(24);
    }
    for (QPushButton* arrow :
         {ui.UserUpBtn, ui.UserDownBtn, ui.GroupUpBtn, ui.GroupDownBtn, memberUpButton(), memberDownButton()})
        arrow->setFixedWidth(arrow->sizeHint().height() + 12);
    for (QLineEdit* field : {ui.UserNameEdit, ui.UserTelEdit, ui.GroupNameEdit})
        refuseUnstorableInput(field);

    m_users->onLineChosen(this, m_userGuard, [this](int line) { selectUser(line); });
    connect(ui.UserUpBtn, &QPushButton::clicked, this, [this] { moveUser(-1); });
    connect(ui.UserDownBtn, &QPushButton::clicked, this, [this] { moveUser(+1); });
    connect(ui.UserNameEdit, &QLineEdit::textChanged, this, &TfrmSetDial::userEdited);
    connect(ui.UserTelEdit, &QLineEdit::textChanged, this, &TfrmSetDial::userEdited);
    connect(pagerTypeBox(), &QComboBox::currentIndexChanged, this, &TfrmSetDial::userEdited);
    connect(ui.UserAddReNewBtn, &QPushButton::clicked, this, &TfrmSetDial::addOrUpdateUser);
    connect(ui.UserDelBtn, &QPushButton::clicked, this, &TfrmSetDial::deleteUser);

    m_groups->onLineChosen(this, m_groupGuard, [this](int line) { selectGroup(line); });
    connect(ui.GroupUpBtn, &QPushButton::clicked, this, [this] { moveGroup(-1); });
    connect(ui.GroupDownBtn, &QPushButton::clicked, this, [this] { moveGroup(+1); });
    connect(ui.GroupNameEdit, &QLineEdit::textChanged, this, [this] {
        if (m_groupGuard && m_groups->onRow())
            m_ui->GroupAddReNewBtn->setEnabled(true);
    });
    connect(ui.GroupAddReNewBtn, &QPushButton::clicked, this, &TfrmSetDial::addOrRenameGroup);
    connect(ui.GroupDelBtn, &QPushButton::clicked, this, &TfrmSetDial::deleteGroup);
    m_members->onLineChosen(this, m_memberGuard, [this](int line) { selectMember(line); });
    connect(memberUpButton(), &QPushButton::clicked, this, [this] { moveMember(-1); });
    connect(memberDownButton(), &QPushButton::clicked, this, [this] { moveMember(+1); });
    connect(memberUserBox(), &QComboBox::currentIndexChanged, this, &TfrmSetDial::memberChosen);
    connect(memberAddButton(), &QPushButton::clicked, this, &TfrmSetDial::addOrReplaceMember);
    connect(memberDeleteButton(), &QPushButton::clicked, this, &TfrmSetDial::deleteMember);

    connect(ui.OKBtn, &QPushButton::clicked, this, &TfrmSetDial::saveAndClose);
    connect(ui.CancelBtn, &QPushButton::clicked, this, &TfrmSetDial::reject);
    connect(ui.HelpBtn, &QPushButton::clicked, this, &TfrmSetDial::showHelp);

    onEachOpening(this, [this] { initialiseForOpening(); });
    fixSizeAndCentre(this);
}

// Defined here because the unique_ptr needs the complete Ui::TfrmSetDial to delete it, and
// ui_tfrmsetdial.h supplies that.
TfrmSetDial::~TfrmSetDial() = default;

// ---- the window as a whole ---------------------------------------------------

void TfrmSetDial::initialiseForOpening() {
    pages()->setCurrentIndex(0);
    const bool readable = reloadTables(unreadableAtOpening(u8("ユーザ設定")));
    fillUserTab();
    fillGroupTab();
    // The style's own sizes are only known once the window is polished for
    // its first showing; the size stays the same from then on.
    fixSizeAndCentre(this);
    if (!readable)
        closeOnceOpened(this);
}

bool TfrmSetDial::reloadTables(const QString& whenUnreadable) {
    m_unreadable = !reloadEditedFiles(m_state, kFiles, whenUnreadable);
    return !m_unreadable;
}

void TfrmSetDial::saveAndClose() {
    if (m_unreadable)
        return;
    // A file that cannot be written keeps the window open with everything
    // the user entered.
    if (!saveEditedFiles(m_state, kFiles))
        return;
    accept();
}

// QDialog sends Esc and the close box here as well as the Cancel button, so each of them undoes
// the edits. The reload comes before the close, and the window closes even when it fails.
void TfrmSetDial::reject() {
    reloadTables(unreadableAfterCancel(u8("ユーザ設定")));
    QDialog::reject();
}

void TfrmSetDial::showHelp() {
    const int tab = pages()->currentIndex();
    if (tab >= 0 && tab < int(kHelpContexts.size()))
        ShowHelpContext(kHelpContexts[std::size_t(tab)]);
}

// ---- tab "ユーザ情報" -----------------------------------------------------------

void TfrmSetDial::fillUserTab() {
    const FillGuard quiet(m_userGuard);
    Ui::TfrmSetDial& ui = *m_ui;
    const Tables& t = m_state.tables;
    QStringList names;
    for (qsizetype i = 0; i < t.user.rowCount(); ++i)
        names.append(sjis::toUnicode(t.user.UserName.at(i)));
    m_users->fill(names);
    for (QLineEdit* field : {ui.UserNameEdit, ui.UserTelEdit}) {
        field->clear();
        field->setEnabled(false);
    }
    // Each pager type carries the ID a user stores: that of the first pager
    // type of its name, so two of one name store the same.
    {
        const QSignalBlocker quietBox(pagerTypeBox());
        pagerTypeBox()->clear();
        for (qsizetype b = 0; b < t.bell.rowCount(); ++b)
            pagerTypeBox()->addItem(sjis::toUnicode(t.bell.BellName.at(b)),
                                    BellIdOfName(t.bell, t.bell.BellName.view(b)));
        pagerTypeBox()->setCurrentIndex(-1);
    }
    pagerTypeBox()->setEnabled(false);
    ui.UserAddReNewBtn->setEnabled(false);
    ui.UserDelBtn->setEnabled(false);
}

// A negative line means that none is current; the fields then keep what they show.
void TfrmSetDial::selectUser(int line) {
    if (line < 0)
        return;
    const FillGuard quiet(m_userGuard);
    showUser(line);
}

void TfrmSetDial::showUser(int i) {
    Ui::TfrmSetDial& ui = *m_ui;
    const UserTable& user = m_state.tables.user;
    m_users->updateArrows();
    const bool placeholder = i >= m_users->rowCount();
    ui.UserAddReNewBtn->setEnabled(placeholder);
    ui.UserDelBtn->setEnabled(!placeholder);
    ui.UserNameEdit->setText(placeholder ? QString() : sjis::toUnicode(user.UserName.at(i)));
    ui.UserTelEdit->setText(placeholder ? QString() : sjis::toUnicode(user.UserTel.at(i)));
    pagerTypeBox()->setCurrentIndex(
        placeholder ? -1 : int(FindBellRow(m_state.tables.bell, user.UserBell.view(i))));
    for (QWidget* control : {static_cast<QWidget*>(ui.UserNameEdit), static_cast<QWidget*>(ui.UserTelEdit),
                             static_cast<QWidget*>(pagerTypeBox())})
        control->setEnabled(true);
    if (placeholder)
        ui.UserNameEdit->setFocus();
}

// Acts only on an existing row and only outside a fill. On the placeholder line showUser has
// enabled the button already.
void TfrmSetDial::userEdited() {
    if (m_userGuard && m_users->onRow())
        m_ui->UserAddReNewBtn->setEnabled(true);
}

void TfrmSetDial::addOrUpdateUser() {
    Ui::TfrmSetDial& ui = *m_ui;
    const int i = m_users->current();
    if (i < 0)
        return;
    if (ui.UserTelEdit->text().isEmpty()) {
        ShowMessage(BoxKind::Error, u8("ポケベル番号が入力されていません。"));
        ui.UserTelEdit->setFocus();
        return;
    }
    QByteArray tel;
    if (!typedBytes(ui.UserTelEdit->text(), tel)) {
        ui.UserTelEdit->setFocus();
        return;
    }
    // The engine refuses to dial what a modem would not read as a number (a
    // ";" would end the dial command early); a user is never stored with one.
    if (const auto fault = dialstring::checkNumber(tel)) {
        ShowMessage(BoxKind::Error, fault->message);
        qsizetype length = 0;
        const qsizetype bad = dialstring::firstBadChar(tel, &length);
        ui.UserTelEdit->setFocus();
        if (bad >= 0)
            ui.UserTelEdit->setSelection(int(sjis::toUnicode(tel.left(bad)).size()),
                                         int(sjis::toUnicode(tel.mid(bad, length)).size()));
        return;
    }
    if (pagerTypeBox()->currentIndex() < 0) {
        ShowMessage(BoxKind::Error, u8("ポケベル種類が選択されていません。"));
        pagerTypeBox()->setFocus();
        return;
    }
    const bool add = i >= m_users->rowCount();
    if (add && ui.UserNameEdit->text().isEmpty())
        return;
    QByteArray name;
    if (!typedBytes(ui.UserNameEdit->text(), name)) {
        ui.UserNameEdit->setFocus();
        return;
    }
    const QByteArray bell = pagerTypeBox()->currentData().toByteArray();

    UserTable& user = m_state.tables.user;
    if (add) {
        const FillGuard quiet(m_userGuard);
        user.appendRow({NextId(user.UserId), name, tel, bell});
        // The arrows keep their state until the next selection.
        m_users->select(m_users->appendLine(sjis::toUnicode(name)));
        ui.UserDelBtn->setEnabled(true);
    } else {
        // The name as typed, even empty.
        user.UserName.set(i, name);
        user.UserTel.set(i, tel);
        user.UserBell.set(i, bell);
        m_users->setLine(i, sjis::toUnicode(name));
        m_users->select(i);
    }
    ui.UserAddReNewBtn->setEnabled(false);
    fillMemberChoice();
}

void TfrmSetDial::deleteUser() {
    const int i = m_users->current();
    if (i < 0 || i >= m_users->rowCount())
        return;
    const FillGuard quiet(m_userGuard);
    if (!removeFromGroups(i))
        return;
    m_users->removeLine(i);
    m_state.tables.user.deleteRow(i);
    m_users->select(i);
    showUser(i);
    fillMemberChoice();
}

// Takes user i out of every group that has it (each occurrence), after
// asking; false when the user stopped. Only in memory: OK writes Group.ZDF.
bool TfrmSetDial::removeFromGroups(int i) {
    Tables& t = m_state.tables;
    const QByteArray id = t.user.UserId.at(i);
    QList<qsizetype> groups;
    for (qsizetype g = 0; g < t.group.rowCount(); ++g)
        if (t.group.GroupUser.at(g).indexOf(id) >= 0)
            groups.append(g);
    if (groups.isEmpty())
        return true;
    const QString name = sjis::toUnicode(t.user.UserName.at(i));
    const QString question =
        (groups.size() == 1 ? u8("ユーザ [ %1 ] は グループ [ %2 ] に登録されています。")
                                  .arg(name, sjis::toUnicode(t.group.GroupName.at(groups.first())))
                            : u8("ユーザ [ %1 ] は %2 種類のグループに登録されています。")
                                  .arg(name, QString::number(groups.size()))) +
        u8("\r同時にグループからの削除も行ってもいいですか？");
    if (ShowMessage(BoxKind::Warning, question, BoxButtons::OkCancel) != BoxAnswer::Ok)
        return false;
    for (const qsizetype g : groups) {
        ColumnList& members = t.group.GroupUser[g];
        for (qsizetype k = members.count() - 1; k >= 0; --k)
            if (members.view(k) == id)
                members.remove(k);
    }
    return true;
}

void TfrmSetDial::moveUser(int by) {
    const int i = m_users->current();
    const int to = i + by;
    if (i < 0 || to < 0 || i >= m_users->rowCount() || to >= m_users->rowCount())
        return;
    const FillGuard quiet(m_userGuard);
    m_state.tables.user.exchangeRows(i, to);
    m_users->exchangeLines(i, to);
    m_users->select(to);
    showUser(to);
    fillMemberChoice();
}

// The member choice lists the users in table order, position k being user
// row k. The member lines show user names too, so a group on show is listed
// again with the users as they are now; its member line is chosen anew.
void TfrmSetDial::fillMemberChoice() {
    const FillGuard groupQuiet(m_groupGuard);
    const FillGuard memberQuiet(m_memberGuard);
    fillCombo(memberUserBox(), m_state.tables.user.UserName);
    const int g = currentGroup();
    if (g < 0)
        return;
    fillMembers(g);
    memberUserBox()->setEnabled(false);
    for (QPushButton* button : {memberAddButton(), memberDeleteButton()})
        button->setEnabled(false);
}

// ---- tab "グループ情報" ---------------------------------------------------------

int TfrmSetDial::currentGroup() const {
    // Gives -1 both when no line is chosen and on the placeholder. The member methods rely on this
    // to do nothing until the group has a row to hold its members.
    return m_groups->onRow() ? m_groups->current() : -1;
}

void TfrmSetDial::fillGroupTab() {
    const FillGuard groupQuiet(m_groupGuard);
    const FillGuard memberQuiet(m_memberGuard);
    Ui::TfrmSetDial& ui = *m_ui;
    const GroupTable& group = m_state.tables.group;
    QStringList names;
    for (qsizetype g = 0; g < group.rowCount(); ++g)
        names.append(sjis::toUnicode(group.GroupName.at(g)));
    m_groups->fill(names);
    m_members->clear();
    fillCombo(memberUserBox(), m_state.tables.user.UserName);
    memberUserBox()->setEnabled(false);
    ui.GroupNameEdit->clear();
    ui.GroupNameEdit->setEnabled(false);
    for (QPushButton* button : {ui.GroupAddReNewBtn, ui.GroupDelBtn, memberAddButton(), memberDeleteButton()})
        button->setEnabled(false);
}

void TfrmSetDial::selectGroup(int line) {
    if (line < 0)
        return;
    // The member guard is needed too, since a change of group also resets the member list and its
    // choice.
    const FillGuard groupQuiet(m_groupGuard);
    const FillGuard memberQuiet(m_memberGuard);
    showGroup(line);
    fillMembers(line);
}

// Everything the selection of group line i shows, but the members.
void TfrmSetDial::showGroup(int i) {
    Ui::TfrmSetDial& ui = *m_ui;
    m_groups->updateArrows();
    const bool placeholder = i >= m_groups->rowCount();
    ui.GroupAddReNewBtn->setEnabled(placeholder);
    ui.GroupDelBtn->setEnabled(!placeholder);
    ui.GroupNameEdit->setText(placeholder ? QString()
                                          : sjis::toUnicode(m_state.tables.group.GroupName.at(i)));
    setChoice(memberUserBox(), -1);
    memberUserBox()->setEnabled(false);
    m_members->disableArrows();
    memberAddButton()->setEnabled(false);
    memberDeleteButton()->setEnabled(false);
    ui.GroupNameEdit->setEnabled(true);
    if (placeholder)
        ui.GroupNameEdit->setFocus();
}

void TfrmSetDial::fillMembers(int group) {
    const Tables& t = m_state.tables;
    if (group < 0 || group >= t.group.rowCount()) {
        m_members->clear();
        return;
    }
    QStringList names;
    for (const QByteArray& id : t.group.GroupUser.at(group)) {
        const qsizetype row = FindUserRow(t.user, id);
        // A member whose user is not in USER.ZDF (a hand-edited file) shows
        // its ID, so the line can still be told apart and removed.
        names.append(row >= 0 ? sjis::toUnicode(t.user.UserName.at(row))
                              : u8("(ID %1)").arg(sjis::toUnicode(id)));
    }
    m_members->fill(names);
}

void TfrmSetDial::addOrRenameGroup() {
    Ui::TfrmSetDial& ui = *m_ui;
    const int i = m_groups->current();
    if (i < 0)
        return;
    QByteArray name;
    if (!typedBytes(ui.GroupNameEdit->text(), name))
        return;
    GroupTable& group = m_state.tables.group;
    if (i < m_groups->rowCount()) {
        // Any name is accepted on a rename, the empty one included.
        group.GroupName.set(i, name);
        m_groups->setLine(i, sjis::toUnicode(name));
        m_groups->select(i);
        ui.GroupAddReNewBtn->setEnabled(false);
        return;
    }
    if (name.isEmpty())
        return;
    // No limit of 21 groups: the member lists grow with the table.
    const FillGuard groupQuiet(m_groupGuard);
    const FillGuard memberQuiet(m_memberGuard);
    const int line = m_groups->appendLine(sjis::toUnicode(name));
    group.appendRow({NextId(group.GroupId), name});
    m_groups->select(line);
    showGroup(line);
    fillMembers(line);
}

void TfrmSetDial::deleteGroup() {
    const int i = currentGroup();
    if (i < 0)
        return;
    const FillGuard groupQuiet(m_groupGuard);
    const FillGuard memberQuiet(m_memberGuard);
    // Its member list goes with its row; the later groups' lists move up
    // with theirs.
    m_groups->removeLine(i);
    m_state.tables.group.deleteRow(i);
    m_groups->select(i);
    showGroup(i);
    fillMembers(i);
}

void TfrmSetDial::moveGroup(int by) {
    const int i = currentGroup();
    const int to = i + by;
    if (i < 0 || to < 0 || to >= m_groups->rowCount())
        return;
    const FillGuard groupQuiet(m_groupGuard);
    const FillGuard memberQuiet(m_memberGuard);
    m_state.tables.group.exchangeRows(i, to);
    m_groups->exchangeLines(i, to);
    m_groups->select(to);
    showGroup(to);
    // Still the moved group's members, listed anew so that no member line
    // is current after the group's own selection.
    fillMembers(to);
}

void TfrmSetDial::selectMember(int line) {
    if (line < 0 || currentGroup() < 0)
        return;
    const FillGuard memberQuiet(m_memberGuard);
    showMember(line);
}

void TfrmSetDial::showMember(int j) {
    const int g = currentGroup();
    m_members->updateArrows();
    const bool placeholder = j >= m_members->rowCount();
    memberAddButton()->setEnabled(placeholder);
    memberDeleteButton()->setEnabled(!placeholder);
    const Tables& t = m_state.tables;
    setChoice(memberUserBox(), placeholder ? -1 : int(FindUserRow(t.user, t.group.GroupUser.at(g).view(j))));
    memberUserBox()->setEnabled(true);
}

void TfrmSetDial::memberChosen() {
    if (m_memberGuard && currentGroup() >= 0 && m_members->onRow())
        memberAddButton()->setEnabled(true);
}

void TfrmSetDial::addOrReplaceMember() {
    const int g = currentGroup();
    const int j = m_members->current();
    const int k = chosenRow(memberUserBox());
    if (g < 0 || j < 0 || k < 0)
        return;
    const Tables& t = m_state.tables;
    const QByteArray id = t.user.UserId.at(k);
    const QString name = sjis::toUnicode(t.user.UserName.at(k));
    ColumnList& members = m_state.tables.group.GroupUser[g];
    // A user already in the group is taken again: a broadcast then calls
    // that pager twice, as the list says.
    if (j >= m_members->rowCount()) {
        members.append(id);
        m_members->select(m_members->appendLine(name));
        memberDeleteButton()->setEnabled(true);
    } else {
        members.set(j, id);
        m_members->setLine(j, name);
        m_members->select(j);
    }
    memberAddButton()->setEnabled(false);
}

void TfrmSetDial::deleteMember() {
    const int g = currentGroup();
    const int j = m_members->current();
    if (g < 0 || j < 0 || j >= m_members->rowCount())
        return;
    const FillGuard memberQuiet(m_memberGuard);
    m_state.tables.group.GroupUser[g].remove(j);
    m_members->removeLine(j);
    m_members->select(j);
    showMember(j);
}

void TfrmSetDial::moveMember(int by) {
    const int g = currentGroup();
    const int j = m_members->current();
    const int to = j + by;
    if (g < 0 || j < 0 || to < 0 || j >= m_members->rowCount() || to >= m_members->rowCount())
        return;
    const FillGuard memberQuiet(m_memberGuard);
    m_state.tables.group.GroupUser[g].exchange(j, to);
    m_members->exchangeLines(j, to);
    m_members->select(to);
    showMember(to);
}

QListWidget* TfrmSetDial::userList() const {
    return m_ui->ListBox1;
}

QComboBox* TfrmSetDial::pagerTypeBox() const {
    return m_ui->ComboBox1;
}

QListWidget* TfrmSetDial::groupList() const {
    return m_ui->ListBox2;
}

QListWidget* TfrmSetDial::memberList() const {
    return m_ui->ListBox3;
}

QPushButton* TfrmSetDial::memberUpButton() const {
    return m_ui->GroupUpBtn2;
}

QPushButton* TfrmSetDial::memberDownButton() const {
    return m_ui->GroupDownBtn2;
}

QComboBox* TfrmSetDial::memberUserBox() const {
    return m_ui->ComboBox2;
}

QPushButton* TfrmSetDial::memberAddButton() const {
    return m_ui->GroupAddReNewBtn2;
}

QPushButton* TfrmSetDial::memberDeleteButton() const {
    return m_ui->GroupDelBtn2;
}

QTabWidget* TfrmSetDial::pages() const {
    return m_ui->PageControl1;
}
