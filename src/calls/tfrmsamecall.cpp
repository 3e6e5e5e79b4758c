/*
 * Sends one typed message to several recipients: the members of a group or a number of picked
 * users. The mode box decides what the rows of the recipient list mean, so a change of mode fills
 * the list anew. Choosing recipients sets the pager type of the first one, and the preview and
 * phrases follow that type. call() turns the rows into Recipients, drops those it cannot send to
 * and uses the pager types found there, not the one chosen in the box.
 */
#include "calls/tfrmsamecall.h"

#include "ui_tfrmsamecall.h"

#include "store/appstate.h"
#include "store/recipients.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "widgets/callform.h"
#include "widgets/callrunner.h"
#include "widgets/dialogs.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"
#include "widgets/windowhost.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

constexpr int kHelpContext = 5;
constexpr int kInputWidth = 300;

// The rows come in list order, not in the order they were clicked. Clicking row 4 and then row 1
// gives 1, 4, so the first recipient is the topmost one.
QList<qsizetype> selectedRows(const QListWidget* list) {
    QList<qsizetype> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            rows.append(i);
    return rows;
}

// Why recipients are left out, one line each; empty when none is.
QString leftOut(const Tables& tables, Recipients& to) {
    // Besides building the text this shortens the recipients: those without a pager type are
    // removed, while the missing user IDs are only reported.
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

// Built after setupUi(), as it takes the generated widgets, and declared after m_ui in the class
// so that it is destroyed first.
struct TfrmSameCall::Form {
    explicit Form(Ui::TfrmSameCall& widgets)
        : ui(widgets), message(widgets.ComboBox4), phrases(widgets.ComboBox3, widgets.AddBtn, true),
          reverse(widgets.CheckBox1),
          preview(widgets.ConvertPanel, widgets.StatusLabel, widgets.SendCountPanel, &reverse) {}
    // The numbered controls by what they are.
    QComboBox* modeBox() const { return ui.ComboBox1; }
    QComboBox* bellBox() const { return ui.ComboBox2; }
    QPushButton* messageLookUpButton() const { return ui.Button1; }
    QPushButton* closeButton() const { return ui.Button2; }

    Ui::TfrmSameCall& ui;
    TypedField message;
    PhraseAdder phrases;
    ReverseBox reverse;
    PreviewPanel preview;
};

TfrmSameCall::TfrmSameCall(WindowHost& host, QWidget* parent)
    : CallDialog(parent), m_ui(std::make_unique<Ui::TfrmSameCall>()), m_host(host), m_state(host.state()),
      m_runner(std::make_unique<CallRunner>(CallMode::Same, host)) {
    m_ui->setupUi(this);
    m_form = std::make_unique<Form>(*m_ui);
    // groupMode() tells these two rows apart by index, so their order matters. They are added
    // before the signals are connected, so the box settling on its first row does not run
    // modeChanged().
    m_form->modeBox()->addItem(QString::fromUtf8("グループから選択"));
    m_form->modeBox()->addItem(QString::fromUtf8("ユーザから複数選択"));
    setInputWidth({m_form->bellBox(), m_ui->ComboBox3, m_ui->ComboBox4}, kInputWidth);
    m_ui->ListBox1->setFont(fixedPitchFont());
    PreviewPanel::setUpCodePanel(m_ui->ConvertPanel, kInputWidth);
    for (QLabel* panel : {m_ui->CallCountPanel, m_ui->SendCountPanel})
        PreviewPanel::setUpCountPanel(panel, 5);
    m_ui->StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ui->CountLayout->setStretchFactor(m_ui->StatusLabel, 1);

    connect(m_form->modeBox(), &QComboBox::currentIndexChanged, this, &TfrmSameCall::modeChanged);
    connect(m_ui->ListBox1, &QListWidget::itemSelectionChanged, this, &TfrmSameCall::recipientsChosen);
    connect(m_form->bellBox(), &QComboBox::currentIndexChanged, this, &TfrmSameCall::bellChanged);
    connect(&m_form->message, &TypedField::edited, this, [this] {
        refresh();
        updateCallButton();
    });
    connect(&m_form->phrases, &PhraseAdder::addClicked, this, &TfrmSameCall::addPhrase);
    connect(m_form->messageLookUpButton(), &QPushButton::clicked, this, &TfrmSameCall::lookUpMessage);
    setUpCall(m_runner.get(), m_ui->CallBtn, m_form->closeButton(), m_ui->HelpBtn, kHelpContext);
}

TfrmSameCall::~TfrmSameCall() = default;

// Anything but the second row counts as group mode, including no choice at all.
bool TfrmSameCall::groupMode() const {
    return m_form->modeBox()->currentIndex() != 1;
}

void TfrmSameCall::initialise() {
    {
        // modeChanged() would fill the recipient list as well, which is done just below. That
        // filling reads the mode, so the mode has to be set first.
        const QSignalBlocker quiet(m_form->modeBox());
        m_form->modeBox()->setCurrentIndex(0);
    }
    fillRecipientList();
    m_form->preview.clear();
    m_form->phrases.setAddEnabled(false);
    m_form->reverse.setShown(false);
    fillCombo(m_form->bellBox(), m_state.tables.bell.BellName);
    m_form->phrases.clear();
    m_form->message.showHistory(m_state.settings.MessageHistory);
    m_form->message.setBytes({});
    updateCallButton();
}

void TfrmSameCall::fillRecipientList() {
    QListWidget* list = m_ui->ListBox1;
    // Filling and clearing the list changes the selection, and recipientsChosen() must not run on
    // a half-filled list.
    const QSignalBlocker quiet(list);
    // In user mode every click toggles one row: no range selection.
    list->setSelectionMode(groupMode() ? QAbstractItemView::SingleSelection
                                       : QAbstractItemView::MultiSelection);
    fillList(list, groupMode() ? m_state.tables.group.GroupName : m_state.tables.user.UserName);
    list->clearSelection();
    // With the list's signals blocked, recipientsChosen() does not clear the count, so it is
    // cleared here to match the empty selection.
    setPanelValue(m_ui->CallCountPanel, {});
}

// The message, the pager type and the preview stay as they are. Only the recipients start again,
// which disables the call until some are chosen.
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
        // The member lists may be shorter than the list of names; a group beyond their end is
        // treated as empty.
        const qsizetype members =
            g < tables.group.GroupUser.size() ? tables.group.GroupUser.at(g).count() : 0;
        if (members == 0) {
            setPanelValue(m_ui->CallCountPanel, {});
            {
                // Unblocked, clearing the selection would enter this method again. The button is
                // updated before the warning opens, so the call is already disabled while the box
                // is up.
                const QSignalBlocker quiet(list);
                list->clearSelection();
            }
            updateCallButton();
            ShowMessage(BoxKind::Warning, QString::fromUtf8("グループにユーザが登録されていません。"));
            return;
        }
        setPanelValue(m_ui->CallCountPanel, QString::number(members));
        // Only the first member decides the pager type: a group of five shows the count 5, but the
        // preview is for that one member. A member who is no longer a user leaves the row at -1.
        const qsizetype u = FindUserRow(tables.user, tables.group.GroupUser.at(g).view(0));
        if (u >= 0)
            bellRow = FindBellRow(tables.bell, tables.user.UserBell.view(u));
    } else {
        // Rows are users here, so the count is the number of rows picked. With none picked it is
        // blank rather than 0, because updateCallButton() takes a blank count as no recipients.
        setPanelValue(m_ui->CallCountPanel, rows.isEmpty() ? QString() : QString::number(rows.size()));
        if (!rows.isEmpty())
            bellRow = FindBellRow(tables.bell, tables.user.UserBell.view(rows.first()));
    }
    // The first recipient's pager type, none when that user has none or it
    // has been deleted: the preview then says so before any call is tried.
    // With no user picked the choice stays as it was.
    if (!rows.isEmpty()) {
        const QSignalBlocker quiet(m_form->bellBox());
        m_form->bellBox()->setCurrentIndex(int(bellRow));
    }
    // One preview per choice: converting twice would show the box of a
    // pager type without a table twice.
    refresh();
    fillPhrases();
    updateCallButton();
}

