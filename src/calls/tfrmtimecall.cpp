#include "calls/tfrmtimecall.h"

#include "ui_tfrmtimecall.h"

#include "calls/tfrminputbox.h"
#include "calls/timecallwaiter.h"
#include "store/appstate.h"
#include "store/calltime.h"
#include "store/datafiles.h"
#include "store/sjis.h"
#include "store/timecallfile.h"
#include "widgets/callform.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"
#include "widgets/popupmenu.h"
#include "widgets/windowhost.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>

#include <iterator>

namespace {

constexpr int kHelpContext = 6;
constexpr int kRowWidths[] = {17, 10, 17, 16, 20, 30};
constexpr int kRowBytes = 17 + 10 + 17 + 16 + 20 + 30;

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

QByteArray sj(const char* text) {
    return sjis::fromUnicode(QString::fromUtf8(text)).value();
}

QString newListItem() {
    return u8("【新規時刻呼出し名称】");
}

QString newEntryRow() {
    return u8("【新規時刻呼出し】");
}

QByteArray row(const QList<QByteArray>& columns) {
    QByteArray text;
    for (qsizetype c = 0; c < columns.size(); ++c)
        text += calltime::fixedWidth(columns[c], kRowWidths[c]);
    return text;
}

// A number as typed, shown without leading zeros.
QString plain(int value) {
    return QString::number(value);
}

} // namespace

struct TfrmTimeCall::Form {
    explicit Form(Ui::TfrmTimeCall& ui)
        : ui(ui), message(ui.ComboBox4), phrases(ui.ComboBox3, ui.AddBtn, false), reverse(ui.CheckBox1),
          preview(ui.ConvertPanel, ui.StatusLabel, ui.SendCountPanel, &reverse) {}
    // The numbered controls by what they are.
    QComboBox* lagBox() const { return ui.ComboBox1; }
    QComboBox* recipientBox() const { return ui.ComboBox2; }
    QComboBox* listNameBox() const { return ui.ComboBox5; }
    QPushButton* closeButton() const { return ui.Button4; }

    Ui::TfrmTimeCall& ui;
    TypedField message;
    PhraseAdder phrases;
    ReverseBox reverse;
    PreviewPanel preview;
};

TfrmTimeCall::TfrmTimeCall(WindowHost& host, AppState& state, WallClock* clock, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmTimeCall>()), m_host(host), m_state(state) {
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
    m_ui->HeaderPanel->setText(sjis::toUnicode(row(
        {sj("日時"), sj("ﾀｲﾑﾗｸﾞ"), sj("名前"), sj("ポケベル番号"), sj("ポケベル種類"), sj("メッセージ")})));
    const QFontMetrics metrics(fixed);
    const int rowWidth = metrics.horizontalAdvance(QString(kRowBytes + 2, QLatin1Char('0')));
    m_ui->ListBox1->setMinimumSize(rowWidth + 24, metrics.height() * 10);
    for (QLineEdit* edit :
         {m_ui->YearEdit, m_ui->MonthEdit, m_ui->DayEdit, m_ui->HourEdit, m_ui->MinuteEdit}) {
        edit->setMaxLength(edit == m_ui->YearEdit ? 4 : 2);
        edit->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 10);
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    setInputWidth({m_form->recipientBox(), m_ui->ComboBox3, m_ui->ComboBox4}, 240);
    m_form->listNameBox()->setMinimumWidth(200);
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
    connect(m_form->listNameBox(), &QComboBox::currentIndexChanged, this, &TfrmTimeCall::chooseList);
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
    return int(m_state.tables.timeCallList.rowCount());
}

