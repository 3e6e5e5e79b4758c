#pragma once

// The modem settings window ("モデム設定").
//
// Tab "モデム制御" edits how the program talks to the modem: the port and the
// device behind it, the speed, tone or pulse dialling, the AT commands sent
// at the start and end of a call, the extension line with its outside-line
// number, and the INS64 wait-avoidance "#". Tab "ウエイト制御" edits the four
// pauses of a call, kept either per pager type (BellTable) or per pager
// category (KindTable), whichever the wait-mode choice names.
//
// Each opening rereads the settings and reloads BELL.ZDF and KIND.ZDF, so the
// window always starts from what is stored. The port choices and texts are
// the working state until OK; a wait, on the other hand, goes into its table
// as it is typed, for the line selected, so edits in both modes are kept
// side by side until OK writes both files or Cancel reloads them.
//
// OK checks what the engine and the port will need (every wait a whole
// number of seconds, a dialable outside-line number, a device path), writes
// BELL.ZDF, KIND.ZDF and the settings, then opens Comm1 again on the new
// port and speed. A port that will not open is reported and the window
// closes all the same: what was confirmed is stored. While a call is being
// sent Comm1 must stay as it is, so OK then says so and the window stays.

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QListWidget;
class QTabWidget;
class QWidget;

namespace Ui {
class TfrmSetModem;
}

class QLineEdit;
class TransmitEngine;
class WindowHost;
struct AppState;

class TfrmSetModem : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetModem(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmSetModem() override;

    // Cancel (the button, Esc or the close box): reloads the two tables and
    // the settings, then closes.
    void reject() override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QComboBox* portBox() const;
    QComboBox* speedBox() const;
    QComboBox* lineKindBox() const;
    QLineEdit* startCommandEdit() const;
    QLineEdit* endCommandEdit() const;
    QCheckBox* extensionCheck() const;
    QLineEdit* outsideNumberEdit() const;
    QCheckBox* unsplitCommandsCheck() const;
    QCheckBox* ins64WaitCheck() const;
    QComboBox* waitUnitBox() const;
    QListWidget* waitList() const;
    QTabWidget* pages() const;
    QWidget* modemTab() const;
    QWidget* waitTab() const;

    void initialiseForOpening();
    // False after an error box ending in whenUnreadable.
    bool reloadTables(const QString& whenUnreadable);
    void fillControls();
    void saveAndClose();
    void showHelp();

    // Tab "モデム制御".
    void followExtension();
    void showDevice();
    void storeDevice(const QString& text);

    // Tab "ウエイト制御".
    int waitMode() const;
    void fillWaitList();
    void showWaits(int row);
    void storeWait(int which, const QString& text);

    // The checks of OK; false after a box that says what to put right.
    bool waitsAcceptable();
    bool extensionAcceptable();
    bool devicesAcceptable();
    void pointAtWait(int mode, int row, int which);

    std::array<QLineEdit*, 4> waitFields() const;

    std::unique_ptr<Ui::TfrmSetModem> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    const TransmitEngine& m_engine;
    // The device of each port as the window shows it, saved with OK.
    std::array<QString, 4> m_devices;
    bool m_waitGuard = true;
    bool m_deviceGuard = true;
    // The last reload could not read a file: nothing may be saved.
    bool m_unreadable = false;
};
