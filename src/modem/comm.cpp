#include "modem/comm.h"

#include "modem/commlock.h"
#include "modem/commwatch.h"
#include "modem/crashhangup.h"
#include "modem/serialline.h"
#include "store/result.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWriteTimeoutMs = 1000;
// How long Close waits for the last lines to leave the port.
constexpr int kDrainTimeoutMs = 1000;
// How long a waiting Write sleeps between two looks at the user interface.
constexpr int kWriteSliceMs = 50;

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// What a port meets most, in the program's own words: the system's are
// English in many setups, and speak of files and disks.
QString portReason(int systemError) {
    switch (systemError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return u8("装置が見つかりません。");
    case EIO:
        return u8("装置との入出力に失敗しました。");
    case EBUSY:
        return u8("装置は使用中です。");
    case EACCES:
    case EPERM:
        return u8("装置を使う権限がありません。");
    default:
        return systemReason(systemError);
    }
}

QString reasonLine(const QString& device, int systemError, const QString& detail) {
    return device + u8(": ") + (detail.isEmpty() ? portReason(systemError) : detail);
}

QString userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// Which group to join, or that only root (or the owner) can open the device
// as it stands.
QString accessHint(uid_t ownerUid, const QString& owner, gid_t groupGid, const QString& group, mode_t mode) {
    const QString state =
        u8("（所有者 %1、グループ %2、モード %3）")
            .arg(owner, group, QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')));
    const bool groupMayOpen = (mode & 0060) == 0060;
    const bool othersMayOpen = (mode & 0006) == 0006;
    if (groupMayOpen && groupGid != 0)
        return u8("この装置を使う権限がありません%1。ユーザーを %2 グループに加えて"
                  "（sudo usermod -aG %2 ユーザー名）、ログインし直してください。")
            .arg(state, group);
    if (!othersMayOpen && ownerUid == 0)
        return u8("この装置は root だけが開けます%1。管理者に、装置をグループで使えるようにする設定"
                  "（udev の規則など）を依頼してください。")
            .arg(state);
    if (!othersMayOpen && !groupMayOpen)
        return u8("この装置は所有者の %1 だけが開けます%2。管理者に権限の設定を依頼してください。")
            .arg(owner, state);
    return u8("この装置を使う権限がありません%1。管理者に権限の設定を依頼してください。").arg(state);
}

// Read from the device itself: distributions give serial ports to dialout,
// uucp, tty or a group of their own, and some leave a device to root alone.
QString permissionHint(const QString& device) {
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return u8("この装置を使う権限がありません。装置の所有者とグループを確認してください。");
    return accessHint(st.st_uid, userName(st.st_uid), st.st_gid, groupName(st.st_gid), st.st_mode);
}

QString openHint(int systemError, const QString& device) {
    switch (systemError) {
    case EACCES:
    case EPERM:
        return permissionHint(device);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return u8("この装置はありません。モデムの接続と、ポートの装置名（ZELQA_COMn または"
                  "設定の \"Settings Device\"）を確認してください。");
    case EBUSY:
        return u8("ほかのプログラムがこのポートを使用中です。");
    default:
        return {};
    }
}

// Lets the user interface handle what is pending, when called on its thread.
void processPendingEvents() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

serialline::Parity toParity(TCommParityBits parity) {
    switch (parity) {
    case cpbOdd:
        return serialline::Parity::Odd;
    case cpbEven:
        return serialline::Parity::Even;
    case cpbMark:
        return serialline::Parity::Mark;
    case cpbSpace:
        return serialline::Parity::Space;
    case cpbNone:
        break;
    }
    return serialline::Parity::None;
}

serialline::StopBits toStopBits(TCommStopBits stopBits) {
    switch (stopBits) {
    case csb15:
        return serialline::StopBits::OneAndHalf;
    case csb2:
        return serialline::StopBits::Two;
    case csb1:
        break;
    }
    return serialline::StopBits::One;
}

QString parityName(serialline::Parity parity) {
    switch (parity) {
    case serialline::Parity::Odd:
        return u8("奇数");
    case serialline::Parity::Even:
        return u8("偶数");
    case serialline::Parity::Mark:
        return u8("マーク");
    case serialline::Parity::Space:
        return u8("スペース");
    case serialline::Parity::None:
        break;
    }
    return u8("なし");
}

QString stopBitsName(serialline::StopBits stopBits) {
    switch (stopBits) {
    case serialline::StopBits::OneAndHalf:
        return u8("1.5");
    case serialline::StopBits::Two:
        return u8("2");
    case serialline::StopBits::One:
        break;
    }
    return u8("1");
}

QString flowName(bool rtsCts, bool xonXoff) {
    if (rtsCts && xonXoff)
        return u8("RTS/CTS と XON/XOFF");
    if (rtsCts)
        return u8("RTS/CTS");
    if (xonXoff)
        return u8("XON/XOFF");
    return u8("なし");
}

const QString kChooseAnother = u8("この装置が受け付ける設定に変えてください。");

QString refusedByDriver(const QString& setting, int systemError) {
    return u8("%1 を設定できません: %2。").arg(setting, systemReason(systemError)) + kChooseAnother;
}

QString refusedSilently(const QString& setting, const QString& kept) {
    return u8("%1 を設定できません（装置は %2 のままです）。").arg(setting, kept) + kChooseAnother;
}

} // namespace

