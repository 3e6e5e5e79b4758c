/*
 * Edits the pager types, their conversion and fixed-phrase tables and their details in one tabbed
 * window. Accepted changes go straight into the shared m_state.tables; OK writes the edited files,
 * and Cancel reads them again to undo the changes. List line i stands for table row i, so table
 * and list must be changed together; in the pager-type list the line after the last row is the
 * placeholder for a new type. Code that fills controls holds a guard flag, and the change handlers
 * act only while that flag is true, so showing a value does not count as editing it.
 */
#include "settings/tfrmsetbell.h"

#include "settings/editedfiles.h"

#include "ui_tfrmsetbell.h"

#include "modem/dialstring.h"
#include "store/appstate.h"
#include "widgets/windowhost.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/secretbox.h"
#include "store/sjis.h"
#include "widgets/dialogs.h"
#include "widgets/help.h"
#include "widgets/messagebox.h"

#include <QMetaObject>

#include <array>

namespace {

// Reading, saving and undoing all use this one list. The user and message files are not in it:
// clearReferences writes those itself.
const QList<DataFile> kFiles = {DataFile::Bell, DataFile::Conv, DataFile::Fix};

// Help topics of the four tabs, in tab order.
constexpr std::array<int, 4> kHelpContexts = {7, 15, 16, 17};

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Built once at first use and shared by the boxes that refuse a pager type.
const QString& stopped() {
    static const QString text = u8("追加(更新)を中断しました。");
    return text;
}

// The value the converter's splitting can work with, or the text of the box
// that refuses it. A pager type with fixed phrases needs room for a phrase's
// start characters and code in one piece, hence at least 4.
QString refusedMaximum(const QString& typed, bool withFixedPhrases) {
    // Checking each character first refuses text that toInt alone would take, such as "+5" or "
    // 5", and full-width digits.
    bool ok = !typed.isEmpty();
    for (const QChar c : typed)
        ok = ok && c >= u'0' && c <= u'9';
    // toInt clears ok when the digits overflow an int, so "99999999999" is refused below along
    // with "0". "3" passes the first test and fails only the second, when a fixed-phrase table is
    // chosen.
    const int value = ok ? typed.toInt(&ok) : 0;
    if (!ok || value < 1)
        return u8("最大文字数には 1 以上の整数を半角数字で入力してください。\r\r    ") + stopped();
    if (withFixedPhrases && value < 4)
        return u8("定型文を使うポケベルの最大文字数には 4 以上の整数を入力してください。\r\r    ") +
               stopped();
    return {};
}

// The combo box line a stored position names, or -1 when the stored text is
// no whole number in range (a hand-edited file): the choice then shows
// nothing and the stored value stays until the user chooses.
int positionIn(const QComboBox* combo, QByteArrayView stored) {
    bool number = false;
    const qint64 position = wholeNumber(stored, -1, &number);
    // With two lines in the combo box, "1" gives 1 and "2" gives -1. The range test comes before
    // the cast, so the cast cannot lose digits.
    return number && position >= 0 && position < combo->count() ? int(position) : -1;
}

// True, after a box naming the character and with it selected in field,
// when value holds something a modem does not dial.
bool refusedDial(QLineEdit* field, const QByteArray& value, const QString& what) {
    // Returns false at once when the value can be dialled, so callers can chain it over several
    // fields and stop at the first refusal.
    const auto fault = dialstring::checkPart(value, what);
    if (!fault)
        return false;
    ShowMessage(BoxKind::Error, fault->message);
    qsizetype length = 0;
    const qsizetype bad = dialstring::firstBadChar(value, &length);
    field->setFocus();
    // The fault's position and length count Shift-JIS bytes, while the field selects by
    // characters. Converting the bytes before the fault gives the start: after two double-byte
    // characters the position is 4, but the selection starts at 2.
    if (bad >= 0)
        field->setSelection(int(sjis::toUnicode(value.left(bad)).size()),
                            int(sjis::toUnicode(value.mid(bad, length)).size()));
    return true;
}

} // namespace

