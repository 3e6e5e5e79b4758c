#include "settings/tfrmsetmodem.h"

#include "settings/editedfiles.h"

#include "ui_tfrmsetmodem.h"

#include "modem/comm.h"
#include "modem/dialstring.h"
#include "modem/engine.h"
#include "store/appstate.h"
#include "store/datasets.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/listeditor.h"
#include "widgets/messagebox.h"
#include "widgets/windowhost.h"

#include <QMetaObject>

namespace {

const QList<DataFile> kFiles = {DataFile::Bell, DataFile::Kind};

// Help topics of the two tabs, in tab order.
constexpr std::array<int, 2> kHelpContexts = {8, 19};

// The longest pause a call step may take: ten minutes is far beyond any pager
// service's announcement, and a larger number is a typing slip.
constexpr int kMaxWait = 600;

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The four waits in field order, as the steps between which each one lies.
struct WaitStep {
    const char* before;
    const char* after;
};
constexpr std::array<WaitStep, 4> kWaitSteps = {{
    {"内線発信", "ポケベル番号発信"},
    {"ポケベル番号発信", "メッセージ発信"},
    {"メッセージ発信", "回線切断"},
    {"回線切断", "次プロセス（連続呼出し時）"},
}};

QString waitName(int which) {
    return u8("「%1」から「%2」までのウエイト")
        .arg(u8(kWaitSteps[std::size_t(which)].before), u8(kWaitSteps[std::size_t(which)].after));
}

// The wait columns of a mode's table, in field order.
std::array<ColumnList*, 4> waitColumns(Tables& t, int mode) {
    if (mode == 0)
        return {&t.bell.BellExtensionWait, &t.bell.BellTelWait, &t.bell.BellMessageWait,
                &t.bell.BellNextProcessWait};
    return {&t.kind.KindExtensionWait, &t.kind.KindTelWait, &t.kind.KindMessageWait,
            &t.kind.KindNextProcessWait};
}

const ColumnList& namesOf(const Tables& t, int mode) {
    return mode == 0 ? t.bell.BellName : t.kind.KindName;
}

// Whole seconds in half-width digits, 0 to kMaxWait: what the engine reads a
// wait as. Anything else it would take for 0 or for some other number.
bool isWait(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > kMaxWait)
            return false;
    }
    return true;
}

// The line of combo whose item data is value, or -1 (a hand-edited setting
// out of range: the choice then shows nothing and the stored value stays
// until the user chooses).
int lineOf(const QComboBox* combo, int value) {
    return combo->findData(value);
}

// The chosen value, or fallback when nothing is chosen.
int chosen(const QComboBox* combo, int fallback) {
    return combo->currentIndex() < 0 ? fallback : combo->currentData().toInt();
}

QString envName(int port) {
    return QStringLiteral("ZELQA_COM%1").arg(port + 1);
}

} // namespace

