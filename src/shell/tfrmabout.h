#pragma once

// The version window "ZELQA ﾊﾞｰｼﾞｮﾝ情報": the program's picture, "Version"
// with "1.0" in a panel, "閉じる" and "ﾍﾙﾌﾟ(&H)". Fixed size, centred.

#include <QDialog>

#include <memory>

class QLabel;

namespace Ui {
class TfrmAbout;
}

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QLabel* picture() const;

    std::unique_ptr<Ui::TfrmAbout> m_ui;
};
