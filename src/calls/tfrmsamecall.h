#pragma once

// The broadcast call ("同報呼出し"): one message to every member of a group
// or to several users picked from the address book. The preview converts the
// message for one pager type (the first member's, the topmost picked user's,
// or one the user chooses); the engine converts it again for each
// recipient's own type and reports, after the run, in its one not-paged box,
// those it could not page. A member that names no user, or a user whose
// pager type is not there, is left out with a box before the call starts.

#include "calls/referencecaller.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfrmSameCall;
}

class CallRunner;
class TransmitEngine;
class WindowHost;
struct AppState;

class TfrmSameCall : public QDialog, public ReferenceMessageCaller {
    Q_OBJECT
public:
    TfrmSameCall(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmSameCall() override;

    void takeReferenceMessage(const QByteArray& text, bool byDoubleClick) override;

    // Esc and the frame's close box during a run end the call as "閉じる"
    // does, so no window is gone while its call goes on.
    void reject() override;

private:
    bool groupMode() const;
    void initialise();
    void fillRecipientList();
    void modeChanged();
    void recipientsChosen();
    void bellChanged();
    void fillPhrases();
    void phraseChosen();
    void addPhrase();
    void messageEdited(const QString& text);
    void setMessageText(const QByteArray& text);
    void refresh();
    void updateCallButton();
    void lookUpMessage();
    void call();
    void hangUpAndClose();

    std::unique_ptr<Ui::TfrmSameCall> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    std::unique_ptr<CallRunner> m_runner;
    // The message as last accepted: what a refused character falls back to,
    // and what is sent, in Shift-JIS.
    QString m_messageText;
    QByteArray m_message;
};
