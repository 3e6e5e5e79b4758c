#pragma once

// Sets or clears the login password. "OK" writes the settings at once
// (SaveSettings) and closes; a password that is kept is stored only as its
// digest. Lengths count Shift-JIS bytes: 8 at most, a double-byte character
// counting two. Both fields empty clears the password after a question.
// When the settings cannot be written the box says why and nothing changes
// in memory either, so the dialog stays open for another try or ｷｬﾝｾﾙ.

#include <QDialog>

#include <memory>

class QLineEdit;

namespace Ui {
class TfrmSetLoginPassword;
}

class WindowHost;
struct AppState;

class TfrmSetLoginPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetLoginPassword(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmSetLoginPassword() override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QLineEdit* passwordEdit() const;
    QLineEdit* repeatEdit() const;

    void confirm();
    // Writes the two password settings; false (after its box) when the
    // settings file could not be written.
    bool store(bool inUse, const QString& digest);

    std::unique_ptr<Ui::TfrmSetLoginPassword> m_ui;
    AppState& m_state;
};
