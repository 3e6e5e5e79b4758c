#pragma once

// The edit call ("編集呼出し"): a typed pager number ("number[name]") and a
// typed message, sent with the chosen pager type. While the user types, the
// window shows the code, its length against the pager type's maximum and the
// number of transmissions; the number and message can also come from the
// look-up dialogs, whose choices this window applies itself
// (referencecaller.h). The last ten numbers and messages sent are offered in
// the two combo boxes' lists.
//
// What is typed is checked where it is typed: a character Shift-JIS cannot
// hold is refused with a box naming it, and a pager number with a character
// a modem would not dial keeps "呼出し" disabled, the status saying why.

#include "calls/referencecaller.h"
#include "widgets/callform.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Ui {
class TfrmEditCall;
}

class CallRunner;
class QComboBox;
class QPushButton;
class TransmitEngine;
class WindowHost;
struct AppState;

class TfrmEditCall : public CallDialog, public ReferenceTelCaller, public ReferenceMessageCaller {
    Q_OBJECT
public:
    TfrmEditCall(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmEditCall() override;

    void takeReferenceUser(const ReferenceUser& user) override;
    void takeReferenceMessage(const QByteArray& text, bool byDoubleClick) override;

private:
    struct Form;

    void initialise() override;
    void bellChanged();
    void addPhrase();
    void refresh();
    void updateCallButton() override;
    void showStatus();
    bool numberDials() const;
    void lookUpNumber();
    void lookUpMessage();
    void call() override;

    std::unique_ptr<Ui::TfrmEditCall> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    std::unique_ptr<CallRunner> m_runner;
    std::unique_ptr<Form> m_form;
    // The preview's status, shown unless the pager number is at fault.
    QString m_previewStatus;
    bool m_previewRed = false;
};
