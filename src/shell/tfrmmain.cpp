#include "shell/tfrmmain.h"
#include "ui_tfrmmain.h"

#include "shell/iconlistview.h"
#include "store/appstate.h"
#include "store/sendlog.h"
#include "store/settings.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"
#include "widgets/popupmenu.h"
#include "widgets/ttasktray.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

// Rows of the icon the popup menu was opened for, -1 for none. popupFor sets one and resets the
// other, and the icon choice dialog reads them when OK is pressed.
int PopupCallIndex = -1;
int PopupSettingIndex = -1;

// The position in this table is the row in the list, the value of PopupCallIndex and the value of
// the OpenWindowKind setting. Reordering the entries would therefore change which window a stored
// OpenWindowKind opens. The last number of an entry is its help context.
const std::array<LauncherIcon, 5> kCallIcons = {{
    {"通常呼出し", &Settings::NormalIconIndex, WindowRole::NormalCall, 2},
    {"編集呼出し", &Settings::EditIconIndex, WindowRole::EditCall, 3},
    {"連続呼出し", &Settings::ContinueIconIndex, WindowRole::ContinueCall, 4},
    {"同報呼出し", &Settings::SameIconIndex, WindowRole::SameCall, 5},
    {"時刻呼出し", &Settings::TimeIconIndex, WindowRole::TimeCall, 6},
}};

const std::array<LauncherIcon, 5> kSettingIcons = {{
    {"ポケベル", &Settings::SetBellIconIndex, WindowRole::SetBell, 7},
    {"モデム", &Settings::SetModemIconIndex, WindowRole::SetModem, 8},
    {"ユーザ", &Settings::SetDialIconIndex, WindowRole::SetDial, 9},
    {"メッセージ", &Settings::SetMessageIconIndex, WindowRole::SetMessage, 13},
    {"オプション", &Settings::SetOptionIconIndex, WindowRole::SetOption, 14},
}};

namespace {

constexpr char kTrayTip[] = "ZELQA [Pagewick for Windows95]";
constexpr int kTrayIconId = 2;
constexpr int kTimeCallInterval = 5000;

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

QStringList captionsOf(const std::array<LauncherIcon, 5>& icons) {
    QStringList captions;
    for (const LauncherIcon& icon : icons)
        captions.append(u8(icon.caption));
    return captions;
}

} // namespace

TfrmMain::TfrmMain(AppState& state, Start start, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TfrmMain>()), m_state(state), m_imageList1(loadImageList()),
      m_comm1(std::make_unique<TComm>()) {
    m_ui->setupUi(this);
    callList()->setGridForCaptions(captionsOf(kCallIcons) + captionsOf(kSettingIcons));
    settingList()->setGridForCaptions(captionsOf(kCallIcons) + captionsOf(kSettingIcons));
    // Room for the five icons of a page in a row.
    callList()->setVisibleItems(5, 1);
    settingList()->setVisibleItems(5, 1);
    connect(closeButton(), &QPushButton::clicked, this, &TfrmMain::close);
    connect(callList(), &TIconListView::dblClick, this, [this] { openSelected(callList(), kCallIcons); });
    connect(settingList(), &TIconListView::dblClick, this,
            [this] { openSelected(settingList(), kSettingIcons); });
    connect(callList(), &TIconListView::openRequested, this,
            [this] { openSelected(callList(), kCallIcons); });
    connect(settingList(), &TIconListView::openRequested, this,
            [this] { openSelected(settingList(), kSettingIcons); });
    connect(callList(), &TIconListView::menuRequested, this,
            [this](const QPoint& pos) { popupFor(callList(), pos); });
    connect(settingList(), &TIconListView::menuRequested, this,
            [this](const QPoint& pos) { popupFor(settingList(), pos); });
    // What a screen reader says for the lists: their pages' names.
    callList()->setAccessibleName(pageControl()->tabText(0));
    settingList()->setAccessibleName(pageControl()->tabText(1));
    connect(callList(), &TIconListView::mouseDown, this,
            [this](Qt::MouseButton button, const QPoint& pos) { listMouseDown(callList(), button, pos); });
    connect(settingList(), &TIconListView::mouseDown, this,
            [this](Qt::MouseButton button, const QPoint& pos) { listMouseDown(settingList(), button, pos); });
    createMenus();

    m_timeCallTimer = new QTimer(this);
    m_timeCallTimer->setObjectName(QStringLiteral("TimeCallTimer"));
    m_timeCallTimer->setInterval(kTimeCallInterval);

    initIconResources();
    m_taskTray1 = new TTaskTray(this);
    m_taskTray1->setObjectName(QStringLiteral("TaskTray1"));
    m_taskTray1->SetIconID(kTrayIconId);
    m_taskTray1->SetTipString(u8(kTrayTip));
    m_taskTray1->SetIcon(iconFromSvg(QStringLiteral(":/icons/tray.svg")));
    m_taskTray1->SetOnMouseDown(
        [this](TTaskTray*, Qt::MouseButton, Qt::MouseButtons, int x, int y) { trayPressed(QPoint(x, y)); });

    // A fixed single border: the window keeps the size its layout gives it.
    fixSizeAndCentre(this);

    // Filled now as well: a desktop may show the window without activating it.
    FillCallIcons();
    FillSettingIcons();

    // 1
    if (start == Start::TaskTray)
        startInTaskTray();
    // 2
    centreOnScreen();
    // 3: the tables exist for the whole run and start empty.
    m_state.tables.clear();
}

