/*
 * Asks for one line of text and accepts it only when it is not empty.
 */
#include "calls/tfrminputbox.h"

#include "ui_tfrminputbox.h"

#include "widgets/dialogs.h"

#include <QPushButton>

TfrmInputBox::TfrmInputBox(WindowHost& /*host*/, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmInputBox>()) {
    m_ui->setupUi(this);
    m_ui->OKBtn->setDefault(false);
    m_ui->Edit1->setMinimumWidth(250);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TfrmInputBox::confirm);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    onEachOpening(this, [this] { m_ui->Edit1->setFocus(); });
    fixSizeAndCentre(this);
}

TfrmInputBox::~TfrmInputBox() = default;

void TfrmInputBox::prepare(const QString& caption, const QString& prompt) {
    setWindowTitle(caption);
    m_ui->Title->setText(prompt);
    m_ui->Edit1->setAccessibleName(prompt);
    // The size was fixed for the previous prompt. Lifting both limits lets the dialog be fitted to
    // the new text.
    setFixedSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    setMinimumSize(0, 0);
    fixSizeAndCentre(this);
}

QString TfrmInputBox::text() const {
    return m_ui->Edit1->text();
}

void TfrmInputBox::setText(const QString& text) {
    m_ui->Edit1->setText(text);
}

// An empty edit keeps the dialog open and takes the focus back. Nothing is trimmed, so a single
// space counts as text.
void TfrmInputBox::confirm() {
    if (m_ui->Edit1->text().isEmpty()) {
        m_ui->Edit1->setFocus();
        return;
    }
    accept();
}
