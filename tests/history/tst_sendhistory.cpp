// The send history window: its rows from the send log and other sources,
// the filter, the date range, "送れなかったもの", the chart, the CSV export,
// opening on an entry, and the keyboard and screen reader.

#include "history/historychart.h"
#include "history/historymodel.h"
#include "history/tfrmsendhistory.h"
#include "store/sendlog.h"
#include "store/datafiles.h"
#include "store/sendloghistory.h"
#include "store/tables.h"

#include "boxrecorder.h"
#include "filedialogrecorder.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Builds a row in fixed byte columns: 17 characters of date and time, a space, the name padded to
// 17 bytes, the number padded to 15, then the message up to the line end. The padding counts the
// bytes that sj() returned, not characters. A name or number longer than its column is not cut; it
// pushes the rest of the row to the right.
QByteArray logLine(const QDateTime& when, const char* name, const char* number, const char* message) {
    QByteArray n = sj(name);
    QByteArray p = number;
    while (n.size() < 17)
        n.append(' ');
    while (p.size() < 15)
        p.append(' ');
    return when.toString(QStringLiteral("yy/MM/dd HH:mm:ss")).toLatin1() + ' ' + n + p + sj(message) + "\r\n";
}

// The month is fixed at January 2027, so day has to be from 1 to 31; another value gives an
// invalid QDateTime, which logLine would write as an empty time.
QDateTime at(int day, int h, int m = 0) {
    return QDateTime(QDate(2027, 1, day), QTime(h, m));
}

// A log with a cut last line: four whole rows and a fifth cut in its number.
QByteArray fixtureLog() {
    QByteArray log = sendLogHeaderLine1() + "\r\n" + sendLogHeaderLine2() + "\r\n";
    log += logLine(at(3, 9), "山田太郎", "0312345678", "至急連絡ください");
    log += logLine(at(3, 10), "鈴木", "09012345678", "Meeting at 3, \"room\" B");
    log += logLine(at(5, 11), "山田太郎", "0312345678", "了解");
    log += logLine(at(9, 8), "佐藤", "0120001111", "abc");
    // Keeps 39 bytes: 18 for the time and its space, 17 for the name and 4 of the number, so the
    // row ends at "0399" with no message and no line end. A test that appends to this log has to
    // write the "\r\n" first.
    log += logLine(at(9, 12), "田中", "0399998888", "xyz").left(18 + 17 + 4);
    return log;
}

// A row as a source other than the log would supply it. The caller chooses the id, and it has to
// differ between rows of one test because showEntry() looks a row up by the key made from it. The
// 14:00 matches no time in fixtureLog(), so a sort by time has one possible order.
HistoryRow attempt(int day, const char* name, HistoryRow::Outcome outcome, const char* reason, int id) {
    HistoryRow r;
    r.when = at(day, 14);
    r.recipient = u8(name);
    r.number = QStringLiteral("0311112222");
    r.message = u8("会議中止");
    r.outcome = outcome;
    r.reason = u8(reason);
    r.origin = HistoryRow::Origin::Attempts;
    r.key = QStringLiteral("attempt:%1").arg(id);
    return r;
}

// Reads the display text of a column through the window's model, so the result holds the rows left
// by the filter and the date range, in the current sort order. Comparing it with a list checks
// both at once.
QStringList column(const TfrmSendHistory& window, int col) {
    QStringList out;
    const HistoryModel* model = window.model();
    for (int r = 0; r < model->rowCount(); ++r)
        out.append(model->index(r, col).data().toString());
    return out;
}

// RFC 4180 records of text.
QList<QStringList> parseCsv(const QString& text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote character, and the extra
            // ++i skips its second half. The field "a""b" is read as a"b; without the look ahead
            // the first inner quote would end the quoting.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record.append(field);
            // An unquoted "\r" counts as a line end just when "\n" follows it. A lone "\r" or "\n"
            // falls to the last branch and becomes part of the field, so an export with bare "\n"
            // line ends would fail the comparison of records.
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

} // namespace

