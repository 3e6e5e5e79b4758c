#pragma once

// The pager-number look-up ("ポケベル番号参照"): the users of the address
// book, the chosen one's pager number and pager type; OK (or a double-click)
// hands the user to the window that opened it (referencecaller.h).

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmReferenceTel;
}

class WindowHost;
struct AppState;

class TfrmReferenceTel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReferenceTel(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmReferenceTel() override;

private:
    void showChosenUser();
    void takeChosenUser();

    std::unique_ptr<Ui::TfrmReferenceTel> m_ui;
    AppState& m_state;
};