TfrmSetBell::TfrmSetBell(WindowHost& host, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSetBell>()), m_state(host.state()) {
    m_ui->setupUi(this);
    Ui::TfrmSetBell& ui = *m_ui;

    m_bells = std::make_unique<ListEditor>(bellList(), ui.UpBtn, ui.DownBtn, u8("【新規ポケベル名称】"));
    // This list gets no arrows and no placeholder text: pager types are added, moved and deleted
    // on the first tab, and fillDetailTab copies the result here.
    m_details = std::make_unique<ListEditor>(detailList(), nullptr, nullptr);

    // The entry lists line codes up under each other; the table lists keep
    // the proportional font.
    convEntryList()->setFont(fixedPitchFont());
    phraseEntryList()->setFont(fixedPitchFont());
    // "*" for every character, whatever the style would draw.
    ui.PassWordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    ui.FixOrgEdit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    for (QListWidget* list :
         {bellList(), convTableList(), convEntryList(), phraseTableList(), phraseEntryList(), detailList()})
        list->setMinimumSize(200, 220);
    convEntryList()->setMinimumWidth(240);
    phraseEntryList()->setMinimumWidth(320);
    // The window's size is fixed before any names are in the choices: their
    // width must not depend on what they will hold.
    for (QComboBox* combo :
         {convTableBox(), phraseTableBox(), kindBox(), ui.AnoCancelCmb, ui.PassServiceCmb, ui.RusuBellCmb}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(combo == ui.AnoCancelCmb ? 26 : 30);
    }
    for (QPushButton* arrow :
         {ui.UpBtn, ui.DownBtn, ui.ConvUpBtn, ui.ConvDownBtn, convEntryUpButton(), convEntryDownButton(),
          ui.FixUpBtn, ui.FixDownBtn, phraseEntryUpButton(), phraseEntryDownButton()})
        arrow->setFixedWidth(arrow->sizeHint().height() + 12);

    const struct {
        QComboBox* combo;
        const char* off;
        const char* on;
    } flags[] = {
        {ui.AnoCancelCmb, "ｱﾅｳﾝｽ･ｷｬﾝｾﾙ文字を送信しない", "ｱﾅｳﾝｽ･ｷｬﾝｾﾙ文字を送信する"},
        {ui.PassServiceCmb, "パスワード機能を使用しない", "パスワード機能を使用する"},
        {ui.RusuBellCmb, "るすベル機能を使用しない", "るすベル機能を使用する"},
    };
    for (int which = 0; which < 3; ++which) {
        QComboBox* combo = flags[which].combo;
        // Adding the first item to an empty combo box selects it and emits currentIndexChanged, so
        // the items go in before the connection is made. Item data "0" and "1" equal the line
        // numbers, which lets positionIn turn a stored flag back into a line.
        combo->addItem(u8(flags[which].off), QByteArray("0"));
        combo->addItem(u8(flags[which].on), QByteArray("1"));
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, which](int index) { storeFlag(which, index); });
    }

    // The controls, texts and table references are filled by position, and neighbouring members
    // share a type. Two swapped buttons or columns would still compile, so keep the order of the
    // structs.
    m_convTab = std::make_unique<PhraseTab>(
        PhraseTabControls{convTableList(), ui.ConvUpBtn, ui.ConvDownBtn, ui.ConvNameEdit, ui.ConvAddReNewBtn,
                          ui.ConvDelBtn, convEntryList(), convEntryUpButton(), convEntryDownButton(),
                          ui.OrgEdit, ui.DstEdit, convEntryAddButton(), convEntryDeleteButton()},
        PhraseTabTexts{u8("【新規変換表名称】"), u8("【新規変換】"), u8("  →  "),
                       u8("変換表 [%1] は ポケベル [%2] で使用されています。\r削除を行ってもいいですか？"),
                       u8("変換表 [%1] は設定されている %2 "
                          "種類のポケベルで使用されています。\r削除を行ってもいいですか？"),
                       u8("変換表のコード")},
        [this] {
            Tables& t = m_state.tables;
            return PhraseTableRef{&t.conv,         &t.conv.ConvId, &t.conv.ConvName, &t.conv.ConvOrg,
                                  &t.conv.ConvDst, &t.bell,        &t.bell.BellConv};
        });
    m_fixTab = std::make_unique<PhraseTab>(
        PhraseTabControls{phraseTableList(), ui.FixUpBtn, ui.FixDownBtn, ui.FixNameEdit, ui.FixAddReNewBtn,
                          ui.FixDelBtn, phraseEntryList(), phraseEntryUpButton(), phraseEntryDownButton(),
                          ui.FixOrgEdit, ui.FixDstEdit, phraseEntryAddButton(), phraseEntryDeleteButton()},
        PhraseTabTexts{
            u8("【新規定型文名称】"), u8("【新規定型文】"), u8(" → "),
            u8("定型文 [ %1 ] は ポケベル [ %2 ] で使用されています。\r削除を行ってもいいですか？"),
            u8("定型文 [ %1 ] は設定されている %2 "
               "種類のポケベルで使用されています。\r削除を行ってもいいですか？"),
            u8("定型文のコード")},
        [this] {
            Tables& t = m_state.tables;
            return PhraseTableRef{&t.fix,        &t.fix.FixId, &t.fix.FixName, &t.fix.FixOrg,
                                  &t.fix.FixDst, &t.bell,      &t.bell.BellFix};
        });
    // The pager-type tab always offers the tables in their current order
    // under their current names.
    connect(m_convTab.get(), &PhraseTab::tablesChanged, this, &TfrmSetBell::fillBellTab);
    // The refill also drops the selection on the pager-type tab, and with it anything typed there
    // but not yet added or updated.
    connect(m_fixTab.get(), &PhraseTab::tablesChanged, this, &TfrmSetBell::fillBellTab);

    m_bells->onLineChosen(this, m_bellGuard, [this](int line) { selectBell(line); });
    connect(ui.UpBtn, &QPushButton::clicked, this, [this] { moveBell(-1); });
    connect(ui.DownBtn, &QPushButton::clicked, this, [this] { moveBell(+1); });
    // Typing in a field or changing a choice on this tab stores nothing; it only enables the add
    // button. The values reach the table in addOrUpdateBell.
    for (QLineEdit* field :
         {ui.BellNameEdit, ui.BellStartFreeEdit, ui.BellEndEdit, ui.BellStartConstEdit, ui.BellNumMaxEdit})
        connect(field, &QLineEdit::textChanged, this, &TfrmSetBell::bellEdited);
    for (QComboBox* combo : {convTableBox(), phraseTableBox(), kindBox()})
        connect(combo, &QComboBox::currentIndexChanged, this, &TfrmSetBell::bellEdited);
    connect(ui.AddReNewBtn, &QPushButton::clicked, this, &TfrmSetBell::addOrUpdateBell);
    connect(ui.DelBtn, &QPushButton::clicked, this, &TfrmSetBell::deleteBell);

    m_details->onLineChosen(this, m_detailGuard, [this](int line) { selectDetail(line); });
    // The detail tab has no add button: each change of the text goes into the table as it is
    // typed, and the flag choices are stored the same way.
    connect(ui.PassWordEdit, &QLineEdit::textChanged, this, &TfrmSetBell::storePassword);

    connect(ui.OKBtn, &QPushButton::clicked, this, &TfrmSetBell::saveAndClose);
    connect(ui.CancelBtn, &QPushButton::clicked, this, &TfrmSetBell::reject);
    connect(ui.HelpBtn, &QPushButton::clicked, this, &TfrmSetBell::showHelp);

    onEachOpening(this, [this] { initialiseForOpening(); });
    fixSizeAndCentre(this);
}