// Runs the real window against log files in a temporary directory and against sources made up in
// the test. Qt Test calls init() before and cleanup() after each test slot, so a slot can rewrite
// the log or leave boxes recorded without affecting the next. A slot passes its sources to open(),
// acts on the widgets, then compares the model, the labels and the chart. The window is local to
// the slot and is gone before cleanup() removes the directory it reads from.
class TestSendHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loadsTheLogWithACutLastLine();
    void loadsAnotherUsersLog();
    void filtersAsTheUserTypes();
    void dateRange();
    void sorts();
    void notPagedFilterShowsTheAttempts();
    void aSourceThatFailsIsShownNotBoxed();
    void csvExportRoundTrip();
    void csvExportFailureIsReported();
    void showEntrySelectsTheRow();
    void keyboard();
    void everyControlIsNamedAndTheTableReadsByCell();
    // Pictures of the window under a real display server (xvfb-run -a -s
    // '-screen 0 1280x1024x24' with QT_QPA_PLATFORM=xcb) when
    // ZELQA_SCREENSHOT_DIR is set; skipped otherwise.
    void screenshots();

private:
    std::unique_ptr<TfrmSendHistory> open(QList<HistorySource> sources);
    // The lambda holds its own copy of the path and reads the file when it is called, not when the
    // source is made. That is what lets a test rewrite ZELQA.LOG and see the new rows after the
    // window loads again.
    HistorySource logSource() const {
        const QString path = m_dirs->path(QStringLiteral("ZELQA.LOG"));
        return [path] { return readSendLogHistory(path); };
    }

    // Held by pointer so that init() can make new ones for each test slot and cleanup() can
    // destroy them at a known moment.
    std::unique_ptr<TempDirs> m_dirs;
    std::unique_ptr<BoxRecorder> m_boxes;
};

// Writes the standard log before the test body runs. A test that needs another log overwrites the
// file before it calls open().
void TestSendHistory::init() {
    m_dirs = std::make_unique<TempDirs>();
    m_dirs->writeFile(QStringLiteral("ZELQA.LOG"), fixtureLog());
    m_boxes = std::make_unique<BoxRecorder>();
}

void TestSendHistory::cleanup() {
    m_boxes.reset();
    m_dirs.reset();
}

// Returns null when the window does not get exposed in time, because QVERIFY leaves with a plain
// return and cannot be used in a function that returns a value. Callers therefore check the
// pointer before using it.
std::unique_ptr<TfrmSendHistory> TestSendHistory::open(QList<HistorySource> sources) {
    auto window = std::make_unique<TfrmSendHistory>(std::move(sources));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

void TestSendHistory::loadsTheLogWithACutLastLine() {
    auto window = open({logSource()});
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), u8("送信履歴"));
    QCOMPARE(column(*window, HistoryModel::Recipient),
             (QStringList{u8("山田太郎"), u8("鈴木"), u8("山田太郎"), u8("佐藤"), u8("田中")}));
    // The cut row is kept with the four digits that were left of its number, instead of being
    // dropped as damaged.
    QCOMPARE(
        column(*window, HistoryModel::Number),
        (QStringList{u8("0312345678"), u8("09012345678"), u8("0312345678"), u8("0120001111"), u8("0399")}));
    QCOMPARE(column(*window, HistoryModel::When).first(), u8("2027/01/03 09:00:00"));
    // The log has no column for the outcome; its rows, the cut one included, are shown as sent.
    QCOMPARE(column(*window, HistoryModel::Outcome), QStringList(5, u8("送信済み")));
    QCOMPARE(window->countLabel()->text(), u8("5 件"));
    // Nobody set a range, so the window took it from the first and last day found in the rows.
    QCOMPARE(window->fromEdit()->date(), QDate(2027, 1, 3));
    QCOMPARE(window->toEdit()->date(), QDate(2027, 1, 9));
    QCOMPARE(window->model()->headerData(HistoryModel::Outcome, Qt::Horizontal).toString(), u8("結果"));
    QVERIFY(!window->statusLabel()->isVisible());
    QCOMPARE(m_boxes->texts(), QStringList());

    // The chart counts the same rows, per day of the range.
    const HistoryChartData& chart = window->chart()->chartData();
    QCOMPARE(chart.total, 5);
    QCOMPARE(chart.from, QDate(2027, 1, 3));
    // One entry for each day from the 3rd to the 9th, with zeros for days without a page: two on
    // the 3rd, one on the 5th, two on the 9th.
    QCOMPARE(chart.perDay, (QList<int>{2, 0, 1, 0, 0, 0, 2}));
    QCOMPARE(chart.top.first(), qMakePair(u8("山田太郎"), 2));
}