TfrmMain::~TfrmMain() {
    // 1
    m_state.tables.clear();
    // 2
    m_comm1->Close();
}

void TfrmMain::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto open = [this](WindowRole role) { return [this, role] { openWindowOf(role); }; };

    QMenu* file = bar->addMenu(u8("ファイル(&F)"));
    m_openLogAction = file->addAction(u8("ログファイルを開く(&O)"), this, &TfrmMain::openSendLog);
    file->addAction(u8("送信履歴(&L)..."), this, &TfrmMain::openHistory);
    file->addSeparator();
    file->addAction(u8("終了(&X)"), this, &TfrmMain::close);

    QMenu* settings = bar->addMenu(u8("設定(&S)"));
    settings->addAction(u8("モデム設定(&M)"), this, open(WindowRole::SetModem));
    settings->addAction(u8("ポケベル設定(&P)"), this, open(WindowRole::SetBell));
    settings->addAction(u8("ユーザ設定(&U)"), this, open(WindowRole::SetDial));
    settings->addAction(u8("メッセージ設定(&M)"), this, open(WindowRole::SetMessage));
    settings->addAction(u8("オプション設定(&O)"), this, open(WindowRole::SetOption));

    QMenu* help = bar->addMenu(u8("ヘルプ(&H)"));
    help->addAction(u8("目次(&C)"), this, [this] { showHelp(HelpCommand::Finder); });
    help->addAction(u8("ZELQAについて(&C)"), this, [this] { showHelp(HelpCommand::Contents); });
    help->addSeparator();
    help->addAction(u8("バージョン情報(&A)"), this, &TfrmMain::openAbout);

    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* openItem = m_popupMenu1->addAction(u8("開く(&O)"), this, &TfrmMain::openPopupTarget);
    m_popupMenu1->setDefaultAction(openItem);
    m_popupMenu1->addAction(u8("アイコンの変更(&I)"), this, open(WindowRole::ChangeIcon));
    m_popupMenu1->addSeparator();
    m_popupMenu1->addAction(u8("ヘルプ(&H)"), this, &TfrmMain::helpPopupTarget);

    m_popupMenu2 = new QMenu(this);
    m_popupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    m_showAction = m_popupMenu2->addAction(u8("メインメニューを表示(&M)..."), this, &TfrmMain::showLauncher);
    m_hideAction = m_popupMenu2->addAction(u8("メインメニューを隠す(&H)"), this, &TfrmMain::hideLauncher);
    m_hideAction->setEnabled(false);
    m_popupMenu2->addSeparator();
    m_popupMenu2->addAction(u8("通常呼出し(&N)..."), this, open(WindowRole::NormalCall));
    m_popupMenu2->addAction(u8("編集呼出し(&E)..."), this, open(WindowRole::EditCall));
    m_popupMenu2->addAction(u8("連続呼出し(&R)..."), this, open(WindowRole::ContinueCall));
    m_popupMenu2->addAction(u8("同報呼出し(&S)..."), this, open(WindowRole::SameCall));
    m_popupMenu2->addAction(u8("時刻呼出し(&T)..."), this, open(WindowRole::TimeCall));
    m_popupMenu2->addSeparator();
    m_popupMenu2->addAction(u8("送信履歴(&L)..."), this, &TfrmMain::openHistory);
    m_popupMenu2->addSeparator();
    m_popupMenu2->addAction(u8("バージョン情報(&V)..."), this, &TfrmMain::openAbout);
    m_popupMenu2->addAction(u8("ヘルプ(&H)..."), this, [this] { showHelp(HelpCommand::Contents); });
    m_popupMenu2->addSeparator();
    m_popupMenu2->addAction(u8("ZELQAの終了(&X)"), this, &TfrmMain::close);
}