QByteArray TfrmTimeCall::entryRow(qsizetype i) const {
    const Tables& t = m_state.tables;
    const TimeCallList& list = t.timeCallList;
    const qint64 lag = wholeNumber(list.CallLag.view(i), -1);
    const QByteArray lagText = lag >= 0 && lag < qint64(std::size(kTimeLagChoices))
                                   ? sj(kTimeLagChoices[lag].text)
                                   : list.CallLag.at(i);
    QByteArray name = sj("（ユーザなし）");
    QByteArray tel;
    QByteArray bell;
    if (const qsizetype user = FindUserRow(t.user, list.CallUser.view(i)); user >= 0) {
        name = t.user.UserName.at(user);
        tel = t.user.UserTel.at(user);
        const qsizetype bellRow = FindBellRow(t.bell, t.user.UserBell.view(user));
        bell = bellRow >= 0 ? t.bell.BellName.at(bellRow) : sj("（種類なし）");
    }
    return row(
        {list.CallDate.at(i) + ' ' + list.CallTime.at(i), lagText, name, tel, bell, list.CallMessage.at(i)});
}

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
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->YearEdit, m_ui->MonthEdit, m_ui->DayEdit,
                                                      m_ui->HourEdit, m_ui->MinuteEdit, m_ui->ComboBox1,
                                                      m_ui->ComboBox2, m_ui->ComboBox3, m_ui->ComboBox4})
        w->setEnabled(enabled);
}

void TfrmTimeCall::resetEditArea() {
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->AddBtn, m_ui->AddReNewBtn, m_ui->ReferenceBtn,
                                                      m_ui->UpBtn, m_ui->DownBtn, m_ui->DelBtn})
        w->setEnabled(false);
    clearEditFields();
    setEditEnabled(false);
}

void TfrmTimeCall::fillListNames() {
    const QSignalBlocker quiet(m_ui->ComboBox5);
    fillCombo(m_ui->ComboBox5, m_state.tables.timeCall.TimeCallName);
    m_ui->ComboBox5->addItem(newListItem());
    m_ui->ComboBox5->setCurrentIndex(-1);
}

void TfrmTimeCall::initialise() {
    const QScopedValueRollback listing(m_loading, true);
    resetEditArea();
    m_ui->CallBtn->setEnabled(false);
    m_ui->TimeCallNameDelBtn->setEnabled(false);
    m_loaded = false;
    m_state.tables.timeCallList.clear();
    m_ui->ListBox1->clear();
    {
        const QSignalBlocker quiet(m_ui->ComboBox2);
        fillCombo(m_ui->ComboBox2, m_state.tables.user.UserName);
        m_ui->ComboBox2->setCurrentIndex(-1);
    }
    m_form->message.showHistory(m_state.settings.MessageHistory);
    m_form->message.setBytes({});
    fillListNames();
}

void TfrmTimeCall::chooseList(int k) {
    const QScopedValueRollback listing(m_loading, true);
    TimeCallList& list = m_state.tables.timeCallList;
    list.clear();
    m_ui->ListBox1->clear();
    resetEditArea();
    m_loaded = false;
    const int names = int(m_state.tables.timeCall.rowCount());
    if (k < 0)
        return;
    if (k >= names) {
        m_ui->ListBox1->addItem(newEntryRow());
        m_ui->CallBtn->setEnabled(false);
        m_ui->TimeCallNameDelBtn->setEnabled(false);
        return;
    }
    const QByteArray name = m_state.tables.timeCall.TimeCallName.at(k);
    const Result<QString> path = timeCallListPath(m_state.programDir, name);
    if (path.ok() && QFileInfo::exists(path.value())) {
        const Status loaded = LoadTimeCallList(list, m_state.programDir, name);
        if (!loaded) {
            list.clear();
            m_ui->CallBtn->setEnabled(false);
            m_ui->TimeCallNameDelBtn->setEnabled(true);
            ShowMessage(BoxKind::Error, loaded.error().message);
            return;
        }
        for (qsizetype i = 0; i < list.rowCount(); ++i)
            m_ui->ListBox1->addItem(sjis::toUnicode(entryRow(i)));
        m_ui->ListBox1->addItem(newEntryRow());
        m_loaded = true;
        m_ui->CallBtn->setEnabled(true);
        m_ui->TimeCallNameDelBtn->setEnabled(true);
        return;
    }
    m_ui->CallBtn->setEnabled(false);
    m_ui->TimeCallNameDelBtn->setEnabled(true);
    ShowMessage(BoxKind::Error, path.ok() ? sjis::toUnicode(name) + u8(".TCF ファイルが存在しません。")
                                          : path.error().message);
}

