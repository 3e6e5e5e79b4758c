/*
 * Edits timed-call lists in memory and mirrors them in a list box whose row i is entry i, followed
 * by one last row for a new entry. Picking a list name fills the rows, picking a row fills the
 * edit fields, and the fields go back into the list only through addOrUpdate; save then writes the
 * list. m_loading marks the program's own writes, so they neither count as edits nor start a
 * second row load. startWaiting hides the window and passes the list on, and the waiting window
 * later calls showAfterWaiting or closeAfterWaiting.
 */
#include "calls/tfrmtimecall.h"

#include "ui_tfrmtimecall.h"

#include "calls/tfrminputbox.h"
#include "calls/timecallwaiter.h"
#include "store/appstate.h"
#include "store/sjis.h"
#include "store/timecallfile.h"
#include "widgets/callform.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"
#include "widgets/popupmenu.h"
#include "widgets/windowhost.h"

#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>

namespace {

constexpr int kHelpContext = 6;

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

QString newListItem() {
    return u8("【新規時刻呼出し名称】");
}

QString newEntryRow() {
    return u8("【新規時刻呼出し】");
}

// A number as typed, shown without leading zeros.
QString plain(int value) {
    return QString::number(value);
}

} // namespace

struct TfrmTimeCall::Form {
    explicit Form(Ui::TfrmTimeCall& widgets)
        : ui(widgets), message(widgets.ComboBox4), phrases(widgets.ComboBox3, widgets.AddBtn, false),
          reverse(widgets.CheckBox1),
          preview(widgets.ConvertPanel, widgets.StatusLabel, widgets.SendCountPanel, &reverse) {}
    // The numbered controls by what they are.
    QComboBox* lagBox() const { return ui.ComboBox1; }
    QComboBox* recipientBox() const { return ui.ComboBox2; }
    QComboBox* listNameBox() const { return ui.ComboBox5; }
    QPushButton* closeButton() const { return ui.Button4; }

    Ui::TfrmTimeCall& ui;
    TypedField message;
    PhraseAdder phrases;
    // Stands before preview because members are built in the order of declaration and destroyed in
    // the opposite one, so the box exists for as long as the panel that was given its address.
    ReverseBox reverse;
    PreviewPanel preview;
};

