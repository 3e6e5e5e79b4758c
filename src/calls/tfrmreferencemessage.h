#pragma once

// The message look-up ("メッセージ参照"): the stored messages, each previewed
// for the pager type stored with it; OK (or a double-click) hands the text to
// the window that opened it (referencecaller.h).

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmReferenceMessage;
}

class WindowHost;
struct AppState;

class TfrmReferenceMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReferenceMessage(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmReferenceMessage() override;

private:
    void previewChosenMessage();
    void takeChosenMessage(bool byDoubleClick);

    std::unique_ptr<Ui::TfrmReferenceMessage> m_ui;
    AppState& m_state;
};