void TfrmSameCall::fillPhrases() {
    m_form->phrases.fill(m_state.tables, chosenRow(m_form->bellBox()));
    // The first phrase is chosen, so "<追加" can add it; with no phrase there
    // is nothing to add.
    m_form->phrases.setAddEnabled(m_form->phrases.hasChoice());
}

// A pager type chosen by hand changes the preview and the phrases, not what the recipients are
// sent, since call() reads their own types. The old code is cleared first so that it does not
// outlast its type.
void TfrmSameCall::bellChanged() {
    m_form->preview.clearCode();
    if (chosenRow(m_form->bellBox()) < 0)
        return;
    refresh();
    fillPhrases();
    updateCallButton();
}

void TfrmSameCall::addPhrase() {
    // An empty phrase list has nothing to add.
    if (chosenRow(m_form->bellBox()) < 0 || !m_form->phrases.hasChoice())
        return;
    m_form->message.append(m_form->phrases.chosen());
    refresh();
    updateCallButton();
}

// Converts for the one pager type in the box. The button has to be updated after this, as it asks
// the panel whether there is a code.
void TfrmSameCall::refresh() {
    const callinput::Preview preview =
        callinput::previewMessage(m_state.tables, chosenRow(m_form->bellBox()), m_form->message.bytes());
    ShowConversionBox(preview.failure);
    m_form->preview.show(preview);
}