// m_lists is built from m_state, which works because the header declares m_state first. A clock
// passed in is kept as a plain pointer and must outlive the window.
TfrmTimeCall::TfrmTimeCall(WindowHost& host, WallClock* clock, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmTimeCall>()), m_host(host), m_state(host.state()),
      m_lists(m_state.tables, m_state.programDir) {
    m_ui->setupUi(this);
    if (!clock) {
        m_ownClock = std::make_unique<SystemWallClock>();
        clock = m_ownClock.get();
    }
    m_clock = clock;
    m_form = std::make_unique<Form>(*m_ui);
    // What the program writes while it loads a row is not the user's edit.
    m_form->message.setTaking([this] { return !m_loading; });

    const QFont fixed = fixedPitchFont();
    m_ui->ListBox1->setFont(fixed);
    m_ui->HeaderPanel->setFont(fixed);
    m_ui->HeaderPanel->setText(sjis::toUnicode(TimeCallLists::headerRow()));
    const QFontMetrics metrics(fixed);
    const int rowWidth = metrics.horizontalAdvance(QString(TimeCallLists::kRowBytes + 2, QLatin1Char('0')));
    m_ui->ListBox1->setMinimumSize(rowWidth + 24, metrics.height() * 10);
    for (QLineEdit* edit :
         {m_ui->YearEdit, m_ui->MonthEdit, m_ui->DayEdit, m_ui->HourEdit, m_ui->MinuteEdit}) {
        edit->setMaxLength(edit == m_ui->YearEdit ? 4 : 2);
        edit->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 10);
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    setInputWidth({m_form->recipientBox(), m_ui->ComboBox3, m_ui->ComboBox4}, 240);
    m_form->listNameBox()->setMinimumWidth(200);
    // The choices go in table order because an entry's lag is the index in this box: editedEntry
    // reads currentIndex and loadRow sets it back.
    for (const TimeLagChoice& choice : kTimeLagChoices)
        m_form->lagBox()->addItem(u8(choice.text));
    m_ui->BellNumPanel->setMinimumWidth(fontMetrics().horizontalAdvance(QString(17, QLatin1Char('0'))));
    m_ui->BellNamePanel->setMinimumWidth(fontMetrics().horizontalAdvance(QString(20, QLatin1Char('0'))));
    PreviewPanel::setUpCountPanel(m_ui->SendCountPanel, 4);
    m_ui->StatusLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("ERROR 000/000")));
    PreviewPanel::setUpCodePanel(m_ui->ConvertPanel, 260);
    m_ui->CountLayout->setStretchFactor(m_ui->ConvertPanel, 1);
    m_ui->NowTimePanel->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 12);

    m_dateMenu = new QMenu(this);
    m_dateMenu->setObjectName(QStringLiteral("DatePopupMenu"));
    m_dateMenu->addAction(u8("現在の日付(&T)"), this, [this] { setDate(0); });
    m_dateMenu->addAction(u8("明日の日付(&M)"), this, [this] { setDate(1); });
    m_dateMenu->addAction(u8("明後日の日付(&N)"), this, [this] { setDate(2); });
    m_dateMenu->addSeparator();
    m_dateMenu->addAction(u8("ヘルプ(&H)"));
    m_timeMenu = new QMenu(this);
    m_timeMenu->setObjectName(QStringLiteral("TimePopupMenu"));
    m_timeMenu->addAction(u8("現在の時刻(&T)"), this, [this] { setTime(0); });
    m_timeMenu->addAction(u8("１０分後の時刻(&E)"), this, [this] { setTime(10); });
    m_timeMenu->addAction(u8("２０分後の時刻(&W)"), this, [this] { setTime(20); });
    m_timeMenu->addAction(u8("３０分後の時刻(&R)"), this, [this] { setTime(30); });
    m_timeMenu->addAction(u8("１時間後の時刻(&N)"), this, [this] { setTime(60); });
    m_timeMenu->addAction(u8("２時間後の時刻(&P)"), this, [this] { setTime(120); });
    m_timeMenu->addSeparator();
    m_timeMenu->addAction(u8("ヘルプ(&H)"));
    for (QLineEdit* edit : {m_ui->YearEdit, m_ui->MonthEdit, m_ui->DayEdit})
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& pos) { PopupMenuAt(m_dateMenu, edit->mapToGlobal(pos)); });
    for (QLineEdit* edit : {m_ui->HourEdit, m_ui->MinuteEdit})
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& pos) { PopupMenuAt(m_timeMenu, edit->mapToGlobal(pos)); });

    for (QLineEdit* edit : {m_ui->YearEdit, m_ui->MonthEdit, m_ui->DayEdit, m_ui->HourEdit, m_ui->MinuteEdit})
        connect(edit, &QLineEdit::textEdited, this, &TfrmTimeCall::userChange);
    connect(m_form->lagBox(), &QComboBox::activated, this, &TfrmTimeCall::userChange);
    connect(m_form->recipientBox(), &QComboBox::activated, this, &TfrmTimeCall::recipientChosen);
    connect(m_ui->ComboBox3, &QComboBox::activated, this, &TfrmTimeCall::phraseChosen);
    connect(&m_form->message, &TypedField::edited, this, &TfrmTimeCall::messageEdited);
    connect(m_ui->CheckBox1, &QCheckBox::clicked, this, &TfrmTimeCall::userChange);
    // currentIndexChanged also fires when the program sets the index, and chooseList begins by
    // emptying the entries. Code that changes this box without meaning to choose a list must block
    // its signals, as fillListNames and saveNew do.
    connect(m_form->listNameBox(), &QComboBox::currentIndexChanged, this, &TfrmTimeCall::chooseList);
    // A click on the row that is already current moves nothing, so currentRowChanged stays silent
    // and this connection alone reloads the fields, dropping what was typed over them.
    connect(m_ui->ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { loadRow(m_ui->ListBox1->row(item)); });
    // The arrow keys move through the entries as clicks do; the program's
    // own changes of the list come with m_loading set.
    connect(m_ui->ListBox1, &QListWidget::currentRowChanged, this, [this](int r) {
        if (!m_loading)
            loadRow(r);
    });
    connect(m_ui->UpBtn, &QPushButton::clicked, this, [this] { move(-1); });
    connect(m_ui->DownBtn, &QPushButton::clicked, this, [this] { move(1); });
    connect(&m_form->phrases, &PhraseAdder::addClicked, this, &TfrmTimeCall::addPhrase);
    connect(m_ui->ReferenceBtn, &QPushButton::clicked, this, &TfrmTimeCall::lookUpMessage);
    connect(m_ui->AddReNewBtn, &QPushButton::clicked, this, &TfrmTimeCall::addOrUpdate);
    connect(m_ui->DelBtn, &QPushButton::clicked, this, &TfrmTimeCall::deleteEntry);
    connect(m_ui->SaveBtn, &QPushButton::clicked, this, &TfrmTimeCall::save);
    connect(m_ui->TimeCallNameDelBtn, &QPushButton::clicked, this, &TfrmTimeCall::deleteList);
    connect(m_ui->CallBtn, &QPushButton::clicked, this, &TfrmTimeCall::startWaiting);
    connect(m_form->closeButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });

    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &TfrmTimeCall::showClock);
    m_clockTimer->start();
    showClock();

    onEachOpening(this, [this] {
        // initialise empties the entries and the edit area, so the return from waiting skips it.
        // The flag is used up here, and the opening after that starts fresh.
        if (m_returning) {
            m_returning = false;
            return;
        }
        initialise();
    });
    fixSizeAndCentre(this);
}

