#include "calls/tfrmsamecall.h"

#include "ui_tfrmsamecall.h"

#include "store/appstate.h"
#include "store/recipients.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "widgets/callinput.h"
#include "widgets/callrunner.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"
#include "widgets/windowhost.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

constexpr int kHelpContext = 5;
constexpr int kInputWidth = 300;

QList<qsizetype> selectedRows(const QListWidget* list) {
    QList<qsizetype> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            rows.append(i);
    return rows;
}

// Why recipients are left out, one line each; empty when none is.
QString leftOut(const Tables& tables, Recipients& to) {
    QStringList lines;
    for (const QByteArray& id : to.missingUserIds)
        lines.append(QString::fromUtf8("ユーザID %1: ユーザに登録されていません").arg(sjis::toUnicode(id)));
    const QList<qsizetype> noBell = withoutPagerType(tables, to);
    for (auto i = noBell.crbegin(); i != noBell.crend(); ++i) {
        lines.insert(to.missingUserIds.size(),
                     QString::fromUtf8("%1 (%2): ポケベル種類が登録されていません")
                         .arg(sjis::toUnicode(to.names.at(*i)), sjis::toUnicode(to.numbers.at(*i))));
        to.removeAt(*i);
    }
    return lines.join(QLatin1Char('\r'));
}

} // namespace

TfrmSameCall::TfrmSameCall(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSameCall>()), m_host(host), m_state(host.state()),
      m_runner(std::make_unique<CallRunner>(CallMode::Same, host)) {
    m_ui->setupUi(this);
    m_ui->ComboBox1->addItem(QString::fromUtf8("グループから選択"));
    m_ui->ComboBox1->addItem(QString::fromUtf8("ユーザから複数選択"));
    for (QComboBox* combo : {m_ui->ComboBox2, m_ui->ComboBox3, m_ui->ComboBox4}) {
        combo->setMinimumWidth(kInputWidth);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    callinput::keepTypedText(m_ui->ComboBox4);
    m_ui->ListBox1->setFont(fixedPitchFont());
    m_ui->ConvertPanel->setFont(fixedPitchFont());
    m_ui->ConvertPanel->setMinimumWidth(kInputWidth);
    m_ui->ConvertPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QLabel* panel : {m_ui->CallCountPanel, m_ui->SendCountPanel}) {
        panel->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 8);
        panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_ui->StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ui->CountLayout->setStretchFactor(m_ui->StatusLabel, 1);
    callinput::keepPlaceWhenHidden(m_ui->CheckBox1);

    connect(m_ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmSameCall::modeChanged);
    connect(m_ui->ListBox1, &QListWidget::itemSelectionChanged, this, &TfrmSameCall::recipientsChosen);
    connect(m_ui->ComboBox2, &QComboBox::currentIndexChanged, this, &TfrmSameCall::bellChanged);
    connect(m_ui->ComboBox3, &QComboBox::currentIndexChanged, this, &TfrmSameCall::phraseChosen);
    connect(m_ui->ComboBox4, &QComboBox::editTextChanged, this, &TfrmSameCall::messageEdited);
    connect(m_ui->AddBtn, &QPushButton::clicked, this, &TfrmSameCall::addPhrase);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfrmSameCall::lookUpMessage);
    connect(m_ui->CallBtn, &QPushButton::clicked, this, &TfrmSameCall::call);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TfrmSameCall::hangUpAndClose);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    connect(m_runner.get(), &CallRunner::runningChanged, this, &TfrmSameCall::updateCallButton);

    onEachOpening(this, [this] { initialise(); });
    fixSizeAndCentre(this);
}

TfrmSameCall::~TfrmSameCall() = default;

bool TfrmSameCall::groupMode() const {
    return m_ui->ComboBox1->currentIndex() != 1;
}

