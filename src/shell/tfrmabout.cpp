#include "shell/tfrmabout.h"
#include "ui_tfrmabout.h"

#include "shell/iconlistview.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

constexpr int kHelpContext = 11;
constexpr QSize kPictureSize(96, 96);

// The picture at its place, on a white ground like the launcher's pictures;
// left empty when the file is missing.
QPixmap aboutPicture(qreal devicePixelRatio) {
    QPixmap pixmap(kPictureSize * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    const QString path = QStringLiteral(":/icons/about.svg");
    if (!QFile::exists(path))
        return pixmap;
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(kPictureSize)));
    return pixmap;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TfrmAbout>()) {
    initIconResources();
    m_ui->setupUi(this);
    picture()->setPixmap(aboutPicture(devicePixelRatioF()));
    picture()->setFixedSize(kPictureSize);
    connect(m_ui->CloseBtn, &QPushButton::clicked, this, &TfrmAbout::accept);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    // Read as one phrase instead of a bare "1.0" after "Version".
    m_ui->VersionLabel->setAccessibleName(QString::fromUtf8("バージョン ") + m_ui->VersionLabel->text());
    fixSizeAndCentre(this);
}

TfrmAbout::~TfrmAbout() = default;

QLabel* TfrmAbout::picture() const {
    return m_ui->Image1;
}