TfrmTimeCall::~TfrmTimeCall() = default;

void TfrmTimeCall::showClock() {
    const QDateTime now = m_clock->now();
    setPanelValue(m_ui->NowTimePanel, QLocale().toString(now.date(), QLocale::ShortFormat) +
                                          QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss")));
}

int TfrmTimeCall::entryCount() const {
    return int(m_lists.entryCount());
}

QByteArray TfrmTimeCall::entryRow(qsizetype i) const {
    return m_lists.entryRow(i);
}

// Puts back the old value of m_loading instead of false, since loadRow, chooseList and others call
// this while they hold the flag; clearing it here would make the rest of their writes count as
// user edits.
void TfrmTimeCall::clearEditFields() {
    const bool loading = m_loading;
    m_loading = true;
    for (QLineEdit* edit : {m_ui->YearEdit, m_ui->MonthEdit, m_ui->DayEdit, m_ui->HourEdit, m_ui->MinuteEdit})
        edit->clear();
    setPanelValue(m_ui->BellNumPanel, {});
    setPanelValue(m_ui->BellNamePanel, {});
    m_form->preview.clear();
    m_form->lagBox()->setCurrentIndex(-1);
    m_form->recipientBox()->setCurrentIndex(-1);
    m_form->phrases.clear();
    m_form->message.setBytes({});
    m_form->reverse.setShown(false);
    m_loading = loading;
}

void TfrmTimeCall::setEditEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui->YearEdit, m_ui->MonthEdit, m_ui->DayEdit, m_ui->HourEdit, m_ui->MinuteEdit,
             m_form->lagBox(), m_form->recipientBox(), m_ui->ComboBox3, m_ui->ComboBox4})
        w->setEnabled(enabled);
}

