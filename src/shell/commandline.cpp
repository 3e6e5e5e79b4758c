#include "shell/commandline.h"

#include "store/cmdline.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

const QString kDir = QStringLiteral("--dir");

cmdline::Syntax syntax() {
    return {
        QStringLiteral("zelqa"), {{kDir, QStringLiteral("DIR"), false}}, true, cmdline::Positionals::None};
}

// The platform the toolkit is asked for, "" when it chooses itself.
QString platformName() {
    return qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0).trimmed();
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments, const QString& workingDir) {
    const cmdline::Parsed parsed = cmdline::parse(arguments.mid(1), syntax());
    if (parsed.help)
        return {CommandLine::Action::Help, {}, {}};
    if (parsed.version)
        return {CommandLine::Action::Version, {}, {}};
    const Result<QString> dir = startDirFromArguments(arguments, workingDir);
    if (!dir)
        return {CommandLine::Action::Refuse, {}, dir.error().message};
    return {CommandLine::Action::Run, dir.value(), {}};
}

Result<QString> startDirFromArguments(const QStringList& arguments, const QString& workingDir) {
    const cmdline::Parsed parsed = cmdline::parse(arguments.mid(1), syntax());
    if (!parsed.error.isEmpty())
        return Error{Error::Kind::Invalid, parsed.error};
    if (!parsed.isSet(kDir))
        return QString();
    const QString dir = parsed.value(kDir);
    const QString absolute = QDir(workingDir).absoluteFilePath(dir);
    if (!QFileInfo(absolute).isDir())
        return Error{Error::Kind::NotFound,
                     u8("[%1] ディレクトリが見つかりませんでした。").arg(QDir::toNativeSeparators(dir))};
    return absolute;
}

QString helpText() {
    return u8("使い方: zelqa [--dir DIR]\n"
              "\n"
              "ZELQA を起動します。モデムからポケベルにメッセージを送ります。\n"
              "\n"
              "オプション:\n"
              "  --dir DIR      データファイルのあるディレクトリ（既定: ~/.local/share/zelqa、\n"
              "                 XDG_DATA_HOME があれば $XDG_DATA_HOME/zelqa。初めて使うときは\n"
              "                 同梱のデータをコピーします）\n"
              "  -h, --help     この説明を表示します\n"
              "  --version      版を表示します\n"
              "\n"
              "終了コード:\n"
              "  0    終了した\n"
              "  1    データファイルを読めない、表示できるディスプレイがないなど、起動できなかった\n"
              "  2    使い方の誤り\n"
              "  129 以上  シグナル（SIGHUP、SIGINT、SIGQUIT、SIGTERM）で終了した（128 + シグナルの番号）\n"
              "\n"
              "コマンドラインからの呼出しには zelqa-page を使います（zelqa-page --help）。");
}

QString versionText() {
    return QStringLiteral("zelqa " ZELQA_VERSION);
}

QString missingDisplay() {
    const QString platform = platformName();
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QString hint = u8("\rディスプレイなしでの呼出しには zelqa-page を使います。");
    if (platform.isEmpty() && !x11 && !wayland)
        return u8("表示できるディスプレイがありません（DISPLAY も WAYLAND_DISPLAY も設定されていません）。") +
               hint;
    if (platform == QLatin1String("xcb") && !x11)
        return u8("表示できるディスプレイがありません（QT_QPA_PLATFORM は xcb ですが、DISPLAY "
                  "が設定されていません）。") +
               hint;
    return {};
}

QString unreachableDisplay() {
    QStringList named;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            named.append(QString::fromLatin1(name) + QLatin1Char('=') + qEnvironmentVariable(name));
    return u8("ディスプレイに接続できません（%1）。\rディスプレイなしでの呼出しには zelqa-page を使います。")
        .arg(named.join(u8("、")));
}

bool canShowBoxes() {
    const QString platform = platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