TfrmSetBell::~TfrmSetBell() = default;

// ---- the window as a whole ---------------------------------------------------

void TfrmSetBell::initialiseForOpening() {
    pages()->setCurrentIndex(0);
    // Reading comes first, because each fill below takes its lines from m_state.tables.
    const bool readable = reloadTables(unreadableAtOpening(u8("ポケベル設定")));
    fillBellTab();
    m_convTab->fill();
    m_fixTab->fill();
    fillDetailTab();
    // The style's own sizes are only known once the window is polished for
    // its first showing; the size stays the same from then on.
    fixSizeAndCentre(this);
    if (!readable)
        closeOnceOpened(this);
}

bool TfrmSetBell::reloadTables(const QString& whenUnreadable) {
    // Remembered for saveAndClose, which writes nothing while it is set, so tables that could not
    // be read do not replace the files.
    m_unreadable = !reloadEditedFiles(m_state, kFiles, whenUnreadable);
    return !m_unreadable;
}

void TfrmSetBell::saveAndClose() {
    if (m_unreadable)
        return;
    // A Next Service password is dialled before the message; one the engine
    // would refuse is told now, with its pager type chosen on its tab.
    const BellTable& bell = m_state.tables.bell;
    for (qsizetype b = 0; b < bell.rowCount(); ++b) {
        // Passwords of types whose service is off are not checked. A protected value is passed
        // over too, since its stored bytes are not the characters to be dialled.
        if (bell.BellPassService.at(b) != "1" || secretbox::isProtected(bell.BellPassWord.at(b)))
            continue;
        const auto fault = dialstring::checkPart(
            bell.BellPassWord.at(b),
            u8("ポケベル種類「%1」の Next Service パスワード").arg(sjis::toUnicode(bell.BellName.at(b))));
        if (!fault)
            continue;
        pages()->setCurrentIndex(3);
        m_details->select(int(b));
        // Called directly because the line may already be the current one, and a list reports no
        // change when its current line is selected again.
        selectDetail(int(b));
        ShowMessage(BoxKind::Error, fault->message);
        m_ui->PassWordEdit->setFocus();
        return;
    }
    // A file that cannot be written (a password that cannot be protected
    // included) keeps the window open with everything the user entered.
    if (!saveEditedFiles(m_state, kFiles))
        return;
    accept();
}

