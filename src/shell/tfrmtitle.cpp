/*
 * Builds the borderless splash window: an SVG from the resources is painted into a pixmap and set
 * as the picture, then the window is fixed in size and centred. The order in the constructor
 * matters, since the resources must be registered before the picture is drawn and the label must
 * hold a text while the size is taken.
 */
#include "shell/tfrmtitle.h"
#include "ui_tfrmtitle.h"

#include "widgets/dialogs.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resource initialisers live in the global namespace.
static void initShellResources() {
    Q_INIT_RESOURCE(shell);
}

namespace {

constexpr QSize kPictureSize(420, 240);

QPixmap splashPicture(qreal devicePixelRatio) {
    // At a device pixel ratio of 1.5 this holds 630 x 360 pixels yet paints as 420 x 240, so the
    // picture stays sharp.
    QPixmap pixmap(kPictureSize * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::black);
    QSvgRenderer renderer(QStringLiteral(":/shell/splash.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(kPictureSize)));
    return pixmap;
}

} // namespace

TfrmTitle::TfrmTitle(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::TfrmTitle>()) {
    initShellResources();
    m_ui->setupUi(this);
    picture()->setPixmap(splashPicture(devicePixelRatioF()));
    picture()->setFixedSize(kPictureSize);
    // Room for the longest progress text without the window changing size.
    m_ui->TitleLabel->setText(QStringLiteral("Saveing ZDF Registry..."));
    fixSizeAndCentre(this);
    m_ui->TitleLabel->clear();
}

TfrmTitle::~TfrmTitle() = default;

void TfrmTitle::setProgressText(const QString& text) {
    m_ui->TitleLabel->setText(text);
}

QString TfrmTitle::progressText() const {
    return m_ui->TitleLabel->text();
}

QLabel* TfrmTitle::picture() const {
    return m_ui->Image1;
}
