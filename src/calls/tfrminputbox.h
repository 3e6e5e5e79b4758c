#pragma once

// The one-line input dialog: a prompt, an edit and "OK" / "ｷｬﾝｾﾙ", neither
// bound to Enter. The caller sets the caption and prompt, opens it through
// the window host and reads answer(). The edit keeps its text between uses
// (the timed-call editor shows a refused name again); the caller empties it
// when it is done.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfrmInputBox;
}

class WindowHost;

class TfrmInputBox : public QDialog {
    Q_OBJECT
public:
    // Needs nothing from the host: the caller reaches it through the host.
    explicit TfrmInputBox(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmInputBox() override;

    void prepare(const QString& caption, const QString& prompt);
    // The edit's text after "OK", empty after ｷｬﾝｾﾙ or the dialog closed.
    QString answer() const { return result() == QDialog::Accepted ? text() : QString(); }
    QString text() const;
    void setText(const QString& text);

private:
    void confirm();

    std::unique_ptr<Ui::TfrmInputBox> m_ui;
};
