#include "settings/tfrmsetoption.h"

#include "ui_tfrmsetoption.h"

#include "store/appstate.h"
#include "store/sendlog.h"
#include "store/settings.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/listeditor.h"
#include "widgets/messagebox.h"
#include "widgets/windowhost.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

namespace {

// Help topics of the three tabs, in tab order.
constexpr std::array<int, 3> kHelpTopics = {14, 20, 21};

// Checks the radio button of value, or none for a value outside 0 to 2.
void checkRadio(QButtonGroup* radios, int value) {
    if (QAbstractButton* button = radios->button(value)) {
        button->setChecked(true);
        return;
    }
    radios->setExclusive(false);
    for (QAbstractButton* button : radios->buttons())
        button->setChecked(false);
    radios->setExclusive(true);
}

void clearSelection(QListWidget* list) {
    list->setCurrentRow(-1);
    list->clearSelection();
}

// The viewer field is split into words as a shell splits them
// (QProcess::splitCommand): a chosen path with a space or a quote in it is
// quoted, so it stays one program name.
QString viewerCommand(const QString& path) {
    if (!path.contains(QLatin1Char(' ')) && !path.contains(QLatin1Char('\t')) &&
        !path.contains(QLatin1Char('"')))
        return path;
    QString quoted = path;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

TfrmSetOption::TfrmSetOption(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSetOption>()), m_host(host), m_state(host.state()) {
    m_ui->setupUi(this);
    setWindowTitle(windowCaption(WindowRole::SetOption));

    m_openWindow = new QButtonGroup(this);
    m_openWindow->addButton(m_ui->OpenWindowRadio0, 0);
    m_openWindow->addButton(m_ui->OpenWindowRadio1, 1);
    m_openWindow->addButton(m_ui->OpenWindowRadio2, 2);
    connect(m_openWindow, &QButtonGroup::idClicked, this,
            [this](int id) { m_ui->OpenWindowKindCombo->setEnabled(id == 2); });
    m_ui->OpenWindowKindCombo->setAccessibleName(m_ui->OpenWindowRadio2->text());

    m_groups[0] = {nullptr,
                   m_ui->AfterWindowList,
                   m_ui->AfterWindowCombo,
                   &Settings::AfterWindowStatus,
                   {&Settings::NormalAfter, &Settings::EditAfter, &Settings::ContinueAfter,
                    &Settings::SameAfter, &Settings::TimeAfter}};
    m_groups[1] = {nullptr,
                   m_ui->DetailList,
                   m_ui->DetailCombo,
                   &Settings::DetailStatus,
                   {&Settings::NormalDetail, &Settings::EditDetail, &Settings::ContinueDetail,
                    &Settings::SameDetail, &Settings::TimeDetail}};
    m_groups[2] = {nullptr,
                   m_ui->AfterDetailList,
                   m_ui->AfterDetailCombo,
                   &Settings::AfterDetailStatus,
                   {&Settings::NormalDetailAfter, &Settings::EditDetailAfter, &Settings::ContinueDetailAfter,
                    &Settings::SameDetailAfter, &Settings::TimeDetailAfter}};
    const std::array<std::array<QRadioButton*, 3>, 3> radios = {{
        {m_ui->AfterWindowRadio0, m_ui->AfterWindowRadio1, m_ui->AfterWindowRadio2},
        {m_ui->DetailRadio0, m_ui->DetailRadio1, m_ui->DetailRadio2},
        {m_ui->AfterDetailRadio0, m_ui->AfterDetailRadio1, m_ui->AfterDetailRadio2},
    }};
    const std::array<QString, 3> captions = {m_ui->AfterWindowGroup->title(), m_ui->DetailGroup->title(),
                                             m_ui->AfterDetailGroup->title()};
    for (size_t i = 0; i < m_groups.size(); ++i) {
        ModeGroup& group = m_groups[i];
        group.radios = new QButtonGroup(this);
        for (int id = 0; id < 3; ++id)
            group.radios->addButton(radios[i][size_t(id)], id);
        // The lists and choices have no label of their own: the group's
        // caption says what they set.
        group.list->setAccessibleName(captions[i] + QString::fromUtf8("：呼出し"));
        group.choice->setAccessibleName(captions[i]);
        // The choice keeps the width of its longest item and the mode list
        // gives way: cut to its first characters, "表示しない" would read
        // "表示", its opposite.
        group.choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        group.choice->setSizePolicy(QSizePolicy::Fixed, group.choice->sizePolicy().verticalPolicy());
        connect(group.radios, &QButtonGroup::idClicked, this,
                [this, &group](int id) { radioClicked(group, id); });
        connect(group.list, &QListWidget::currentRowChanged, this, [this, &group](int row) {
            if (row >= 0)
                modeChosen(group, row);
        });
        connect(group.choice, &QComboBox::activated, this,
                [this, &group](int index) { choiceChanged(group, index); });
    }

    m_ui->ExecEdit->setAccessibleName(m_ui->ExecLabel->text());
    m_ui->NameEdit->setAccessibleName(m_ui->NameLabel->text());
    // A line break or tab in the viewer's command or the log's name would be
    // a file name no one meant, split into words of its own.
    for (QLineEdit* field : {m_ui->ExecEdit, m_ui->NameEdit})
        refuseUnstorableInput(field, StoredAs::Unicode);
    connect(m_ui->OutTransmissionCheck, &QCheckBox::clicked, this, &TfrmSetOption::logEnabled);
    connect(m_ui->NameEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_ui->ClearLogBtn->setEnabled(!text.isEmpty()); });
    connect(m_ui->ExecBrowseBtn, &QPushButton::clicked, this, &TfrmSetOption::browseViewer);
    connect(m_ui->ClearLogBtn, &QPushButton::clicked, this, &TfrmSetOption::clearLog);
    connect(m_ui->PasswordBtn, &QPushButton::clicked, this, &TfrmSetOption::setPassword);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TfrmSetOption::confirm);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TfrmSetOption::reject);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, &TfrmSetOption::help);

    onEachOpening(this, [this] { initialise(); });
    fixSizeAndCentre(this);
}