TfrmSetModem::TfrmSetModem(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSetModem>()), m_host(host), m_state(host.state()),
      m_engine(host.engine()) {
    m_ui->setupUi(this);
    Ui::TfrmSetModem& ui = *m_ui;

    for (int port = 0; port < 4; ++port)
        portBox()->addItem(QStringLiteral("COM%1").arg(port + 1), port);
    for (int speed = 0; speed < int(kCommSpeeds.size()); ++speed)
        speedBox()->addItem(QString::number(kCommSpeeds[std::size_t(speed)]), speed);
    lineKindBox()->addItem(u8("トーン"), 0);
    lineKindBox()->addItem(u8("パルス"), 1);
    waitUnitBox()->addItem(u8("ポケベルごとに設定"), 0);
    waitUnitBox()->addItem(u8("ポケベル種別ごとに設定"), 1);

    // Kept and written back unchanged; nothing in the program acts on it.
    unsplitCommandsCheck()->setVisible(false);

    // The AT commands, the outside-line number and the waits are bytes the
    // modem or a data file gets: a character they cannot hold is refused as
    // it is typed, rather than lost on OK.
    for (QLineEdit* field : {startCommandEdit(), endCommandEdit(), outsideNumberEdit()})
        refuseUnstorableInput(field);
    // The start command's "\N2\J0" must not read as yen signs.
    for (QLineEdit* command : {startCommandEdit(), endCommandEdit()})
        command->setFont(commandFont());
    const std::array<QLineEdit*, 4> waits = waitFields();
    for (int which = 0; which < 4; ++which) {
        QLineEdit* field = waits[std::size_t(which)];
        refuseUnstorableInput(field);
        field->setAccessibleName(waitName(which) + u8("（秒）"));
        connect(field, &QLineEdit::textChanged, this,
                [this, which](const QString& text) { storeWait(which, text); });
    }
    waitList()->setMinimumSize(200, 220);
    // Wide enough for a /dev/serial/by-id/ link, the name a USB modem keeps
    // across plugging in again.
    ui.DeviceEdit->setMinimumWidth(ui.DeviceEdit->fontMetrics().horizontalAdvance(
                                       QStringLiteral("/dev/serial/by-id/usb-Modem_1234-if00-port0")) +
                                   16);
    ui.DeviceEdit->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));

    connect(extensionCheck(), &QCheckBox::toggled, this, &TfrmSetModem::followExtension);
    connect(portBox(), &QComboBox::currentIndexChanged, this, &TfrmSetModem::showDevice);
    connect(ui.DeviceEdit, &QLineEdit::textChanged, this, &TfrmSetModem::storeDevice);
    connect(waitUnitBox(), &QComboBox::currentIndexChanged, this, &TfrmSetModem::fillWaitList);
    connect(waitList(), &QListWidget::currentRowChanged, this, &TfrmSetModem::showWaits);

    connect(ui.OKBtn, &QPushButton::clicked, this, &TfrmSetModem::saveAndClose);
    connect(ui.CancelBtn, &QPushButton::clicked, this, &TfrmSetModem::reject);
    connect(ui.HelpBtn, &QPushButton::clicked, this, &TfrmSetModem::showHelp);

    onEachOpening(this, [this] { initialiseForOpening(); });
    fixSizeAndCentre(this);
}

TfrmSetModem::~TfrmSetModem() = default;

std::array<QLineEdit*, 4> TfrmSetModem::waitFields() const {
    return {m_ui->ExtensionWaitEdit, m_ui->TelWaitEdit, m_ui->MessageWaitEdit, m_ui->NextProcessWaitEdit};
}

// ---- the window as a whole ---------------------------------------------------

void TfrmSetModem::initialiseForOpening() {
    pages()->setCurrentIndex(0);
    for (const QString& warning : LoadSettings(m_state.settings))
        ShowMessage(BoxKind::Warning, warning);
    const bool readable = reloadTables(unreadableAtOpening(u8("モデム設定")));
    fillControls();
    fixSizeAndCentre(this);
    if (!readable)
        closeOnceOpened(this);
}

bool TfrmSetModem::reloadTables(const QString& whenUnreadable) {
    m_unreadable = !reloadEditedFiles(m_state, kFiles, whenUnreadable);
    return !m_unreadable;
}

void TfrmSetModem::fillControls() {
    Ui::TfrmSetModem& ui = *m_ui;
    const Settings& s = m_state.settings;
    m_devices = s.CommDevice;
    {
        const FillGuard quiet(m_deviceGuard);
        portBox()->setCurrentIndex(lineOf(portBox(), s.UsesCommPort));
    }
    showDevice();
    speedBox()->setCurrentIndex(lineOf(speedBox(), s.UsesCommSpeed));
    lineKindBox()->setCurrentIndex(lineOf(lineKindBox(), s.UsesCommLine));
    startCommandEdit()->setText(sjis::toUnicode(s.StartAtCommand));
    endCommandEdit()->setText(sjis::toUnicode(s.EndAtCommand));
    extensionCheck()->setChecked(s.UsesExtension);
    outsideNumberEdit()->setText(sjis::toUnicode(s.ExtensionNumber));
    unsplitCommandsCheck()->setChecked(s.NotDivisionAtCommand);
    ui.RefusalCheckBox->setChecked(s.StopOnModemRefusal);
    ins64WaitCheck()->setChecked(s.SendINS64WaitCommand);
    {
        // The list is filled below once, whatever the choice was before.
        const QSignalBlocker quiet(waitUnitBox());
        waitUnitBox()->setCurrentIndex(lineOf(waitUnitBox(), s.UsesWaitKind));
    }
    {
        const FillGuard quiet(m_waitGuard);
        for (QLineEdit* field : waitFields())
            field->clear();
    }
    followExtension();
    fillWaitList();
}

