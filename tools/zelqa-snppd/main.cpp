// zelqa-snppd: the paging gateway. Monitoring systems, scripts and mail
// gateways on other machines page through the one machine that has the
// modem, with the Simple Network Paging Protocol (RFC 1861, levels 1 and 2).
//
// Every page a client SENDs is checked against the tables of the data
// directory (--dir, by default the user's, store/paths.h), written to the
// durable queue and only then answered 250. Each modem (--device, once per
// modem) has a sender on a thread of its own (senderthread.h) that calls the
// queue through the program's transmission engine, so the AT lines and the
// send log are the desktop program's, and several modems call at the same
// time. The server, the queue used for accepting pages and its upkeep stay
// on the main thread. Progress and every request go to standard error
// (journald under systemd), a line at a time from any thread; nothing of a
// password is ever written there.
//
// ZELQA_SNPPD_PAUSE_DIVISOR=N (tests only) cuts the script's pauses to 1/N,
// so the tests of the built gateway can make hundreds of calls.
//
// SIGINT and SIGTERM (and SIGHUP, SIGQUIT) end it cleanly: clients get 421,
// a call in progress is hung up (the page waits for the next start, or is
// maybe sent when its message dial had gone out), the port and its lock are
// released. Without --foreground it detaches once it is serving, and a
// start-up error is still reported by the command that started it.

#include "accounts.h"
#include "gatewaybackend.h"
#include "logtext.h"
#include "senderthread.h"
#include "snppserver.h"
#include "tablerefresher.h"