void TfrmTimeCall::resetEditArea() {
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->AddBtn, m_ui->AddReNewBtn, m_ui->ReferenceBtn,
                                                      m_ui->UpBtn, m_ui->DownBtn, m_ui->DelBtn})
        w->setEnabled(false);
    clearEditFields();
    setEditEnabled(false);
}

// The new-list item comes after the saved names, so its index equals their number: with three
// names they take 0 to 2 and it takes 3. chooseList and save recognise it by comparing k with
// listCount().
void TfrmTimeCall::fillListNames() {
    // Without this, refilling the box could run chooseList and throw away the entries, which
    // saveNew still needs after it has created the list.
    const QSignalBlocker quiet(m_form->listNameBox());
    fillCombo(m_form->listNameBox(), m_state.tables.timeCall.TimeCallName);
    m_form->listNameBox()->addItem(newListItem());
    m_form->listNameBox()->setCurrentIndex(-1);
}

void TfrmTimeCall::initialise() {
    // Held to the end of the function: emptying the list box can emit currentRowChanged, whose
    // handler would otherwise run loadRow on a half-cleared window.
    const QScopedValueRollback listing(m_loading, true);
    resetEditArea();
    m_ui->CallBtn->setEnabled(false);
    m_ui->TimeCallNameDelBtn->setEnabled(false);
    m_loaded = false;
    m_lists.clearEntries();
    m_ui->ListBox1->clear();
    {
        const QSignalBlocker quiet(m_form->recipientBox());
        fillCombo(m_form->recipientBox(), m_state.tables.user.UserName);
        m_form->recipientBox()->setCurrentIndex(-1);
    }
    m_form->message.showHistory(m_state.settings.MessageHistory);
    m_form->message.setBytes({});
    fillListNames();
}

// The list box ends with the entries and the new-entry row when the list opened, with the
// new-entry row alone for a new list, and with no row when k is negative or opening failed. save
// and loadRow test for that last state with count() == 0.
void TfrmTimeCall::chooseList(int k) {
    const QScopedValueRollback listing(m_loading, true);
    m_lists.clearEntries();
    m_ui->ListBox1->clear();
    resetEditArea();
    m_loaded = false;
    if (k < 0)
        return;
    if (k >= m_lists.listCount()) {
        m_ui->ListBox1->addItem(newEntryRow());
        m_ui->CallBtn->setEnabled(false);
        m_ui->TimeCallNameDelBtn->setEnabled(false);
        return;
    }
    // Set before the file is opened, so a list whose file cannot be read can still be deleted.
    m_ui->TimeCallNameDelBtn->setEnabled(true);
    if (const Status opened = m_lists.open(k); !opened) {
        m_ui->CallBtn->setEnabled(false);
        ShowMessage(BoxKind::Error, opened.error().message);
        return;
    }
    for (qsizetype i = 0; i < m_lists.entryCount(); ++i)
        m_ui->ListBox1->addItem(sjis::toUnicode(entryRow(i)));
    m_ui->ListBox1->addItem(newEntryRow());
    m_loaded = true;
    m_ui->CallBtn->setEnabled(true);
}

// The new-entry row, r == n, has no arrows, and an entry cannot pass it. With three entries, row 0
// gets only down, row 2 only up (2 < 2 is false), and row 3 neither.
void TfrmTimeCall::setArrows(int r) {
    const int n = entryCount();
    m_ui->UpBtn->setEnabled(r > 0 && r < n);
    m_ui->DownBtn->setEnabled(r < n - 1);
}