TfrmSetOption::~TfrmSetOption() = default;

void TfrmSetOption::initialise() {
    const Settings& settings = m_state.settings;
    m_ui->SplashCheck->setChecked(settings.SplushWindowShow);
    m_ui->OutTransmissionCheck->setChecked(settings.OutTransmission);
    logEnabled(settings.OutTransmission);
    m_ui->ExecEdit->setText(settings.OutTransmissionExec);
    m_ui->NameEdit->setText(settings.OutTransmissionName);
    m_ui->ClearLogBtn->setEnabled(!m_ui->NameEdit->text().isEmpty());

    checkRadio(m_openWindow, settings.OpenWindow);
    m_ui->OpenWindowKindCombo->setEnabled(settings.OpenWindow == 2);
    const int kind = settings.OpenWindowKind;
    m_ui->OpenWindowKindCombo->setCurrentIndex(kind >= 0 && kind < m_ui->OpenWindowKindCombo->count() ? kind
                                                                                                      : -1);

    for (ModeGroup& group : m_groups) {
        const int value = settings.*group.status;
        checkRadio(group.radios, value);
        clearSelection(group.list);
        // No mode chosen: the choice shows none either (it keeps whether it
        // was enabled).
        group.choice->setCurrentIndex(-1);
        if (value == 2) {
            group.list->setEnabled(true);
        } else if (value == 0 || value == 1) {
            group.list->setEnabled(false);
            group.choice->setEnabled(false);
        }
    }
}

void TfrmSetOption::radioClicked(ModeGroup& group, int id) {
    if (id == 2) {
        group.list->setEnabled(true);
        return;
    }
    // The per-mode values stay in the settings for a later "呼出しごとに設定する".
    clearSelection(group.list);
    group.choice->setCurrentIndex(-1);
    group.list->setEnabled(false);
    group.choice->setEnabled(false);
}

void TfrmSetOption::modeChosen(ModeGroup& group, int row) {
    // A line made current from the keyboard or by the focus is the one the
    // choice acts on: shown selected as well.
    if (QListWidgetItem* item = group.list->item(row); item && !item->isSelected())
        item->setSelected(true);
    group.choice->setEnabled(true);
    group.choice->setCurrentIndex(m_state.settings.*group.values[size_t(row)] ? 0 : 1);
}

void TfrmSetOption::choiceChanged(ModeGroup& group, int index) {
    const int row = group.list->currentRow();
    if (row < 0 || row >= int(group.values.size()) || index < 0)
        return;
    m_state.settings.*group.values[size_t(row)] = index == 0;
}

void TfrmSetOption::logEnabled(bool on) {
    for (QWidget* control : {static_cast<QWidget*>(m_ui->ExecLabel), static_cast<QWidget*>(m_ui->ExecEdit),
                             static_cast<QWidget*>(m_ui->ExecBrowseBtn),
                             static_cast<QWidget*>(m_ui->NameLabel), static_cast<QWidget*>(m_ui->NameEdit)})
        control->setEnabled(on);
}

