#pragma once

// The launcher, the program's main window: two pages of icon lists (calls
// and settings) and "閉じる". Closing it ends the program. Its creation
// creates the tables (empty) and its destruction frees them; between the two
// start-up fills them from the data files.

#include <QMainWindow>

#include <memory>

namespace Ui {
class TfrmMain;
}

class QListWidget;
class QTabWidget;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Places the window in the middle of the screen.
    void centreOnScreen();

    QTabWidget* pageControl() const;
    QListWidget* callList() const;
    QListWidget* settingList() const;

Q_SIGNALS:
    // The launcher was closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmMain> m_ui;
};