void TfrmSetBell::reject() {
    // Edits were made in the shared tables themselves, so closing alone would leave them in force
    // for the rest of the program. Escape and the frame's close box also come through here, as
    // QDialog routes both to reject.
    reloadTables(unreadableAfterCancel(u8("ポケベル設定")));
    QDialog::reject();
}

void TfrmSetBell::showHelp() {
    const int tab = pages()->currentIndex();
    // currentIndex is -1 when there is no page, and a page beyond the array would have no topic;
    // neither may be used as an index.
    if (tab >= 0 && tab < int(kHelpContexts.size()))
        ShowHelpContext(kHelpContexts[std::size_t(tab)]);
}

// ---- tab "ポケベル種類" ---------------------------------------------------------

void TfrmSetBell::fillBellTab() {
    // Clearing the fields and refilling the choices emits change signals. Without the guard they
    // would reach bellEdited as if the user had typed.
    const FillGuard quiet(m_bellGuard);
    Ui::TfrmSetBell& ui = *m_ui;
    const Tables& t = m_state.tables;
    QStringList names;
    for (qsizetype i = 0; i < t.bell.rowCount(); ++i)
        names.append(sjis::toUnicode(t.bell.BellName.at(i)));
    m_bells->fill(names);
    for (QLineEdit* field :
         {ui.BellNameEdit, ui.BellStartFreeEdit, ui.BellEndEdit, ui.BellStartConstEdit, ui.BellNumMaxEdit}) {
        field->clear();
        field->setEnabled(false);
    }
    // Each table choice carries the ID the pager type stores: that of the
    // first table of its name, so two tables of one name store the same.
    const auto fillTables = [](QComboBox* combo, const ColumnList& tableNames, auto idOfName) {
        combo->clear();
        for (qsizetype i = 0; i < tableNames.count(); ++i)
            combo->addItem(sjis::toUnicode(tableNames.at(i)), idOfName(tableNames.view(i)));
        // Adding the first item made it current; -1 takes that back, so no table looks chosen
        // before a pager type is selected.
        combo->setCurrentIndex(-1);
        combo->setEnabled(false);
    };
    fillTables(convTableBox(), t.conv.ConvName,
               [&](QByteArrayView name) { return ConvIdOfName(t.conv, name); });
    fillTables(phraseTableBox(), t.fix.FixName,
               [&](QByteArrayView name) { return FixIdOfName(t.fix, name); });
    kindBox()->clear();
    // Unlike the two table choices, a kind is stored as its row number and not as an ID: the third
    // kind stores "2". Reordering the kind table would therefore change what stored pager types
    // mean.
    for (qsizetype i = 0; i < t.kind.rowCount(); ++i)
        kindBox()->addItem(sjis::toUnicode(t.kind.KindName.at(i)), QByteArray::number(i));
    kindBox()->setCurrentIndex(-1);
    kindBox()->setEnabled(false);
    ui.AddReNewBtn->setEnabled(false);
    ui.DelBtn->setEnabled(false);
}