void TfrmSetOption::browseViewer() {
    // Executable files are told apart by their permission here, not by a
    // name ending: the filter shows every file and the choice is checked.
    const QString current = QFileInfo(m_ui->ExecEdit->text()).absolutePath();
    const QString directory =
        QFileInfo(m_ui->ExecEdit->text()).isAbsolute() ? current : QStringLiteral("/usr/bin");
    const QString chosen =
        AskOpenFileName(this, QString::fromUtf8("送信記録閲覧実行ファイルを選択してください"), directory,
                        QString::fromUtf8("実行可能ファイル (*)"));
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    if (!info.isFile() || !info.isExecutable()) {
        ShowMessage(
            BoxKind::Warning,
            QString::fromUtf8("%1 は実行可能ファイルではありません。").arg(QDir::toNativeSeparators(chosen)));
        return;
    }
    m_ui->ExecEdit->setText(viewerCommand(info.absoluteFilePath()));
}

void TfrmSetOption::clearLog() {
    const QString name = m_ui->NameEdit->text();
    Settings typed = m_state.settings;
    typed.OutTransmissionName = name;
    const Result<QString> path = sendLogPath(typed, m_state.programDir);
    if (!path) {
        ShowMessage(BoxKind::Warning, path.error().message);
        m_ui->NameEdit->setFocus();
        return;
    }
    if (ShowMessage(BoxKind::Confirmation,
                    QString::fromUtf8("ログファイル( %1 )をクリアしてもよろしいですか？").arg(name),
                    BoxButtons::OkCancel) != BoxAnswer::Ok)
        return;
    // Not reported either way: a log that is not there is as clear as can be,
    // and the next send starts a new one with its header.
    QFile::remove(path.value());
}

void TfrmSetOption::setPassword() {
    if (m_state.settings.UsesLoginPassword &&
        m_host.openWindow(WindowRole::ConfirmPassword) != QDialog::Accepted)
        return;
    m_host.openWindow(WindowRole::SetLoginPassword);
}

void TfrmSetOption::confirm() {
    // The window's other values are taken as they are; only a control
    // character in the viewer or the log name, and a log name that would put
    // the log outside ProgramDir, are refused. An empty one is left to the
    // send log, which says so at the next send.
    for (QLineEdit* field : {m_ui->ExecEdit, m_ui->NameEdit}) {
        if (const QString reason = controlCharacterReason(field->text()); !reason.isEmpty()) {
            pages()->setCurrentWidget(m_ui->TabFile);
            ShowMessage(BoxKind::Warning, reason);
            field->setFocus();
            return;
        }
    }
    if (const QString name = m_ui->NameEdit->text(); !name.isEmpty()) {
        Settings typed = m_state.settings;
        typed.OutTransmissionName = name;
        if (const Result<QString> path = sendLogPath(typed, m_state.programDir); !path) {
            pages()->setCurrentWidget(m_ui->TabFile);
            ShowMessage(BoxKind::Warning, path.error().message);
            m_ui->NameEdit->setFocus();
            return;
        }
    }

    Settings& settings = m_state.settings;
    if (const int id = m_openWindow->checkedId(); id >= 0)
        settings.OpenWindow = id;
    settings.OpenWindowKind = m_ui->OpenWindowKindCombo->currentIndex();
    for (ModeGroup& group : m_groups)
        if (const int id = group.radios->checkedId(); id >= 0)
            settings.*group.status = id;
    settings.SplushWindowShow = m_ui->SplashCheck->isChecked();
    settings.OutTransmission = m_ui->OutTransmissionCheck->isChecked();
    settings.OutTransmissionExec = m_ui->ExecEdit->text();
    settings.OutTransmissionName = m_ui->NameEdit->text();
    m_host.setLogMenuEnabled(settings.OutTransmission);
    if (const Status saved = SaveSettings(settings); !saved) {
        // The window stays open: OK again, or ｷｬﾝｾﾙ for what is stored.
        ShowMessage(BoxKind::Error, saved.error().message);
        return;
    }
    accept();
}

void TfrmSetOption::reject() {
    for (const QString& warning : LoadSettings(m_state.settings))
        ShowMessage(BoxKind::Warning, warning);
    QDialog::reject();
}

void TfrmSetOption::help() {
    const int tab = pages()->currentIndex();
    if (tab >= 0 && tab < int(kHelpTopics.size()))
        ShowHelpContext(kHelpTopics[size_t(tab)]);
}

QTabWidget* TfrmSetOption::pages() const {
    return m_ui->PageControl1;
}
