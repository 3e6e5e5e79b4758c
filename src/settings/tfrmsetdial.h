#pragma once

// The user settings window ("ユーザ設定").
//
// Two tabs over the address book: the users (UserTable) with their pager
// numbers and pager types, and the groups (GroupTable) with their ordered
// member lists, which name users by ID, so moving a user never touches a
// group. The window edits the program's tables themselves. Each opening
// reloads them from USER.ZDF and Group.ZDF; OK writes both files, Cancel
// (the button, Esc or the close box) reloads them and so discards every
// change. The pager types are only offered here, never edited.
//
// A pager number must be one the modem can dial (the engine's own dial
// rule), so a number this window accepts is a number a call really dials.
// A data file that is there but cannot be read keeps the window closed: OK
// would otherwise replace it with an empty table.

#include "widgets/listeditor.h"

#include <QByteArray>
#include <QDialog>

#include <memory>

class QComboBox;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace Ui {
class TfrmSetDial;
}

class WindowHost;
struct AppState;

class TfrmSetDial : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetDial(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmSetDial() override;

    // Cancel: reloads both tables, then closes.
    void reject() override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QListWidget* userList() const;
    QComboBox* pagerTypeBox() const;
    QListWidget* groupList() const;
    QListWidget* memberList() const;
    QPushButton* memberUpButton() const;
    QPushButton* memberDownButton() const;
    QComboBox* memberUserBox() const;
    QPushButton* memberAddButton() const;
    QPushButton* memberDeleteButton() const;
    QTabWidget* pages() const;

    void initialiseForOpening();
    bool reloadTables(const QString& whenUnreadable);
    void saveAndClose();
    void showHelp();

    // Tab "ユーザ情報".
    void fillUserTab();
    void selectUser(int line);
    void showUser(int i);
    void userEdited();
    void addOrUpdateUser();
    void deleteUser();
    bool removeFromGroups(int i);
    void moveUser(int by);
    void fillMemberChoice();

    // Tab "グループ情報".
    void fillGroupTab();
    void selectGroup(int line);
    void showGroup(int i);
    void fillMembers(int group);
    void addOrRenameGroup();
    void deleteGroup();
    void moveGroup(int by);
    void selectMember(int line);
    void showMember(int j);
    void memberChosen();
    void addOrReplaceMember();
    void deleteMember();
    void moveMember(int by);
    int currentGroup() const;

    std::unique_ptr<Ui::TfrmSetDial> m_ui;
    AppState& m_state;
    std::unique_ptr<ListEditor> m_users;
    std::unique_ptr<ListEditor> m_groups;
    std::unique_ptr<ListEditor> m_members;
    bool m_userGuard = true;
    bool m_groupGuard = true;
    bool m_memberGuard = true;
    // The last reload could not read a file: nothing may be saved.
    bool m_unreadable = false;
};
