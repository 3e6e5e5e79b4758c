#pragma once

// The version window "ZELQA ﾊﾞｰｼﾞｮﾝ情報": the program's picture, "Version"
// with "1.0" in a panel, "閉じる" and "ﾍﾙﾌﾟ(&H)". Fixed size, centred.

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmAbout;
}

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

private:
    std::unique_ptr<Ui::TfrmAbout> m_ui;
};
