/*
 * Compares typed passwords with a stored digest and builds the program's login on that comparison.
 * RunLoginCheck first tests the stored settings, then lets the program start at once when no
 * password is in use, or opens the dialog through the host and takes its result. In the dialog,
 * Enter in the field reaches check through the event filter; a match accepts the dialog and a
 * mismatch leaves it open.
 */
#include "settings/tfrmloginpassword.h"

#include "ui_tfrmloginpassword.h"

#include "store/appstate.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "widgets/dialogs.h"
#include "widgets/messagebox.h"
#include "widgets/windowhost.h"

#include <QKeyEvent>
#include <QPushButton>

bool typedPasswordMatches(const QString& typed, const QString& storedDigest) {
    const Result<QByteArray> bytes = sjis::fromUnicode(typed);
    // The conversion result is tested first, so value is read only after a successful conversion.
    return bytes.ok() && PasswordDigest(bytes.value()) == storedDigest;
}

bool loginSettingsConsistent(const Settings& settings) {
    // With the flag off, a digest left over from a password such as "1234" makes the settings
    // inconsistent: it has to be the digest of zero bytes.
    if (!settings.UsesLoginPassword && settings.UsesPassword != PasswordDigest(QByteArray()))
        return false;
    return settings.UsesPassword.size() == 32;
}

bool RunLoginCheck(WindowHost& host, const Settings& settings) {
    if (!loginSettingsConsistent(settings)) {
        ShowMessage(
            BoxKind::Error,
            QString::fromUtf8("レジストリ情報が改竄されています。\rZELQAを正常に起動出来ませんでした。"));
        return false;
    }
    if (!settings.UsesLoginPassword)
        return true;
    return host.openWindow(WindowRole::LoginPassword) == QDialog::Accepted;
}

TfrmLoginPassword::TfrmLoginPassword(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLoginPassword>()), m_state(host.state()) {
    m_ui->setupUi(this);
    setWindowTitle(windowCaption(WindowRole::LoginPassword));
    QPalette banner = bannerLabel()->palette();
    banner.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    bannerLabel()->setPalette(banner);
    passwordEdit()->setEchoMode(QLineEdit::Password);
    // Without this filter, Enter in the field would be handled by the dialog as usual and check
    // would not run.
    passwordEdit()->installEventFilter(this);
    connect(m_ui->ExitBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The field keeps nothing from an earlier login.
    onEachOpening(this, [this] {
        passwordEdit()->clear();
        passwordEdit()->setFocus();
    });
    fixSizeAndCentre(this);
}

TfrmLoginPassword::~TfrmLoginPassword() = default;

bool TfrmLoginPassword::eventFilter(QObject* watched, QEvent* event) {
    // Other keys, and events of other objects, go on to the base class, so ordinary typing is not
    // disturbed.
    if (watched == passwordEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Swallowed: Enter never reaches a button of the dialog.
            check();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLoginPassword::check() {
    if (passwordEdit()->text().isEmpty())
        return;
    if (typedPasswordMatches(passwordEdit()->text(), m_state.settings.UsesPassword)) {
        passwordEdit()->clear();
        accept();
        return;
    }
    ShowMessage(BoxKind::Error, QString::fromUtf8("パスワードが違います."));
    // Without a window manager nothing gives the keyboard back to the dialog
    // once the box has gone, and the next try could not be typed.
    activateWindow();
    passwordEdit()->setFocus();
}

QLineEdit* TfrmLoginPassword::passwordEdit() const {
    return m_ui->Edit1;
}

THSLabel* TfrmLoginPassword::bannerLabel() const {
    return m_ui->HSLabel1;
}