void TestSendHistory::loadsAnotherUsersLog() {
    // LF line ends, no header, columns moved by extra spaces and tabs.
    QByteArray log = "27/01/03  09:15:02  " + sj("山田") + "   0312345678    hello\n";
    log += "27/01/04 10:00:00\t" + sj("鈴木") + "\t09012345678\t" + sj("了解です") + "\n";
    log += "27/01/05 11:00:00 " + sj("高橋") + " 0311112222 " + sj("ﾃｽﾄ") + "\n";
    log += sj("手で書き足したメモ") + "\n";
    m_dirs->writeFile(QStringLiteral("ZELQA.LOG"), log);
    auto window = open({logSource()});
    QVERIFY(window);
    QCOMPARE(window->model()->rowCount(), 4);
    // The handwritten note is last in the file but comes first here: it has no date, and its whole
    // text is kept as the message, with an empty recipient.
    QCOMPARE(column(*window, HistoryModel::Recipient),
             (QStringList{u8(""), u8("山田"), u8("鈴木"), u8("高橋")}));
    QCOMPARE(column(*window, HistoryModel::Message),
             (QStringList{u8("手で書き足したメモ"), u8("hello"), u8("了解です"), u8("ﾃｽﾄ")}));
}

void TestSendHistory::filtersAsTheUserTypes() {
    auto window = open({logSource()});
    QVERIFY(window);
    QTest::keyClicks(window->filterEdit(), QStringLiteral("ROOM"));
    // Case ignored, the message searched.
    QCOMPARE(column(*window, HistoryModel::Recipient), QStringList{u8("鈴木")});
    QCOMPARE(window->countLabel()->text(), u8("1 件"));
    QCOMPARE(window->chart()->chartData().total, 1);
    // The text arrives in two steps, as from an input method, and the filter has to work on the
    // joined "山田". With "田" alone the row of 田中 would match too and the count would be 3.
    window->filterEdit()->clear();
    window->filterEdit()->insert(u8("山"));
    window->filterEdit()->insert(u8("田"));
    QCOMPARE(window->model()->rowCount(), 2);
    // The range is still seven days long; the filter lowers the counts but does not shorten the
    // chart.
    QCOMPARE(window->chart()->chartData().perDay, (QList<int>{1, 0, 1, 0, 0, 0, 0}));
    // The digits occur in one number and in no name or message, which shows that the number column
    // is searched as well.
    window->filterEdit()->setText(QStringLiteral("0120"));
    QCOMPARE(column(*window, HistoryModel::Recipient), QStringList{u8("佐藤")});
    window->filterEdit()->setText(QStringLiteral("nobody"));
    QCOMPARE(window->model()->rowCount(), 0);
    QCOMPARE(window->countLabel()->text(), u8("0 件"));
}

void TestSendHistory::dateRange() {
    auto window = open({logSource()});
    QVERIFY(window);
    // Moving the start to the 4th drops the two rows of the 3rd; the end moved to the 8th then
    // drops the two of the 9th, leaving the row of the 5th as the second of five chart days.
    window->fromEdit()->setDate(QDate(2027, 1, 4));
    QCOMPARE(column(*window, HistoryModel::Recipient), (QStringList{u8("山田太郎"), u8("佐藤"), u8("田中")}));
    window->toEdit()->setDate(QDate(2027, 1, 8));
    QCOMPARE(column(*window, HistoryModel::Recipient), QStringList{u8("山田太郎")});
    QCOMPARE(window->chart()->chartData().perDay, (QList<int>{0, 1, 0, 0, 0}));
    // Both ends are included; the filter text applies within the range.
    window->fromEdit()->setDate(QDate(2027, 1, 3));
    window->toEdit()->setDate(QDate(2027, 1, 3));
    window->filterEdit()->setText(u8("鈴木"));
    QCOMPARE(column(*window, HistoryModel::When), QStringList{u8("2027/01/03 10:00:00")});
}