#include "modem/crashhangup.h"
#include "modem/engine.h"
#include "modem/signalbridge.h"
#include "queue/pagequeue.h"
#include "queue/queuesender.h"
#include "queue/queueupkeep.h"
#include "store/appstate.h"
#include "store/cmdline.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/sjis.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2 };

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// One line to standard error. The program's own texts break lines with CR
// (searchedHint); any other control character, a client's above all, is
// written escaped so it cannot act on the operator's terminal.
//
// Every sender thread writes here too: a line goes out whole, one write
// under the lock, so lines of two threads never run into each other.
void say(const QString& text) {
    const QByteArray bytes =
        "zelqa-snppd: " +
        logtext::escaped(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')), true).toUtf8() + '\n';
    static std::mutex lock;
    const std::lock_guard<std::mutex> held(lock);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(STDERR_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A closed terminal or journal must not take the gateway down with it.
        if (written <= 0)
            return;
        done += written;
    }
}

// ---- detaching -----------------------------------------------------------------

// The write end of the pipe the starting command waits on; -1 in the
// foreground. The gateway writes "1" once it serves, or its error.
int g_readyPipe = -1;

// Forks before anything else runs (no threads yet). The parent waits for the
// child's word and exits with its outcome; only the child returns.
void detach() {
    int fds[2];
    if (::pipe(fds) != 0) {
        say(u8("バックグラウンドに移れません: ") + systemReason(errno));
        std::exit(kFailed);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        say(u8("バックグラウンドに移れません: ") + systemReason(errno));
        std::exit(kFailed);
    }
    if (child > 0) {
        ::close(fds[1]);
        char answer = 0;
        const ssize_t got = ::read(fds[0], &answer, 1);
        if (got == 1 && answer == '1')
            std::_Exit(kDone);
        // The child said what failed on standard error itself.
        int status = 0;
        ::waitpid(child, &status, 0);
        std::_Exit(WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : kFailed);
    }
    ::close(fds[0]);
    ::setsid();
    g_readyPipe = fds[1];
}

void reportReady() {
    if (g_readyPipe < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(g_readyPipe, "1", 1);
    ::close(g_readyPipe);
    g_readyPipe = -1;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
}

// ---- data ------------------------------------------------------------------------

// The table-backed lookups, with the tables read again when a file changed.
class RefreshingBackend : public TablesBackend {
public:
    RefreshingBackend(AppState& state, TableRefresher& refresher, Sink sink, BatchSink batchSink)
        : TablesBackend(state.tables, std::move(sink), std::move(batchSink)), m_refresher(refresher) {}
    Result<QList<QueuedRecipient>> recipientsOf(const QByteArray& pagerId) override {
        [[maybe_unused]] const Status refreshed = m_refresher.refresh();
        return TablesBackend::recipientsOf(pagerId);
    }
    Lookup slowLookup(const QByteArray& pagerId) override {
        [[maybe_unused]] const Status refreshed = m_refresher.refresh();
        return TablesBackend::slowLookup(pagerId);
    }

private:
    TableRefresher& m_refresher;
};

QString usage() {
    return u8(
        "使い方: zelqa-snppd [オプション]\n"
        "\n"
        "SNPP（RFC 1861 レベル 1、2）でほかのマシンからのポケベル呼出しを受け付け、キューに入れて\n"
        "モデムから送信します。\n"
        "\n"
        "  --dir DIR                データファイルのディレクトリ（既定: ~/.local/share/zelqa、\n"
        "                           XDG_DATA_HOME があれば $XDG_DATA_HOME/zelqa。初めて使うときは\n"
        "                           同梱のデータをコピーします。systemd のユニットは\n"
        "                           /var/lib/zelqa を指定します）\n"
        "  --listen ADDR:PORT       待ち受けるアドレス（繰り返し可、[::1]:444 のように IPv6 も。\n"
        "                           既定 127.0.0.1:444）\n"
        "  --allow CIDR             受け付けるネットワーク（繰り返し可、既定 ループバックのみ）\n"
        "  --device PATH            モデムの装置（既定: 設定のポート）。繰り返すと複数のモデムで\n"
        "                           1 つのキューを送ります\n"
        "  --require-login          LOGIn していないクライアントの呼出しを断ります\n"
        "  --resend-unsure          メッセージのダイヤル後に止まった（送れたかわからない）ページも\n"
        "                           送り直します\n"
        "  --queue URL              送信待ちキューを PostgreSQL のデータベースに置きます\n"
        "                           （postgresql://USER@HOST:PORT/DBNAME、複数のホストのゲートウェイで\n"
        "                           1 つのキューを送るとき。既定: データディレクトリの ZELQAQUEUE.db）。\n"
        "                           パスワードは URL でなく ~/.pgpass に書いてください\n"
        "  --lease SEC              PostgreSQL のキューで、送信中のページを止まったゲートウェイから\n"
        "                           引き継ぐまでの秒数（既定 120）\n"
        "  --new-queue              送信待ちキューが信頼できない（空、壊れている、WAL が合わない）\n"
        "                           とき、そのファイルを名前を変えて残し、新しいキューで始めます\n"
        "  --keep-sent DAYS         送信済みと取り消し済みのページを残す日数（既定 30、0 で削除しない）。\n"
        "                           起動時と 1 時間ごとに、それより古いものを削除します\n"
        "  --foreground             バックグラウンドに移りません（systemd ではこれを使います）\n"
        "  --wait-for-port          待ち受けるポートを他のプログラムが使っていれば、空くまで待ちます\n"
        "                           （既定ではエラーで終了します）\n"
        "  --log-level LEVEL        info（既定: 1 ページ 1 行、ログイン、接続、拒否）か debug\n"
        "                           （受け取ったコマンドをすべて 1 行ずつ）\n"
        "  --set-password NAME      アカウント NAME を追加するかパスワードを変えます\n"
        "                           （パスワードは標準入力の 1 行目）\n"
        "\n"
        "制限:\n"
        "  --max-line N             1 行の最大バイト数（既定 512）\n"
        "  --max-message N          メッセージの最大バイト数（既定 2048）\n"
        "  --max-pages N            1 接続で送れるページ数（既定 100）\n"
        "  --max-waiting N          1 アドレスからの送信待ちのページ数（既定 100）\n"
        "  --max-pagers N           1 ページの PAGEr の数（既定 100）\n"
        "  --commands-per-second N  1 接続の毎秒のコマンド数（既定 1000、超えると待たせます）\n"
        "  --max-connections N      同時接続数（既定 256）\n"
        "  --max-connections-per-address N\n"
        "                           1 アドレスからの同時接続数（既定 64）\n"
        "  --idle-timeout SEC       呼出しを進めないまま切断するまでの秒数（既定 120）\n"
        "  --max-errors N           切断するまでのエラー応答の数（既定 10）\n"
        "  LOGIn の失敗は 1 秒から倍々（最大 30 秒）待たせ、10 回で 15 分締め出します\n"
        "\n"
        "送信の再試行:\n"
        "  --attempts N             1 ページの呼出し回数の上限（既定 3）\n"
        "  --retry-delay SEC        最初の再試行までの秒数、以後は倍々（既定 60）\n"
        "  --busy-retry SEC         ポートを他のプログラムが使っているときの再確認の間隔（既定 5）\n"
        "\n"
        "  -h, --help               この説明を表示します\n"
        "  --version                版を表示します\n"
        "\n"
        "終了コード:\n"
        "  0    SIGINT か SIGTERM で終了した（--set-password ではパスワードを保存した）\n"
        "  1    起動できなかった（USER.ZDF か Group.ZDF がない、データファイルやアカウントのファイルを\n"
        "       読めない、キューを開けない、ポートを他のプログラムが使っているなど）、\n"
        "       または --set-password でパスワードを保存できなかった\n"
        "  2    使い方の誤り（不明なオプション、値のない・範囲外の値、ないディレクトリなど）");
}

// The password for --set-password: the first line of standard input, read
// without echo when it is a terminal.
std::optional<QByteArray> readPassword() {
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs("パスワード: ", stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QByteArray line;
    char c = 0;
    bool any = false;
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    if (!any)
        return std::nullopt;
    return line;
}

struct Options {
    QString dir;
    ServerOptions server;
    SenderOptions sender;
    QStringList devices; // empty: the port of the settings
    bool foreground = false;
    std::optional<QString> setPassword;
    int maxWaiting = 100; // pages still to send from one address
    int keepSentDays = 30;
    bool newQueue = false;
    QString queue; // a PostgreSQL URL; empty: the data directory's file
    qint64 leaseMs = PageQueue::kDefaultLeaseMs;
};

} // namespace

int main(int argc, char** argv) {
    // Read before anything else, so a mistake is told by the command that
    // was typed, before it detaches.
    const auto valued = [](const char* name, const char* value) {
        return cmdline::Option{QString::fromLatin1(name), QString::fromLatin1(value)};
    };
    const auto flag = [](const char* name) { return cmdline::Option{QString::fromLatin1(name), {}}; };
    const cmdline::Option dir{QStringLiteral("--dir"), QStringLiteral("DIR"), false},
        listen = valued("--listen", "ADDR:PORT"), allow = valued("--allow", "CIDR"),
        device = valued("--device", "PATH"), setPassword = valued("--set-password", "NAME"),
        maxLine = valued("--max-line", "N"), maxMessage = valued("--max-message", "N"),
        maxPages = valued("--max-pages", "N"), maxPagers = valued("--max-pagers", "N"),
        maxWaiting = valued("--max-waiting", "N"), perAddress = valued("--max-connections-per-address", "N"),
        waitForPort = flag("--wait-for-port"), rate = valued("--commands-per-second", "N"),
        maxConnections = valued("--max-connections", "N"), idle = valued("--idle-timeout", "SEC"),
        maxErrors = valued("--max-errors", "N"), attempts = valued("--attempts", "N"),
        retryDelay = valued("--retry-delay", "SEC"), busyRetry = valued("--busy-retry", "SEC"),
        requireLogin = flag("--require-login"), resendUnsure = flag("--resend-unsure"),
        foregroundOption = flag("--foreground"), newQueue = flag("--new-queue"),
        keepSent = valued("--keep-sent", "DAYS"), logLevel = valued("--log-level", "LEVEL"),
        queueOption = valued("--queue", "URL"), lease = valued("--lease", "SEC");
    const cmdline::Parsed parser = cmdline::parse(
        cmdline::argumentsOf(argc, argv),
        {QStringLiteral("zelqa-snppd"),
         {dir,         listen,    allow,      device,    setPassword,    maxLine,      maxMessage,
          maxPages,    maxPagers, maxWaiting, rate,      maxConnections, perAddress,   idle,
          maxErrors,   attempts,  retryDelay, busyRetry, requireLogin,   resendUnsure, foregroundOption,
          waitForPort, newQueue,  keepSent,   logLevel,  queueOption,    lease},
         true,
         cmdline::Positionals::None});
    if (parser.help) {
        std::fputs((usage() + u8("\n")).toUtf8().constData(), stdout);
        return kDone;
    }
    if (parser.version) {
        std::fputs("zelqa-snppd " ZELQA_VERSION "\n", stdout);
        return kDone;
    }
    if (!parser.error.isEmpty()) {
        say(parser.error);
        return kUsage;
    }
    if (!parser.isSet(foregroundOption.name) && !parser.isSet(setPassword.name))
        detach();
    // A crash during a page still hangs up (crashhangup.h).
    if (!crashhangup::install())
        std::perror("zelqa-snppd: クラッシュ時に回線を切る処理を登録できません");

    // The toolkit is handed none of the arguments: they are all ours.
    int toolkitArgc = 1;
    QCoreApplication app(toolkitArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelqa-snppd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELQA_VERSION));

    Options o;
    // Without --dir, the user's data directory, filled with the shipped data
    // the first time.
    const Result<datadir::Chosen> chosen = datadir::choose(parser.value(dir.name));
    if (!chosen) {
        say(chosen.error().message);
        return kUsage;
    }
    if (!chosen.value().note.isEmpty())
        say(chosen.value().note);
    o.dir = chosen.value().dir;

    // Every number option: a whole number from min to max.
    bool numbersOk = true;
    const auto number = [&](const cmdline::Option& option, int fallback, int min, int max = 1000000) {
        if (!parser.isSet(option.name))
            return fallback;
        bool ok = false;
        const int value = parser.value(option.name).toInt(&ok);
        if (!ok || value < min || value > max) {
            say(u8("%1 には %2～%3 の整数を指定してください。").arg(option.name).arg(min).arg(max));
            numbersOk = false;
            return fallback;
        }
        return value;
    };
    SnppLimits& limits = o.server.limits;
    limits.lineLength = number(maxLine, limits.lineLength, 16);
    limits.messageBytes = number(maxMessage, limits.messageBytes, 1);
    limits.pagesPerSession = number(maxPages, limits.pagesPerSession, 1);
    limits.pagersPerPage = number(maxPagers, limits.pagersPerPage, 1);
    limits.errors = number(maxErrors, limits.errors, 1);
    o.server.commandsPerSecond = number(rate, o.server.commandsPerSecond, 1);
    o.server.connections = number(maxConnections, o.server.connections, 1);
    o.server.connectionsPerAddress = number(perAddress, o.server.connectionsPerAddress, 1);
    o.maxWaiting = number(maxWaiting, o.maxWaiting, 1);
    o.server.waitForPort = parser.isSet(waitForPort.name);
    o.server.idleTimeoutMs = number(idle, o.server.idleTimeoutMs / 1000, 1) * 1000;
    o.server.requireLogin = parser.isSet(requireLogin.name);
    if (parser.isSet(logLevel.name)) {
        const QString level = parser.value(logLevel.name);
        if (level != QLatin1String("info") && level != QLatin1String("debug")) {
            say(u8("--log-level には info か debug を指定してください。"));
            return kUsage;
        }
        o.server.logCommands = level == QLatin1String("debug");
    }
    o.sender.attempts = number(attempts, o.sender.attempts, 1);
    o.sender.firstRetryDelayMs = qint64(number(retryDelay, int(o.sender.firstRetryDelayMs / 1000), 0)) * 1000;
    o.sender.busyRetryMs = qint64(number(busyRetry, int(o.sender.busyRetryMs / 1000), 1)) * 1000;
    o.sender.resendUnsure = parser.isSet(resendUnsure.name);
    o.keepSentDays = number(keepSent, o.keepSentDays, 0, 36500);
    o.newQueue = parser.isSet(newQueue.name);
    o.leaseMs = qint64(number(lease, int(o.leaseMs / 1000), 1, 86400)) * 1000;
    if (parser.isSet(queueOption.name)) {
        // Not echoed: the URL may hold a password.
        o.queue = parser.value(queueOption.name);
        if (!PageQueue::isServerLocation(o.queue)) {
            say(u8("--queue には postgresql:// で始まる URL を指定してください。"));
            return kUsage;
        }
    }
    if (!numbersOk)
        return kUsage;
    for (const QString& text : parser.values(listen.name)) {
        const Result<ListenAddress> address = parseListenAddress(text);
        if (!address) {
            say(address.error().message);
            return kUsage;
        }
        o.server.listen.append(address.value());
    }
    for (const QString& text : parser.values(allow.name)) {
        const Result<std::pair<QHostAddress, int>> net = parseAllow(text);
        if (!net) {
            say(net.error().message);
            return kUsage;
        }
        o.server.allow.append(net.value());
    }
    for (const QString& path : parser.values(device.name)) {
        if (path.isEmpty()) {
            say(u8("--device に装置のパスを指定してください。"));
            return kUsage;
        }
        if (o.devices.contains(path)) {
            say(u8("--device %1 が 2 回指定されています。").arg(path));
            return kUsage;
        }
        o.devices.append(path);
    }
    // Several modems share the queue: one that fails rests, out of
    // rotation, and its page goes to another.
    if (o.devices.size() > 1) {
        o.sender.deviceFailures = 3;
        o.sender.restMs = std::max<qint64>(o.sender.busyRetryMs, 60000);
    }

    if (parser.isSet(setPassword.name)) {
        const QByteArray name = parser.value(setPassword.name).toUtf8();
        if (const QString fault = accounts::nameFault(name); !fault.isEmpty()) {
            say(fault);
            return kUsage;
        }
        const std::optional<QByteArray> password = readPassword();
        if (!password) {
            say(u8("標準入力からパスワードを読めません。"));
            return kUsage;
        }
        QByteArray secret = *password;
        const Status saved = accounts::setPassword(o.dir, name, secret);
        secret.fill('\0');
        if (!saved) {
            say(saved.error().message);
            return kFailed;
        }
        say(u8("アカウント %1 のパスワードを %2 に保存しました。")
                .arg(QString::fromUtf8(name), QDir(o.dir).filePath(accounts::fileName())));
        return kDone;
    }

    // A gateway with nobody to page cannot serve: say so and end, rather
    // than answer every page 550 (an empty /var/lib/zelqa after installing).
    for (const DataFile needed : {DataFile::User, DataFile::Group}) {
        const QString path = QDir(o.dir).filePath(dataFileName(needed));
        if (!QFileInfo(path).isFile()) {
            say(u8("データディレクトリ %1 に %2 がありません。呼び出す相手がわからないので起動しません。")
                    .arg(QDir::cleanPath(o.dir), dataFileName(needed)));
            return kFailed;
        }
    }
    if (const Status readable = accounts::readable(o.dir); !readable) {
        say(readable.error().message);
        return kFailed;
    }

    AppState state;
    state.programDir = o.dir;
    TableRefresher refresher(state, [](const QString& line) { say(line); });
    if (const Status loaded = refresher.load(); !loaded) {
        say(loaded.error().message);
        return kFailed;
    }
    for (const QString& warning : LoadSettings(state.settings))
        say(warning);

    // Before the port can be opened, so a signal never finds it open and
    // unattended.
    StopSignals stop;
    if (!stop.isActive()) {
        say(stop.errorString());
        return kFailed;
    }

    Result<std::unique_ptr<PageQueue>> opened = PageQueue::open(
        o.queue.isEmpty() ? o.dir : o.queue, {}, o.newQueue ? QueueStart::New : QueueStart::Keep);
    if (!opened) {
        say(opened.error().message);
        return kFailed;
    }
    std::unique_ptr<PageQueue> queue = std::move(opened).value();
    queue->setLeaseMs(o.leaseMs);
    if (!queue->movedAside().isEmpty())
        say(u8("信頼できない送信待ちキューを %1 に移し、新しいキューで始めます")
                .arg(queue->movedAside().join(u8("、"))));
    QueueUpkeep upkeep(*queue, o.keepSentDays);
    QObject::connect(&upkeep, &QueueUpkeep::problem, &app, [](const QString& text) { say(text); });
    QObject::connect(&upkeep, &QueueUpkeep::purged, &app, [&o](int pages) {
        say(u8("%1 日より前に終わった送信 %2 件をキューから削除しました").arg(o.keepSentDays).arg(pages));
    });
    upkeep.start();

    // One sender per device, each on a thread of its own so the modems dial
    // at the same time, all on the one queue; a page is claimed by exactly
    // one of them (PageQueue::claimNext). One device is the same, on one
    // thread: the server here never waits for a call's pauses.
    bool pauseOk = false;
    const int pauseDivisor = qEnvironmentVariableIntValue("ZELQA_SNPPD_PAUSE_DIVISOR", &pauseOk);
    std::vector<std::unique_ptr<SenderThread>> senders;
    const QStringList devicePaths = o.devices.isEmpty() ? QStringList{QString()} : o.devices;
    const bool several = devicePaths.size() > 1;
    const auto pokeAll = [&senders] {
        for (const std::unique_ptr<SenderThread>& sender : senders)
            sender->poke();
    };
    for (const QString& path : devicePaths) {
        SenderSetup setup{state,   refresher.loadedStamps(),
                          path,    o.sender,
                          several, pauseOk ? std::clamp(pauseDivisor, 1, 1000) : 1};
        senders.push_back(
            std::make_unique<SenderThread>(*queue, std::move(setup), [](const QString& line) { say(line); }));
        SenderThread& sender = *senders.back();
        QObject::connect(&sender, &SenderThread::pageReturned, &app, pokeAll);
        QObject::connect(&sender, &SenderThread::wrote, &upkeep, &QueueUpkeep::noteWrite);
    }

    const auto batchSink = [&](const QList<NewPage>& pages) {
        // The SENDs ready together are one transaction: one sync for all.
        const Result<QList<qint64>> ids = queue->enqueueAll(pages);
        QList<Result<qint64>> each;
        for (qsizetype i = 0; i < pages.size(); ++i)
            each.append(ids ? Result<qint64>(ids.value().at(i)) : Result<qint64>(ids.error()));
        if (ids)
            pokeAll();
        return each;
    };
    RefreshingBackend backend(
        state, refresher,
        [&](const NewPage& page) -> Result<qint64> {
            Result<qint64> id = queue->enqueue(page);
            if (id)
                pokeAll();
            return id;
        },
        batchSink);
    backend.setFairShare(o.maxWaiting, [&](const QString& source) { return queue->waitingFrom(source); });
    const QString dataDir = o.dir;
    SnppServer server(backend, SnppServer::accountsCheck(dataDir), o.server,
                      [](const QString& line) { say(line); });

    bool stopping = false;
    const auto finish = [&] {
        // The clients' 421 gets a moment to go out before the sockets close.
        QTimer::singleShot(200, &app, [&app] { app.quit(); });
    };
    // The senders still calling after the stop; the threads are joined when
    // main returns, before the queue closes.
    std::size_t stillCalling = senders.size();
    for (const std::unique_ptr<SenderThread>& sender : senders)
        QObject::connect(sender.get(), &SenderThread::stopped, &app, [&] {
            if (stillCalling > 0 && --stillCalling == 0)
                finish();
        });
    QObject::connect(&stop, &StopSignals::stopRequested, &app, [&](int) {
        if (stopping)
            return;
        stopping = true;
        sd_notify(0, "STOPPING=1");
        const bool calling =
            std::any_of(senders.begin(), senders.end(),
                        [](const std::unique_ptr<SenderThread>& s) { return s->isCalling(); });
        say(calling ? u8("終了します（送信中の呼出しを切断します）") : u8("終了します"));
        server.stop();
        for (const std::unique_ptr<SenderThread>& sender : senders)
            sender->stopSending();
    });

    if (const Status started = server.start(); !started) {
        say(started.error().message);
        return kFailed;
    }
    for (const std::unique_ptr<SenderThread>& sender : senders)
        if (const QString failed = sender->startSending(); !failed.isEmpty()) {
            say(failed);
            return kFailed;
        }
    // Ready (to the command that started it, and to systemd under
    // Type=notify) once every address listens with the data loaded: with
    // --wait-for-port, when the port another program held is free.
    const auto ready = [&o, &queue] {
        if (o.queue.isEmpty())
            say(u8("起動しました（データ %1）").arg(o.dir));
        else
            say(u8("起動しました（データ %1、キュー %2）").arg(o.dir, queue->path()));
        reportReady();
        sd_notify(0, "READY=1");
    };
    if (server.listening())
        ready();
    else
        QObject::connect(&server, &SnppServer::allListening, &app, ready);
    const int code = app.exec();
    return code;
}