// Shows entry r in the edit fields, or empties them for the new-entry row. The count() test
// matters when there are no entries: r = 0 and n = 0 pass the range check although a list that
// failed to open has no row 0.
void TfrmTimeCall::loadRow(int r) {
    const int n = entryCount();
    if (r < 0 || r > n || m_ui->ListBox1->count() == 0)
        return;
    const QScopedValueRollback loading(m_loading, true);
    m_ui->ListBox1->setCurrentRow(r);
    setArrows(r);
    if (r == n) {
        m_ui->AddReNewBtn->setEnabled(true);
        m_ui->DelBtn->setEnabled(false);
        clearEditFields();
    } else {
        m_ui->AddReNewBtn->setEnabled(false);
        m_ui->DelBtn->setEnabled(true);
        const TimeCallLists::Entry shown = m_lists.shownEntry(r);
        m_ui->YearEdit->setText(shown.year);
        m_ui->MonthEdit->setText(shown.month);
        m_ui->DayEdit->setText(shown.day);
        m_ui->HourEdit->setText(shown.hour);
        m_ui->MinuteEdit->setText(shown.minute);
        m_form->lagBox()->setCurrentIndex(shown.lag);
        m_form->recipientBox()->setCurrentIndex(int(shown.userRow));
        // The order counts: showRecipient runs the preview, which reads the recipient box and the
        // message and settles whether the reverse box is shown. After that isShown() can say
        // whether the stored flag may be ticked.
        m_form->message.setBytes(shown.message);
        showRecipient(shown.userRow);
        m_ui->CheckBox1->setChecked(shown.reverse && m_form->reverse.isShown());
    }
    setEditEnabled(true);
    m_ui->ReferenceBtn->setEnabled(true);
}

// Needs no case for the new-entry row, where loadRow has already enabled the button. For an
// existing entry the button stays off until a change arrives here, and addOrUpdate turns it off
// again.
void TfrmTimeCall::userChange() {
    if (m_loading)
        return;
    const int r = m_ui->ListBox1->currentRow();
    if (r >= 0 && r < entryCount())
        m_ui->AddReNewBtn->setEnabled(true);
}

// The box is filled from UserName in table order, so its index is the user's row. The check
// against rowCount() gives -1 if the table has become shorter since then.
qsizetype TfrmTimeCall::chosenUserRow() const {
    const int i = m_form->recipientBox()->currentIndex();
    return i >= 0 && i < m_state.tables.user.rowCount() ? i : -1;
}

void TfrmTimeCall::showRecipient(qsizetype userRow) {
    const Tables& t = m_state.tables;
    setPanelValue(m_ui->BellNumPanel, {});
    setPanelValue(m_ui->BellNamePanel, {});
    qsizetype bellRow = -1;
    if (userRow >= 0) {
        setPanelValue(m_ui->BellNumPanel, QLatin1Char(' ') + sjis::toUnicode(t.user.UserTel.at(userRow)));
        bellRow = FindBellRow(t.bell, t.user.UserBell.view(userRow));
        if (bellRow >= 0)
            setPanelValue(m_ui->BellNamePanel,
                          QLatin1Char(' ') + sjis::toUnicode(t.bell.BellName.at(bellRow)));
    }
    m_form->phrases.fill(t, bellRow);
    m_form->phrases.setAddEnabled(m_form->phrases.hasChoice());
    // Comes last because preview takes an empty BellNamePanel as a missing pager and would show
    // ERROR if it ran before the panel was filled.
    preview();
}

void TfrmTimeCall::recipientChosen() {
    showRecipient(chosenUserRow());
    userChange();
}

void TfrmTimeCall::phraseChosen() {
    m_form->phrases.setAddEnabled(m_form->phrases.hasChoice());
    userChange();
}

void TfrmTimeCall::addPhrase() {
    // An empty phrase list has nothing to add.
    if (chosenUserRow() < 0 || !m_form->phrases.hasChoice())
        return;
    m_form->message.append(m_form->phrases.chosen());
    preview();
    const int r = m_ui->ListBox1->currentRow();
    if (r >= 0 && r <= entryCount())
        m_ui->AddReNewBtn->setEnabled(true);
}

void TfrmTimeCall::messageEdited() {
    preview();
    userChange();
}