void TfrmSetBell::selectBell(int line) {
    if (line < 0)
        return;
    // Held while showBell sets the controls; otherwise its setText calls would enable the add
    // button for a row nobody has edited.
    const FillGuard quiet(m_bellGuard);
    showBell(line);
}

void TfrmSetBell::showBell(int i) {
    Ui::TfrmSetBell& ui = *m_ui;
    const BellTable& bell = m_state.tables.bell;
    m_bells->updateArrows();
    const bool placeholder = i >= m_bells->rowCount();
    ui.AddReNewBtn->setEnabled(placeholder);
    ui.DelBtn->setEnabled(!placeholder);
    const std::array<std::pair<QLineEdit*, const ColumnList*>, 5> fields = {{
        {ui.BellNameEdit, &bell.BellName},
        {ui.BellStartFreeEdit, &bell.BellStartFree},
        {ui.BellEndEdit, &bell.BellEnd},
        {ui.BellStartConstEdit, &bell.BellStartConst},
        {ui.BellNumMaxEdit, &bell.BellNumMax},
    }};
    for (const auto& [field, column] : fields) {
        field->setText(placeholder ? QString() : sjis::toUnicode(column->at(i)));
        field->setEnabled(true);
    }
    const Tables& t = m_state.tables;
    // The placeholder has no table row, so the columns may not be read for it. The choices were
    // filled in table order, which is why a row found by ID serves directly as the combo box line.
    convTableBox()->setCurrentIndex(placeholder ? -1 : int(FindConvRow(t.conv, bell.BellConv.view(i))));
    phraseTableBox()->setCurrentIndex(placeholder ? -1 : int(FindFixRow(t.fix, bell.BellFix.view(i))));
    kindBox()->setCurrentIndex(placeholder ? -1 : positionIn(kindBox(), bell.BellKind.view(i)));
    for (QComboBox* combo : {convTableBox(), phraseTableBox(), kindBox()})
        combo->setEnabled(true);
    if (placeholder)
        ui.BellNameEdit->setFocus();
}

void TfrmSetBell::bellEdited() {
    // For the placeholder showBell has already enabled the button, so just the existing rows need
    // it here.
    if (m_bellGuard && m_bells->onRow())
        m_ui->AddReNewBtn->setEnabled(true);
}