// Registers the tray icon. On failure the registration is taken back, so inTaskTray returns false,
// and the reason is kept in m_trayFailure instead of being shown here, while the launcher is still
// being constructed.
void TfrmMain::startInTaskTray() {
    try {
        m_taskTray1->SetRegistered(true);
    } catch (const EInvalidOperation& error) {
        // The program must never run without a window or a tray icon to reach it.
        m_taskTray1->SetRegistered(false);
        QString why = error.message();
        if (!trayArea().isAvailable())
            why += u8("\rこのデスクトップにはタスクトレイ（通知領域）がありません。");
        m_trayFailure = why + u8("\rメインメニューを表示して起動します。");
    }
}

// Tells whether the tray icon is registered, not whether the launcher is hidden; both can be
// visible together.
bool TfrmMain::inTaskTray() const {
    return m_taskTray1->Registered();
}

void TfrmMain::centreOnScreen() {
    ::centreOnScreen(this);
}

QTabWidget* TfrmMain::pageControl() const {
    return m_ui->PageControl1;
}

TIconListView* TfrmMain::callList() const {
    return m_ui->ListView1;
}

TIconListView* TfrmMain::settingList() const {
    return m_ui->ListView2;
}

void TfrmMain::FillCallIcons() {
    fillIcons(callList(), kCallIcons);
}

void TfrmMain::FillSettingIcons() {
    fillIcons(settingList(), kSettingIcons);
}

void TfrmMain::fillIcons(TIconListView* list, const std::array<LauncherIcon, 5>& icons) {
    // The items are the same five each time: the selection survives a refill.
    const int selected = list->selectedRow();
    list->clear();
    const Settings& settings = m_state.settings;
    for (const LauncherIcon& icon : icons) {
        const int picture = settings.*icon.iconIndex;
        // A stored index outside the image list shows the caption alone.
        const QIcon image =
            picture >= 0 && picture < m_imageList1.size() ? m_imageList1.at(picture) : QIcon();
        auto* item = new QListWidgetItem(image, u8(icon.caption));
        // Read by screen readers even for an icon whose picture is missing.
        item->setData(Qt::AccessibleTextRole, item->text());
        list->addItem(item);
    }
    if (selected >= 0)
        list->setCurrentRow(selected);
}

// Does nothing until the host has been set, which happens after the launcher is created.
void TfrmMain::openWindowOf(WindowRole role) {
    if (m_host)
        runModal([this, role] { m_host->openWindow(role); });
}

void TfrmMain::openAbout() {
    if (m_aboutOpener)
        runModal(m_aboutOpener);
}

void TfrmMain::runModal(const std::function<void()>& open) {
    if (!loginPassed())
        return;
    // Coming back from the window (or from the box saying it is missing) is
    // not a new activation of the launcher.
    ++m_modalDepth;
    struct Depth {
        int& depth;
        ~Depth() { --depth; }
    } depth{m_modalDepth};
    open();
}

void TfrmMain::openSelected(TIconListView* list, const std::array<LauncherIcon, 5>& icons) {
    const int row = list->selectedRow();
    if (row >= 0 && row < static_cast<int>(icons.size()))
        openWindowOf(icons.at(static_cast<size_t>(row)).window);
}

// Any button other than the left one opens the popup menu, the middle one included.
void TfrmMain::listMouseDown(TIconListView* list, Qt::MouseButton button, const QPoint& globalPos) {
    if (button != Qt::LeftButton)
        popupFor(list, globalPos);
}

void TfrmMain::popupFor(TIconListView* list, const QPoint& globalPos) {
    const int row = list->selectedRow();
    if (row < 0 || !loginPassed())
        return;
    if (list == callList()) {
        PopupCallIndex = row;
        PopupSettingIndex = -1;
    } else {
        PopupCallIndex = -1;
        PopupSettingIndex = row;
    }
    PopupMenuAt(m_popupMenu1, globalPos);
}

void TfrmMain::openPopupTarget() {
    if (PopupCallIndex != -1)
        openSelected(callList(), kCallIcons);
    if (PopupSettingIndex != -1)
        openSelected(settingList(), kSettingIcons);
}