// Converts the message for the pager type of the recipient chosen in the box, not of the stored
// entry, so the panels follow the fields while they are edited. Without a recipient or a known
// pager type there is nothing to convert for, and the function ends with ERROR and an empty count.
void TfrmTimeCall::preview() {
    const qsizetype user = chosenUserRow();
    const qsizetype bellRow =
        user >= 0 ? FindBellRow(m_state.tables.bell, m_state.tables.user.UserBell.view(user)) : -1;
    if (m_ui->BellNamePanel->text().isEmpty() || bellRow < 0) {
        m_form->preview.showStatus(QStringLiteral("ERROR"), true);
        setPanelValue(m_ui->SendCountPanel, {});
        return;
    }
    const callinput::Preview result =
        callinput::previewMessage(m_state.tables, bellRow, m_form->message.bytes());
    ShowConversionBox(result.failure);
    m_form->preview.show(result);
    // An entry without a message shows no code and no reverse box.
    if (result.state == callinput::Preview::State::NoMessage ||
        result.state == callinput::Preview::State::NoBell) {
        m_form->preview.clearCode();
        m_form->reverse.setShown(false);
    }
}

void TfrmTimeCall::takeReferenceMessage(const QByteArray& text, bool byDoubleClick) {
    Q_UNUSED(byDoubleClick);
    m_form->message.setBytes(text);
    // The old code no longer matches the message; lookUpMessage makes the new one when openWindow
    // has returned.
    m_form->preview.clearCode();
    // A message chosen in the look-up is the user's change as much as a typed one.
    userChange();
}

void TfrmTimeCall::lookUpMessage() {
    {
        const ScopedReferenceCaller<ReferenceMessageCaller> caller(this);
        m_host.openWindow(WindowRole::ReferenceMessage);
    }
    preview();
}

// All three fields are written because one day more can change each of them: tomorrow on 31
// December is 1 January of the next year. setText does not emit textEdited, so userChange is
// called by hand.
void TfrmTimeCall::setDate(int daysAhead) {
    const QDate date = m_clock->now().date().addDays(daysAhead);
    m_ui->YearEdit->setText(plain(date.year()));
    m_ui->MonthEdit->setText(plain(date.month()));
    m_ui->DayEdit->setText(plain(date.day()));
    userChange();
}

// QTime::addSecs wraps round the day: at 23:50, twenty minutes ahead fills in 0 and 10. Seconds
// are dropped, so ten minutes ahead at 12:00:59 gives 12:10.
void TfrmTimeCall::setTime(int minutesAhead) {
    // Past midnight the date stays: the user sets it.
    const QTime time = m_clock->now().time().addSecs(minutesAhead * 60);
    m_ui->HourEdit->setText(plain(time.hour()));
    m_ui->MinuteEdit->setText(plain(time.minute()));
    userChange();
}

// Takes the fields as they stand: the numbers stay text, and a box without a choice gives -1 for
// lag or userRow. Judging them is left to putEntry.
TimeCallLists::Entry TfrmTimeCall::editedEntry() const {
    TimeCallLists::Entry entry;
    entry.year = m_ui->YearEdit->text();
    entry.month = m_ui->MonthEdit->text();
    entry.day = m_ui->DayEdit->text();
    entry.hour = m_ui->HourEdit->text();
    entry.minute = m_ui->MinuteEdit->text();
    entry.lag = m_form->lagBox()->currentIndex();
    entry.userRow = chosenUserRow();
    entry.message = m_form->message.bytes();
    // A one-piece message hides the box: its tick no longer counts.
    entry.reverse = m_form->reverse.isChecked() && m_form->reverse.isShown();
    return entry;
}

