/*
 * Lets the user go on only after retyping the password in use. Each opening starts with an empty,
 * focused field, and OK hands the text to typedPasswordMatches, the same comparison the login
 * uses.
 */
#include "settings/tfrmconfirmpassword.h"

#include "ui_tfrmconfirmpassword.h"

#include "settings/tfrmloginpassword.h"
#include "store/appstate.h"
#include "widgets/windowhost.h"
#include "widgets/dialogs.h"
#include "widgets/messagebox.h"

#include <QPushButton>

TfrmConfirmPassword::TfrmConfirmPassword(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmConfirmPassword>()), m_state(host.state()) {
    m_ui->setupUi(this);
    m_ui->OKBtn->setDefault(true);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TfrmConfirmPassword::confirm);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    onEachOpening(this, [this] {
        passwordEdit()->clear();
        passwordEdit()->setFocus();
    });
    fixSizeAndCentre(this);
}

TfrmConfirmPassword::~TfrmConfirmPassword() = default;

void TfrmConfirmPassword::confirm() {
    // On a match the field is emptied before the dialog closes; after a mismatch the text stays
    // and the dialog remains open for another try.
    if (typedPasswordMatches(passwordEdit()->text(), m_state.settings.UsesPassword)) {
        passwordEdit()->clear();
        accept();
        return;
    }
    ShowMessage(BoxKind::Error, QString::fromUtf8("パスワードが間違っています"));
    passwordEdit()->setFocus();
}

QLineEdit* TfrmConfirmPassword::passwordEdit() const {
    return m_ui->Edit1;
}
