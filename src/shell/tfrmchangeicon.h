#pragma once

// The icon choice dialog "アイコンの変更": every picture of the launcher's
// image list (ICON0 to ICON18). OK gives the launcher icon the popup menu was
// opened for (PopupCallIndex / PopupSettingIndex) the selected picture,
// refills that list and writes the ten icon settings; "ｷｬﾝｾﾙ" closes without
// change. The list is rebuilt each time the dialog is opened; screen readers
// read each picture by the caption shown under it.

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmChangeIcon;
}

class TIconListView;
class TfrmMain;
class WindowHost;

class TfrmChangeIcon : public QDialog {
    Q_OBJECT
public:
    // launcher: the one whose icons the dialog changes.
    TfrmChangeIcon(WindowHost& host, TfrmMain& launcher, QWidget* parent = nullptr);
    ~TfrmChangeIcon() override;

    TIconListView* iconList() const;

private:
    void fillPictures();
    void okClicked();

    std::unique_ptr<Ui::TfrmChangeIcon> m_ui;
    WindowHost& m_host;
    TfrmMain& m_launcher;
};
