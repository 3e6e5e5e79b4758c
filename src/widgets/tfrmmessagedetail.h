#pragma once

// The progress window of a transmission ("メッセージ送信中").
//
// Created once and kept for the whole run of the program; callers show it
// modelessly before a run and close it afterwards when the options say so.
// It shows what the engine reports whether it is visible or not, and its
// buttons act on the engine's shared state: "中断" stops the run and closes
// the window, "ﾘﾄﾗｲ" stops it for a retry and keeps the window, "＋" / "－"
// move the end of the wait in progress by a second, "閉じる" (enabled only
// when a run has finished) hangs up and closes, or stays open with the
// port's error when the hang-up cannot be written. Each opening of the
// window disables "閉じる" until a run has finished; activating it again
// does not. The frame's close box and Esc only hide the window: the run
// goes on.

#include "modem/engine.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmMessageDetail;
}

class WindowHost;

class TfrmMessageDetail : public QDialog, public TransmitObserver {
    Q_OBJECT
public:
    // Shows the runs of the host's engine.
    explicit TfrmMessageDetail(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmMessageDetail() override;

    // Shows the window (not modal) above caller. A modal call window blocks
    // every window but its own children, so the window becomes caller's
    // child for as long as that caller uses it.
    void showFor(QWidget* caller);

    void showRecipient(const QByteArray& name, const QByteArray& number) override;
    void showMessage(const QByteArray& message) override;
    void showAtCommand(const QByteArray& line) override;
    void clearAtCommand() override;
    void showStatus(const QString& status) override;
    void showRemainSeconds(qint64 seconds) override;
    void setButtons(bool retryEnabled, bool cancelEnabled, bool closeEnabled) override;
    void setCaption(const QString& caption) override;
    void showAnswer(const QByteArray& answer) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void hangUpAndClose();
    void stopRun();
    void askRetry();
    void lengthenWait();
    void shortenWait();

    std::unique_ptr<Ui::TfrmMessageDetail> m_ui;
    TransmitEngine& m_engine;
};
