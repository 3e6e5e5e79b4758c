#pragma once

// Asks for the login password in use before it may be changed. Closes with
// Accepted only when the typed password's digest equals "UsesPassword";
// "ｷｬﾝｾﾙ" rejects it. The field is emptied at each opening.

#include <QDialog>

#include <memory>

class QLineEdit;

namespace Ui {
class TfrmConfirmPassword;
}

class WindowHost;
struct AppState;

class TfrmConfirmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfirmPassword(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmConfirmPassword() override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QLineEdit* passwordEdit() const;

    void confirm();

    std::unique_ptr<Ui::TfrmConfirmPassword> m_ui;
    AppState& m_state;
};
