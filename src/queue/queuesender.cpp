#include "queue/queuesender.h"

#include "modem/answers.h"
#include "modem/comm.h"
#include "modem/commlock.h"
#include "store/appstate.h"
#include "store/settings.h"
#include "store/sjis.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The timer never sleeps longer than this, so a wall clock set forward or
// back (a HOLD time, a retry) is noticed within a minute.
constexpr qint64 kLongestSleepMs = 60 * 1000;
// How soon pages queued while another program holds the port are looked at.
constexpr int kHeldPortLookMs = 1000;

// Senders on one thread take turns: the engine's pauses run the event
// loop, and a call begun inside another call's pause would hold that call's
// line still until it ended. A sender whose turn it is not waits for the
// run under way and goes next.
thread_local QueueSender* t_running = nullptr;
thread_local QList<QPointer<QueueSender>> t_waiting;

QString oneLine(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .trimmed();
}

QString recipientText(const QueuedRecipient& r) {
    const QString name = sjis::toUnicode(r.name);
    const QString number = sjis::toUnicode(r.number);
    return name.isEmpty() ? number : u8("%1 (%2)").arg(name, number);
}

QString lastAnswerOf(const Delivery& delivery) {
    return delivery.answers.isEmpty() ? QString() : QString::fromLatin1(delivery.answers.last());
}

} // namespace

// ---- the port ----------------------------------------------------------------

namespace {

// The process that holds the UUCP lock file of device, when one does: its
// PID and program name ("zelqa" for the desktop program), read without
// following links or blocking, like the lock itself.
std::optional<std::pair<pid_t, QString>> lockHolder(const QString& device) {
    const QString name = CommLockFile::lockFileName(device);
    for (const QString& dir : CommLockFile::lockDirectories()) {
        const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[32] = {};
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0)
            continue;
        bool ok = false;
        const qlonglong pid = QByteArray(text, int(got)).trimmed().toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QString program;
        if (comm.open(QIODevice::ReadOnly))
            program = QString::fromLocal8Bit(comm.readAll()).trimmed();
        return std::pair<pid_t, QString>(pid_t(pid), program);
    }
    return std::nullopt;
}

} // namespace

QString heldBy(const QString& device, const QString& portMessage) {
    const auto holder = lockHolder(device);
    if (holder && holder->second == QLatin1String("zelqa"))
        return u8("モデムをデスクトップの ZELQA（PID %1）が使用中です。").arg(holder->first);
    if (holder && !holder->second.isEmpty())
        return u8("モデムをほかのプログラム（%1、PID %2）が使用中です。")
            .arg(holder->second)
            .arg(holder->first);
    if (holder)
        return u8("モデムをほかのプログラム（PID %1）が使用中です。").arg(holder->first);
    return u8("モデムをほかのプログラムが使用中です（%1）").arg(oneLine(portMessage));
}

DevicePort::DevicePort(const Settings& settings, const QString& devicePath)
    : m_settings(settings), m_devicePath(devicePath), m_comm(std::make_unique<TComm>()),
      m_writer(std::make_unique<TCommWriter>(*m_comm)) {}

DevicePort::~DevicePort() {
    m_comm->Close();
}

QueuePort::OpenResult DevicePort::open() {
    // The settings as they are now: the modem settings may have been edited
    // since the last page.
    SetupCommPort(*m_comm, m_settings);
    if (!m_devicePath.isEmpty()) {
        const QString path = m_devicePath;
        m_comm->SetDeviceResolver([path](int) { return path; });
    }
    try {
        m_comm->Open();
    } catch (const ECommOpenError& error) {
        // flock, the lock file of a running program and exclusive mode all
        // say EBUSY: the line is in use, not broken.
        if (error.SystemError == EBUSY)
            return {Opened::Busy, heldBy(m_comm->DevicePath(), error.message())};
        // A lock file that cannot be trusted (a FIFO or a link at its name)
        // or that kept changing: the modem may well be in use, and breaking
        // in is not ours to do. The page waits; someone must look at it.
        if (error.SystemError == EEXIST)
            return {Opened::Busy, oneLine(error.message())};
        return {Opened::Failed, error.message()};
    } catch (const ECommError& error) {
        return {Opened::Failed, error.message()};
    }
    return {};
}

void DevicePort::close() {
    m_comm->Close();
}

PortWriter& DevicePort::writer() {
    return *m_writer;
}

QString DevicePort::device() const {
    return m_devicePath.isEmpty() ? m_comm->DevicePath() : m_devicePath;
}

// ---- the sender ----------------------------------------------------------------

