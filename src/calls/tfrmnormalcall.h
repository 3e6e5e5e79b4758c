#pragma once

// The normal call ("通常呼出し"): a user of the address book and a stored
// message, sent with the user's pager type. Nothing is typed. A user without
// a pager type and a message that does not convert for the chosen user are
// refused the moment they are chosen, so "呼出し" is only ever enabled for a
// pair that can be sent. The call goes through the one call runner; "閉じる"
// through its hang-up, and the window stays open when that hang-up fails.

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmNormalCall;
}

class CallRunner;
class TransmitEngine;
class WindowHost;
struct AppState;

class TfrmNormalCall : public QDialog {
    Q_OBJECT
public:
    TfrmNormalCall(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmNormalCall() override;

    // Esc and the frame's close box during a run end the call as "閉じる"
    // does, so no window is gone while its call goes on.
    void reject() override;

private:
    void initialise();
    void checkUser();
    void checkMessage();
    // Converts the chosen message for the chosen user's pager type; false
    // (after the box, with the message's choice removed) when it does not
    // convert.
    bool checkPair();
    void updateCallButton();
    void setReverseVisible(bool visible);
    void editUsers();
    void editMessages();
    void call();
    void hangUpAndClose();

    std::unique_ptr<Ui::TfrmNormalCall> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    std::unique_ptr<CallRunner> m_runner;
    bool m_pairValid = false;
};
