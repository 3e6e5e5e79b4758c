#include "modem/comm.h"

#include "modem/commlock.h"
#include "modem/commwatch.h"
#include "modem/serialline.h"
#include "store/result.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kWriteTimeoutMs = 1000;
// How long a waiting Write sleeps between two looks at the user interface.
constexpr int kWriteSliceMs = 50;

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

QString reasonLine(const QString& device, int systemError, const QString& detail) {
    return device + u8(": ") + (detail.isEmpty() ? systemReason(systemError) : detail);
}

QString openHint(int systemError) {
    switch (systemError) {
    case EACCES:
    case EPERM:
        return u8("この装置を使う権限がありません。ユーザーを dialout グループに加えて"
                  "（sudo usermod -aG dialout ユーザー名）、ログインし直してください。");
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

} // namespace

// ---- exceptions ----------------------------------------------------------

ECommError::ECommError(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

ECommOpenError::ECommOpenError(int errorCode, int systemError, const QString& device, const QString& detail)
    : ECommError([&] {
          QString text = u8("オープンエラー ErrorCode = %1").arg(errorCode);
          text += u8("\r") + reasonLine(device, systemError, detail);
          const QString hint = openHint(systemError);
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
        applySpeed();
}

void TComm::SetbyteSize(TCommByteSize value) {
    m_byteSize = value;
    if (IsOpen())
        applyByteSize();
}

void TComm::SetParityBits(TCommParityBits value) {
    m_parityBits = value;
    if (IsOpen())
        applyParity();
}

void TComm::SetStopBits(TCommStopBits value) {
    m_stopBits = value;
    if (IsOpen())
        applyStopBits();
}

void TComm::SetFlowControls(TCommFlowControls value) {
    m_flowControls = value;
    if (IsOpen())
        applyFlowControl();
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

// Each step reads the driver's settings, changes its own items and writes
// them back. A device that refuses one (a pseudo-terminal has no modem
// lines, some USB adapters lack mark/space parity) is used as it is.
void TComm::applySpeed() {
    serialline::setSpeed(m_fd, BaudRateUserDefined);
}

void TComm::applyByteSize() {
    serialline::setDataBits(m_fd, static_cast<int>(m_byteSize) + 4);
}

void TComm::applyParity() {
    serialline::setParity(m_fd, toParity(m_parityBits));
}

void TComm::applyStopBits() {
    serialline::setStopBits(m_fd, toStopBits(m_stopBits));
}

// RTS/CTS and XON/XOFF map onto the driver's own handshakes. DTR/DSR has no
// Linux counterpart: DTR simply stays on while the port is open.
void TComm::applyFlowControl() {
    serialline::setFlowControl(m_fd, m_flowControls.testFlag(cfcRtsCts), m_flowControls.testFlag(cfcXonXoff),
                               0x11, 0x13);
}

void TComm::applyEventMask() {
    m_portEventMask = m_eventMask.load();
    if (m_watch)
        m_watch->Wake();
}

void TComm::failOpen(int systemError, const QString& device, const QString& detail) {
    // What the Windows open call returned on failure; the reason is in the
    // second line.
    throw ECommOpenError(-1, systemError, device, detail);
}

void TComm::failWrite(int systemError) {
    QString detail;
    if (systemError == ETIMEDOUT)
        detail = u8("1 秒以内に送信できませんでした。モデムの電源とケーブル、"
                    "フロー制御（RTS/CTS）を確認してください。");
    else if (systemError == EIO || systemError == ENXIO || systemError == ENODEV)
        detail = systemReason(systemError) +
                 u8("（装置との接続が切れました。モデムの接続を確かめてから、ポートを開き直してください。）");
    throw ECommReadWriteError(systemError, m_openDevice, detail);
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
            fail(EBUSY, systemReason(EBUSY));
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
    m_openDevice = device;
    m_lock = std::move(lock);
    m_lostError = 0;
    m_txPending = false;

    // The driver sizes its own queues; the time-outs are Write's.
    serialline::flushQueues(m_fd);
    serialline::makeRaw(m_fd);
    applySpeed();
    applyByteSize();
    applyParity();
    applyStopBits();
    applyFlowControl();
    applyEventMask();

    m_active = true;
    m_watch = std::make_unique<TCommWatch>(m_fd, this);
    if (!m_watch->Start()) {
        const int error = errno;
        m_active = false;
        releasePort();
        failOpen(error, device);
    }
    serialline::setDtr(m_fd, true);
}

void TComm::Close() {
    if (!IsOpen())
        return;
    m_active = false;
    m_portEventMask = 0;
    if (m_watch)
        m_watch->Stop();
    m_watch.reset();
    serialline::setDtr(m_fd, false);
    serialline::flushQueues(m_fd);
    releasePort();
}

void TComm::releasePort() {
    m_watch.reset();
    serialline::setExclusive(m_fd, false);
    ::close(m_fd); // also releases the flock
    m_fd = -1;
    if (m_lock)
        m_lock->release();
    m_lock.reset();
    m_openDevice.clear();
    m_lostError = 0;
    m_txPending = false;
}

void TComm::Write(const char* buffer, qsizetype count) {
    if (!IsOpen())
        throw ECommError(u8("通信が開始されていない。"));
    if (count > OutQueueSize)
        throw ECommError(u8("送信データ長が長すぎる。"));
    if (const int lost = m_lostError)
        failWrite(lost);

    processPendingEvents();
    qsizetype written = 0;
    QDeadlineTimer deadline(kWriteTimeoutMs);
    while (written < count) {
        // The user interface may have closed the port meanwhile.
        if (!IsOpen())
            throw ECommError(u8("通信が開始されていない。"));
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
        if (deadline.hasExpired())
            failWrite(ETIMEDOUT);
        pollfd port{m_fd, POLLOUT, 0};
        const int slice = static_cast<int>(std::min<qint64>(kWriteSliceMs, deadline.remainingTime()));
        if (::poll(&port, 1, std::max(slice, 1)) < 0 && errno != EINTR)
            failWrite(errno);
        if (port.revents & POLLNVAL)
            failWrite(EBADF);
        processPendingEvents();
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