void TfrmSetModem::saveAndClose() {
    if (m_unreadable)
        return;
    // Closing Comm1 under a call would cut it off in the middle of a dial.
    if (m_engine.isRunning()) {
        ShowMessage(BoxKind::Warning, u8("呼出しの送信中は、ポートを開き直せないため設定を保存できません。\r"
                                         "送信が終わってから、もう一度 OK を押してください。"));
        return;
    }
    if (!waitsAcceptable() || !extensionAcceptable() || !devicesAcceptable())
        return;

    Ui::TfrmSetModem& ui = *m_ui;
    Settings settings = m_state.settings;
    settings.UsesCommPort = chosen(portBox(), settings.UsesCommPort);
    settings.UsesCommSpeed = chosen(speedBox(), settings.UsesCommSpeed);
    settings.UsesCommLine = chosen(lineKindBox(), settings.UsesCommLine);
    QByteArray start, end, extension;
    if (!typedBytes(startCommandEdit()->text(), start) || !typedBytes(endCommandEdit()->text(), end) ||
        !typedBytes(outsideNumberEdit()->text(), extension))
        return;
    // The same rule the settings file is read with: one line per command.
    const std::pair<QLineEdit*, const char*> commands[] = {{startCommandEdit(), "開始時ATコマンド"},
                                                           {endCommandEdit(), "終了時ATコマンド"}};
    for (const auto& [field, what] : commands) {
        const QByteArray& command = field == startCommandEdit() ? start : end;
        if (const std::optional<QString> fault = atCommandFault(command, u8(what))) {
            ShowMessage(BoxKind::Error, *fault);
            pages()->setCurrentWidget(modemTab());
            field->setFocus();
            return;
        }
    }
    settings.StartAtCommand = start;
    settings.EndAtCommand = end;
    settings.UsesExtension = extensionCheck()->isChecked();
    settings.ExtensionNumber = extension;
    settings.NotDivisionAtCommand = unsplitCommandsCheck()->isChecked();
    settings.StopOnModemRefusal = ui.RefusalCheckBox->isChecked();
    settings.SendINS64WaitCommand = ins64WaitCheck()->isChecked();
    settings.UsesWaitKind = chosen(waitUnitBox(), settings.UsesWaitKind);
    settings.CommDevice = m_devices;

    // A file or the settings that cannot be written keep the window open
    // with everything the user entered; pressing OK again writes it all.
    if (!saveEditedFiles(m_state, kFiles))
        return;
    Status saved = SaveSettings(settings);
    if (saved)
        saved = SaveDeviceSettings(settings);
    if (!saved) {
        ShowMessage(BoxKind::Error, saved.error().message);
        return;
    }
    m_state.settings = settings;

    // The port opens again with the new port, speed and device. Open reads
    // the line settings back, so a setting the device refused is an open
    // error that names it.
    SetupCommPort(m_host.comm(), m_state.settings);
    if (const Status reopened = m_host.reopenComm(); !reopened)
        ShowMessage(BoxKind::Error, reopened.error().message);
    accept();
}

void TfrmSetModem::reject() {
    reloadTables(unreadableAfterCancel(u8("モデム設定")));
    for (const QString& warning : LoadSettings(m_state.settings))
        ShowMessage(BoxKind::Warning, warning);
    QDialog::reject();
}

void TfrmSetModem::showHelp() {
    const int tab = pages()->currentIndex();
    if (tab >= 0 && tab < int(kHelpContexts.size()))
        ShowHelpContext(kHelpContexts[std::size_t(tab)]);
}

// ---- tab "モデム制御" -----------------------------------------------------------

void TfrmSetModem::followExtension() {
    Ui::TfrmSetModem& ui = *m_ui;
    const bool on = extensionCheck()->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(ui.ExtensionNumberLabel), static_cast<QWidget*>(outsideNumberEdit()),
          static_cast<QWidget*>(ui.ExtensionStepLabel), static_cast<QWidget*>(ui.ExtensionArrowLabel),
          static_cast<QWidget*>(ui.ExtensionWaitEdit), static_cast<QWidget*>(ui.ExtensionSecondLabel)})
        control->setEnabled(on);
}