void TfrmSameCall::updateCallButton() {
    const QList<qsizetype> rows = selectedRows(m_ui->ListBox1);
    m_ui->CallBtn->setEnabled(!rows.isEmpty() && chosenRow(m_form->bellBox()) >= 0 &&
                              !m_ui->CallCountPanel->text().isEmpty() && m_form->preview.hasCode() &&
                              !m_form->message.isEmpty() && !m_runner->isRunning());
}

// Leaves the preview cleared; lookUpMessage() converts once the dialog has returned. A choice made
// with OK also disables adding phrases, while a double-click leaves that as it was.
void TfrmSameCall::takeReferenceMessage(const QByteArray& text, bool byDoubleClick) {
    m_form->message.setBytes(text);
    m_form->preview.clearCode();
    if (!byDoubleClick)
        m_form->phrases.setAddEnabled(false);
}

void TfrmSameCall::lookUpMessage() {
    {
        // The block ends the registration before the message is converted. The conversion runs
        // after a cancel too, for the text that was there before.
        const ScopedReferenceCaller<ReferenceMessageCaller> caller(this);
        m_host.openWindow(WindowRole::ReferenceMessage);
    }
    refresh();
    updateCallButton();
}

void TfrmSameCall::call() {
    // An enabled button means at least one row is selected, and rows.first() below depends on
    // that.
    if (!m_ui->CallBtn->isEnabled())
        return;
    recordHistory(m_state.settings, History::Messages, {m_form->message.bytes()}, {&m_form->message});

    const QList<qsizetype> rows = selectedRows(m_ui->ListBox1);
    Recipients to =
        groupMode() ? groupRecipients(m_state.tables, rows.first()) : pickedRecipients(m_state.tables, rows);
    // Sent with empty values, such a recipient would be dialled at no number
    // or for no pager type: left out, and said so before anything is dialled.
    if (const QString skipped = leftOut(m_state.tables, to); !skipped.isEmpty())
        ShowMessage(BoxKind::Warning, QString::fromUtf8("次の呼出し先には送信しません。\r\r") + skipped);
    // leftOut() may have removed the last recipient. The warning has then named the reasons, and
    // there is nothing to dial.
    if (to.count() == 0)
        return;

    // The one message goes to the whole list. The other three lists run in parallel, entry by
    // entry for the same recipient, so a recipient has to be removed from them together.
    const CallLists lists{{m_form->message.bytes()}, to.bellIds, to.numbers, to.names};
    runCall(lists, m_form->reverse);
}
