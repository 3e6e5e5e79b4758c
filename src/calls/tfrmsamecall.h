#pragma once

// The broadcast call ("同報呼出し"): one message to every member of a group
// or to several users picked from the address book. The preview converts the
// message for one pager type (the first member's, the topmost picked user's,
// or one the user chooses); the engine converts it again for each
// recipient's own type and reports, after the run, in its one not-paged box,
// those it could not page. A member that names no user, or a user whose
// pager type is not there, is left out with a box before the call starts.

#include "calls/referencecaller.h"
#include "widgets/callform.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Ui {
class TfrmSameCall;
}

class CallRunner;
class QComboBox;
class QPushButton;
class TransmitEngine;
class WindowHost;
struct AppState;

class TfrmSameCall : public CallDialog, public ReferenceMessageCaller {
    Q_OBJECT
public:
    TfrmSameCall(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmSameCall() override;

    void takeReferenceMessage(const QByteArray& text, bool byDoubleClick) override;

private:
    struct Form;

    bool groupMode() const;
    void initialise() override;
    void fillRecipientList();
    void modeChanged();
    void recipientsChosen();
    void bellChanged();
    void fillPhrases();
    void addPhrase();
    void refresh();
    void updateCallButton() override;
    void lookUpMessage();
    void call() override;

    std::unique_ptr<Ui::TfrmSameCall> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    std::unique_ptr<CallRunner> m_runner;
    std::unique_ptr<Form> m_form;
};