qint64 retryDelayMs(const SenderOptions& options, int failedCalls) {
    const int doublings = std::clamp(failedCalls - 1, 0, 20);
    return options.firstRetryDelayMs * (qint64(1) << doublings);
}

QueueSender::QueueSender(PageQueue& queue, AppState& state, QueuePort& port, EngineClock& clock,
                         SenderOptions options, QObject* parent)
    : QObject(parent), m_queue(queue), m_state(state), m_port(port), m_engine(state, port.writer(), clock),
      m_options(options) {
    m_options.attempts = std::max(1, m_options.attempts);
    m_options.firstRetryDelayMs = std::max<qint64>(1, m_options.firstRetryDelayMs);
    m_options.busyRetryMs = std::max<qint64>(1, m_options.busyRetryMs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QueueSender::runDue);
    connect(&m_leaseTimer, &QTimer::timeout, this, [this] {
        // A lease that ran out is told once; the next message dial is then
        // refused by the queue (PageQueue::markDialling), so the page is
        // never called by two.
        if (m_leasedPage == 0)
            return;
        if (const Status renewed = m_queue.renewLease(m_leasedPage); !renewed) {
            m_leaseTimer.stop();
            Q_EMIT problem(renewed.error().message);
        }
    });
}

QueueSender::~QueueSender() = default;

void QueueSender::setWallClock(QueueClock now) {
    m_now = std::move(now);
}

void QueueSender::setLogClock(LogClock clock) {
    m_engine.setLogClock(std::move(clock));
}

void QueueSender::setObserver(TransmitObserver* observer) {
    m_engine.setObserver(observer);
}

void QueueSender::setBeforePage(std::function<Status()> beforePage) {
    m_beforePage = std::move(beforePage);
}

void QueueSender::setDeviceName(const QString& name) {
    m_deviceName = name;
}

QString QueueSender::deviceName() const {
    return m_deviceName.isEmpty() ? m_port.device() : m_deviceName;
}

void QueueSender::deviceFailed(const QString& reason) {
    if (m_options.deviceFailures <= 0)
        return;
    if (++m_deviceFailures < m_options.deviceFailures)
        return;
    const qint64 rest = m_options.restMs * (qint64(1) << std::min(m_rests, 4));
    ++m_rests;
    m_restUntil = now().addMSecs(rest);
    Q_EMIT rotationChanged(true, u8("装置 %1 を %2 秒間使いません（%3 回続けて失敗: %4）")
                                     .arg(deviceName())
                                     .arg((rest + 999) / 1000)
                                     .arg(m_deviceFailures)
                                     .arg(oneLine(reason)));
}

void QueueSender::deviceWorked() {
    m_deviceFailures = 0;
    if (m_rests == 0)
        return;
    m_rests = 0;
    Q_EMIT rotationChanged(false, u8("装置 %1 をまた使います").arg(deviceName()));
}

QDateTime QueueSender::now() const {
    return m_now ? m_now().toUTC() : QDateTime::currentDateTimeUtc();
}

void QueueSender::start() {
    if (!m_sending && !m_stopping)
        arm(now(), std::nullopt);
}

void QueueSender::poke() {
    // From the event loop, not from inside the caller: the server answers
    // its client first, and a run under way picks the page up when it ends.
    // A device out of rotation takes no page until its rest is over.
    if (m_stopping || m_restUntil)
        return;
    // While another program holds the port, each look opens the lock and
    // marks every due page with the reason: a burst of new pages is looked
    // at together, within a second, not once per page.
    if (m_waitingForPort) {
        if (!m_timer.isActive() || m_timer.remainingTime() > kHeldPortLookMs)
            m_timer.start(kHeldPortLookMs);
        return;
    }
    m_timer.start(0);
}

void QueueSender::stop() {
    m_stopping = true;
    m_timer.stop();
    m_nextWake.reset();
    if (m_sending)
        m_engine.requestCancel(); // stopped() follows when the run has ended
    else
        Q_EMIT stopped();
}

