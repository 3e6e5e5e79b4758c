#include "settings/tfrmsetloginpassword.h"

#include "ui_tfrmsetloginpassword.h"

#include "store/appstate.h"
#include "widgets/windowhost.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "widgets/dialogs.h"
#include "widgets/listeditor.h"
#include "widgets/messagebox.h"

#include <QPushButton>

namespace {

constexpr qsizetype kMaxPasswordBytes = 8;

} // namespace

TfrmSetLoginPassword::TfrmSetLoginPassword(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSetLoginPassword>()), m_state(host.state()) {
    m_ui->setupUi(this);
    m_ui->OKBtn->setDefault(true);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TfrmSetLoginPassword::confirm);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    onEachOpening(this, [this] {
        passwordEdit()->clear();
        repeatEdit()->clear();
        passwordEdit()->setFocus();
    });
    fixSizeAndCentre(this);
}

TfrmSetLoginPassword::~TfrmSetLoginPassword() = default;

void TfrmSetLoginPassword::confirm() {
    const QString first = passwordEdit()->text();
    const QString second = repeatEdit()->text();
    // A tab or line break can be pasted but never typed at the login: Tab
    // leaves the field and Enter checks it.
    if (const QString reason = controlCharacterReason(first); !reason.isEmpty()) {
        ShowMessage(BoxKind::Warning,
                    QString::fromUtf8("パスワードに使えない文字が含まれています。\r") + reason);
        passwordEdit()->setFocus();
        return;
    }
    const Result<QByteArray> bytes = sjis::fromUnicode(first);
    if (!bytes.ok()) {
        // A character the digest cannot take in could never be typed in again
        // the same way at the login.
        ShowMessage(BoxKind::Warning, QString::fromUtf8("パスワードに使えない文字が含まれています。\r") +
                                          bytes.error().message);
        passwordEdit()->setFocus();
        return;
    }
    if (bytes.value().size() > kMaxPasswordBytes) {
        ShowMessage(BoxKind::Warning, QString::fromUtf8("パスワードが８文字を超えています。"));
        passwordEdit()->setFocus();
        return;
    }
    if (first.isEmpty() && second.isEmpty()) {
        if (ShowMessage(BoxKind::Information, QString::fromUtf8("パスワードを未使用にしてよろしいですか？"),
                        BoxButtons::OkCancel) != BoxAnswer::Ok)
            return;
        if (store(false, PasswordDigest(QByteArray())))
            accept();
        return;
    }
    if (first != second) {
        ShowMessage(BoxKind::Information, QString::fromUtf8("パスワードが一致しません"));
        passwordEdit()->setFocus();
        return;
    }
    if (store(true, PasswordDigest(bytes.value())))
        accept();
}

bool TfrmSetLoginPassword::store(bool inUse, const QString& digest) {
    Settings& settings = m_state.settings;
    Settings changed = settings;
    changed.UsesLoginPassword = inUse;
    changed.UsesPassword = digest;
    if (const Status saved = SaveSettings(changed); !saved) {
        ShowMessage(BoxKind::Error, saved.error().message);
        return false;
    }
    settings = changed;
    passwordEdit()->clear();
    repeatEdit()->clear();
    return true;
}

QLineEdit* TfrmSetLoginPassword::passwordEdit() const {
    return m_ui->Edit1;
}

QLineEdit* TfrmSetLoginPassword::repeatEdit() const {
    return m_ui->Edit2;
}
