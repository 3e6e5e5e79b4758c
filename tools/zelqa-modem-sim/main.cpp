// zelqa-modem-sim: a virtual modem and pager service on a pseudo-terminal.
//
// It opens a pseudo-terminal, links its device at --link (default
// $XDG_RUNTIME_DIR/zelqa-modem, or /tmp/zelqa-modem) and answers what comes
// in like a Hayes modem (hayes.h). ZELQA uses it as its modem through
// ZELQA_COM1=<link> or the "Settings Device" map. Every line received can be
// recorded with a millisecond time stamp (--record FILE, JSON lines), and
// every call is shown as one line on standard output; with --dir DIR the
// message digits are also read back into text with that data directory's
// pager types and tables (pagerdecoder.h), like the pager's display.
//
// The program keeps its own descriptor of the terminal's device open for its
// whole run, so the terminal never hangs up between two programs that open
// and close it; SIGINT and SIGTERM end it and remove the link.

#include "hayes.h"
#include "pagerdecoder.h"
#include "store/cmdline.h"
#include "store/paths.h"
#include "store/sjis.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

void say(const QString& text) {
    std::fprintf(stderr, "zelqa-modem-sim: %s\n", text.toUtf8().constData());
}

QString defaultLink() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return (runtime.isEmpty() ? QStringLiteral("/tmp") : runtime) + QStringLiteral("/zelqa-modem");
}