void TfrmSameCall::initialise() {
    {
        const QSignalBlocker quiet(m_ui->ComboBox1);
        m_ui->ComboBox1->setCurrentIndex(0);
    }
    fillRecipientList();
    setPanelValue(m_ui->ConvertPanel, {});
    setPanelValue(m_ui->SendCountPanel, {});
    callinput::showStatus(m_ui->StatusLabel, QString(), false);
    m_ui->AddBtn->setEnabled(false);
    m_ui->CheckBox1->setChecked(false);
    m_ui->CheckBox1->hide();
    {
        const QSignalBlocker quiet(m_ui->ComboBox2);
        fillCombo(m_ui->ComboBox2, m_state.tables.bell.BellName);
    }
    {
        const QSignalBlocker quiet(m_ui->ComboBox3);
        m_ui->ComboBox3->clear();
    }
    fillHistory(m_ui->ComboBox4, m_state.settings.MessageHistory);
    setMessageText({});
    updateCallButton();
}

void TfrmSameCall::fillRecipientList() {
    QListWidget* list = m_ui->ListBox1;
    const QSignalBlocker quiet(list);
    // In user mode every click toggles one row: no range selection.
    list->setSelectionMode(groupMode() ? QAbstractItemView::SingleSelection
                                       : QAbstractItemView::MultiSelection);
    fillList(list, groupMode() ? m_state.tables.group.GroupName : m_state.tables.user.UserName);
    list->clearSelection();
    setPanelValue(m_ui->CallCountPanel, {});
}

void TfrmSameCall::modeChanged() {
    fillRecipientList();
    updateCallButton();
}

void TfrmSameCall::recipientsChosen() {
    const Tables& tables = m_state.tables;
    QListWidget* list = m_ui->ListBox1;
    const QList<qsizetype> rows = selectedRows(list);
    qsizetype bellRow = -1;
    if (groupMode()) {
        if (rows.isEmpty()) {
            setPanelValue(m_ui->CallCountPanel, {});
            updateCallButton();
            return;
        }
        const qsizetype g = rows.first();
        const qsizetype members =
            g < tables.group.GroupUser.size() ? tables.group.GroupUser.at(g).count() : 0;
        if (members == 0) {
            setPanelValue(m_ui->CallCountPanel, {});
            {
                const QSignalBlocker quiet(list);
                list->clearSelection();
            }
            updateCallButton();
            ShowMessage(BoxKind::Warning, QString::fromUtf8("グループにユーザが登録されていません。"));
            return;
        }
        setPanelValue(m_ui->CallCountPanel, QString::number(members));
        const qsizetype u = FindUserRow(tables.user, tables.group.GroupUser.at(g).view(0));
        if (u >= 0)
            bellRow = FindBellRow(tables.bell, tables.user.UserBell.view(u));
    } else {
        setPanelValue(m_ui->CallCountPanel, rows.isEmpty() ? QString() : QString::number(rows.size()));
        if (!rows.isEmpty())
            bellRow = FindBellRow(tables.bell, tables.user.UserBell.view(rows.first()));
    }
    // The first recipient's pager type, none when that user has none or it
    // has been deleted: the preview then says so before any call is tried.
    // With no user picked the choice stays as it was.
    if (!rows.isEmpty()) {
        const QSignalBlocker quiet(m_ui->ComboBox2);
        m_ui->ComboBox2->setCurrentIndex(int(bellRow));
    }
    // One preview per choice: converting twice would show the box of a
    // pager type without a table twice.
    refresh();
    fillPhrases();
    updateCallButton();
}

void TfrmSameCall::fillPhrases() {
    callinput::fillPhrases(m_ui->ComboBox3, m_state.tables, chosenRow(m_ui->ComboBox2));
    // The first phrase is chosen, so "<追加" can add it; with no phrase there
    // is nothing to add.
    m_ui->AddBtn->setEnabled(m_ui->ComboBox3->currentIndex() >= 0);
}

void TfrmSameCall::bellChanged() {
    setPanelValue(m_ui->ConvertPanel, {});
    if (chosenRow(m_ui->ComboBox2) < 0)
        return;
    refresh();
    fillPhrases();
    updateCallButton();
}

void TfrmSameCall::phraseChosen() {
    if (m_ui->ComboBox3->currentIndex() >= 0)
        m_ui->AddBtn->setEnabled(true);
}

void TfrmSameCall::addPhrase() {
    // An empty phrase list has nothing to add.
    if (chosenRow(m_ui->ComboBox2) < 0 || m_ui->ComboBox3->currentIndex() < 0)
        return;
    setMessageText(m_message + callinput::chosenPhrase(m_ui->ComboBox3));
    refresh();
    updateCallButton();
}

