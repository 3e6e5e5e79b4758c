#pragma once

// The continuous call ("連続呼出し"): up to five messages, one per tab, sent
// one after another to one pager. Each tab has its own fixed phrases,
// preview and status; a message whose code would need more than one
// transmission is "OVER" and blocks the call, since every message here goes
// out as one transmission. The messages are handed to the engine in tab
// order, empty tabs skipped. The reverse box reverses the pieces within one
// message, as it does in every call window; with single-transmission
// messages it changes nothing, and the messages keep their tab order.
//
// A pager-type change re-converts the five tabs and shows the box of a
// pager type without a table once, not once per tab.

#include "calls/referencecaller.h"
#include "widgets/callform.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace Ui {
class TfrmContinueCall;
}

class CallRunner;
class QComboBox;
class QLabel;
class QPushButton;
class TransmitEngine;
class WindowHost;
struct AppState;

class TfrmContinueCall : public CallDialog, public ReferenceTelCaller {
    Q_OBJECT
public:
    static constexpr int kTabs = 5;

    TfrmContinueCall(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmContinueCall() override;

    void takeReferenceUser(const ReferenceUser& user) override;

private:
    // One tab's parts: its message, its fixed phrases, its preview.
    struct Tab : ReferenceMessageCaller {
        TfrmContinueCall* window = nullptr;
        std::optional<TypedField> message;
        std::optional<PhraseAdder> phrases;
        std::optional<PreviewPanel> preview;
        QPushButton* reference = nullptr;
        void takeReferenceMessage(const QByteArray& chosen, bool byDoubleClick) override;
    };

    // The numbered controls by what they are.
    QPushButton* numberLookUpButton() const;

    void initialise() override;
    void bellChanged();
    void addPhrase(Tab& tab);
    // Every tab's preview, then the box of a missing table once.
    void refreshAll();
    // One tab's preview, the box of a missing table first.
    void refresh(Tab& tab);
    callinput::Preview previewOf(const Tab& tab) const;
    void showPreview(Tab& tab, const callinput::Preview& preview);
    void fillPhrases();
    void updateCallButton() override;
    void lookUpNumber();
    void lookUpMessage(Tab& tab);
    void call() override;

    std::unique_ptr<Ui::TfrmContinueCall> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    std::unique_ptr<CallRunner> m_runner;
    std::array<Tab, kTabs> m_tabs;
    std::unique_ptr<TypedField> m_number;
    std::unique_ptr<ReverseBox> m_reverse;
};