void TfrmTimeCall::setArrows(int r) {
    const int n = entryCount();
    m_ui->UpBtn->setEnabled(r > 0 && r < n);
    m_ui->DownBtn->setEnabled(r < n - 1);
}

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
        const TimeCallList& list = m_state.tables.timeCallList;
        const auto date = calltime::parseDate(list.CallDate.view(r));
        const auto time = calltime::parseTime(list.CallTime.view(r));
        // A date or time that does not read (an edited file) is shown as stored.
        const QList<QByteArray> dateParts = list.CallDate.at(r).split('/');
        const QList<QByteArray> timeParts = list.CallTime.at(r).split(':');
        m_ui->YearEdit->setText(date ? plain(date->year()) : sjis::toUnicode(dateParts.value(0)));
        m_ui->MonthEdit->setText(date ? plain(date->month()) : sjis::toUnicode(dateParts.value(1)));
        m_ui->DayEdit->setText(date ? plain(date->day()) : sjis::toUnicode(dateParts.value(2)));
        m_ui->HourEdit->setText(time ? plain(time->hour()) : sjis::toUnicode(timeParts.value(0)));
        m_ui->MinuteEdit->setText(time ? plain(time->minute()) : sjis::toUnicode(timeParts.value(1)));
        const qint64 lag = wholeNumber(list.CallLag.view(r), -1);
        m_form->lagBox()->setCurrentIndex(lag >= 0 && lag < m_form->lagBox()->count() ? int(lag) : -1);
        const qsizetype user = FindUserRow(m_state.tables.user, list.CallUser.view(r));
        m_form->recipientBox()->setCurrentIndex(int(user));
        m_form->message.setBytes(list.CallMessage.at(r));
        showRecipient(user);
        m_ui->CheckBox1->setChecked(list.CallReverse.view(r) == "1" && m_form->reverse.isShown());
    }
    setEditEnabled(true);
    m_ui->ReferenceBtn->setEnabled(true);
}

void TfrmTimeCall::userChange() {
    if (m_loading)
        return;
    const int r = m_ui->ListBox1->currentRow();
    if (r >= 0 && r < entryCount())
        m_ui->AddReNewBtn->setEnabled(true);
}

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

void TfrmTimeCall::setDate(int daysAhead) {
    const QDate date = m_clock->now().date().addDays(daysAhead);
    m_ui->YearEdit->setText(plain(date.year()));
    m_ui->MonthEdit->setText(plain(date.month()));
    m_ui->DayEdit->setText(plain(date.day()));
    userChange();
}

void TfrmTimeCall::setTime(int minutesAhead) {
    // Past midnight the date stays: the user sets it.
    const QTime time = m_clock->now().time().addSecs(minutesAhead * 60);
    m_ui->HourEdit->setText(plain(time.hour()));
    m_ui->MinuteEdit->setText(plain(time.minute()));
    userChange();
}

bool TfrmTimeCall::checkEntry() {
    const auto refuse = [](const char* text) {
        ShowMessage(BoxKind::Warning, u8(text));
        return false;
    };
    const auto text = [](QLineEdit* edit) { return edit->text().toLatin1(); };
    if (m_ui->YearEdit->text().isEmpty() || m_ui->MonthEdit->text().isEmpty() ||
        m_ui->DayEdit->text().isEmpty())
        return refuse("送信日が正確に入力出来ていません。");
    if (!calltime::parseDate(text(m_ui->YearEdit) + '/' + text(m_ui->MonthEdit) + '/' + text(m_ui->DayEdit)))
        return refuse("送信日が正しい日付ではありません。\r年・月・日を数字で入力して下さい。");
    if (m_ui->HourEdit->text().isEmpty() || m_ui->MinuteEdit->text().isEmpty())
        return refuse("送信時間が正確に入力出来ていません。");
    if (!calltime::parseTime(text(m_ui->HourEdit) + ':' + text(m_ui->MinuteEdit)))
        return refuse("送信時間が正しい時刻ではありません。\r時は0～23、分は0～59の数字で入力して下さい。");
    if (m_form->lagBox()->currentIndex() < 0)
        return refuse("タイムラグが選択されていません。");
    if (chosenUserRow() < 0)
        return refuse("送信先名前が選択されていません。");
    if (m_form->message.isEmpty())
        return refuse("メッセージが入力されていません。");
    return true;
}