void TfrmSameCall::messageEdited(const QString& text) {
    const std::optional<QByteArray> bytes =
        callinput::takeTyped(text, [&] { callinput::setComboText(m_ui->ComboBox4, m_messageText); });
    if (!bytes)
        return;
    m_messageText = text;
    m_message = *bytes;
    refresh();
    updateCallButton();
}

void TfrmSameCall::setMessageText(const QByteArray& text) {
    m_message = text;
    m_messageText = sjis::toUnicode(text);
    callinput::setComboText(m_ui->ComboBox4, m_messageText);
}

void TfrmSameCall::refresh() {
    const callinput::Preview preview =
        callinput::previewMessage(m_state.tables, chosenRow(m_ui->ComboBox2), m_message);
    ShowConversionBox(preview.failure);
    callinput::showStatus(m_ui->StatusLabel, preview.status, preview.statusRed);
    setPanelValue(m_ui->SendCountPanel, preview.sendCount);
    switch (preview.state) {
    case callinput::Preview::State::NoMessage:
    case callinput::Preview::State::NoBell:
        break;
    case callinput::Preview::State::Error:
        setPanelValue(m_ui->ConvertPanel, {});
        break;
    case callinput::Preview::State::Converted:
        setPanelValue(m_ui->ConvertPanel, sjis::toUnicode(preview.code));
        if (!preview.pieces)
            m_ui->CheckBox1->setChecked(false);
        m_ui->CheckBox1->setVisible(preview.pieces);
        break;
    }
}

void TfrmSameCall::updateCallButton() {
    const QList<qsizetype> rows = selectedRows(m_ui->ListBox1);
    m_ui->CallBtn->setEnabled(
        !rows.isEmpty() && chosenRow(m_ui->ComboBox2) >= 0 && !m_ui->CallCountPanel->text().isEmpty() &&
        !m_ui->ConvertPanel->text().isEmpty() && !m_message.isEmpty() && !m_runner->isRunning());
}

void TfrmSameCall::takeReferenceMessage(const QByteArray& text, bool byDoubleClick) {
    setMessageText(text);
    setPanelValue(m_ui->ConvertPanel, {});
    if (!byDoubleClick)
        m_ui->AddBtn->setEnabled(false);
}

void TfrmSameCall::lookUpMessage() {
    {
        const ScopedReferenceCaller<ReferenceMessageCaller> caller(this);
        m_host.openWindow(WindowRole::ReferenceMessage);
    }
    refresh();
    updateCallButton();
}

void TfrmSameCall::call() {
    if (!m_ui->CallBtn->isEnabled())
        return;
    Settings& settings = m_state.settings;
    callinput::pushHistory(settings.MessageHistory, m_message);
    // A history that cannot be stored is told, but the page still goes out.
    if (const Status saved = SaveMessageHistory(settings); !saved)
        ShowMessage(BoxKind::Error, saved.error().message);
    fillHistory(m_ui->ComboBox4, settings.MessageHistory);
    callinput::setComboText(m_ui->ComboBox4, m_messageText);

    const QList<qsizetype> rows = selectedRows(m_ui->ListBox1);
    Recipients to =
        groupMode() ? groupRecipients(m_state.tables, rows.first()) : pickedRecipients(m_state.tables, rows);
    // Sent with empty values, such a recipient would be dialled at no number
    // or for no pager type: left out, and said so before anything is dialled.
    if (const QString skipped = leftOut(m_state.tables, to); !skipped.isEmpty())
        ShowMessage(BoxKind::Warning, QString::fromUtf8("次の呼出し先には送信しません。\r\r") + skipped);
    if (to.count() == 0)
        return;

    const CallLists lists{{m_message}, to.bellIds, to.numbers, to.names};
    const TransmitOutcome outcome = m_runner->run(
        lists, [this] { return m_ui->CheckBox1->isChecked(); }, this);
    if (m_runner->closeAfterSend(outcome))
        close();
}

void TfrmSameCall::reject() {
    if (m_runner->isRunning() && !m_runner->hangUp())
        return;
    QDialog::reject();
}

void TfrmSameCall::hangUpAndClose() {
    if (m_runner->hangUp())
        QDialog::reject();
}
