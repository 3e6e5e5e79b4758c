/*
 * Shows the timed calls while a TimeCallWaiter holds them, and offers the ways out of waiting.
 * startWaiting arms the waiter with the list, the host's tick drives it, and its signals come back
 * to rebuildList and waitingCompleted. In the meantime the window can give way to a tray icon. The
 * ends of waiting take the icon away and hand control back through m_editor, which is shown again
 * or told to close.
 */
#include "calls/tfrmwaittimecall.h"

#include "ui_tfrmwaittimecall.h"

#include "calls/timecallwaiter.h"
#include "widgets/tfrmmessagedetail.h"
#include "store/appstate.h"
#include "store/calltime.h"
#include "widgets/messagebox.h"
#include "store/sjis.h"
#include "widgets/dialogs.h"
#include "widgets/popupmenu.h"
#include "widgets/ttasktray.h"
#include "widgets/windowhost.h"

#include <QPainter>
#include <QPixmap>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QTimer>

namespace {

constexpr int kTrayIconId = 1;
// Widths in bytes, together 69, the number the constructor reckons the list box's width from. The
// marks below are two bytes each and fit the first column.
constexpr int kRowWidths[] = {3, 18, 17, 31};
// "∂" in Shift-JIS, and the mark of an entry that could not be sent.
constexpr char kSentMark[] = "\x81\xDD";
constexpr char kNotSentMark[] = "\x81\x7E"; // "×"

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Columns are measured in Shift-JIS bytes, where a full-width character takes two bytes just as it
// takes two columns of the fixed-pitch font, so the header and the rows built here line up.
QByteArray rowOf(const QByteArray& mark, const QByteArray& when, const QByteArray& name,
                 const QByteArray& message) {
    return calltime::fixedWidth(mark, kRowWidths[0]) + calltime::fixedWidth(when, kRowWidths[1]) +
           calltime::fixedWidth(name, kRowWidths[2]) + calltime::fixedWidth(message, kRowWidths[3]);
}

// Without the program's pictures (a test), a plain clock face: the tray
// takes no icon without a picture.
QIcon fallbackIcon() {
    QPixmap face(32, 32);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkBlue, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(2, 2, 28, 28);
    painter.drawLine(16, 16, 16, 7);
    painter.drawLine(16, 16, 23, 16);
    return QIcon(face);
}

} // namespace

TfrmWaitTimeCall::TfrmWaitTimeCall(WindowHost& host, WallClock* clock, RandomSource* random, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmWaitTimeCall>()), m_host(host), m_state(host.state()) {
    m_ui->setupUi(this);
    // Either source may be null: the window then makes and owns one. A clock passed in must
    // outlive the window, which keeps reading it for its time panel.
    if (!clock) {
        m_ownClock = std::make_unique<SystemWallClock>();
        clock = m_ownClock.get();
    }
    if (!random) {
        m_ownRandom = std::make_unique<MersenneRandom>();
        random = m_ownRandom.get();
    }
    m_clock = clock;
    m_waiter = std::make_unique<TimeCallWaiter>(host, *clock, *random);
    m_waiter->setCaller(this);

    const QFont fixed = fixedPitchFont();
    m_ui->ListBox1->setFont(fixed);
    m_ui->HeaderPanel->setFont(fixed);
    m_ui->HeaderPanel->setText(sjis::toUnicode(
        rowOf(sjis::fromUnicode(u8("済")).value(), sjis::fromUnicode(u8("日時")).value(),
              sjis::fromUnicode(u8("名前")).value(), sjis::fromUnicode(u8("メッセージ")).value())));
    // The list as wide as its rows, room for a few of them.
    const QFontMetrics metrics(fixed);
    const int rowWidth = metrics.horizontalAdvance(QString(69 + 2, QLatin1Char('0')));
    m_ui->ListBox1->setMinimumSize(rowWidth + 24, metrics.height() * 10);
    m_ui->ProblemPanel->setWordWrap(true);
    m_ui->ProblemPanel->setMaximumWidth(rowWidth + 24);
    m_ui->ProblemPanel->setStyleSheet(QStringLiteral("color: red"));
    m_ui->NowTimePanel->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 12);

    m_taskTray1 = new TTaskTray(this);
    m_taskTray1->setObjectName(QStringLiteral("TaskTray1"));
    m_taskTray1->SetIconID(kTrayIconId);
    m_taskTray1->SetTipString(u8("ZELQA [時刻呼出し待機中]"));
    // The picture of timed-call files, when the program's pictures are linked in.
    const QString picture = QStringLiteral(":/icons/mime-timecall.svg");
    m_taskTray1->SetIcon(QFile::exists(picture) ? QIcon(picture) : fallbackIcon());
    m_taskTray1->SetOnMouseDown(
        [this](TTaskTray*, Qt::MouseButton, Qt::MouseButtons, int x, int y) { trayPressed(QPoint(x, y)); });

    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m_popupMenu1->addAction(u8("待機画面を表示(&O)"), this, &TfrmWaitTimeCall::showFromTray);
    m_popupMenu1->addAction(u8("時刻呼出しを中断(&S)"), this, &TfrmWaitTimeCall::stopFromTray);
    m_popupMenu1->addSeparator();
    m_popupMenu1->addAction(u8("ヘルプ(&H)"));

    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &TfrmWaitTimeCall::showClock);
    m_clockTimer->start();
    showClock();

    connect(m_ui->Button1, &QPushButton::clicked, this, &TfrmWaitTimeCall::toTaskTray);
    connect(m_ui->CanselBtn, &QPushButton::clicked, this, &TfrmWaitTimeCall::cancelWaiting);
    connect(m_ui->CloseBtn, &QPushButton::clicked, this, &TfrmWaitTimeCall::closeWaiting);
    connect(m_waiter.get(), &TimeCallWaiter::entriesChanged, this, &TfrmWaitTimeCall::rebuildList);
    connect(m_waiter.get(), &TimeCallWaiter::completed, this, &TfrmWaitTimeCall::waitingCompleted);
    // The function holds a pointer to this window, so the destructor has to replace it with an
    // empty one.
    host.setTimeCallTick([this] { m_waiter->tick(); });

    fixSizeAndCentre(this);
}

