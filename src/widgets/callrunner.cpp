/*
 * Carries one call from start to end: it refuses a start while another call runs, gets a usable
 * port, transmits, records the attempts and hands on the outcome, repeating until the outcome is
 * finished, fails or the user has hung up. The attempts of all passes gather in one list, from
 * which the desktop notice is built at the end. The option rules share one lookup indexed by the
 * call mode. closeAfterSend is meant for the outcome that run returned.
 */
#include "widgets/callrunner.h"

#include "store/appstate.h"

#include "modem/attemptrecord.h"
#include "modem/comm.h"
#include "widgets/tfrmmessagedetail.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "widgets/outcomeboxes.h"
#include "widgets/windowhost.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QStringList>
#include <QWidget>

#include <array>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// One flag per call mode, in CallMode order.
using ModeFlags = std::array<bool Settings::*, 5>;

// The position in each table is the CallMode value: Same is 3 and picks SameDetail here. A new
// mode needs its place in all three tables and a larger array size.
constexpr ModeFlags kDetail = {&Settings::NormalDetail, &Settings::EditDetail, &Settings::ContinueDetail,
                               &Settings::SameDetail, &Settings::TimeDetail};
constexpr ModeFlags kDetailAfter = {&Settings::NormalDetailAfter, &Settings::EditDetailAfter,
                                    &Settings::ContinueDetailAfter, &Settings::SameDetailAfter,
                                    &Settings::TimeDetailAfter};
constexpr ModeFlags kWindowAfter = {&Settings::NormalAfter, &Settings::EditAfter, &Settings::ContinueAfter,
                                    &Settings::SameAfter, &Settings::TimeAfter};

// status 0: every mode; 2: the mode's own flag; anything else: none.
bool optionRule(int status, const ModeFlags& flags, CallMode mode, const Settings& settings) {
    if (status == 0)
        return true;
    if (status != 2)
        return false;
    return settings.*flags[static_cast<std::size_t>(mode)];
}

TransmitOutcome failed(TransmitOutcome::Failure failure, const QString& error) {
    TransmitOutcome outcome;
    outcome.failure = failure;
    outcome.error = error;
    return outcome;
}

} // namespace

bool showsDetailBefore(CallMode mode, const Settings& settings) {
    return optionRule(settings.DetailStatus, kDetail, mode, settings);
}

bool closesDetailAfter(CallMode mode, const Settings& settings) {
    return optionRule(settings.AfterDetailStatus, kDetailAfter, mode, settings);
}

bool closesWindowAfter(CallMode mode, const Settings& settings) {
    return optionRule(settings.AfterWindowStatus, kWindowAfter, mode, settings);
}

bool commUsable(const TComm& comm) {
    return comm.IsOpen() && !comm.IsLost();
}

Status reopenComm(TComm& comm) {
    try {
        // commUsable also turns down a port that is open but lost, so this can run on an open
        // port; it is closed before Open is tried.
        comm.Close();
        comm.Open();
    } catch (const ECommError& error) {
        // Only ECommError becomes a returned Status; another exception passes through to the
        // caller.
        return Error{Error::Kind::Io, error.message()};
    }
    return {};
}

// The host, its engine and its settings are held by reference, so they must outlive the runner.
CallRunner::CallRunner(CallMode mode, WindowHost& host, QObject* parent)
    : QObject(parent), m_mode(mode), m_host(host), m_engine(host.engine()), m_settings(host.state().settings),
      m_outcomeHandler(&ShowTransmitOutcome) {}