// Appends the fields as an entry when the new-entry row is current, otherwise replaces entry r.
// The list box is not touched until putEntry has accepted the entry, so after a refusal the typed
// text is still there to be corrected.
void TfrmTimeCall::addOrUpdate() {
    const QScopedValueRollback listing(m_loading, true);
    const int r = m_ui->ListBox1->currentRow();
    // Read before putEntry, which makes the list longer when it appends; afterwards r == n would
    // no longer mark the new-entry row.
    const int n = entryCount();
    if (r < 0 || r > n)
        return;
    if (const Status put = m_lists.putEntry(r, editedEntry()); !put) {
        ShowMessage(BoxKind::Warning, put.error().message);
        return;
    }
    if (r == n) {
        // Inserting at r pushes the new-entry row down and keeps it last: with two entries, the
        // third goes to row 2 and the new-entry row moves to 3. The added entry is then selected,
        // so further edits update it.
        m_ui->ListBox1->insertItem(r, sjis::toUnicode(entryRow(r)));
        m_ui->ListBox1->setCurrentRow(r);
        setArrows(r);
        m_ui->AddReNewBtn->setEnabled(false);
        m_ui->DelBtn->setEnabled(true);
    } else {
        m_ui->ListBox1->item(r)->setText(sjis::toUnicode(entryRow(r)));
        m_ui->ListBox1->setCurrentRow(r);
        m_ui->AddReNewBtn->setEnabled(false);
    }
}

// Swaps two neighbours in memory, by being -1 or 1; the new-entry row takes no part, since both
// rows must be below n. loadRow(to) makes the selection follow the moved entry, so repeated
// presses carry it on.
void TfrmTimeCall::move(int by) {
    const QScopedValueRollback listing(m_loading, true);
    const int r = m_ui->ListBox1->currentRow();
    const int to = r + by;
    const int n = entryCount();
    if (r < 0 || r >= n || to < 0 || to >= n)
        return;
    m_lists.exchangeEntries(r, to);
    m_ui->ListBox1->item(r)->setText(sjis::toUnicode(entryRow(r)));
    m_ui->ListBox1->item(to)->setText(sjis::toUnicode(entryRow(to)));
    loadRow(to);
}

void TfrmTimeCall::deleteEntry() {
    const QScopedValueRollback listing(m_loading, true);
    const int r = m_ui->ListBox1->currentRow();
    if (r < 0 || r >= entryCount())
        return;
    m_lists.deleteEntry(r);
    // takeItem hands the item over to the caller, hence the delete.
    delete m_ui->ListBox1->takeItem(r);
    // Row r now holds the entry that followed. When the last of three (r = 2) went, n is 2 and row
    // 2 is the new-entry row, so the fields are emptied.
    loadRow(r);
}

// Under a saved name, entries are written to that list; when an opened list has none left, the
// list itself is offered for deletion. Under the new-list item an empty list is refused, and
// anything else goes to saveNew for a name.
void TfrmTimeCall::save() {
    const int k = m_form->listNameBox()->currentIndex();
    if (k < 0)
        return;
    const bool entries = entryCount() > 0;
    if (k < m_lists.listCount()) {
        // Entries, or the empty list left by a missing file: saved as they are.
        if (entries || m_ui->ListBox1->count() == 0) {
            if (const Status saved = m_lists.save(k); !saved)
                ShowMessage(BoxKind::Error, saved.error().message);
            return;
        }
        if (ShowMessage(BoxKind::Confirmation,
                        u8("時刻呼出しリストが全て削除されています。\r") +
                            sjis::toUnicode(m_lists.listName(k)) + u8(" を削除してもよろしいですか？"),
                        BoxButtons::OkCancel) != BoxAnswer::Ok)
            return;
        removeList(k);
        return;
    }
    if (!entries) {
        ShowMessage(BoxKind::Warning, u8("時刻呼出しリストが登録されていません。"));
        return;
    }
    saveNew();
}