TfrmWaitTimeCall::~TfrmWaitTimeCall() {
    m_host.setTimeCallTick({});
}

// arm must come before rebuildList, which draws the waiter's entries and not the list passed in.
// The editor may be null; otherwise only its pointer is kept, and it must live until waiting has
// ended.
void TfrmWaitTimeCall::startWaiting(const TimeCallList& list, WaitingEditor* editor,
                                    const QString& listName) {
    m_editor = editor;
    m_waiter->arm(list, listName);
    m_ui->CanselBtn->setEnabled(true);
    m_ui->CloseBtn->setEnabled(false);
    rebuildList();
    show();
    raise();
    activateWindow();
}

bool TfrmWaitTimeCall::isWaiting() const {
    return m_waiter->isWaiting();
}

// From the tray the launcher may have to come back too and the icon has to go, which showFromTray
// does.
void TfrmWaitTimeCall::bringBack() {
    if (m_taskTray1->Registered()) {
        showFromTray();
        return;
    }
    show();
    raise();
    activateWindow();
}

void TfrmWaitTimeCall::showClock() {
    const QLocale locale;
    const QDateTime now = m_clock->now();
    setPanelValue(m_ui->NowTimePanel, locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                          now.time().toString(QStringLiteral("HH:mm:ss")));
}

// Draws all rows anew from the waiter's entries. clear() drops the selection, so the current row
// is noted first and put back if it still exists.
void TfrmWaitTimeCall::rebuildList() {
    const TimeCallList& entries = m_waiter->entries();
    const Tables& tables = m_state.tables;
    const int current = m_ui->ListBox1->currentRow();
    m_ui->ListBox1->clear();
    QStringList problems;
    for (qsizetype i = 0; i < entries.rowCount(); ++i) {
        QByteArray mark;
        switch (m_waiter->entryState(i)) {
        case TimeCallWaiter::EntryState::Sent:
            mark = kSentMark;
            break;
        case TimeCallWaiter::EntryState::NotSent:
            mark = kNotSentMark;
            break;
        // Entries neither sent nor failed keep an empty mark.
        default:
            break;
        }
        const QDateTime fire = calltime::parseFireTime(entries.CallFireTime.view(i));
        // An entry that could not be armed shows its date and time as typed.
        const QByteArray when = fire.isValid() ? calltime::shownFireTime(fire)
                                               : entries.CallDate.at(i) + ' ' + entries.CallTime.at(i);
        // The user is looked up again at each rebuild, so the row shows the name the table holds
        // now, or the no-user text when the user is not found.
        const qsizetype user = FindUserRow(tables.user, entries.CallUser.view(i));
        const QByteArray name =
            user >= 0 ? tables.user.UserName.at(user) : sjis::fromUnicode(u8("（ユーザなし）")).value();
        m_ui->ListBox1->addItem(sjis::toUnicode(rowOf(mark, when, name, entries.CallMessage.at(i))));
        if (const QString problem = m_waiter->problem(i); !problem.isEmpty())
            problems.append(sjis::toUnicode(when) + QLatin1Char(' ') + sjis::toUnicode(name) +
                            QStringLiteral(": ") + problem);
    }
    if (current >= 0 && current < m_ui->ListBox1->count())
        m_ui->ListBox1->setCurrentRow(current);
    setPanelValue(m_ui->ProblemPanel, problems.join(QLatin1Char('\n')));
    m_ui->ProblemPanel->setVisible(!problems.isEmpty());
}

