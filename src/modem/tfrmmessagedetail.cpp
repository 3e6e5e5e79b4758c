/*
 * Shows the progress of a paging call in a fixed-size dialog and passes the user's clicks to the
 * TransmitEngine. The show and set methods only fill panels, button states and the caption; no
 * call state is kept here. Clicks go the other way, as requests to the engine, which is held by
 * reference and so must outlive the dialog. Activation of the window disables the close button, so
 * setButtons() has to run after it to enable that button.
 */
#include "modem/tfrmmessagedetail.h"

#include "ui_tfrmmessagedetail.h"

#include "store/messagebox.h"
#include "store/sjis.h"

#include <QEvent>
#include <QScreen>

namespace {

// Room for a pager number with its name and a long dial line.
constexpr int kPanelWidth = 340;

} // namespace

TfrmMessageDetail::TfrmMessageDetail(TransmitEngine& engine, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmMessageDetail>()), m_engine(engine) {
    m_ui->setupUi(this);
    // Long texts are cut at the panel's edge instead of stretching the
    // fixed-size window.
    for (QLabel* panel : {m_ui->NamePanel, m_ui->MessagePanel, m_ui->AtCommandPanel, m_ui->StatusPanel}) {
        panel->setMinimumWidth(kPanelWidth);
        // Ignored keeps a long text out of the size hint, so the minimum width above decides the
        // panel's width.
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    m_ui->RemainSecondPanel->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 8);
    for (QPushButton* small : {m_ui->MinusBtn, m_ui->PlusBtn})
        small->setFixedWidth(small->sizeHint().height() + 8);

    connect(m_ui->CloseBtn, &QPushButton::clicked, this, &TfrmMessageDetail::hangUpAndClose);
    connect(m_ui->CanselBtn, &QPushButton::clicked, this, &TfrmMessageDetail::stopRun);
    connect(m_ui->RetryBtn, &QPushButton::clicked, this, &TfrmMessageDetail::askRetry);
    connect(m_ui->PlusBtn, &QPushButton::clicked, this, &TfrmMessageDetail::lengthenWait);
    connect(m_ui->MinusBtn, &QPushButton::clicked, this, &TfrmMessageDetail::shortenWait);

    // Must follow the width settings above, since the hint is worked out from them.
    setFixedSize(sizeHint());
}

// Defaulted here, where the included ui header makes the Ui type complete for unique_ptr to
// delete.
TfrmMessageDetail::~TfrmMessageDetail() = default;

void TfrmMessageDetail::showFor(QWidget* caller) {
    // Passing windowFlags() keeps this a separate window; setParent() with the parent alone would
    // embed it in the caller. Reparenting also hides it, hence the show() below. A null caller
    // leaves the parent as it is.
    if (caller && parentWidget() != caller)
        setParent(caller, windowFlags());
    show();
    raise();
    activateWindow();
}

void TfrmMessageDetail::showRecipient(const QByteArray& name, const QByteArray& number) {
    // Name "A" and number "123" give " A (123)".
    m_ui->NamePanel->setText(QStringLiteral(" ") + sjis::toUnicode(name) + QStringLiteral(" (") +
                             sjis::toUnicode(number) + QStringLiteral(")"));
}

void TfrmMessageDetail::showMessage(const QByteArray& message) {
    m_ui->MessagePanel->setText(sjis::toUnicode(message));
}

void TfrmMessageDetail::showAtCommand(const QByteArray& line) {
    m_ui->AtCommandPanel->setText(QStringLiteral(" ") + sjis::toUnicode(line));
}

void TfrmMessageDetail::clearAtCommand() {
    m_ui->AtCommandPanel->clear();
}

void TfrmMessageDetail::showStatus(const QString& status) {
    m_ui->StatusPanel->setText(status);
}

void TfrmMessageDetail::showRemainSeconds(qint64 seconds) {
    m_ui->RemainSecondPanel->setText(QString::number(seconds));
}

void TfrmMessageDetail::setButtons(bool retryEnabled, bool cancelEnabled, bool closeEnabled) {
    m_ui->RetryBtn->setEnabled(retryEnabled);
    m_ui->CanselBtn->setEnabled(cancelEnabled);
    m_ui->CloseBtn->setEnabled(closeEnabled);
}

void TfrmMessageDetail::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

bool TfrmMessageDetail::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        m_ui->CloseBtn->setEnabled(false);
    return QDialog::event(event);
}

void TfrmMessageDetail::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen();
}

void TfrmMessageDetail::centreOnScreen() {
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    // With an available area of 1920x1040 at the origin, a 400x200 frame lands at (760, 420).
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TfrmMessageDetail::hangUpAndClose() {
    const Status hungUp = m_engine.hangUp();
    // A failed hang-up is reported, but the dialog closes all the same.
    if (!hungUp)
        ShowMessage(BoxKind::Error, hungUp.error().message);
    close();
}

void TfrmMessageDetail::stopRun() {
    // Unlike hangUpAndClose(), checks no result before closing.
    m_engine.requestCancel();
    close();
}

void TfrmMessageDetail::askRetry() {
    m_engine.requestRetry();
}

void TfrmMessageDetail::lengthenWait() {
    // The seconds panel is left alone here; showRemainSeconds() sets it.
    m_engine.moveWaitDeadline(1000);
}

void TfrmMessageDetail::shortenWait() {
    m_engine.moveWaitDeadline(-1000);
}
