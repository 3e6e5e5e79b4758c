#pragma once

// The options window: what shows at start-up, how the call and progress
// windows behave after sending, the splash, the send log, and the way to the
// login-password dialogs.
//
// It works on the settings in memory. The radio buttons, check boxes and
// fields reach them only with OK, which writes them and sets the launcher's
// "ログファイルを開く(&O)" from the send-log check box at once; each per-mode
// choice changes its value at once. Cancel (and Esc, and the close box)
// reads every setting back from the store, throwing the per-mode choices
// away, except what the login-password dialog wrote meanwhile.
//
// The log file name must be a bare name (the send log's own rule): OK and
// "ログクリアの実行" refuse one with a path separator, and the clearing
// deletes the file the field names now, saved or not.

#include <QDialog>

#include <array>
#include <memory>

struct AppState;
class QButtonGroup;
class QComboBox;
class QListWidget;
class WindowHost;
struct Settings;

class QTabWidget;

namespace Ui {
class TfrmSetOption;
}

class TfrmSetOption : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetOption(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmSetOption() override;

    void reject() override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QTabWidget* pages() const;

    // One of the three groups with a value per call mode.
    struct ModeGroup {
        QButtonGroup* radios = nullptr;
        QListWidget* list = nullptr;
        QComboBox* choice = nullptr;
        int Settings::*status = nullptr;
        std::array<bool Settings::*, 5> values{};
    };

    void initialise();
    void radioClicked(ModeGroup& group, int id);
    void modeChosen(ModeGroup& group, int row);
    void choiceChanged(ModeGroup& group, int index);
    void logEnabled(bool on);
    void browseViewer();
    void clearLog();
    void setPassword();
    void confirm();
    void help();

    std::unique_ptr<Ui::TfrmSetOption> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    QButtonGroup* m_openWindow = nullptr;
    std::array<ModeGroup, 3> m_groups;
};