// Asks until a name is accepted, the user gives up or the list cannot be created. A refused name
// opens the box again without clearing it here; cancelling and confirming an empty name count the
// same.
void TfrmTimeCall::saveNew() {
    auto* box = qobject_cast<TfrmInputBox*>(m_host.window(WindowRole::InputBox));
    if (!box) {
        m_host.openWindow(WindowRole::InputBox); // says the window is missing
        return;
    }
    box->prepare(u8("時刻呼出し名称入力"), u8("時刻呼出し名称を入力して下さい。"));
    for (;;) {
        const int answer = m_host.openWindow(WindowRole::InputBox);
        const QString typed = answer == QDialog::Accepted ? box->text() : QString();
        if (typed.isEmpty()) {
            box->setText({});
            return;
        }
        const Result<QByteArray> name = typedText(typed);
        if (!name) {
            ShowMessage(BoxKind::Warning, name.error().message);
            continue;
        }
        if (const Status usable = m_lists.checkNewName(name.value(), typed); !usable) {
            ShowMessage(BoxKind::Warning, usable.error().message);
            continue;
        }
        box->setText({});
        if (const Status created = m_lists.create(name.value()); !created) {
            ShowMessage(BoxKind::Error, created.error().message);
            return;
        }
        fillListNames();
        {
            // The new name is the last one. Selecting it must not run chooseList, which would
            // clear the entries and the edit area and read the list from its file again.
            const QSignalBlocker quiet(m_form->listNameBox());
            m_form->listNameBox()->setCurrentIndex(int(m_lists.listCount() - 1));
        }
        m_ui->TimeCallNameDelBtn->setEnabled(true);
        return;
    }
}

void TfrmTimeCall::deleteList() {
    const int k = m_form->listNameBox()->currentIndex();
    if (k < 0 || k >= m_lists.listCount())
        return;
    const QString name = sjis::toUnicode(m_lists.listName(k));
    if (ShowMessage(BoxKind::Confirmation, name + u8(" を削除してもよろしいですか？"),
                    BoxButtons::OkCancel) != BoxAnswer::Ok)
        return;
    removeList(k);
}

// error and removed are looked at separately: a removal that reports an error may still have taken
// the list away, and then the window has to be reset all the same. The result is false when the
// list was not removed.
bool TfrmTimeCall::removeList(int k) {
    const QScopedValueRollback listing(m_loading, true);
    const TimeCallLists::Removal removal = m_lists.remove(k);
    if (removal.error)
        ShowMessage(BoxKind::Error, removal.error->message);
    if (!removal.removed)
        return false;
    resetEditArea();
    m_lists.clearEntries();
    m_ui->ListBox1->clear();
    m_loaded = false;
    fillListNames();
    m_form->listNameBox()->setFocus();
    m_ui->TimeCallNameDelBtn->setEnabled(false);
    m_ui->CallBtn->setEnabled(false);
    return true;
}

void TfrmTimeCall::startWaiting() {
    auto* waiting = qobject_cast<TfrmWaitTimeCall*>(m_host.window(WindowRole::WaitTimeCall));
    if (!waiting) {
        m_host.openWindow(WindowRole::WaitTimeCall); // says the window is missing
        return;
    }
    // Set before the window goes, because its next showing is the return from waiting. What is
    // passed on below is the table in memory, not the saved file.
    m_returning = true;
    hide();
    const int k = m_form->listNameBox()->currentIndex();
    const QString listName =
        k >= 0 && k < m_lists.listCount() ? sjis::toUnicode(m_lists.listName(k)) : QString();
    waiting->startWaiting(m_state.tables.timeCallList, this, listName);
}

void TfrmTimeCall::showAfterWaiting() {
    // Only a hidden window gets an opening from show(). Were the flag set while the window is
    // visible, nothing would use it up now, and the next real opening would keep the old contents.
    m_returning = !isVisible();
    show();
    raise();
    activateWindow();
}

// The window stays hidden and the flag is dropped, so the next opening runs initialise.
void TfrmTimeCall::closeAfterWaiting() {
    m_returning = false;
    hide();
}
