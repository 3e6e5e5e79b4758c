#include "shell/tfrmchangeicon.h"
#include "ui_tfrmchangeicon.h"

#include "shell/iconlistview.h"
#include "shell/tfrmmain.h"
#include "store/appstate.h"
#include "store/settings.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"
#include "widgets/windowhost.h"

namespace {

constexpr int kHelpContext = 12;
constexpr int kColumns = 5;
constexpr int kRows = 4;

} // namespace

TfrmChangeIcon::TfrmChangeIcon(WindowHost& host, TfrmMain& launcher, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TfrmChangeIcon>()), m_host(host), m_launcher(launcher) {
    m_ui->setupUi(this);
    QStringList captions;
    for (int i = 0; i < kImageCount; ++i)
        captions.append(QStringLiteral("ICON%1").arg(i));
    iconList()->setGridForCaptions(captions);
    iconList()->setVisibleItems(kColumns, kRows);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TfrmChangeIcon::okClicked);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TfrmChangeIcon::reject);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    // Rebuilt for each opening, not for each activation: a box shown over
    // the dialog would otherwise throw away the picture the user chose.
    onEachOpening(this, [this] { fillPictures(); });
    fixSizeAndCentre(this);
}

TfrmChangeIcon::~TfrmChangeIcon() = default;

TIconListView* TfrmChangeIcon::iconList() const {
    return m_ui->ListView1;
}

void TfrmChangeIcon::fillPictures() {
    TIconListView* list = iconList();
    list->clear();
    const QList<QIcon>& images = m_launcher.imageList();
    for (qsizetype i = 0; i < images.size(); ++i) {
        // A screen reader reads the caption shown under the picture.
        list->addItem(new QListWidgetItem(images.at(i), QStringLiteral("ICON%1").arg(i)));
    }
}

void TfrmChangeIcon::okClicked() {
    const int picture = iconList()->selectedRow();
    if (picture < 0) {
        accept();
        return;
    }
    Settings& settings = m_host.state().settings;
    if (PopupCallIndex >= 0 && PopupCallIndex < static_cast<int>(kCallIcons.size())) {
        settings.*kCallIcons.at(static_cast<size_t>(PopupCallIndex)).iconIndex = picture;
        m_launcher.FillCallIcons();
    }
    if (PopupSettingIndex >= 0 && PopupSettingIndex < static_cast<int>(kSettingIcons.size())) {
        settings.*kSettingIcons.at(static_cast<size_t>(PopupSettingIndex)).iconIndex = picture;
        m_launcher.FillSettingIcons();
    }
    if (const Status saved = SaveIconSettings(settings); !saved.ok())
        ShowMessage(BoxKind::Error, saved.error().message);
    accept();
}