void TfrmTimeCall::addOrUpdate() {
    const QScopedValueRollback listing(m_loading, true);
    const int r = m_ui->ListBox1->currentRow();
    const int n = entryCount();
    if (r < 0 || r > n || !checkEntry())
        return;
    TimeCallList& list = m_state.tables.timeCallList;
    const QByteArray date = m_ui->YearEdit->text().toLatin1() + '/' + m_ui->MonthEdit->text().toLatin1() +
                            '/' + m_ui->DayEdit->text().toLatin1();
    const QByteArray time = m_ui->HourEdit->text().toLatin1() + ':' + m_ui->MinuteEdit->text().toLatin1();
    const QList<QByteArray> fields = {date,
                                      time,
                                      QByteArray::number(m_form->lagBox()->currentIndex()),
                                      m_state.tables.user.UserId.at(chosenUserRow()),
                                      m_form->message.bytes(),
                                      m_form->reverse.isChecked() && m_form->reverse.isShown() ? "1" : "0"};
    if (r == n) {
        list.appendRow(fields);
        m_ui->ListBox1->insertItem(r, sjis::toUnicode(entryRow(r)));
        m_ui->ListBox1->setCurrentRow(r);
        setArrows(r);
        m_ui->AddReNewBtn->setEnabled(false);
        m_ui->DelBtn->setEnabled(true);
    } else {
        for (qsizetype c = 0; c < fields.size(); ++c) {
            ColumnList* columns[] = {&list.CallDate, &list.CallTime,    &list.CallLag,
                                     &list.CallUser, &list.CallMessage, &list.CallReverse};
            columns[c]->set(r, fields[c]);
        }
        m_ui->ListBox1->item(r)->setText(sjis::toUnicode(entryRow(r)));
        m_ui->ListBox1->setCurrentRow(r);
        m_ui->AddReNewBtn->setEnabled(false);
    }
}

void TfrmTimeCall::move(int by) {
    const QScopedValueRollback listing(m_loading, true);
    const int r = m_ui->ListBox1->currentRow();
    const int to = r + by;
    const int n = entryCount();
    if (r < 0 || r >= n || to < 0 || to >= n)
        return;
    TimeCallList& list = m_state.tables.timeCallList;
    for (ColumnList* column : {&list.CallDate, &list.CallTime, &list.CallLag, &list.CallUser,
                               &list.CallMessage, &list.CallReverse})
        column->exchange(r, to);
    m_ui->ListBox1->item(r)->setText(sjis::toUnicode(entryRow(r)));
    m_ui->ListBox1->item(to)->setText(sjis::toUnicode(entryRow(to)));
    loadRow(to);
}

void TfrmTimeCall::deleteEntry() {
    const QScopedValueRollback listing(m_loading, true);
    const int r = m_ui->ListBox1->currentRow();
    if (r < 0 || r >= entryCount())
        return;
    m_state.tables.timeCallList.deleteRow(r);
    delete m_ui->ListBox1->takeItem(r);
    loadRow(r);
}

