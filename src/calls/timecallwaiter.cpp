#include "calls/timecallwaiter.h"

#include "modem/engine.h"
#include "store/appstate.h"
#include "store/calltime.h"
#include "store/sjis.h"
#include "store/timecallfile.h"
#include "widgets/callrunner.h"
#include "widgets/outcomeboxes.h"
#include "widgets/windowhost.h"

#include <iterator>
#include <utility>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The settings editors: each edits the tables in place until OK or Cancel.
constexpr WindowRole kEditors[] = {WindowRole::SetBell,   WindowRole::SetDial,
                                   WindowRole::SetModem,  WindowRole::SetMessage,
                                   WindowRole::SetOption, WindowRole::SetLoginPassword};

// The lag is stored as an index into kTimeLagChoices. Text that is no number, a negative index or
// one past the end gives -1, which arm() refuses; 0 is valid and means no shift.
int shiftBound(QByteArrayView lag) {
    const qint64 index = wholeNumber(lag, -1);
    if (index < 0 || index >= qint64(std::size(kTimeLagChoices)))
        return -1;
    return kTimeLagChoices[index].shiftBound;
}

} // namespace

MersenneRandom::MersenneRandom() : m_engine(std::random_device{}()) {}

quint32 MersenneRandom::below(quint32 bound) {
    // The distribution includes both ends, hence the - 1: below(3) draws 0, 1 or 2. A bound of 0
    // would wrap to the largest quint32.
    return std::uniform_int_distribution<quint32>(0, bound - 1)(m_engine);
}

bool MersenneRandom::positive() {
    return std::bernoulli_distribution(0.5)(m_engine);
}

TimeCallWaiter::TimeCallWaiter(WindowHost& host, WallClock& clock, RandomSource& random, QObject* parent)
    : QObject(parent), m_host(host), m_engine(host.engine()), m_state(host.state()), m_clock(clock),
      m_random(random), m_runner(std::make_unique<CallRunner>(CallMode::Time, host)) {
    // Kept with the entry for the waiting window, never a box: nobody may be
    // there to answer it.
    m_runner->setOutcomeHandler(
        [this](const TransmitOutcome& outcome) { m_runProblems.append(transmitOutcomeTexts(outcome)); });
}

// Defined here because the header only forward-declares CallRunner, and unique_ptr needs the full
// type to delete it.
TimeCallWaiter::~TimeCallWaiter() = default;

qint64 TimeCallWaiter::shiftMs(quint32 r) {
    // A millionth of a day is 86.4 ms.
    return qint64(r) * 864 / 10;
}

void TimeCallWaiter::arm(const TimeCallList& list, const QString& listName) {
    m_entries = list;
    m_listName = listName;
    m_states.clear();
    m_problems.clear();
    for (qsizetype i = 0; i < m_entries.rowCount(); ++i) {
        const QDateTime send =
            calltime::parseSendTime(m_entries.CallDate.view(i), m_entries.CallTime.view(i));
        const int bound = shiftBound(m_entries.CallLag.view(i));
        if (!send.isValid() || bound < 0) {
            // A list file edited by hand: never guess another moment.
            m_entries.CallFireTime.set(i, {});
            m_entries.CallDone.set(i, "1");
            m_states.append(EntryState::NotSent);
            m_problems.append(!send.isValid()
                                  ? u8("送信日時「%1 %2」は日付と時刻として読めません。送信しませんでした。")
                                        .arg(sjis::toUnicode(m_entries.CallDate.at(i)),
                                             sjis::toUnicode(m_entries.CallTime.at(i)))
                                  : u8("タイムラグ「%1」が正しくありません。送信しませんでした。")
                                        .arg(sjis::toUnicode(m_entries.CallLag.at(i))));
            continue;
        }
        QDateTime fire = send;
        if (bound > 0) {
            // CallFireTime keeps whole seconds: the shift is cut towards zero
            // so it stays within its bound.
            const qint64 shift = shiftMs(m_random.below(quint32(bound))) / 1000 * 1000;
            fire = send.addMSecs(m_random.positive() ? shift : -shift);
        }
        m_entries.CallFireTime.set(i, calltime::formatFireTime(fire));
        m_entries.CallDone.set(i, "0");
        m_states.append(EntryState::Waiting);
        m_problems.append(QString());
    }
    m_waiting = true;
    m_complete = false;
    m_host.startTimeCallTimer();
    Q_EMIT entriesChanged();
}

void TimeCallWaiter::tick() {
    if (!m_waiting || m_sending)
        return;
    // Another window's call, or tables half edited: the next tick tries again.
    if (m_engine.isRunning())
        return;
    for (const WindowRole role : kEditors)
        if (m_host.isWindowOpen(role))
            return;

    // Read once for the whole pass, so an entry that falls due during a long send waits for the
    // next tick.
    const QDateTime now = calltime::toMinute(m_clock.now());
    for (qsizetype i = 0; i < m_entries.rowCount(); ++i) {
        if (m_states.at(i) != EntryState::Waiting)
            continue;
        const QDateTime fire = calltime::parseFireTime(m_entries.CallFireTime.view(i));
        // Both sides are whole minutes: an entry for 10:30:45 is due from 10:30:00. One whose time
        // has already passed is sent at the first tick that gets this far.
        if (calltime::toMinute(fire) > now)
            continue;
        sendEntry(i);
        if (!m_waiting)
            return; // stopped during the send
        if (m_states.at(i) == EntryState::Waiting)
            return; // refused as busy: tried again at the next tick
    }
    finishIfDone();
}

