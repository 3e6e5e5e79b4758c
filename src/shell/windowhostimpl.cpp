/*
 * Keeps one dialog per window role in an array and passes serial port, timer and tray requests on
 * to the launcher. Windows are adopted first and then looked up by role, so a role nobody has
 * filled yields null and openWindow() answers with a box. The launcher is held by reference and
 * must outlive the host.
 */
#include "shell/windowhostimpl.h"

#include "calls/tfrmwaittimecall.h"
#include "history/tfrmsendhistory.h"
#include "modem/comm.h"
#include "widgets/tfrmmessagedetail.h"
#include "shell/tfrmmain.h"
#include "store/appstate.h"
#include "widgets/messagebox.h"

#include "widgets/ttasktray.h"

#include <QAction>
#include <QDebug>
#include <QList>
#include <QDialog>
#include <QTimer>

#include <algorithm>

namespace {

// The enumerator's value is the index into m_windows, so the roles must run from 0 and stay below
// kWindowRoles.size().
std::size_t slot(WindowRole role) {
    return static_cast<std::size_t>(role);
}

} // namespace

QString windowMissingText(WindowRole role) {
    return QString::fromUtf8("「%1」の画面はまだありません。").arg(windowCaption(role));
}

ShellWindowHost::ShellWindowHost(TfrmMain& launcher, AppState& state, TransmitEngine& engine)
    : m_launcher(launcher), m_state(state),
      m_engine(engine), m_historySources{sendLogSource(state), attemptsSource(state), gatewaySource(state)} {}

ShellWindowHost::~ShellWindowHost() {
    // Called here because the array on its own would free the windows by role value, not the
    // latest adopted first.
    destroyWindows();
    // The launcher and its timer outlive the host.
    QObject::disconnect(m_timeCallConnection);
}

void ShellWindowHost::adopt(WindowRole role, std::unique_ptr<QDialog> window) {
    Q_ASSERT(window && !m_windows[slot(role)]);
    m_windows[slot(role)] = std::move(window);
    m_created.push_back(role);
}

QDialog* ShellWindowHost::window(WindowRole role) const {
    return m_windows[slot(role)].get();
}

void ShellWindowHost::destroyWindows() {
    m_history.reset();
    m_windows[slot(WindowRole::MessageDetail)].reset();
    // If MessageDetail was adopted it turns up here again; its pointer is already empty then and
    // the reset does nothing.
    for (auto role = m_created.rbegin(); role != m_created.rend(); ++role)
        m_windows[slot(*role)].reset();
    m_created.clear();
}

// Returns the dialog's result, or Rejected when none was run: no window under the role, timed
// calls waiting, or the window already visible. The caller cannot tell these from a cancelled
// dialog.
int ShellWindowHost::openWindow(WindowRole role) {
    QDialog* dialog = window(role);
    if (!dialog) {
        ShowMessage(BoxKind::Information, windowMissingText(role));
        return QDialog::Rejected;
    }
    // While timed calls wait, "時刻呼出し" brings the waiting window back:
    // opening the editor would empty the list it shows.
    if (role == WindowRole::TimeCall) {
        if (auto* waiting = qobject_cast<TfrmWaitTimeCall*>(window(WindowRole::WaitTimeCall));
            waiting && waiting->isWaiting()) {
            waiting->bringBack();
            return QDialog::Rejected;
        }
    }
    // Already open (the tray menu reaches past a modal window): brought to
    // the front, not opened a second time inside itself.
    if (dialog->isVisible()) {
        dialog->raise();
        dialog->activateWindow();
        return QDialog::Rejected;
    }
    // The window re-initialises itself on being shown (onEachOpening).
    return dialog->exec();
}

void ShellWindowHost::showLauncher() {
    m_launcher.showLauncher();
}

void ShellWindowHost::hideLauncher() {
    m_launcher.hideLauncher();
}

bool ShellWindowHost::inTaskTray() const {
    return m_launcher.inTaskTray();
}

TfrmMessageDetail& ShellWindowHost::messageDetail() {
    auto* detail = qobject_cast<TfrmMessageDetail*>(window(WindowRole::MessageDetail));
    Q_ASSERT(detail);
    return *detail;
}

TComm& ShellWindowHost::comm() {
    return m_launcher.comm1();
}

// The three steps share one try block, so a failure to close or set up the port also skips Open().
// Exceptions other than ECommError pass on to the caller.
Status ShellWindowHost::reopenComm() {
    TComm& comm = m_launcher.comm1();
    try {
        comm.Close();
        SetupCommPort(comm, m_state.settings);
        comm.Open();
    } catch (const ECommError& error) {
        return Error{Error::Kind::Io, error.message()};
    }
    return {};
}

void ShellWindowHost::startTimeCallTimer() {
    m_launcher.timeCallTimer()->start();
}

void ShellWindowHost::stopTimeCallTimer() {
    m_launcher.timeCallTimer()->stop();
}

bool ShellWindowHost::timeCallTimerActive() const {
    return m_launcher.timeCallTimer()->isActive();
}

// The timer is connected once and later calls just swap the function, so no tick runs twice per
// timeout. An empty function turns the tick off even if the timer keeps running. The lambda uses
// this host, which is why the destructor cuts the connection.
void ShellWindowHost::setTimeCallTick(std::function<void()> tick) {
    QTimer* timer = m_launcher.timeCallTimer();
    if (!m_timeCallConnection)
        m_timeCallConnection = QObject::connect(timer, &QTimer::timeout, timer, [this] {
            if (m_timeCallTick)
                m_timeCallTick();
        });
    m_timeCallTick = std::move(tick);
}

bool ShellWindowHost::isWindowOpen(WindowRole role) const {
    const QDialog* dialog = window(role);
    return dialog && dialog->isVisible();
}

void ShellWindowHost::showNotice(const QString& title, const QString& text, const QString& key) {
    QList<TTaskTray*> trays{m_launcher.taskTray1()};
    if (auto* waiting = qobject_cast<TfrmWaitTimeCall*>(window(WindowRole::WaitTimeCall)))
        trays.append(&waiting->taskTray());
    // The launcher's icon is tried first, then the waiting window's. A null pointer, an
    // unregistered icon or a refused message moves on to the next; the first icon that takes the
    // message ends the search.
    for (TTaskTray* tray : trays)
        if (tray && tray->Added() && tray->ShowMessage(title, text, [this, key] { showHistory(key); }))
            return;
    // Line breaks are folded so that a notice stays on one log line: "A", LF, "B" becomes "A / B".
    qInfo().noquote() << title << QLatin1String(": ")
                      << QString(text).replace(QLatin1Char('\n'), QLatin1String(" / "));
}

void ShellWindowHost::setLogMenuEnabled(bool enabled) {
    m_launcher.openLogAction()->setEnabled(enabled);
}

void ShellWindowHost::showHistory(const QString& key) {
    if (!m_history)
        m_history = std::make_unique<TfrmSendHistory>(m_historySources);
    m_history->showEntry(key);
}

void ShellWindowHost::addHistorySource(HistorySource source) {
    m_historySources.append(std::move(source));
}