int QueueSender::runDue() {
    if (m_sending || m_stopping)
        return 0;
    if (m_restUntil) {
        if (now() < *m_restUntil) {
            arm(now(), std::nullopt);
            return 0;
        }
        // Back on trial: one more failure and it rests again, longer.
        m_restUntil.reset();
        m_deviceFailures = std::max(0, m_options.deviceFailures - 1);
    }
    if (t_running && t_running != this) {
        if (!t_waiting.contains(this))
            t_waiting.append(this);
        return 0;
    }
    t_running = this;
    m_sending = true;
    int handled = 0;
    std::optional<QDateTime> busyUntil;
    bool yielded = false;
    while (!m_stopping) {
        const QDateTime t = now();
        const Result<std::optional<QueuedPage>> due = m_queue.nextDue(t, m_options.resendUnsure);
        if (!due) {
            Q_EMIT problem(due.error().message);
            busyUntil = t.addMSecs(m_options.busyRetryMs);
            break;
        }
        if (!due.value())
            break;
        const Outcome outcome = sendOne(*due.value());
        if (outcome == Outcome::Nothing)
            break;
        if (outcome == Outcome::Later || outcome == Outcome::DeviceFailed) {
            busyUntil = now().addMSecs(m_options.busyRetryMs);
            break;
        }
        ++handled;
        if (outcome == Outcome::Stop)
            break;
        // Another device waits for its turn: it takes the next page.
        if (!t_waiting.isEmpty()) {
            yielded = true;
            break;
        }
    }
    m_sending = false;
    t_running = nullptr;
    for (const QPointer<QueueSender>& next : std::exchange(t_waiting, {}))
        if (next)
            next->m_timer.start(0);
    if (m_stopping) {
        Q_EMIT stopped();
        return handled;
    }
    if (yielded) {
        m_nextWake = now();
        m_timer.start(0);
    } else {
        arm(now(), busyUntil);
    }
    return handled;
}

void QueueSender::arm(const QDateTime& t, std::optional<QDateTime> busyUntil) {
    std::optional<QDateTime> wake = m_restUntil ? m_restUntil : busyUntil;
    if (!wake) {
        const Result<std::optional<QDateTime>> next = m_queue.nextWake(m_options.resendUnsure);
        if (!next) {
            Q_EMIT problem(next.error().message);
            wake = t.addMSecs(m_options.busyRetryMs);
        } else {
            wake = next.value();
        }
    }
    m_nextWake = wake;
    if (!wake) {
        m_timer.stop();
        return;
    }
    const qint64 ms = std::clamp<qint64>(t.msecsTo(*wake), 0, kLongestSleepMs);
    m_timer.start(static_cast<int>(ms));
}