void TfrmMain::helpPopupTarget() {
    if (!loginPassed())
        return;
    const auto helpOf = [](TIconListView* list, const std::array<LauncherIcon, 5>& icons) {
        const int row = list->selectedRow();
        if (row >= 0 && row < static_cast<int>(icons.size()))
            ShowHelpContext(icons.at(static_cast<size_t>(row)).helpContext);
    };
    if (PopupCallIndex != -1)
        helpOf(callList(), kCallIcons);
    if (PopupSettingIndex != -1)
        helpOf(settingList(), kSettingIcons);
}

void TfrmMain::openSendLog() {
    if (!loginPassed())
        return;
    const Status status = OpenSendLog(m_state.settings, m_state.programDir);
    if (!status.ok())
        ShowMessage(BoxKind::Error, status.error().message);
}

void TfrmMain::openHistory() {
    // Modeless: the history stays open beside the launcher and the calls.
    if (m_host && loginPassed())
        m_host->showHistory({});
}

void TfrmMain::activationHandler() {
    if (m_inActivation || m_closing)
        return;
    m_inActivation = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inActivation};
    const Settings& settings = m_state.settings;

    if (m_activated) {
        // Later activations: the icon settings may have changed meanwhile.
        FillCallIcons();
        FillSettingIcons();
        if (!settings.OutTransmission)
            m_openLogAction->setEnabled(false);
        return;
    }
    m_activated = true;

    // 1, 2
    centreOnScreen();
    FillCallIcons();
    FillSettingIcons();

    // The login check, between the icons and the port.
    if (m_loginCheck && !m_loginCheck()) {
        close();
        return;
    }
    m_loginPassed = true;

    // 3: without the port the program still runs; the modem settings can fix it.
    try {
        m_comm1->Open();
    } catch (const ECommError& error) {
        ShowMessage(BoxKind::Error, error.message());
        return;
    }

    // 4
    if (settings.OpenWindow == 2 && settings.OpenWindowKind >= 0 && settings.OpenWindowKind < 5)
        openWindowOf(kCallIcons.at(static_cast<size_t>(settings.OpenWindowKind)).window);
    if (m_closing)
        return;

    // 5
    if (!settings.OutTransmission)
        m_openLogAction->setEnabled(false);
}

void TfrmMain::trayPressed(const QPoint& cursor) {
    // In the task tray the launcher is hidden, so the press stands for its
    // first activation: the login and the port come before the tray menu,
    // and a press while the login dialog is up shows no menu.
    if (!loginPassed())
        return;
    if (isVisible()) {
        raise();
        activateWindow();
    }
    QCoreApplication::processEvents();
    PopupMenuAt(m_popupMenu2, cursor);
}

// Swaps the two tray menu items together with the visibility, so that only the one that applies
// can be chosen.
void TfrmMain::showLauncher() {
    m_showAction->setEnabled(false);
    m_hideAction->setEnabled(true);
    show();
    raise();
    activateWindow();
}

void TfrmMain::hideLauncher() {
    m_showAction->setEnabled(true);
    m_hideAction->setEnabled(false);
    hide();
}

bool TfrmMain::loginPassed() {
    if (!m_loginPassed && !m_activated)
        activationHandler();
    return m_loginPassed && !m_closing;
}

void TfrmMain::showHelp(HelpCommand command) {
    if (loginPassed())
        ShowHelp(command);
}

bool TfrmMain::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::Show && !m_activated) {
        // Not every display activates the window it shows (none without a
        // window manager, nor some VNC and kiosk sessions): the first showing
        // runs the first activation's steps, the login among them, as soon as
        // the window is up. Whichever comes first runs them; the other finds
        // them done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_activated)
                    activationHandler();
            },
            Qt::QueuedConnection);
    }
    // Once the first activation has run, only an activation after the window
    // lost it is a new one: the window manager's first activation of a window
    // the first showing has already dealt with is not.
    if (event->type() == QEvent::WindowDeactivate && m_activated)
        m_deactivated = true;
    if (event->type() == QEvent::WindowActivate && m_modalDepth == 0 && (!m_activated || m_deactivated)) {
        m_deactivated = false;
        activationHandler();
    }
    return result;
}

// Reached for a hidden launcher too, since Qt sends the close event whether or not the widget is
// visible; the exit item of the tray menu depends on this. m_closing is set before closed() is
// emitted, so whatever the signal triggers can no longer open a window or start an activation.
void TfrmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        m_closing = true;
        Q_EMIT closed();
    }
}

QPushButton* TfrmMain::closeButton() const {
    return m_ui->Button1;
}