void TestSendHistory::sorts() {
    auto window = open({logSource()});
    QVERIFY(window);
    // Setting the indicator sorts as a click on the header does. Numbers are compared as text:
    // "0399" comes before "09012345678" because 3 is less than 9 in the second place, while as a
    // value 399 would be the smallest of them.
    window->table()->horizontalHeader()->setSortIndicator(HistoryModel::Number, Qt::AscendingOrder);
    QCOMPARE(
        column(*window, HistoryModel::Number),
        (QStringList{u8("0120001111"), u8("0312345678"), u8("0312345678"), u8("0399"), u8("09012345678")}));
    window->table()->horizontalHeader()->setSortIndicator(HistoryModel::When, Qt::DescendingOrder);
    QCOMPARE(column(*window, HistoryModel::Recipient),
             (QStringList{u8("田中"), u8("佐藤"), u8("山田太郎"), u8("鈴木"), u8("山田太郎")}));
    // The sort holds through filtering and reloading.
    window->filterEdit()->setText(u8("山田"));
    window->reload();
    QCOMPARE(column(*window, HistoryModel::When),
             (QStringList{u8("2027/01/05 11:00:00"), u8("2027/01/03 09:00:00")}));
}

void TestSendHistory::notPagedFilterShowsTheAttempts() {
    const HistoryRows attempts{attempt(4, "山田太郎", HistoryRow::Outcome::NotPaged, "話し中", 1),
                               attempt(6, "鈴木", HistoryRow::Outcome::Unconfirmed, "応答なし", 2),
                               attempt(8, "佐藤", HistoryRow::Outcome::MaybePaged, "", 3)};
    auto window = open({logSource(), [attempts] { return attempts; }});
    QVERIFY(window);
    QCOMPARE(window->model()->rowCount(), 8);
    QVERIFY(!window->notPagedCheck()->isChecked());
    QCOMPARE(window->notPagedCheck()->text(), u8("送れなかったもの(&U)"));
    window->notPagedCheck()->click();
    // An attempt whose result is unknown counts as not sent here, so the three outcomes pass the
    // check box and the five log rows do not.
    QCOMPARE(column(*window, HistoryModel::Recipient), (QStringList{u8("山田太郎"), u8("鈴木"), u8("佐藤")}));
    // The reason follows the outcome after a colon, and the colon is left out when the reason is
    // empty, as in the third row.
    QCOMPARE(column(*window, HistoryModel::Outcome),
             (QStringList{u8("送信できず: 話し中"), u8("未確認: 応答なし"), u8("届いたか不明")}));
    QCOMPARE(window->countLabel()->text(), u8("3 件"));
    // With the filter text as well.
    window->filterEdit()->setText(u8("鈴木"));
    // Both conditions apply together, leaving the one attempt to 鈴木. Clearing the check box brings
    // back the log row with that name, which makes two.
    QCOMPARE(window->model()->rowCount(), 1);
    window->notPagedCheck()->click();
    QCOMPARE(window->model()->rowCount(), 2);
}

