#include "shell/tfrmmain.h"
#include "ui_tfrmmain.h"

#include "shell/screen.h"
#include "store/appstate.h"

#include <QCloseEvent>

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TfrmMain>()) {
    m_ui->setupUi(this);
    // Room for the five icons of a page in a row.
    m_ui->PageControl1->setMinimumSize(440, 150);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfrmMain::close);

    // A fixed single border: the window keeps the size its layout gives it.
    adjustSize();
    setFixedSize(size());

    // The tray icon for a start in the task tray is registered here, before
    // the window is centred, once the tray component exists.
    centreOnScreen();
    // The tables exist for the whole run and start empty.
    app().tables.clear();
}

TfrmMain::~TfrmMain() {
    // Free the tables; the serial port is closed here too once it exists.
    app().tables.clear();
}

void TfrmMain::centreOnScreen() {
    move(centredTopLeft(screenSize(), size()));
}

QTabWidget* TfrmMain::pageControl() const {
    return m_ui->PageControl1;
}

QListWidget* TfrmMain::callList() const {
    return m_ui->ListView1;
}

QListWidget* TfrmMain::settingList() const {
    return m_ui->ListView2;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