void TfrmTimeCall::save() {
    const int k = m_ui->ComboBox5->currentIndex();
    if (k < 0)
        return;
    const TimeCallTable& names = m_state.tables.timeCall;
    const bool entries = entryCount() > 0;
    if (k < names.rowCount()) {
        const QByteArray name = names.TimeCallName.at(k);
        // Entries, or the empty list left by a missing file: saved as they are.
        if (entries || m_ui->ListBox1->count() == 0) {
            if (const Status saved = SaveTimeCallList(m_state.tables.timeCallList, m_state.programDir, name);
                !saved)
                ShowMessage(BoxKind::Error, saved.error().message);
            return;
        }
        if (ShowMessage(BoxKind::Confirmation,
                        u8("時刻呼出しリストが全て削除されています。\r") + sjis::toUnicode(name) +
                            u8(" を削除してもよろしいですか？"),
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

void TfrmTimeCall::saveNew() {
    TfrmInputBox* box = TfrmInputBox::current();
    if (!box) {
        m_host.openWindow(WindowRole::InputBox); // says the window is missing
        return;
    }
    box->prepare(u8("時刻呼出し名称入力"), u8("時刻呼出し名称を入力して下さい。"));
    TimeCallTable& names = m_state.tables.timeCall;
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
        if (hasForbiddenNameChar(name.value())) {
            ShowMessage(BoxKind::Warning, u8("名称に 【\\:/*,>\"<;>|】は使わないで下さい。"));
            continue;
        }
        if (names.TimeCallName.contains(name.value())) {
            ShowMessage(BoxKind::Warning, typed + u8(" は既に使われています。\r違う名称にして下さい。"));
            continue;
        }
        // "." and the like: the file layer says why it cannot be a file name.
        if (const Result<QString> path = timeCallListPath(m_state.programDir, name.value()); !path) {
            ShowMessage(BoxKind::Warning, path.error().message);
            continue;
        }
        box->setText({});
        // The list's file first: a name the file system will not take (one
        // too long for a file name) must not be listed without its file.
        if (const Status saved =
                SaveTimeCallList(m_state.tables.timeCallList, m_state.programDir, name.value());
            !saved) {
            ShowMessage(BoxKind::Error, saved.error().message);
            return;
        }
        names.appendRow({NextId(names.TimeCallId), name.value()});
        if (const Status saved = SaveTimeCallFile(names, m_state.programDir); !saved) {
            names.deleteRow(names.rowCount() - 1);
            // The file alone would be a list no one can choose.
            static_cast<void>(DeleteTimeCallListFile(m_state.programDir, name.value()));
            ShowMessage(BoxKind::Error, saved.error().message);
            return;
        }
        fillListNames();
        {
            const QSignalBlocker quiet(m_ui->ComboBox5);
            m_ui->ComboBox5->setCurrentIndex(int(names.rowCount() - 1));
        }
        m_ui->TimeCallNameDelBtn->setEnabled(true);
        return;
    }
}

void TfrmTimeCall::deleteList() {
    const int k = m_ui->ComboBox5->currentIndex();
    if (k < 0 || k >= m_state.tables.timeCall.rowCount())
        return;
    const QString name = sjis::toUnicode(m_state.tables.timeCall.TimeCallName.at(k));
    if (ShowMessage(BoxKind::Confirmation, name + u8(" を削除してもよろしいですか？"),
                    BoxButtons::OkCancel) != BoxAnswer::Ok)
        return;
    removeList(k);
}

bool TfrmTimeCall::removeList(int k) {
    const QScopedValueRollback listing(m_loading, true);
    TimeCallTable& names = m_state.tables.timeCall;
    const QByteArray name = names.TimeCallName.at(k);
    if (const Status deleted = DeleteTimeCallListFile(m_state.programDir, name); !deleted) {
        ShowMessage(BoxKind::Error, deleted.error().message);
        return false;
    }
    names.deleteRow(k);
    if (const Status saved = SaveTimeCallFile(names, m_state.programDir); !saved)
        ShowMessage(BoxKind::Error, saved.error().message);
    resetEditArea();
    m_state.tables.timeCallList.clear();
    m_ui->ListBox1->clear();
    m_loaded = false;
    fillListNames();
    m_ui->ComboBox5->setFocus();
    m_ui->TimeCallNameDelBtn->setEnabled(false);
    m_ui->CallBtn->setEnabled(false);
    return true;
}

void TfrmTimeCall::startWaiting() {
    TfrmWaitTimeCall* waiting = TfrmWaitTimeCall::current();
    if (!waiting) {
        m_host.openWindow(WindowRole::WaitTimeCall); // says the window is missing
        return;
    }
    m_returning = true;
    hide();
    waiting->startWaiting(m_state.tables.timeCallList, this);
}

void TfrmTimeCall::showAfterWaiting() {
    m_returning = !isVisible();
    show();
    raise();
    activateWindow();
}

void TfrmTimeCall::closeAfterWaiting() {
    m_returning = false;
    hide();
}