void TestSendHistory::aSourceThatFailsIsShownNotBoxed() {
    auto window = open({logSource(), []() -> Result<HistoryRows> {
                            return Error{Error::Kind::Io, u8("読めません")};
                        }});
    QVERIFY(window);
    // One failing source does not cost the rows of the other: the five log rows are shown and the
    // error text goes to the status label.
    QCOMPARE(window->model()->rowCount(), 5);
    QVERIFY(window->statusLabel()->isVisible());
    QCOMPARE(window->statusLabel()->text(), u8("読めません"));
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestSendHistory::csvExportRoundTrip() {
    // The name holds quotes and a comma and the reason holds a line break, the characters that
    // force a CSV field to be quoted.
    HistoryRow odd = attempt(7, "\"引用\", 符", HistoryRow::Outcome::NotPaged, "回線が\r\n切れました", 9);
    HistoryRow formula = attempt(8, "@SUM(A1)", HistoryRow::Outcome::NotPaged, "", 10);
    formula.message = QStringLiteral("=HYPERLINK(\"http://x\",\"y\")");
    auto window = open({logSource(), [odd, formula] { return HistoryRows{odd, formula}; }});
    QVERIFY(window);
    window->fromEdit()->setDate(QDate(2027, 1, 4));
    // From the 4th on there are three log rows, of the 5th and 9th, and the two attempts of the
    // 7th and 8th. In the file they follow the header in order of time, so record 2 is odd, record
    // 3 is formula and record 5 is the cut log row.
    QCOMPARE(window->model()->rowCount(), 5);
    // Has to exist before the click, as it answers the file dialog in place of a user.
    FileDialogRecorder dialogs;
    const QString path = m_dirs->path(QStringLiteral("out")); // the suffix is added
    dialogs.queueAnswer(path);
    window->exportButton()->click();
    QCOMPARE(dialogs.requests().size(), 1);
    QVERIFY(dialogs.requests().at(0).save);
    QCOMPARE(m_boxes->texts(), QStringList());

    QFile file(path + QStringLiteral(".csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The byte order mark is three bytes long; mid(3) below takes it off, or it would become part
    // of the first heading.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> records = parseCsv(QString::fromUtf8(bytes.mid(3)));
    QCOMPARE(records.size(), 6);
    QCOMPARE(records.at(0), (QStringList{u8("送信日時"), u8("送信相手"), u8("ベル番号"), u8("送信メッセージ"),
                                         u8("結果"), u8("理由")}));
    // Unlike the table, the file writes dates with hyphens and gives the reason a column of its
    // own, which is empty for a sent page.
    QCOMPARE(records.at(1), (QStringList{u8("2027-01-05 11:00:00"), u8("山田太郎"), u8("0312345678"),
                                         u8("了解"), u8("送信済み"), QString()}));
    QCOMPARE(records.at(2), (QStringList{u8("2027-01-07 14:00:00"), u8("\"引用\", 符"), u8("0311112222"),
                                         u8("会議中止"), u8("送信できず"), u8("回線が\r\n切れました")}));
    // A text a spreadsheet would run as a formula is written as text.
    QCOMPARE(records.at(3).at(1), QStringLiteral("'@SUM(A1)"));
    QCOMPARE(records.at(3).at(3), QStringLiteral("'=HYPERLINK(\"http://x\",\"y\")"));
    QCOMPARE(records.at(5).at(2), u8("0399"));
    QVERIFY(window->statusLabel()->text().contains(u8("5 件")));
}

void TestSendHistory::csvExportFailureIsReported() {
    auto window = open({logSource()});
    QVERIFY(window);
    FileDialogRecorder dialogs;
    // The folder does not exist, so the file cannot be created. This single answer is used up by
    // the first click; the second request finds none left and counts as cancelled.
    dialogs.queueAnswer(m_dirs->path(QStringLiteral("missing/folder/out.csv")));
    window->exportButton()->click();
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes().at(0).kind, BoxKind::Error);
    // Cancelled: nothing written, nothing said.
    m_boxes->clear();
    window->exportButton()->click();
    QCOMPARE(dialogs.requests().size(), 2);
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestSendHistory::showEntrySelectsTheRow() {
    const HistoryRows attempts{attempt(4, "山田太郎", HistoryRow::Outcome::NotPaged, "話し中", 7)};
    // Made directly instead of through open(), because showEntry() has to load the rows and show
    // the window by itself.
    TfrmSendHistory window({logSource(), [attempts] { return attempts; }});
    // Opens the window on the entry.
    window.showEntry(QStringLiteral("attempt:7"));
    QVERIFY(window.isVisible());
    QModelIndexList chosen = window.table()->selectionModel()->selectedRows();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(window.model()->shownRow(chosen.at(0).row()).key, QStringLiteral("attempt:7"));
    // The current cell has to move along with the selection, since the arrow keys start from the
    // current cell.
    QCOMPARE(window.table()->currentIndex().row(), chosen.at(0).row());

    // A filter hiding it is cleared; a log line is found by its key too.
    window.filterEdit()->setText(QStringLiteral("nobody"));
    window.notPagedCheck()->setChecked(true);
    // The entry asked for next is now hidden in three ways: the text matches nothing, the check
    // box drops sent rows, and the range starts after the 5th. The six rows expected below are the
    // five of the log and the one attempt, so the range has to be reset too.
    window.fromEdit()->setDate(QDate(2027, 1, 9));
    window.showEntry(QStringLiteral("log:5"));
    QVERIFY(window.filterEdit()->text().isEmpty());
    QVERIFY(!window.notPagedCheck()->isChecked());
    QCOMPARE(window.model()->rowCount(), 6);
    chosen = window.table()->selectionModel()->selectedRows();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(window.model()->shownRow(chosen.at(0).row()).message, u8("了解"));

    // A key it does not know: all rows, none chosen.
    window.showEntry(QStringLiteral("log:999"));
    QCOMPARE(window.model()->rowCount(), 6);
}

void TestSendHistory::keyboard() {
    auto window = open({logSource()});
    QVERIFY(window);
    window->activateWindow();
    // The focus is first put on the table, so that the shortcut is seen to move it. Focus changes
    // can arrive late from the window system, hence the QTRY_ checks.
    window->table()->setFocus();
    QTRY_VERIFY(window->table()->hasFocus());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(window->filterEdit()->hasFocus());
    QTest::keyClicks(window->filterEdit(), QStringLiteral("abc"));
    QCOMPARE(window->model()->rowCount(), 1);
    // Escape pressed in the filter closes the window and does not clear the text, which still
    // applies when the window is shown again.
    QTest::keyClick(window->filterEdit(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    // Opened again: the rows are read anew, the filter text stays.
    m_dirs->writeFile(QStringLiteral("ZELQA.LOG"),
                      fixtureLog() + "\r\n" + logLine(at(10, 8), "佐藤", "1", "abcd"));
    window->show();
    // The filter "abc" matches the old row and the new "abcd". The new one is of the 10th, a day
    // after the old end of the range, so the range has to grow with the rows read.
    QCOMPARE(window->model()->rowCount(), 2);
}

void TestSendHistory::everyControlIsNamedAndTheTableReadsByCell() {
    auto window = open({logSource()});
    QVERIFY(window);
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    int checked = 0;
    // findChildren() also returns the widgets Qt creates inside its own controls. The window does
    // not name those, so they are passed over before the name checks.
    for (QWidget* w : controls) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractButton*>(w) &&
            !qobject_cast<QTableView*>(w) && !qobject_cast<QDateEdit*>(w) &&
            !qobject_cast<HistoryChart*>(w) && w != window->countLabel())
            continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QDateEdit*>(w->parentWidget()))
            continue; // the date edits' own line edits
        // This class is private to Qt and cannot be used with qobject_cast, so its name is
        // compared; the QByteArray makes that a comparison of text instead of pointers.
        if (w->metaObject()->className() == QByteArray("QTableCornerButton"))
            continue; // hidden with the row numbers
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QLineEdit*>(w->parentWidget()))
            continue;
        if (w->metaObject()->className() == QByteArray("QLineEditIconButton"))
            continue; // the filter's clear button
        QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        ++checked;
    }
    // Guards the loop itself: if the conditions above skipped too much, the name checks would pass
    // without looking. A control added to the window changes this number.
    QCOMPARE(checked, 10);
    QVERIFY(window->chart()->accessibleDescription().contains(u8("山田太郎 2 件")));

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(window->table());
    QVERIFY(table);
    QCOMPARE(table->text(QAccessible::Name), u8("送信履歴の一覧"));
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 5);
    // Five columns, as the reason is read as part of the outcome.
    QCOMPARE(cells->columnCount(), 5);
    QCOMPARE(cells->cellAt(1, HistoryModel::Recipient)->text(QAccessible::Name), u8("鈴木"));
    QCOMPARE(cells->cellAt(0, HistoryModel::Outcome)->text(QAccessible::Name), u8("送信済み"));
    QCOMPARE(cells->columnDescription(HistoryModel::Message), u8("送信メッセージ"));
}