QueueSender::Outcome QueueSender::sendOne(const QueuedPage& page) {
    if (m_beforePage) {
        // The tables cannot be read: nothing about this page is wrong, so
        // it is not counted against it.
        if (const Status ready = m_beforePage(); !ready) {
            Q_EMIT problem(ready.error().message);
            if (const Status held = m_queue.markHeld(now(), oneLine(ready.error().message)); !held)
                Q_EMIT problem(held.error().message);
            m_waitingForPort = true; // cleared from the listing once a page goes
            return Outcome::Later;
        }
    }

    const QueuePort::OpenResult opened = m_port.open();
    if (opened.state == QueuePort::Opened::Busy) {
        // Not an attempt: the page is not claimed. The listing says why it
        // waits.
        const QString reason = oneLine(opened.error);
        if (const Status held = m_queue.markHeld(now(), reason); !held)
            Q_EMIT problem(held.error().message);
        // Told once per wait, not at every look: the desktop program may
        // keep the port for hours.
        if (m_waitingForPort)
            return Outcome::Later;
        m_waitingForPort = true;
        Q_EMIT problem(u8("ポートをほかのプログラムが使用中なので、%1 秒後にもう一度試します（送信 %2）。%3")
                           .arg((m_options.busyRetryMs + 999) / 1000)
                           .arg(page.id)
                           .arg(reason));
        return Outcome::Later;
    }

    if (m_waitingForPort)
        if (const Status held = m_queue.markHeld(now(), QString()); !held)
            Q_EMIT problem(held.error().message);
    m_waitingForPort = false;

    // With several devices, one that cannot be opened takes nothing: the
    // page is left to the others.
    if (opened.state == QueuePort::Opened::Failed && m_options.deviceFailures > 0) {
        deviceFailed(u8("開けません: ") + opened.error);
        return Outcome::DeviceFailed;
    }

    // The page looked at may have gone to another sender (or been
    // cancelled) meanwhile: the claim takes whichever is due first now.
    const Result<std::optional<QueuedPage>> next =
        m_queue.claimNext(now(), m_options.resendUnsure, deviceName());
    if (!next || !next.value()) {
        if (opened.state == QueuePort::Opened::Ok)
            m_port.close();
        if (!next) {
            Q_EMIT problem(next.error().message);
            return Outcome::Later;
        }
        return Outcome::Nothing;
    }
    QueuedPage claimed = *next.value();
    // The engine's pauses run the event loop: the lease is renewed during
    // the call, and the marks below renew it too.
    if (const qint64 lease = m_queue.leaseMs(); lease > 0) {
        m_leasedPage = claimed.id;
        m_leaseTimer.start(int(std::clamp<qint64>(lease / 3, 1, 60 * 60 * 1000)));
    }
    const auto endLease = qScopeGuard([this] {
        m_leaseTimer.stop();
        m_leasedPage = 0;
    });
    Q_EMIT pageStarted(claimed.id);

    if (opened.state == QueuePort::Opened::Failed) {
        finishPage(claimed, true, oneLine(opened.error));
        return Outcome::Done;
    }

    QStringList retryable; // refused by the modem, or the port failed
    QStringList permanent; // cannot be dialled with the tables as they are
    QString lastAnswer;
    QString maybeSent;   // why a recipient may have been paged by a call cut off
    QString deviceFault; // the port or the modem failed (several devices only)
    bool stopped = false;
    qsizetype calling = -1;
    // On the disk before each message dial goes out: a call cut off from
    // then on, however, may have paged, and one cut off before cannot have.
    // Not on the disk: the message is not dialled (a kill then would leave
    // nothing to tell a page that went out from one that did not).
    QString unrecorded;
    int messageDials = 0; // of the recipient being called
    m_engine.setBeforeMessageDial(
        [this, &claimed, &calling, &unrecorded, &messageDials](qsizetype, qsizetype piece) {
            ++messageDials;
            if (const Status marked = m_queue.markDialling(claimed.id, calling, int(piece)); !marked) {
                unrecorded = oneLine(marked.error().message);
                Q_EMIT problem(marked.error().message);
                return false;
            }
            return true;
        });
    const auto unhook = qScopeGuard([this] { m_engine.setBeforeMessageDial({}); });
    const QList<QueuedRecipient>& recipients = claimed.page.recipients;
    for (qsizetype r = 0; r < recipients.size(); ++r) {
        if (r < claimed.progress.size() && claimed.progress.at(r).paged)
            continue;
        if (m_stopping) {
            stopped = true;
            break;
        }
        const QueuedRecipient& to = recipients.at(r);
        calling = r;
        messageDials = 0;
        // One recipient per run, so each one's outcome is on the disk before
        // the next is called.
        const TransmitOutcome outcome =
            m_engine.Transmit({claimed.page.message}, {to.bellId}, {to.number}, {to.name}, false);
        const Delivery delivery = outcome.deliveries.value(0);
        const QString answer = lastAnswerOf(delivery);
        if (!answer.isEmpty())
            lastAnswer = answer;

        if (delivery.state == Delivery::State::Paged || delivery.state == Delivery::State::Unconfirmed) {
            // A send-log failure comes after the page went out: calling
            // again would page twice. So would calling a page again that
            // went out to a modem that never answered (the refusal rule off).
            QString note =
                outcome.failure == TransmitOutcome::Failure::SendLog ? oneLine(outcome.error) : answer;
            if (delivery.state == Delivery::State::Unconfirmed && note.isEmpty())
                note = delivery.reason;
            if (outcome.failure == TransmitOutcome::Failure::SendLog ||
                delivery.state == Delivery::State::Unconfirmed)
                lastAnswer = note;
            if (const Status marked = m_queue.markRecipient(claimed.id, r, true, note); !marked)
                Q_EMIT problem(marked.error().message);
            continue;
        }
        const bool portFault = outcome.failure == TransmitOutcome::Failure::Port ||
                               outcome.failure == TransmitOutcome::Failure::SilentModem;
        // No dial tone before any piece of the message: the line is dead,
        // and nobody was reached.
        const bool deadLine = delivery.state == Delivery::State::NotPaged &&
                              delivery.why == DeliveryReason::NoDialtone && messageDials == 0;
        if (m_options.deviceFailures > 0 && (portFault || deadLine) &&
            delivery.state != Delivery::State::MaybePaged && !outcome.cancelled && !m_stopping) {
            // Nothing of this recipient's message went out: another device
            // takes the page.
            deviceFault = outcome.error.isEmpty() ? delivery.reason : oneLine(outcome.error);
            if (deviceFault.isEmpty())
                deviceFault = u8("送信が途中で終わりました。");
            if (const Status marked = m_queue.markRecipient(claimed.id, r, false, deviceFault); !marked)
                Q_EMIT problem(marked.error().message);
            break;
        }
        if (delivery.state == Delivery::State::NotPaged) {
            bool refused = false;
            for (const QByteArray& line : delivery.answers)
                refused = refused || isRefusal(line);
            (refused ? retryable : permanent).append(recipientText(to) + u8(": ") + delivery.reason);
            if (const Status marked = m_queue.markRecipient(claimed.id, r, false, delivery.reason); !marked)
                Q_EMIT problem(marked.error().message);
            continue;
        }
        if (delivery.state == Delivery::State::MaybePaged) {
            // Stopped or failed after its message dial went out: calling it
            // again could page twice.
            const QString error = outcome.error.isEmpty() ? QString() : u8("; ") + oneLine(outcome.error);
            maybeSent = recipientText(to) + u8(": ") + delivery.reason + error;
            if (const Status marked = m_queue.markRecipient(claimed.id, r, false, delivery.reason); !marked)
                Q_EMIT problem(marked.error().message);
            stopped = outcome.cancelled || m_stopping;
            break;
        }
        // Not reached: stopped, or the port failed during the call.
        if (outcome.cancelled || !outcome.finished || m_stopping) {
            stopped = true;
            break;
        }
        const QString error =
            outcome.error.isEmpty() ? u8("送信が途中で終わりました。") : oneLine(outcome.error);
        retryable.append(recipientText(to) + u8(": ") + error);
        lastAnswer = error;
        if (const Status marked = m_queue.markRecipient(claimed.id, r, false, error); !marked)
            Q_EMIT problem(marked.error().message);
        // The port is gone for this page; the others wait for the retry.
        break;
    }
    m_port.close();

    if (!maybeSent.isEmpty()) {
        if (const Status marked = m_queue.markMaybeSent(claimed.id, maybeSent); !marked)
            Q_EMIT problem(marked.error().message);
        Q_EMIT pageEnded(claimed.id, PageState::MaybeSent, maybeSent);
        return stopped ? Outcome::Stop : Outcome::Done;
    }
    if (!deviceFault.isEmpty()) {
        const QString reason = u8("装置 %1: %2").arg(deviceName(), deviceFault);
        if (const Status marked = m_queue.markReturned(claimed.id, reason); !marked)
            Q_EMIT problem(marked.error().message);
        Q_EMIT pageEnded(claimed.id, PageState::Waiting, reason + u8("（ほかの装置で送ります）"));
        deviceFailed(deviceFault);
        Q_EMIT pageReturned(claimed.id);
        return Outcome::DeviceFailed;
    }
    if (m_options.deviceFailures > 0)
        deviceWorked();
    if (stopped && !unrecorded.isEmpty() && !m_stopping) {
        // Nothing of its message went out: a failed call, tried again later.
        finishPage(claimed, true,
                   u8("送信の進み具合を記録できないので、ダイヤルする前に止めました: ") + unrecorded);
        return Outcome::Done;
    }
    if (stopped) {
        const QString reason = u8("中断されました（ゲートウェイの終了）。");
        if (const Status marked = m_queue.markRetry(claimed.id, now(), reason, false); !marked)
            Q_EMIT problem(marked.error().message);
        Q_EMIT pageEnded(claimed.id, PageState::Waiting, reason);
        return Outcome::Stop;
    }
    if (retryable.isEmpty() && permanent.isEmpty()) {
        if (const Status marked = m_queue.markSent(claimed.id, lastAnswer); !marked)
            Q_EMIT problem(marked.error().message);
        Q_EMIT pageEnded(claimed.id, PageState::Sent, lastAnswer);
        return Outcome::Done;
    }
    // Only a recipient the modem refused or a port error is worth another
    // call; a recipient that cannot be dialled would fail the same way.
    finishPage(claimed, !retryable.isEmpty(), (retryable + permanent).join(u8("; ")));
    return Outcome::Done;
}

void QueueSender::finishPage(const QueuedPage& page, bool retryable, const QString& reason) {
    const bool giveUp = !retryable || page.attempts >= m_options.attempts;
    const QDateTime next = now().addMSecs(retryDelayMs(m_options, page.attempts));
    if (const Status marked = m_queue.markRetry(page.id, giveUp ? now() : next, reason, giveUp); !marked)
        Q_EMIT problem(marked.error().message);
    if (giveUp)
        Q_EMIT pageEnded(page.id, PageState::Failed, reason);
    else
        Q_EMIT pageEnded(page.id, PageState::Waiting,
                         u8("%1 %2 に再送します（%3/%4 回）。")
                             .arg(reason, next.toString(Qt::ISODate))
                             .arg(page.attempts)
                             .arg(m_options.attempts));
}