TransmitOutcome CallRunner::run(const CallLists& lists, const ReverseState& reverse, QWidget* caller) {
    // Another call of ours is still on its way (its box may be open), or
    // another window's: starting now would mix two calls' commands.
    if (m_running || m_engine.isRunning()) {
        // Refused before anything is reset, so lastAttempts and lastRecordStatus still describe
        // the earlier call and no runningChanged is emitted.
        const TransmitOutcome refused =
            failed(TransmitOutcome::Failure::Busy,
                   u8("ほかの呼出しを送信中です。送信が終わってから呼び出してください。"));
        m_outcomeHandler(refused);
        return refused;
    }

    setRunning(true);
    // Runs on each way out of the function, after the notice, so a second start is refused until
    // the whole call has ended.
    const auto done = qScopeGuard([this] { setRunning(false); });
    m_hungUp = false;
    m_recorded.clear();
    m_recordStatus = Status();
    const AttemptLists attemptLists{lists.messages, lists.numbers, lists.names};
    TransmitOutcome outcome;
    bool detailShown = false;
    for (;;) {
        // Without this every call after a failed first open or an unplugged
        // modem would fail until the program is started again.
        if (!commUsable(m_host.comm())) {
            // Tested on each pass, so a modem unplugged between two runs is opened again before
            // the retry.
            const Status opened = m_host.reopenComm();
            if (!opened) {
                outcome = failed(TransmitOutcome::Failure::Port, opened.error().message);
                record(attemptsNotStarted(attemptLists, outcome.error, QDateTime::currentDateTime()));
                m_outcomeHandler(outcome);
                break;
            }
        }
        // A retry does not show the progress window a second time.
        if (!detailShown && showsDetailBefore(m_mode, m_settings)) {
            m_host.messageDetail().showFor(caller);
            detailShown = true;
        }
        // An empty reverse function counts as not reversed.
        outcome = m_engine.Transmit(lists.messages, lists.bellIds, lists.numbers, lists.names,
                                    reverse ? reverse() : false);
        record(attemptsOfRun(outcome, attemptLists, QDateTime::currentDateTime()));
        m_outcomeHandler(outcome);
        // m_hungUp is read after the handler, because a hang-up can come during the transmission
        // or while the handler's box is open; it then overrides a retry already asked.
        if (outcome.failure != TransmitOutcome::Failure::None || outcome.finished || m_hungUp)
            break;
    }
    if (outcome.failure == TransmitOutcome::Failure::None && closesDetailAfter(m_mode, m_settings))
        m_host.messageDetail().close();
    if (m_mode != CallMode::Time && m_host.inTaskTray())
        noticeNotPaged(outcome);
    return outcome;
}

void CallRunner::record(const QList<Attempt>& attempts) {
    const Result<QStringList> keys =
        appendAttempts(m_host.state().programDir, attempts, QStringLiteral("zelqa"));
    // Written only on failure, so a later run that records well does not hide an earlier error of
    // the same call.
    if (!keys)
        m_recordStatus = keys.error();
    // The keys run parallel to the attempts. Without a written record the attempts are still kept,
    // with empty keys, so the notice can name the recipients.
    for (qsizetype i = 0; i < attempts.size(); ++i)
        m_recorded.append({attempts.at(i), keys ? keys.value().at(i) : QString()});
}

void CallRunner::noticeNotPaged(const TransmitOutcome& outcome) {
    const QString text = notPagedNoticeText(m_recorded, outcome);
    if (text.isEmpty())
        return;
    m_host.showNotice(u8("送信できなかった呼出し先があります"), text, firstNotPagedKey(m_recorded));
}

QString notPagedNoticeText(const QList<CallRunner::RecordedAttempt>& attempts,
                           const TransmitOutcome& outcome) {
    QStringList lines;
    for (const CallRunner::RecordedAttempt& recorded : attempts) {
        const Attempt& a = recorded.attempt;
        if (a.outcome == HistoryRow::Outcome::Paged)
            continue;
        // arg with two texts fills both places in one pass, so a "%2" inside a name stays plain
        // text; chained calls would replace it.
        const QString who = a.name.isEmpty()
                                ? sjis::toUnicode(a.number)
                                : u8("%1 (%2)").arg(sjis::toUnicode(a.name), sjis::toUnicode(a.number));
        lines.append(u8("%1: %2").arg(who, a.reason));
    }
    // A call that could not start and recorded nobody still says why.
    if (lines.isEmpty() && outcome.failure != TransmitOutcome::Failure::None &&
        outcome.failure != TransmitOutcome::Failure::Busy)
        lines.append(QString(outcome.error).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    // Several runs can fail for the same recipient with the same reason, which gives one line; a
    // different reason keeps its own line.
    lines.removeDuplicates();
    return lines.join(QLatin1Char('\n'));
}

QString firstNotPagedKey(const QList<CallRunner::RecordedAttempt>& attempts) {
    for (const CallRunner::RecordedAttempt& recorded : attempts)
        if (recorded.attempt.outcome != HistoryRow::Outcome::Paged)
            return recorded.key;
    // An empty result can also come from the loop above, when the attempt was found but its record
    // could not be written.
    return {};
}

bool CallRunner::closeAfterSend(const TransmitOutcome& outcome) {
    if (outcome.failure != TransmitOutcome::Failure::None || !closesWindowAfter(m_mode, m_settings))
        return false;
    // Closes the progress window even when the mode's after-run option left it open in run.
    m_host.messageDetail().close();
    return true;
}

bool CallRunner::hangUp() {
    if (const Status hungUp = hangUpAndCancel(m_engine); !hungUp) {
        ShowPortError(hungUp.error());
        return false;
    }
    // Set only after the hang-up was written and only during a call; run clears it at the next
    // accepted start.
    if (m_running)
        m_hungUp = true;
    return true;
}

void CallRunner::setRunning(bool running) {
    if (m_running == running)
        return;
    // Changed before the signal, so a slot that asks isRunning gets the new value.
    m_running = running;
    Q_EMIT runningChanged(running);
}
