#include "senderthread.h"

#include "tablerefresher.h"

#include "modem/clock.h"
#include "modem/crashhangup.h"
#include "modem/progresslines.h"
#include "queue/pagequeue.h"

#include <memory>
#include <utility>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The real clock with every pause cut to 1/divisor of its time, for the
// tests of the built gateway, which make hundreds of calls.
class ShortenedClock : public EngineClock {
public:
    explicit ShortenedClock(int divisor) : m_divisor(divisor) {}
    qint64 tickCount() const override { return m_real.tickCount() * m_divisor; }
    void sleepUntil(qint64 until) override { m_real.sleepUntil((until + m_divisor - 1) / m_divisor); }
    void wake() override { m_real.wake(); }

private:
    RealClock m_real;
    qint64 m_divisor;
};

} // namespace

SenderThread::SenderThread(const PageQueue& queue, SenderSetup setup, Say say, QObject* parent)
    : QThread(parent), m_queue(queue), m_setup(std::move(setup)), m_say(std::move(say)) {}

SenderThread::~SenderThread() {
    stopSending();
    wait();
}

QString SenderThread::startSending() {
    std::future<QString> started = m_started.get_future();
    start();
    return started.get();
}

void SenderThread::poke() {
    Q_EMIT pokeRequested();
}

void SenderThread::stopSending() {
    // Also before the sender is connected: run() looks at the flag then.
    m_stopping = true;
    Q_EMIT stopRequested();
}

void SenderThread::run() {
    // A crash on this thread, a stack overflow too, still hangs its modem up.
    const crashhangup::ThreadStack crashStack;
    Result<std::unique_ptr<PageQueue>> opened = m_queue.openAnother();
    if (!opened) {
        m_started.set_value(opened.error().message);
        return;
    }
    const std::unique_ptr<PageQueue> queue = std::move(opened).value();
    queue->setAfterWrite([this] { Q_EMIT wrote(); });

    AppState& state = m_setup.state;
    // The gateway's own refresher tells what changed in the files; this
    // copy follows quietly.
    TableRefresher refresher(state, {});
    refresher.setLoadedStamps(m_setup.tableStamps);
    DevicePort port(state.settings, m_setup.device);
    const std::unique_ptr<EngineClock> clock =
        m_setup.pauseDivisor > 1
            ? std::unique_ptr<EngineClock>(std::make_unique<ShortenedClock>(m_setup.pauseDivisor))
            : std::make_unique<RealClock>();
    const Say say = m_say;
    const QString tag = m_setup.several ? u8("[%1] ").arg(m_setup.device) : QString();
    ProgressLines progress([say, tag](const QString& text) { say(tag + text); });
    QueueSender sender(*queue, state, port, *clock, m_setup.options);
    sender.setObserver(&progress);
    sender.setBeforePage([&refresher] {
        // A page goes out with the tables as they are now; a file that
        // cannot be read leaves the previous tables, which still convert.
        [[maybe_unused]] const Status refreshed = refresher.refresh();
        return Status();
    });

    const bool several = m_setup.several;
    connect(&sender, &QueueSender::pageStarted, &sender, [this, &sender, say, several](qint64 id) {
        m_calling = true;
        say(several ? u8("キューの %1 番を %2 で送信します").arg(id).arg(sender.deviceName())
                    : u8("キューの %1 番を送信します").arg(id));
    });
    connect(&sender, &QueueSender::pageEnded, &sender,
            [this, say, tag](qint64 id, PageState pageState, const QString& detail) {
                m_calling = false;
                say(tag + u8("キューの %1 番: %2%3")
                              .arg(id)
                              .arg(pageStateName(pageState),
                                   detail.isEmpty() ? QString() : u8("（") + detail + u8("）")));
            });
    connect(&sender, &QueueSender::problem, &sender, [say, tag](const QString& text) { say(tag + text); });
    connect(&sender, &QueueSender::rotationChanged, &sender, [say](bool, const QString& text) { say(text); });
    connect(&sender, &QueueSender::pageReturned, &sender, [this](qint64) { Q_EMIT pageReturned(); });
    bool ended = false;
    connect(&sender, &QueueSender::stopped, &sender, [this, &ended] {
        if (ended)
            return;
        ended = true;
        m_calling = false;
        Q_EMIT stopped();
        exit(0);
    });
    // Emitted on the owner's thread, run here from this thread's loop.
    connect(this, &SenderThread::pokeRequested, &sender, &QueueSender::poke);
    connect(this, &SenderThread::stopRequested, &sender, &QueueSender::stop);

    sender.start();
    m_started.set_value(QString());
    // A stop asked for before the connections were made.
    if (m_stopping)
        sender.stop();
    exec();
    // The sender, its port and its connection go here, on their thread.
}