// Points link at target, replacing an old link (a previous run's) but never
// a file or directory of that name.
bool makeLink(const QString& link, const QString& target, QString& error) {
    const QByteArray linkPath = QFile::encodeName(link);
    struct stat st {};
    if (::lstat(linkPath.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = u8("%1 はすでにあり、シンボリックリンクではありません。別の --link を指定してください。")
                    .arg(link);
        return false;
    }
    const QByteArray temporary = linkPath + ".new." + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0 ||
        ::rename(temporary.constData(), linkPath.constData()) != 0) {
        error = u8("%1 を作れません: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

void removeLink(const QString& link, const QString& target) {
    // Only our own: another run may have taken the name over meanwhile.
    if (QFileInfo(link).symLinkTarget() == target)
        QFile::remove(link);
}

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nobody reads the answers (no program has the port open): a real
        // modem's answers would be lost on the line just the same.
        return;
    }
}

class Recorder {
public:
    // The record holds every line the modem hears, the Next Service password
    // among them: it is made readable by its owner alone before anything is
    // written, also when it is a file left by an earlier run.
    bool open(const QString& path, QString& error) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            error = u8("記録ファイル %1 を開けません: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (::fchmod(m_fd, 0600) != 0) {
            error = u8("記録ファイル %1 を本人だけが読めるようにできません: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // Truncated only now, so an old record's mode never covers new lines.
        if (::ftruncate(m_fd, 0) != 0) {
            error = u8("記録ファイル %1 を空にできません: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }
    ~Recorder() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void write(QJsonObject object) {
        if (m_fd < 0)
            return;
        object.insert(QStringLiteral("t"), QDateTime::currentMSecsSinceEpoch());
        QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
        if (::write(m_fd, line.constData(), static_cast<size_t>(line.size())) != line.size())
            say(u8("記録ファイルに書けません: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }

private:
    int m_fd = -1;
};

QString text(const QByteArray& bytes) {
    return sjis::toUnicode(bytes);
}

QString usage() {
    return u8("使い方: zelqa-modem-sim [オプション]\n"
              "\n"
              "ZELQA の仮想モデム: 擬似端末で Hayes モデムとポケベルの表示を模擬します。\n"
              "ZELQA からは ZELQA_COM1=<リンク> で使えます。呼出しごとに 1 行を標準出力に表示します。\n"
              "\n"
              "オプション:\n"
              "  --link PATH          擬似端末へのリンクを作る場所（既定: $XDG_RUNTIME_DIR/zelqa-modem、\n"
              "                       XDG_RUNTIME_DIR がなければ /tmp/zelqa-modem）\n"
              "  --record FILE        受信した各行を時刻付きで記録する JSON Lines ファイル\n"
              "  --dir DIR            メッセージを解読するデータディレクトリ（BELL.ZDF、Convert.ZDF、\n"
              "                       Fixed.ZDF）。ないときは解読しません\n"
              "  --refuse-dial ANSWER ダイヤルをこの応答で拒否する（BUSY、NO DIALTONE、ERROR、NO CARRIER）\n"
              "  --refuse-nth N       --refuse-dial で拒否するのを N 回目のダイヤル行（メッセージの\n"
              "                       ダイヤルも数える）だけにする\n"
              "  -h, --help           この説明を表示します\n"
              "  --version            版を表示します\n"
              "\n"
              "終了コード:\n"
              "  0    SIGINT か SIGTERM で終了した\n"
              "  1    擬似端末かリンクを作れなかった\n"
              "  2    使い方の誤り（不明なオプション、値のない・誤った値、ないディレクトリ、\n"
              "       読めないデータファイル、開けない記録ファイルなど）");
}

} // namespace

int main(int argc, char** argv) {
    const cmdline::Option linkOption{QStringLiteral("--link"), QStringLiteral("PATH"), false};
    const cmdline::Option recordOption{QStringLiteral("--record"), QStringLiteral("FILE"), false};
    const cmdline::Option dirOption{QStringLiteral("--dir"), QStringLiteral("DIR"), false};
    const cmdline::Option refuseOption{QStringLiteral("--refuse-dial"), QStringLiteral("ANSWER")};
    const cmdline::Option refuseNthOption{QStringLiteral("--refuse-nth"), QStringLiteral("N")};
    const cmdline::Parsed parser =
        cmdline::parse(cmdline::argumentsOf(argc, argv),
                       {QStringLiteral("zelqa-modem-sim"),
                        {linkOption, recordOption, dirOption, refuseOption, refuseNthOption},
                        true,
                        cmdline::Positionals::None});
    if (parser.help) {
        std::printf("%s\n", usage().toUtf8().constData());
        return 0;
    }
    if (parser.version) {
        std::printf("zelqa-modem-sim %s\n", ZELQA_VERSION);
        return 0;
    }
    if (!parser.error.isEmpty()) {
        say(parser.error);
        return cmdline::kUsage;
    }
    // The toolkit is handed none of the arguments: they are all ours.
    int toolkitArgc = 1;
    QCoreApplication app(toolkitArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelqa-modem-sim"));

    HayesModem modem;
    if (parser.isSet(refuseOption.name)) {
        bool isNumber = true;
        const bool nthGiven = parser.isSet(refuseNthOption.name);
        const int nth = nthGiven ? parser.value(refuseNthOption.name).toInt(&isNumber) : 0;
        if (!isNumber || (nthGiven && nth < 1)) {
            say(u8("--refuse-nth には 1 以上の数を指定してください: %1")
                    .arg(parser.value(refuseNthOption.name)));
            return cmdline::kUsage;
        }
        if (!modem.refuseDials(parser.value(refuseOption.name).toLatin1(), nth)) {
            say(u8("--refuse-dial には BUSY、NO DIALTONE、ERROR、NO CARRIER のどれかを指定してください: %1")
                    .arg(parser.value(refuseOption.name)));
            return cmdline::kUsage;
        }
    } else if (parser.isSet(refuseNthOption.name)) {
        say(u8("--refuse-nth は --refuse-dial と一緒に指定してください。") +
            cmdline::helpHint(QStringLiteral("zelqa-modem-sim")));
        return cmdline::kUsage;
    }

    PagerDecoder decoder;
    const bool decoding = parser.isSet(dirOption.name);
    if (decoding) {
        const Result<datadir::Chosen> dir = datadir::choose(parser.value(dirOption.name));
        if (!dir) {
            say(dir.error().message);
            return cmdline::kUsage;
        }
        const QString error = decoder.load(dir.value().dir);
        if (!error.isEmpty()) {
            say(error + u8("\n") +
                datadir::searchedHint(dir.value().dir).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            return cmdline::kUsage;
        }
    }
    Recorder recorder;
    if (parser.isSet(recordOption.name)) {
        QString error;
        if (!recorder.open(parser.value(recordOption.name), error)) {
            say(error);
            return cmdline::kUsage;
        }
    }

    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        say(u8("擬似端末を作れません: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Raw until a program configures the line: an echoing terminal would send
    // our own answers back to us.
    termios raw{};
    if (::tcgetattr(slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
    }
    const QString device = QString::fromLocal8Bit(name);
    const QString link = parser.isSet(linkOption.name) ? parser.value(linkOption.name) : defaultLink();
    // The handlers go in before the link exists: whoever waits for the link
    // may stop us at once, and must find the link removed when we end.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    QString error;
    if (!makeLink(link, device, error)) {
        say(error);
        return 1;
    }

    say(u8("%1 -> %2 で待っています。ZELQA からは ZELQA_COM1=%1 で使えます。").arg(link, device));

    modem.onLine = [&](const QByteArray& line) {
        recorder.write(QJsonObject{{QStringLiteral("line"), text(line)}});
    };
    modem.onCall = [&](const HayesModem::Call& call) {
        const QByteArray digits = call.dials.join(' ');
        QJsonObject record{{QStringLiteral("number"), text(call.number)},
                           {QStringLiteral("digits"), text(digits)}};
        QString shown = text(digits);
        QString decodedPart;
        if (decoding && !call.dials.isEmpty()) {
            const PagerDecoder::Decoded decoded = decoder.decode(call.dials.first());
            if (decoded.matched) {
                record.insert(QStringLiteral("bell"), text(decoded.bellName));
                record.insert(QStringLiteral("text"), text(decoded.text));
                decodedPart = u8("  [%1] %2").arg(text(decoded.bellName), text(decoded.text));
                if (!decoded.password.isEmpty())
                    shown.replace(text(decoded.password),
                                  QString(text(decoded.password).size(), QLatin1Char('*')));
            } else {
                decodedPart = u8("  (解読できません)");
            }
        }
        recorder.write(QJsonObject{{QStringLiteral("call"), record}});
        const QString line = u8("%1  番号 %2  数字 %3%4")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")),
                                      text(call.number), shown.isEmpty() ? u8("-") : shown, decodedPart);
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };

    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            say(u8("poll: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                writeAll(master, modem.receive(QByteArray(buffer, n)));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                ::poll(nullptr, 0, 100); // keep from spinning on a hung-up terminal
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            ::poll(nullptr, 0, 100);
        }
    }

    removeLink(link, device);
    ::close(slave);
    ::close(master);
    return 0;
}
