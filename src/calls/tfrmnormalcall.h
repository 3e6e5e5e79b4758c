#pragma once

// The normal call ("通常呼出し"): a user of the address book and a stored
// message, sent with the user's pager type. Nothing is typed. A user without
// a pager type and a message that does not convert for the chosen user are
// refused the moment they are chosen, so "呼出し" is only ever enabled for a
// pair that can be sent. The call goes through the one call runner; "閉じる"
// through its hang-up, and the window stays open when that hang-up fails.

#include "widgets/callform.h"
#include "widgets/windowhost.h"

#include <memory>

namespace Ui {
class TfrmNormalCall;
}

class CallRunner;
class ColumnList;
class QComboBox;
class QPushButton;
class TransmitEngine;
class WindowHost;
struct AppState;

class TfrmNormalCall : public CallDialog {
    Q_OBJECT
public:
    TfrmNormalCall(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmNormalCall() override;

private:
    struct Form;

    void initialise() override;
    void checkUser();
    void checkMessage();
    // Converts the chosen message for the chosen user's pager type; false
    // (after the box, with the message's choice removed) when it does not
    // convert.
    bool checkPair();
    void updateCallButton() override;
    // "設定" beside a list: the list's editor, then the list filled again
    // and nothing chosen in it.
    void editList(WindowRole role, QComboBox* combo, const ColumnList& column);
    void call() override;

    std::unique_ptr<Ui::TfrmNormalCall> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    std::unique_ptr<CallRunner> m_runner;
    std::unique_ptr<Form> m_form;
    bool m_pairValid = false;
};