// Checks every input before touching the table, so a refusal leaves the stored row as it was and
// the typed text in place. The current line then decides: below the row count the row is updated,
// on the placeholder a new one is appended.
void TfrmSetBell::addOrUpdateBell() {
    Ui::TfrmSetBell& ui = *m_ui;
    const int i = m_bells->current();
    if (i < 0)
        return;
    if (ui.BellNameEdit->text().isEmpty())
        return;
    if (ui.BellNumMaxEdit->text().isEmpty()) {
        ShowMessage(BoxKind::Error, u8("最大文字数は必ず入力が必要です。\r\r    ") + stopped());
        return;
    }
    // A chosen phrase table raises the lowest accepted maximum from 1 to 4, so the choice has to
    // be read together with the number.
    if (const QString refused =
            refusedMaximum(ui.BellNumMaxEdit->text(), phraseTableBox()->currentIndex() >= 0);
        !refused.isEmpty()) {
        ShowMessage(BoxKind::Error, refused);
        return;
    }
    if (kindBox()->currentIndex() < 0) {
        ShowMessage(BoxKind::Error, u8("種別は必ず入力が必要です。") + stopped());
        return;
    }

    // BellName to BellKind, in column order.
    QList<QByteArray> values(8);
    QLineEdit* const fields[] = {ui.BellNameEdit, ui.BellStartFreeEdit, ui.BellEndEdit, ui.BellStartConstEdit,
                                 ui.BellNumMaxEdit};
    // Fields 0 to 4 fill values 0 to 4; the three choices below take 5 to 7. Text that typedBytes
    // cannot turn into stored bytes ends the update here.
    for (int f = 0; f < 5; ++f)
        if (!typedBytes(fields[f]->text(), values[f]))
            return;
    // The start and end characters are dialled with the message: the rule
    // the engine dials by is told here, not first at a call.
    const char* dialled[] = {"フリーワード開始文字", "メッセージ終了文字", "定型文開始文字"};
    // Field 0, the name, and field 4, the maximum, are not dialled and are skipped. The labels
    // start at 0, so field 1 takes dialled[0].
    for (int f = 1; f <= 3; ++f)
        if (refusedDial(fields[f], values[f], u8(dialled[f - 1])))
            return;
    const auto chosenId = [](const QComboBox* combo) {
        // "-1" is stored when no table is chosen; otherwise it is the ID that fillBellTab attached
        // to the line.
        return combo->currentIndex() < 0 ? QByteArray("-1") : combo->currentData().toByteArray();
    };
    values[5] = chosenId(convTableBox());
    values[6] = chosenId(phraseTableBox());
    values[7] = kindBox()->currentData().toByteArray();

    BellTable& bell = m_state.tables.bell;
    // Must stay in the same order as values, since the update copies column c from value c.
    ColumnList* columns[] = {&bell.BellName,   &bell.BellStartFree, &bell.BellEnd, &bell.BellStartConst,
                             &bell.BellNumMax, &bell.BellConv,      &bell.BellFix, &bell.BellKind};
    // Taken from the converted bytes, so the list shows the name as it is stored.
    const QString name = sjis::toUnicode(values[0]);
    if (i < m_bells->rowCount()) {
        for (int c = 0; c < 8; ++c)
            columns[c]->set(i, values[c]);
        m_bells->setLine(i, name);
        m_bells->select(i);
    } else {
        const FillGuard quiet(m_bellGuard);
        // The values follow the column order of the table: the new ID, the eight values from
        // above, then starting values for the columns this tab does not show, among them the flags
        // and the empty password of the detail tab.
        bell.appendRow({NextId(bell.BellId), values[0], values[1], values[2], values[3], values[4], values[5],
                        values[6], values[7], "0", "10", "10", "30", "0", "0", QByteArray(), "0"});
        // The arrows keep their state until the next selection.
        m_bells->select(m_bells->appendLine(name));
        // The guard keeps the new selection from running showBell, so the delete button, disabled
        // for the placeholder, is enabled by hand.
        ui.DelBtn->setEnabled(true);
    }
    ui.AddReNewBtn->setEnabled(false);
    // A new or changed name must appear in the detail list too. The refill leaves nothing selected
    // there.
    fillDetailTab();
}

void TfrmSetBell::deleteBell() {
    const int i = m_bells->current();
    if (i < 0 || i >= m_bells->rowCount())
        return;
    const FillGuard quiet(m_bellGuard);
    BellTable& bell = m_state.tables.bell;
    // References are settled first, while the row still supplies its name and ID. If this fails,
    // the pager type stays.
    if (!clearReferences(i, bell.BellId.at(i)))
        return;
    m_bells->removeLine(i);
    bell.deleteRow(i);
    m_bells->select(i);
    showBell(i);
    fillDetailTab();
}