// The icon is registered before anything is hidden, since it is the way back to the window. A
// launcher that already lives in the tray is left alone.
void TfrmWaitTimeCall::toTaskTray() {
    try {
        m_taskTray1->SetRegistered(true);
    } catch (const EInvalidOperation& error) {
        // Without an icon to come back by, the window stays where it is.
        m_taskTray1->SetRegistered(false);
        ShowMessage(BoxKind::Warning, error.message());
        return;
    }
    if (!m_host.inTaskTray())
        m_host.hideLauncher();
    hide();
}

void TfrmWaitTimeCall::trayPressed(const QPoint& cursor) {
    raise();
    activateWindow();
    // Lets the activation requested above take effect before the menu opens.
    QCoreApplication::processEvents();
    PopupMenuAt(m_popupMenu1, cursor);
}

void TfrmWaitTimeCall::removeTrayIcon() {
    m_taskTray1->SetRegistered(false);
}

// The window is shown before the icon is removed, so at no moment are both gone.
void TfrmWaitTimeCall::showFromTray() {
    if (!m_host.inTaskTray())
        m_host.showLauncher();
    show();
    raise();
    activateWindow();
    removeTrayIcon();
}

// Unlike cancelWaiting, this calls stop() and goes on whatever comes of it. The editor and this
// window are shown first, so the message appears with them on screen, and this window hides after
// the message has been shown.
void TfrmWaitTimeCall::stopFromTray() {
    if (!m_host.inTaskTray())
        m_host.showLauncher();
    if (m_editor)
        m_editor->showAfterWaiting();
    show();
    removeTrayIcon();
    // A send in progress runs to its end; nothing after it starts.
    m_waiter->stop();
    ShowMessage(BoxKind::Warning, u8("時刻呼出しの待機が中断されました。"));
    hide();
}

// cancel() comes first and decides: when it returns false, the icon, the editor and the buttons
// stay as they are, and the user can cancel again.
void TfrmWaitTimeCall::cancelWaiting() {
    // The hang-up could not be written: the modem may be off-hook, so the
    // window stays with the port's error shown.
    if (!m_waiter->cancel())
        return;
    removeTrayIcon();
    if (m_editor)
        m_editor->showAfterWaiting();
    hide();
}

void TfrmWaitTimeCall::closeWaiting() {
    removeTrayIcon();
    if (m_editor)
        m_editor->showAfterWaiting();
    hide();
}

// Esc and the title bar's close button end up here in a QDialog, so they take the same paths as
// the two buttons. The base reject() is not called: those paths hide the window themselves, and a
// failed cancel must leave it open.
void TfrmWaitTimeCall::reject() {
    if (m_waiter->isWaiting())
        cancelWaiting();
    else
        closeWaiting();
}

// Without closeWindows the window stays, with its marks and problems on view, until the user
// closes it. The buttons change over because there is nothing left to cancel; the next
// startWaiting sets them back.
void TfrmWaitTimeCall::waitingCompleted(bool closeWindows) {
    m_ui->CanselBtn->setEnabled(false);
    m_ui->CloseBtn->setEnabled(true);
    if (!closeWindows)
        return;
    m_host.messageDetail().close();
    // Nothing may be left unreachable: with the windows gone, the tray icon
    // goes too and the launcher comes back unless it lives in the tray.
    if (m_taskTray1->Registered()) {
        removeTrayIcon();
        if (!m_host.inTaskTray())
            m_host.showLauncher();
    }
    hide();
    // The editor is told to stay closed instead of being shown, so its next opening starts afresh.
    if (m_editor)
        m_editor->closeAfterWaiting();
}
