#include "widgets/tfrmmessagedetail.h"

#include "ui_tfrmmessagedetail.h"

#include "modem/hangup.h"
#include "widgets/outcomeboxes.h"
#include "widgets/windowbasics.h"
#include "widgets/windowhost.h"
#include "store/sjis.h"

#include <QShowEvent>

namespace {

// Room for a pager number with its name and a long dial line.
constexpr int kPanelWidth = 340;

} // namespace

TfrmMessageDetail::TfrmMessageDetail(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmMessageDetail>()), m_engine(host.engine()) {
    m_ui->setupUi(this);
    // Long texts are cut at the panel's edge instead of stretching the
    // fixed-size window. A fixed width, not an ignored size hint: with the
    // grid's label column taking its preferred width, an ignored panel was
    // pushed past the window's right edge.
    for (QLabel* panel :
         {m_ui->NamePanel, m_ui->MessagePanel, m_ui->AtCommandPanel, m_ui->AnswerPanel, m_ui->StatusPanel})
        panel->setFixedWidth(kPanelWidth);
    // The commands and the modem's echo of them hold backslashes ("\N2").
    for (QLabel* panel : {m_ui->AtCommandPanel, m_ui->AnswerPanel})
        panel->setFont(commandFont());
    m_ui->RemainSecondPanel->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 8);
    for (QPushButton* small : {m_ui->MinusBtn, m_ui->PlusBtn})
        small->setFixedWidth(small->sizeHint().height() + 8);

    connect(m_ui->CloseBtn, &QPushButton::clicked, this, &TfrmMessageDetail::hangUpAndClose);
    connect(m_ui->CanselBtn, &QPushButton::clicked, this, &TfrmMessageDetail::stopRun);
    connect(m_ui->RetryBtn, &QPushButton::clicked, this, &TfrmMessageDetail::askRetry);
    connect(m_ui->PlusBtn, &QPushButton::clicked, this, &TfrmMessageDetail::lengthenWait);
    connect(m_ui->MinusBtn, &QPushButton::clicked, this, &TfrmMessageDetail::shortenWait);

    // A run always starts with "閉じる" disabled (the engine's first step);
    // a window shown for a new run starts so as well. Only the opening
    // counts, not an activation: after a finished run a window manager
    // activates the window again when the run's box closes, and "閉じる" is
    // then the one way left to hang up.
    onEachOpening(this, [this] { m_ui->CloseBtn->setEnabled(false); });
    fixSizeAndCentre(this);
}

TfrmMessageDetail::~TfrmMessageDetail() = default;

void TfrmMessageDetail::showFor(QWidget* caller) {
    if (caller && parentWidget() != caller)
        setParent(caller, windowFlags());
    show();
    raise();
    activateWindow();
}

void TfrmMessageDetail::showRecipient(const QByteArray& name, const QByteArray& number) {
    setPanelValue(m_ui->NamePanel, QStringLiteral(" ") + sjis::toUnicode(name) + QStringLiteral(" (") +
                                       sjis::toUnicode(number) + QStringLiteral(")"));
}

void TfrmMessageDetail::showMessage(const QByteArray& message) {
    setPanelValue(m_ui->MessagePanel, sjis::toUnicode(message));
}

void TfrmMessageDetail::showAtCommand(const QByteArray& line) {
    setPanelValue(m_ui->AtCommandPanel, QStringLiteral(" ") + sjis::toUnicode(line));
}

void TfrmMessageDetail::clearAtCommand() {
    setPanelValue(m_ui->AtCommandPanel, {});
}

// The last answer stays until the next one comes; the panel is not emptied
// at the end of a run, so the modem's last word can still be read.
void TfrmMessageDetail::showAnswer(const QByteArray& answer) {
    setPanelValue(m_ui->AnswerPanel, QStringLiteral(" ") + QString::fromLatin1(answer));
}

void TfrmMessageDetail::showStatus(const QString& status) {
    setPanelValue(m_ui->StatusPanel, status);
}

void TfrmMessageDetail::showRemainSeconds(qint64 seconds) {
    setPanelValue(m_ui->RemainSecondPanel, QString::number(seconds));
}

void TfrmMessageDetail::setButtons(bool retryEnabled, bool cancelEnabled, bool closeEnabled) {
    m_ui->RetryBtn->setEnabled(retryEnabled);
    m_ui->CanselBtn->setEnabled(cancelEnabled);
    m_ui->CloseBtn->setEnabled(closeEnabled);
}

void TfrmMessageDetail::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

void TfrmMessageDetail::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Again with the window manager's frame, which counts once shown.
    if (!event->spontaneous())
        centreOnScreen(this);
}

void TfrmMessageDetail::hangUpAndClose() {
    // A failed hang-up may have left the modem off-hook: the window stays,
    // with the port's error shown, so the user can see it and try again.
    if (const Status hungUp = hangUpAndCancel(m_engine); !hungUp)
        ShowPortError(hungUp.error());
    else
        close();
}

void TfrmMessageDetail::stopRun() {
    m_engine.requestCancel();
    close();
}

void TfrmMessageDetail::askRetry() {
    m_engine.requestRetry();
}

void TfrmMessageDetail::lengthenWait() {
    m_engine.moveWaitDeadline(1000);
}

void TfrmMessageDetail::shortenWait() {
    m_engine.moveWaitDeadline(-1000);
}
