#pragma once

// The splash window shown while start-up loads the data files: a picture and
// the progress label TitleLabel. Borderless, always on top, centred on the
// screen, of a fixed size.

#include <QWidget>

#include <memory>

class QLabel;

namespace Ui {
class TfrmTitle;
}

class TfrmTitle : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTitle(QWidget* parent = nullptr);
    ~TfrmTitle() override;

    void setProgressText(const QString& text);
    QString progressText() const;

private:
    // The form's numbered controls by what they are (the object names stay).
    QLabel* picture() const;

    std::unique_ptr<Ui::TfrmTitle> m_ui;
};