// Empties UserBell and MessageBell where they name the pager type, after
// asking, and writes each file at once. False when the user stopped, or a
// file could not be written: the table whose file failed is put back as the
// file has it, so the window and the files agree.
bool TfrmSetBell::clearReferences(int i, QByteArrayView id) {
    Tables& t = m_state.tables;
    const QString name = sjis::toUnicode(t.bell.BellName.at(i));
    const struct {
        ColumnList* refs;
        const ColumnList* shown;
        const char* one;
        const char* many;
        std::function<Status()> save;
    } steps[] = {
        {&t.user.UserBell, &t.user.UserName, "ポケベル [ %1 ] は ユーザ [ %2 ] で使用されています。",
         "ポケベル [ %1 ] は設定されている %2 種類のユーザで使用されています。",
         [&] { return SaveUserFile(t.user, m_state.programDir); }},
        {&t.message.MessageBell, &t.message.MessageText,
         "ポケベル [ %1 ] は メッセージ [ %2 ] で使用されています。",
         "ポケベル [ %1 ] は設定されている %2 種類のメッセージで使用されています。",
         [&] { return SaveMessageFile(t.message, m_state.programDir); }},
    };
    for (const auto& step : steps) {
        QList<qsizetype> rows;
        // The rows are collected before anything is changed, because the question needs their
        // number and a failed save needs to know which ones to put back.
        for (qsizetype r = 0; r < step.refs->count(); ++r)
            if (step.refs->view(r) == id)
                rows.append(r);
        if (rows.isEmpty())
            continue;
        // One user or message is named, several are counted: three rows put "3" in place of %2.
        // Passing both texts to a single arg call replaces them in one pass, so a pager name
        // containing "%2" is not itself filled in.
        const QString question =
            (rows.size() == 1 ? u8(step.one).arg(name, sjis::toUnicode(step.shown->at(rows.first())))
                              : u8(step.many).arg(name, QString::number(rows.size()))) +
            u8("\r削除を行ってもいいですか？");
        if (ShowMessage(BoxKind::Warning, question, BoxButtons::OkCancel) != BoxAnswer::Ok)
            return false;
        for (const qsizetype r : rows)
            step.refs->set(r, QByteArray());
        if (const Status saved = step.save(); !saved) {
            // Restores the ID in the collected rows alone; rows that were empty before stay empty.
            for (const qsizetype r : rows)
                step.refs->set(r, id);
            ShowMessage(BoxKind::Error, saved.error().message + u8("\rポケベル種類の削除を中断しました。"));
            return false;
        }
    }
    return true;
}

void TfrmSetBell::moveBell(int by) {
    const int i = m_bells->current();
    const int to = i + by;
    // Neither end of the exchange may be the placeholder or lie before the first line. With three
    // rows, moving row 2 down would give 3 and is refused, as is moving row 0 up.
    if (i < 0 || to < 0 || i >= m_bells->rowCount() || to >= m_bells->rowCount())
        return;
    const FillGuard quiet(m_bellGuard);
    // Table row and list line are exchanged together, so line numbers keep naming the right rows.
    // showBell then sets the arrows for the new position.
    m_state.tables.bell.exchangeRows(i, to);
    m_bells->exchangeLines(i, to);
    m_bells->select(to);
    showBell(to);
    fillDetailTab();
}

// ---- tab "ポケベル詳細" ---------------------------------------------------------

void TfrmSetBell::fillDetailTab() {
    // Without the guard, clearing the password field below could reach storePassword and store an
    // empty password for the current line.
    const FillGuard quiet(m_detailGuard);
    Ui::TfrmSetBell& ui = *m_ui;
    const BellTable& bell = m_state.tables.bell;
    QStringList names;
    for (qsizetype i = 0; i < bell.rowCount(); ++i)
        names.append(sjis::toUnicode(bell.BellName.at(i)));
    m_details->fill(names);
    for (QComboBox* combo : {ui.AnoCancelCmb, ui.PassServiceCmb, ui.RusuBellCmb}) {
        combo->setCurrentIndex(-1);
        combo->setEnabled(false);
    }
    ui.PassWordEdit->clear();
    ui.PassWordEdit->setEnabled(false);
}

void TfrmSetBell::selectDetail(int line) {
    // Lines of this list are rows only, so anything outside the row count is ignored.
    if (line < 0 || line >= m_details->rowCount())
        return;
    const FillGuard quiet(m_detailGuard);
    Ui::TfrmSetBell& ui = *m_ui;
    const BellTable& bell = m_state.tables.bell;
    // A stored flag that names no line, such as "7", shows an empty choice; the stored text stays
    // until the user picks one.
    ui.AnoCancelCmb->setCurrentIndex(positionIn(ui.AnoCancelCmb, bell.BellAnoCancel.view(line)));
    ui.PassServiceCmb->setCurrentIndex(positionIn(ui.PassServiceCmb, bell.BellPassService.view(line)));
    ui.RusuBellCmb->setCurrentIndex(positionIn(ui.RusuBellCmb, bell.BellRusuBell.view(line)));
    ui.PassWordEdit->setText(sjis::toUnicode(bell.BellPassWord.at(line)));
    for (QWidget* control : {static_cast<QWidget*>(ui.AnoCancelCmb), static_cast<QWidget*>(ui.PassServiceCmb),
                             static_cast<QWidget*>(ui.RusuBellCmb), static_cast<QWidget*>(ui.PassWordEdit)})
        control->setEnabled(true);
}