void TfrmSetModem::showDevice() {
    if (!m_deviceGuard)
        return;
    Ui::TfrmSetModem& ui = *m_ui;
    const int port = portBox()->currentIndex() < 0 ? -1 : portBox()->currentData().toInt();
    const FillGuard quiet(m_deviceGuard);
    ui.DeviceOverrideLabel->setVisible(false);
    ui.DeviceEdit->setReadOnly(false);
    if (port < 0 || port >= int(m_devices.size())) {
        ui.DeviceEdit->clear();
        ui.DeviceEdit->setEnabled(false);
        ui.DeviceEdit->setToolTip(QString());
        return;
    }
    ui.DeviceEdit->setEnabled(true);
    // The variable wins over the map: the field shows the device in use, and
    // the stored one comes back once the variable is gone.
    const QString fromEnv = qEnvironmentVariable(envName(port).toLatin1().constData());
    if (fromEnv.isEmpty()) {
        ui.DeviceEdit->setText(m_devices[std::size_t(port)]);
        ui.DeviceEdit->setToolTip(QString());
        return;
    }
    ui.DeviceEdit->setText(fromEnv);
    ui.DeviceEdit->setReadOnly(true);
    const QString note =
        u8("環境変数 %1 の指定で使用中\n（設定では %2）")
            .arg(envName(port),
                 m_devices[std::size_t(port)].isEmpty() ? u8("未設定") : m_devices[std::size_t(port)]);
    ui.DeviceOverrideLabel->setText(note);
    ui.DeviceOverrideLabel->setVisible(true);
    ui.DeviceEdit->setToolTip(note);
}

void TfrmSetModem::storeDevice(const QString& text) {
    if (!m_deviceGuard)
        return;
    const QComboBox* ports = portBox();
    const int port = ports->currentIndex() < 0 ? -1 : ports->currentData().toInt();
    if (port >= 0 && port < int(m_devices.size()))
        m_devices[std::size_t(port)] = text;
}

// ---- tab "ウエイト制御" ---------------------------------------------------------

int TfrmSetModem::waitMode() const {
    return chosen(waitUnitBox(), -1);
}

void TfrmSetModem::fillWaitList() {
    Ui::TfrmSetModem& ui = *m_ui;
    const int mode = waitMode();
    // The fields keep what they show; nothing is stored until a line is
    // selected again.
    const QSignalBlocker quiet(waitList());
    waitList()->clear();
    const QString heading = mode == 1 ? u8("ポケベル種別") : u8("ポケベル名称");
    ui.WaitTitleLabel->setText(heading);
    // A list takes no name from its buddy label.
    waitList()->setAccessibleName(heading);
    if (mode != 0 && mode != 1)
        return;
    fillList(waitList(), namesOf(m_state.tables, mode));
    waitList()->setCurrentRow(-1);
}

void TfrmSetModem::showWaits(int row) {
    const int mode = waitMode();
    if (row < 0 || (mode != 0 && mode != 1))
        return;
    const std::array<ColumnList*, 4> columns = waitColumns(m_state.tables, mode);
    if (row >= columns[0]->count())
        return;
    const FillGuard quiet(m_waitGuard);
    const std::array<QLineEdit*, 4> fields = waitFields();
    for (std::size_t which = 0; which < 4; ++which)
        fields[which]->setText(sjis::toUnicode(columns[which]->at(row)));
}

void TfrmSetModem::storeWait(int which, const QString& text) {
    const int row = waitList()->currentRow();
    const int mode = waitMode();
    if (!m_waitGuard || row < 0 || (mode != 0 && mode != 1))
        return;
    ColumnList* column = waitColumns(m_state.tables, mode)[std::size_t(which)];
    if (row >= column->count())
        return;
    const Result<QByteArray> bytes = sjis::fromUnicode(text);
    if (bytes)
        column->set(row, bytes.value());
}

// ---- the checks of OK ------------------------------------------------------------