void TimeCallWaiter::sendEntry(qsizetype i) {
    m_host.stopTimeCallTimer();
    m_entries.CallDone.set(i, "1");
    bool ran = false;
    const auto done = [&](EntryState state, const QString& problem) {
        m_states[i] = state;
        m_problems[i] = problem;
        Q_EMIT entriesChanged();
        if (state != EntryState::Waiting)
            notice(i, state, problem, ran ? firstNotPagedKey(m_runner->lastAttempts()) : QString());
    };

    const Tables& tables = m_state.tables;
    const qsizetype user = FindUserRow(tables.user, m_entries.CallUser.view(i));
    if (user < 0) {
        done(EntryState::NotSent, u8("送信先のユーザが見つかりません。送信しませんでした。"));
        m_host.startTimeCallTimer();
        return;
    }
    const QByteArray bellId = tables.user.UserBell.at(user);
    if (FindBellRow(tables.bell, bellId) < 0) {
        done(EntryState::NotSent, u8("%1 さんのポケベル種類が見つかりません。送信しませんでした。")
                                      .arg(sjis::toUnicode(tables.user.UserName.at(user))));
        m_host.startTimeCallTimer();
        return;
    }

    const CallLists lists{{m_entries.CallMessage.at(i)},
                          {bellId},
                          {tables.user.UserTel.at(user)},
                          {tables.user.UserName.at(user)}};
    const bool reverse = m_entries.CallReverse.view(i) == "1";
    m_engine.state().CancelRequested = false;
    m_sending = true;
    m_states[i] = EntryState::Sending;
    Q_EMIT entriesChanged();
    m_runProblems.clear();
    const TransmitOutcome outcome = m_runner->run(
        lists, [reverse] { return reverse; }, m_caller);
    ran = true;
    QStringList problems = std::exchange(m_runProblems, {});
    m_sending = false;

    if (outcome.failure == TransmitOutcome::Failure::Busy) {
        // Nothing was sent: the entry waits for the next tick.
        m_entries.CallDone.set(i, "0");
        done(EntryState::Waiting, QString());
    } else if (outcome.maybePaged()) {
        // Its digits went out before the run ended: calling it again could
        // page twice, and saying it was not sent would be wrong too.
        problems.prepend(transmittext::stoppedAfterDial() + u8("。"));
        done(EntryState::Sent, problems.join(QLatin1Char(' ')));
    } else if (outcome.failure != TransmitOutcome::Failure::None || !outcome.notPaged.isEmpty()) {
        if (problems.isEmpty())
            problems.append(notPagedText(outcome.notPaged));
        done(EntryState::NotSent, problems.join(QLatin1Char(' ')));
    } else if (outcome.leftUnsent()) {
        done(EntryState::NotSent, u8("送信が中断されました。"));
    } else {
        if (outcome.count(Delivery::State::Unconfirmed) > 0)
            problems.prepend(transmittext::unconfirmed() + u8("。"));
        done(EntryState::Sent, problems.join(QLatin1Char(' ')));
    }
    if (m_waiting)
        m_host.startTimeCallTimer();
}

void TimeCallWaiter::notice(qsizetype i, EntryState state, const QString& problem, const QString& key) {
    const QString title = m_listName.isEmpty() ? u8("時刻呼出し") : u8("時刻呼出し「%1」").arg(m_listName);
    const QString who = sjis::toUnicode(m_entries.CallUser.at(i));
    const Tables& tables = m_state.tables;
    const qsizetype user = FindUserRow(tables.user, m_entries.CallUser.view(i));
    const QString name = user >= 0 ? sjis::toUnicode(tables.user.UserName.at(user)) : who;
    QString text = u8("%1 さん「%2」: ").arg(name, sjis::toUnicode(m_entries.CallMessage.at(i)));
    if (state == EntryState::Sent)
        text += problem.isEmpty() ? u8("送信しました。") : u8("送信しました。") + problem;
    else
        text += u8("送信できませんでした。") + problem;
    m_host.showNotice(title, text, key);
}

void TimeCallWaiter::finishIfDone() {
    for (const EntryState state : m_states)
        if (state == EntryState::Waiting || state == EntryState::Sending)
            return;
    // Flags and timer are settled before the signal, so a slot that asks isWaiting() already gets
    // false.
    m_waiting = false;
    m_complete = true;
    m_host.stopTimeCallTimer();
    Q_EMIT completed(closesWindowAfter(CallMode::Time, m_state.settings));
}

bool TimeCallWaiter::cancel() {
    if (m_sending) {
        if (!m_runner->hangUp())
            return false;
    } else if (const Status hungUp = hangUpAndCancel(m_engine); !hungUp) {
        ShowPortError(hungUp.error());
        return false;
    }
    stop();
    return true;
}

// Unsent entries keep their Waiting state and completed() is not emitted, so the caller has to
// close its own windows.
void TimeCallWaiter::stop() {
    m_waiting = false;
    m_host.stopTimeCallTimer();
}