void TfrmSetBell::storeFlag(int which, int index) {
    const int line = m_details->current();
    // A negative index means the choice was emptied, not answered, so it must not overwrite the
    // stored flag.
    if (!m_detailGuard || line < 0 || line >= m_details->rowCount() || index < 0)
        return;
    BellTable& bell = m_state.tables.bell;
    ColumnList* columns[] = {&bell.BellAnoCancel, &bell.BellPassService, &bell.BellRusuBell};
    const QComboBox* combos[] = {m_ui->AnoCancelCmb, m_ui->PassServiceCmb, m_ui->RusuBellCmb};
    // which indexes both arrays here and the flags array in the constructor, so all three must
    // keep the same order.
    columns[which]->set(line, combos[which]->itemData(index).toByteArray());
}

void TfrmSetBell::storePassword(const QString& text) {
    const int line = m_details->current();
    if (!m_detailGuard || line < 0 || line >= m_details->rowCount())
        return;
    QByteArray bytes;
    // If the text cannot be converted, the table keeps the last password that could be.
    if (!typedBytes(text, bytes))
        return;
    // The bytes are stored as typed, which lets saveAndClose check them against the dialling rule
    // before the files are written.
    m_state.tables.bell.BellPassWord.set(line, bytes);
}

// The code above reaches the form's numbered controls through these accessors, so a renumbered
// control needs a change in one place.
QListWidget* TfrmSetBell::bellList() const {
    return m_ui->ListBox1;
}

QComboBox* TfrmSetBell::convTableBox() const {
    return m_ui->ComboBox1;
}

QComboBox* TfrmSetBell::phraseTableBox() const {
    return m_ui->ComboBox2;
}

QComboBox* TfrmSetBell::kindBox() const {
    return m_ui->ComboBox3;
}

QListWidget* TfrmSetBell::convTableList() const {
    return m_ui->ListBox2;
}

QListWidget* TfrmSetBell::convEntryList() const {
    return m_ui->ListBox3;
}

QListWidget* TfrmSetBell::phraseTableList() const {
    return m_ui->ListBox4;
}

QListWidget* TfrmSetBell::phraseEntryList() const {
    return m_ui->ListBox5;
}

// Shows the same pager types as bellList but has a selection of its own, so the two tabs can stand
// on different rows.
QListWidget* TfrmSetBell::detailList() const {
    return m_ui->ListBox6;
}

// Page order matters to callers: saveAndClose turns to index 3 for the password, and showHelp uses
// the index to pick the topic.
QTabWidget* TfrmSetBell::pages() const {
    return m_ui->PageControl1;
}

// Names ending in 2 belong to the entry list; ConvUpBtn and its like without the digit serve the
// list of tables. Both sets are handed to m_convTab.
QPushButton* TfrmSetBell::convEntryUpButton() const {
    return m_ui->ConvUpBtn2;
}

QPushButton* TfrmSetBell::convEntryDownButton() const {
    return m_ui->ConvDownBtn2;
}

QPushButton* TfrmSetBell::convEntryAddButton() const {
    return m_ui->ConvAddReNewBtn2;
}

QPushButton* TfrmSetBell::convEntryDeleteButton() const {
    return m_ui->ConvDelBtn2;
}

// The same pairing for fixed phrases: these four go to m_fixTab as its entry buttons, beside
// FixUpBtn and the others for the tables.
QPushButton* TfrmSetBell::phraseEntryUpButton() const {
    return m_ui->FixUpBtn2;
}

QPushButton* TfrmSetBell::phraseEntryDownButton() const {
    return m_ui->FixDownBtn2;
}

QPushButton* TfrmSetBell::phraseEntryAddButton() const {
    return m_ui->FixAddReNewBtn2;
}

QPushButton* TfrmSetBell::phraseEntryDeleteButton() const {
    return m_ui->FixDelBtn2;
}
