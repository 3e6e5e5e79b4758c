#pragma once

// The login: the check the launcher runs at its first activation, and the
// dialog that asks for the password.
//
// The dialog closes with Accepted only when the typed password's digest
// equals "UsesPassword"; "終了" and the frame's close box reject it. Enter in
// the field checks it; an empty field is left alone. A wrong password may be
// tried again any number of times.

#include <QDialog>
#include <QString>

#include <memory>

class WindowHost;
struct Settings;

class QLineEdit;
class THSLabel;

namespace Ui {
class TfrmLoginPassword;
}

struct AppState;

// The digest of what was typed equals storedDigest. A character Shift-JIS
// cannot hold can never have been part of a stored password: no match.
bool typedPasswordMatches(const QString& typed, const QString& storedDigest);

// The stored password settings are consistent: "UsesPassword" is 32 digits
// long and is the empty password's digest while no password is in use.
bool loginSettingsConsistent(const Settings& settings);

// The launcher's login check. An inconsistent (tampered) store is reported
// in an error box; while a password is in use the login dialog is opened
// through the host. False ends the program.
bool RunLoginCheck(WindowHost& host, const Settings& settings);

class TfrmLoginPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoginPassword(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmLoginPassword() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QLineEdit* passwordEdit() const;
    THSLabel* bannerLabel() const;

    void check();

    std::unique_ptr<Ui::TfrmLoginPassword> m_ui;
    AppState& m_state;
};