// ---- exceptions ----------------------------------------------------------

ECommError::ECommError(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

ECommOpenError::ECommOpenError(int errorCode, int systemError, const QString& device, const QString& detail)
    : ECommError([&] {
          QString text = u8("オープンエラー ErrorCode = %1").arg(errorCode);
          text += u8("\r") + reasonLine(device, systemError, detail);
          const QString hint = openHint(systemError, device);
          if (!hint.isEmpty())
              text += u8("\r") + hint;
          return text;
      }()),
      ErrorCode(errorCode), SystemError(systemError), Device(device) {}

ECommReadWriteError::ECommReadWriteError(int errorCode, const QString& device, const QString& detail)
    : ECommError(u8("入出力エラー ErrorCode = %1").arg(errorCode) + u8("\r") +
                 reasonLine(device, errorCode, detail)),
      ErrorCode(errorCode), Device(device) {}

// ---- TComm ---------------------------------------------------------------

TComm::TComm(QObject* owner) : QObject(owner) {}

TComm::~TComm() {
    Close();
}

void TComm::SetBaudRate(int value) {
    m_baudRate = value;
    if (IsOpen())
        applySetting(&TComm::applySpeed);
}

void TComm::SetbyteSize(TCommByteSize value) {
    m_byteSize = value;
    if (IsOpen())
        applySetting(&TComm::applyByteSize);
}

void TComm::SetParityBits(TCommParityBits value) {
    m_parityBits = value;
    if (IsOpen())
        applySetting(&TComm::applyParity);
}

void TComm::SetStopBits(TCommStopBits value) {
    m_stopBits = value;
    if (IsOpen())
        applySetting(&TComm::applyStopBits);
}

void TComm::SetFlowControls(TCommFlowControls value) {
    m_flowControls = value;
    if (IsOpen())
        applySetting(&TComm::applyFlowControl);
}

// The XOFF and XON thresholds belong to the driver's input queue, which
// Linux does not let a program size: kept, without effect.
void TComm::SetReceiveNotifySize(int value) {
    m_receiveNotifySize = value;
}

void TComm::SetSendNotifySize(int value) {
    m_sendNotifySize = value;
}

void TComm::SetEventMask(TCommEventMask value) {
    m_eventMask = static_cast<quint16>(value.toInt());
    if (IsOpen())
        applyEventMask();
}

void TComm::SetOnCommEvent(CommEventHandler handler) {
    std::lock_guard lock(m_handlerMutex);
    m_onCommEvent = std::move(handler);
}

void TComm::SetOnCommReceive(CommSizeHandler handler) {
    std::lock_guard lock(m_handlerMutex);
    m_onCommReceive = std::move(handler);
}

void TComm::SetOnCommTransmit(CommSizeHandler handler) {
    std::lock_guard lock(m_handlerMutex);
    m_onCommTransmit = std::move(handler);
}

void TComm::SetDeviceResolver(DeviceResolver resolver) {
    m_resolver = std::move(resolver);
}

QString TComm::DevicePath() const {
    if (m_resolver)
        return m_resolver(Port);
    return commDevicePath(Settings(), Port - 1);
}

// Each step reads the driver's settings, changes its own items, writes them
// back and reads them again: a driver may refuse a setting with an error or
// quietly keep another value (a USB adapter without RTS/CTS clears it, one
// that cannot do a speed picks another). What it refused is returned as the
// text of an error.
QString TComm::applySpeed() {
    const quint32 wanted = BaudRateUserDefined;
    const QString name = u8("通信速度 %1 bps").arg(wanted);
    if (!serialline::setSpeed(m_fd, wanted))
        return refusedByDriver(name, errno);
    serialline::LineState state;
    if (!serialline::readLineState(m_fd, state))
        return refusedByDriver(name, errno);
    // A UART's divisor seldom hits a speed exactly; a line stays in step
    // within about 2 %.
    const auto near = [wanted](quint32 speed) { return std::abs(double(speed) - wanted) <= wanted * 0.02; };
    if (!near(state.outputSpeed) || !near(state.inputSpeed))
        return refusedSilently(
            name, u8("%1 bps").arg(near(state.outputSpeed) ? state.inputSpeed : state.outputSpeed));
    m_appliedSpeed = state.outputSpeed;
    return {};
}

QString TComm::applyByteSize() {
    const int wanted = static_cast<int>(m_byteSize) + 4;
    const QString name = u8("データビット %1").arg(wanted);
    if (!serialline::setDataBits(m_fd, wanted))
        return refusedByDriver(name, errno);
    serialline::LineState state;
    if (!serialline::readLineState(m_fd, state))
        return refusedByDriver(name, errno);
    if (state.dataBits != wanted && !m_pseudoTerminal)
        return refusedSilently(name, QString::number(state.dataBits));
    return {};
}

QString TComm::applyParity() {
    const serialline::Parity wanted = toParity(m_parityBits);
    const QString name = u8("パリティ %1").arg(parityName(wanted));
    if (!serialline::setParity(m_fd, wanted))
        return refusedByDriver(name, errno);
    serialline::LineState state;
    if (!serialline::readLineState(m_fd, state))
        return refusedByDriver(name, errno);
    if (state.parity != wanted && !m_pseudoTerminal)
        return refusedSilently(name, parityName(state.parity));
    return {};
}

QString TComm::applyStopBits() {
    const serialline::StopBits wanted = toStopBits(m_stopBits);
    const QString name = u8("ストップビット %1").arg(stopBitsName(wanted));
    if (!serialline::setStopBits(m_fd, wanted))
        return refusedByDriver(name, errno);
    serialline::LineState state;
    if (!serialline::readLineState(m_fd, state))
        return refusedByDriver(name, errno);
    // The driver knows one stop bit or more than one; which "more" it is
    // follows from the data bits.
    if ((state.stopBits == serialline::StopBits::One) != (wanted == serialline::StopBits::One))
        return refusedSilently(name, stopBitsName(state.stopBits));
    return {};
}

// RTS/CTS and XON/XOFF map onto the driver's own handshakes. DTR/DSR has no
// Linux counterpart: DTR simply stays on while the port is open.
QString TComm::applyFlowControl() {
    const bool rtsCts = m_flowControls.testFlag(cfcRtsCts);
    const bool xonXoff = m_flowControls.testFlag(cfcXonXoff);
    const QString name = u8("フロー制御 %1").arg(flowName(rtsCts, xonXoff));
    if (!serialline::setFlowControl(m_fd, rtsCts, xonXoff, 0x11, 0x13))
        return refusedByDriver(name, errno);
    serialline::LineState state;
    if (!serialline::readLineState(m_fd, state))
        return refusedByDriver(name, errno);
    if (state.rtsCts != rtsCts || state.xonXoff != xonXoff)
        return refusedSilently(name, flowName(state.rtsCts, state.xonXoff));
    return {};
}

// A setter's change while the port is open: the value is kept for the next
// Open either way, and a refusal is raised like any port error.
void TComm::applySetting(QString (TComm::*apply)()) {
    const QString refused = (this->*apply)();
    if (!refused.isEmpty())
        throw ECommError(reasonLine(m_openDevice, 0, refused));
}

void TComm::applyEventMask() {
    m_portEventMask = m_eventMask.load();
    if (m_watch)
        m_watch->Wake();
}

bool TComm::IsLost() const {
    if (!IsOpen())
        return false;
    if (m_lostError != 0)
        return true;
    // A terminal whose far end has gone reports a hang-up at once.
    pollfd port{m_fd, 0, 0};
    return ::poll(&port, 1, 0) > 0 && (port.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

QString TComm::LostMessage() const {
    return writeError(m_lostError != 0 ? int(m_lostError) : EIO).message();
}

bool TComm::WatchThreadRunning() const {
    return m_watch && !m_watch->Finished();
}

void TComm::failOpen(int systemError, const QString& device, const QString& detail) {
    // What the Windows open call returned on failure; the reason is in the
    // second line.
    throw ECommOpenError(-1, systemError, device, detail);
}

ECommReadWriteError TComm::writeError(int systemError) const {
    QString detail;
    if (systemError == ETIMEDOUT)
        detail = u8("1 秒以内に送信できませんでした。モデムの電源とケーブル、"
                    "フロー制御（RTS/CTS）を確認してください。"
                    "（ポートを閉じて回線を切りました。次の呼出しで開き直します。）");
    else if (systemError == EIO || systemError == ENXIO || systemError == ENODEV)
        // In the program's words, not the system's: its text for EIO speaks
        // of disks, or is English.
        detail = u8("モデムとの接続が切れました（ケーブルが外れたか、モデムの電源が切れました）。"
                    "モデムの接続を確かめてください。次の呼出しでポートを開き直します。");
    return ECommReadWriteError(systemError, m_openDevice, detail);
}

void TComm::failWrite(int systemError) {
    throw writeError(systemError);
}

void TComm::Open() {
    if (IsOpen())
        return;

    const QString device = DevicePath();
    if (device.isEmpty())
        failOpen(ENOENT, u8("COM%1").arg(Port));
    const QByteArray path = QFile::encodeName(device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failOpen(errno, device);

    auto fail = [&](int systemError, const QString& detail = {}) {
        ::close(fd);
        failOpen(systemError, device, detail);
    };
    // A plain file is not a port: writing AT commands into it would lose every
    // call without a word.
    if (!::isatty(fd))
        fail(ENOTTY, u8("シリアルポート（端末装置）ではありません。"));
    // flock holds against every other open of the device, root's included.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            fail(EBUSY, portReason(EBUSY));
        fail(error);
    }
    auto lock = std::make_unique<CommLockFile>();
    switch (lock->acquire(device)) {
    case CommLockFile::Outcome::Held:
        fail(EBUSY,
             u8("ほかのプログラム（PID %1）が使用中です（%2）。").arg(lock->holder()).arg(lock->heldPath()));
        break;
    case CommLockFile::Outcome::Refused:
        fail(EEXIST, lock->problem());
        break;
    case CommLockFile::Outcome::Locked:
    case CommLockFile::Outcome::Skipped:
        break;
    }
    serialline::setExclusive(fd, true);

    m_fd = fd;
    crashhangup::portOpened(fd);
    m_pseudoTerminal = serialline::isPseudoTerminal(fd);
    m_openDevice = device;
    m_lock = std::move(lock);
    m_lostError = 0;
    m_txPending = false;

    // The driver sizes its own queues; the time-outs are Write's.
    purgeQueues();
    serialline::makeRaw(m_fd);
    for (QString (TComm::*apply)() : {&TComm::applySpeed, &TComm::applyByteSize, &TComm::applyParity,
                                      &TComm::applyStopBits, &TComm::applyFlowControl}) {
        const QString refused = (this->*apply)();
        if (!refused.isEmpty()) {
            releasePort();
            failOpen(EINVAL, device, refused);
        }
    }
    applyEventMask();

    m_active = true;
    m_watch = std::make_unique<TCommWatch>(m_fd, this);
    if (!m_watch->Start()) {
        const int error = errno;
        m_active = false;
        releasePort();
        failOpen(error, device);
    }
    // A pseudo-terminal has no DTR to raise; that is the one refusal that
    // goes without a word. Elsewhere a modem without DTR would never hang up
    // when the port closes.
    if (!m_pseudoTerminal) {
        const QString name = u8("DTR オン");
        QString refused;
        int lines = 0;
        if (!serialline::setDtr(m_fd, true) || !serialline::modemLines(m_fd, lines))
            refused = refusedByDriver(name, errno);
        else if (!(lines & serialline::kLineDtr))
            refused = refusedSilently(name, u8("オフ"));
        if (!refused.isEmpty()) {
            closePort(false);
            failOpen(EINVAL, device, refused);
        }
    }
    ++m_openedCount;
    m_closedAfterStall = false;
    m_answers.clear();
}

void TComm::Close() {
    // The program wants the port closed: nobody is to open it again on their
    // own after a stalled write.
    m_closedAfterStall = false;
    if (!IsOpen())
        return;
    closePort(true);
}

void TComm::closePort(bool drain) {
    m_active = false;
    m_portEventMask = 0;
    if (m_watch)
        m_watch->Stop();
    m_watch.reset();
    // The last line is often the hang-up: let it out before DTR drops and the
    // queues are purged, for at most a moment.
    if (drain)
        serialline::drainOutput(m_fd, kDrainTimeoutMs, m_appliedSpeed);
    serialline::setDtr(m_fd, false);
    purgeQueues();
    releasePort();
}

// What a pseudo-terminal's slave has written sits in its far end's queue
// until that end reads it; discarding "our output" there would take back
// lines already sent, the last hang-up among them. So only input goes.
void TComm::purgeQueues() {
    if (m_pseudoTerminal)
        serialline::flushInput(m_fd);
    else
        serialline::flushQueues(m_fd);
}

void TComm::releasePort() {
    m_watch.reset();
    serialline::setExclusive(m_fd, false);
    // Out of the crash handler's table before the number can be reused.
    crashhangup::portClosing(m_fd);
    ::close(m_fd); // also releases the flock
    m_fd = -1;
    m_pseudoTerminal = false;
    if (m_lock)
        m_lock->release();
    m_lock.reset();
    m_openDevice.clear();
    m_lostError = 0;
    m_txPending = false;
    m_queued.clear();
}

void TComm::Write(const char* buffer, qsizetype count) {
    if (!IsOpen())
        throw ECommError(u8("通信が開始されていない。"));
    if (count > OutQueueSize)
        throw ECommError(u8("送信データ長が長すぎる。"));
    if (const int lost = m_lostError)
        failWrite(lost);

    // Called again from an event handled while a line goes out: that line is
    // finished first, this one follows it.
    if (m_writing) {
        m_queued.append(QByteArray(buffer, count));
        return;
    }
    m_writing = true;
    const int fd = m_fd;
    crashhangup::writing(fd, true);
    const auto done = qScopeGuard([this, fd] {
        crashhangup::writing(fd, false);
        m_writing = false;
    });
    try {
        writeWhole(buffer, count);
        while (!m_queued.isEmpty()) {
            const QByteArray next = m_queued.takeFirst();
            writeWhole(next.constData(), next.size());
        }
    } catch (...) {
        m_queued.clear(); // the port failed: they could not get out either
        throw;
    }
}

void TComm::writeWhole(const char* buffer, qsizetype count) {
    const quint32 opened = m_openedCount;
    // The user interface may have closed the port meanwhile, or closed it and
    // opened it again: the rest of a line never goes to a port opened anew.
    const auto stillOurs = [&] {
        if (!IsOpen() || m_openedCount != opened)
            throw ECommError(u8("通信が開始されていない。"));
    };
    processPendingEvents();
    stillOurs();
    // Before the first byte goes: the echo may come back before write returns.
    m_answers.wrote(QByteArray(buffer, count));
    qsizetype written = 0;
    QDeadlineTimer deadline(kWriteTimeoutMs);
    while (written < count) {
        const ssize_t n = ::write(m_fd, buffer + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += n;
            deadline.setRemainingTime(kWriteTimeoutMs);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            failWrite(errno);
        // The driver's queue is full (or flow control holds the line): wait in
        // short slices so the user interface keeps working.
        if (deadline.hasExpired()) {
            // The modem takes nothing (switched off, or flow control holds the
            // line): closing drops DTR, so it goes on-hook instead of staying
            // off-hook with a half-sent line. Nothing queued is worth waiting for.
            const ECommReadWriteError error = writeError(ETIMEDOUT);
            closePort(false);
            m_closedAfterStall = true;
            throw error;
        }
        pollfd port{m_fd, POLLOUT, 0};
        const int slice = static_cast<int>(std::min<qint64>(kWriteSliceMs, deadline.remainingTime()));
        if (::poll(&port, 1, std::max(slice, 1)) < 0 && errno != EINTR)
            failWrite(errno);
        if (port.revents & POLLNVAL)
            failWrite(EBADF);
        processPendingEvents();
        stillOurs();
    }
    m_txPending = true;
    if (m_watch && (m_portEventMask & evTxempty))
        m_watch->Wake();
}

void TComm::DoCommReceive() {
    CommSizeHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_onCommReceive;
    }
    if (!m_active || !handler)
        return;
    int waiting = 0;
    if (serialline::inputQueued(m_fd, waiting) && waiting > 0)
        handler(this, static_cast<quint16>(std::min(waiting, 0xFFFF)));
}

void TComm::DoCommTransmit() {
    CommSizeHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_onCommTransmit;
    }
    if (!m_active || !handler)
        return;
    int queued = 0;
    serialline::outputQueued(m_fd, queued);
    handler(this, static_cast<quint16>(std::clamp(queued, 0, 0xFFFF)));
}

void TComm::DoCommEvent() {
    CommEventHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_onCommEvent;
    }
    if (!m_active || !handler)
        return;
    handler(this, TCommEventMask::fromInt(m_eventMask & m_portEventMask));
}

// ---- SetupCommPort -------------------------------------------------------

void SetupCommPort(TComm& comm, const Settings& settings) {
    if (settings.UsesCommSpeed >= 0 && settings.UsesCommSpeed < static_cast<int>(kCommSpeeds.size()))
        comm.BaudRateUserDefined = static_cast<quint16>(kCommSpeeds[settings.UsesCommSpeed]);
    if (settings.UsesCommPort >= 0 && settings.UsesCommPort <= 3)
        comm.Port = static_cast<quint8>(settings.UsesCommPort + 1);
    // The device is looked up at each Open, so ZELQA_COMn set later still counts.
    comm.SetDeviceResolver([settings](int port) { return commDevicePath(settings, port - 1); });
}