void TestSendHistory::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    // The shipped users and a month of pages to them and to more people.
    UserTable users;
    QVERIFY(LoadUserFile(users, shippedDataDir() + QLatin1Char('/')).ok());
    // Name and number as the bytes that go into the log. The names from the user table are used as
    // they are, while those typed below go through sj() first.
    QList<QPair<QByteArray, QByteArray>> people;
    for (qsizetype i = 0; i < users.rowCount(); ++i)
        people.append({users.UserName.at(i), users.UserTel.at(i)});
    const char* more[] = {"山田　太郎", "鈴木　一郎",           "佐藤　美咲",
                          "高橋　健",   "営業部第二課（全員）", "伊藤　由美"};
    for (int i = 0; i < 6; ++i)
        people.append({sj(more[i]), "0901234" + QByteArray::number(5000 + i * 111)});
    // The index n % 7 below relies on there being seven texts, as the loop above relies on six
    // names; change the number together with the list.
    const char* messages[] = {"至急連絡ください",       "会議は15時から", "ﾃﾞﾝﾜｸﾀﾞｻｲ", "了解しました",
                              "本日の打合せは中止です", "帰社予定 18:30", "0312345678"};
    QByteArray log = sendLogHeaderLine1() + "\r\n" + sendLogHeaderLine2() + "\r\n";
    int n = 0;
    for (int day = 1; day <= 31; ++day) {
        const QDate date(2027, 1, day);
        // One to three pages on a Saturday or Sunday and four to twelve on other days: Saturday
        // the 2nd gets 1 + 2 = 3, Monday the 4th gets 4 + 28 % 9 = 5. Nothing is random, so the
        // same users give the same log on each run.
        const int pages = date.dayOfWeek() >= 6 ? 1 + day % 3 : 4 + (day * 7) % 9;
        for (int p = 0; p < pages; ++p, ++n) {
            const auto& [name, number] = people.at((n * 5 + day) % people.size());
            // Copies, because the padding changes them and people is used again. logLine() does
            // not fit here: it passes the name through sj(), and these names are already bytes.
            QByteArray nameField = name;
            QByteArray numberField = number;
            while (nameField.size() < 17)
                nameField.append(' ');
            while (numberField.size() < 15)
                numberField.append(' ');
            // The hour stays between 8 and 18 but jumps about: pages 0 to 3 of a day fall at 8,
            // 13, 18 and 12 o'clock, so the lines of a day are not in order of time.
            const QDateTime when(date, QTime(8 + (p * 5) % 11, (n * 13) % 60, (n * 7) % 60));
            log += when.toString(QStringLiteral("yy/MM/dd HH:mm:ss")).toLatin1() + ' ' + nameField +
                   numberField + sj(messages[n % 7]) + "\r\n";
        }
    }
    m_dirs->writeFile(QStringLiteral("ZELQA.LOG"), log);
    const HistoryRows attempts{
        attempt(12, "山田　太郎", HistoryRow::Outcome::NotPaged, "話し中", 1),
        attempt(19, "試験　花子", HistoryRow::Outcome::Unconfirmed, "応答なし", 2),
        attempt(26, "営業部第二課（全員）", HistoryRow::Outcome::NotPaged, "ポケベル番号がありません", 3)};
    auto window = open({logSource(), [attempts] { return attempts; }});
    QVERIFY(window);
    window->resize(960, 680);
    window->table()->scrollToBottom();
    // Runs the event loop for a moment so that pending layout and scrolling are done before the
    // picture is taken; the waits below serve the same purpose.
    QTest::qWait(50);
    QVERIFY(window->grab().save(out + QStringLiteral("/sendhistory.png")));
    window->filterEdit()->setText(u8("山田"));
    QTest::qWait(50);
    QVERIFY(window->grab().save(out + QStringLiteral("/sendhistory-filter.png")));
    window->filterEdit()->clear();
    window->notPagedCheck()->setChecked(true);
    QTest::qWait(50);
    QVERIFY(window->grab().save(out + QStringLiteral("/sendhistory-notpaged.png")));
    // Brings the log rows back, so that the picture at the smallest size shows a full table.
    window->notPagedCheck()->setChecked(false);
    window->resize(window->minimumSizeHint());
    QTest::qWait(50);
    QVERIFY(window->grab().save(out + QStringLiteral("/sendhistory-small.png")));
    QCOMPARE(m_boxes->texts(), QStringList());
}

QTEST_MAIN(TestSendHistory)
#include "tst_sendhistory.moc"