// Both modes: a wait edited in the mode not shown now is stored in its table
// too, and the other mode is one choice away from being the one in force.
bool TfrmSetModem::waitsAcceptable() {
    Tables& t = m_state.tables;
    // Without an extension line the first wait is never waited and its field
    // cannot be edited: holding it against the user would leave no way out.
    const int first = extensionCheck()->isChecked() ? 0 : 1;
    for (const int mode : {0, 1}) {
        const std::array<ColumnList*, 4> columns = waitColumns(t, mode);
        const ColumnList& names = namesOf(t, mode);
        for (qsizetype row = 0; row < names.count(); ++row) {
            for (int which = first; which < 4; ++which) {
                const ColumnList& column = *columns[std::size_t(which)];
                const QByteArrayView value = row < column.count() ? column.view(row) : QByteArrayView();
                if (isWait(value))
                    continue;
                ShowMessage(BoxKind::Error,
                            u8("%1 [ %2 ] の%3 [ %4 ] は使えません。\r0 から %5 までの整数（秒）を半角数字で"
                               "入力してください。")
                                .arg(mode == 0 ? u8("ポケベル") : u8("ポケベル種別"),
                                     sjis::toUnicode(names.at(row)), waitName(which),
                                     sjis::toUnicode(value.toByteArray()), QString::number(kMaxWait)));
                pointAtWait(mode, int(row), which);
                return false;
            }
        }
    }
    return true;
}

void TfrmSetModem::pointAtWait(int mode, int row, int which) {
    pages()->setCurrentWidget(waitTab());
    if (waitMode() != mode)
        waitUnitBox()->setCurrentIndex(lineOf(waitUnitBox(), mode));
    waitList()->setCurrentRow(row);
    QLineEdit* field = waitFields()[std::size_t(which)];
    field->setFocus();
    field->selectAll();
}

// The engine refuses to dial an outside-line number that a modem would read
// as a command; saying so here beats every call failing later.
bool TfrmSetModem::extensionAcceptable() {
    if (!extensionCheck()->isChecked())
        return true;
    QByteArray number;
    if (!typedBytes(outsideNumberEdit()->text(), number))
        return false;
    if (const auto fault = dialstring::checkPart(number, u8("外線番号"))) {
        ShowMessage(BoxKind::Error, fault->message);
        pages()->setCurrentWidget(modemTab());
        outsideNumberEdit()->setFocus();
        return false;
    }
    return true;
}

// A device is a path from the root: a relative one would depend on the
// directory ZELQA happens to start in. Only the chosen port's device is
// held to it: the others are not opened, and are checked once chosen here,
// while jumping to one of them would change the user's choice of port.
bool TfrmSetModem::devicesAcceptable() {
    Ui::TfrmSetModem& ui = *m_ui;
    const int port = chosen(portBox(), -1);
    if (port < 0 || port >= int(m_devices.size()) ||
        m_devices[std::size_t(port)].startsWith(QLatin1Char('/')))
        return true;
    ShowMessage(BoxKind::Error,
                u8("COM%1 のデバイスには、/ で始まるデバイスファイルのパスを入力してください。\r"
                   "（例: /dev/ttyS0、/dev/ttyUSB0、/dev/ttyACM0、/dev/serial/by-id/ のリンク）")
                    .arg(port + 1));
    pages()->setCurrentWidget(modemTab());
    ui.DeviceEdit->setFocus();
    return false;
}

QComboBox* TfrmSetModem::portBox() const {
    return m_ui->ComboBox1;
}

QComboBox* TfrmSetModem::speedBox() const {
    return m_ui->ComboBox2;
}

QComboBox* TfrmSetModem::lineKindBox() const {
    return m_ui->ComboBox3;
}

QLineEdit* TfrmSetModem::startCommandEdit() const {
    return m_ui->Edit1;
}

QLineEdit* TfrmSetModem::endCommandEdit() const {
    return m_ui->Edit2;
}

QCheckBox* TfrmSetModem::extensionCheck() const {
    return m_ui->CheckBox1;
}

QLineEdit* TfrmSetModem::outsideNumberEdit() const {
    return m_ui->Edit3;
}

QCheckBox* TfrmSetModem::unsplitCommandsCheck() const {
    return m_ui->CheckBox2;
}

QCheckBox* TfrmSetModem::ins64WaitCheck() const {
    return m_ui->CheckBox3;
}

QComboBox* TfrmSetModem::waitUnitBox() const {
    return m_ui->ComboBox4;
}

QListWidget* TfrmSetModem::waitList() const {
    return m_ui->ListBox1;
}

QTabWidget* TfrmSetModem::pages() const {
    return m_ui->PageControl1;
}

QWidget* TfrmSetModem::modemTab() const {
    return m_ui->TabSheet1;
}

QWidget* TfrmSetModem::waitTab() const {
    return m_ui->TabSheet2;
}
