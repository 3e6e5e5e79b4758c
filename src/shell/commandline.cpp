/*
 * Sorts the arguments into one of four actions and supplies the texts that go with them, using
 * only Qt's core classes, so it needs no application object. A first pass looks for help and
 * version; only when neither is found does startDirFromArguments judge the whole line.
 */
#include "shell/commandline.h"

#include "shell/startup.h"

CommandLine parseCommandLine(const QStringList& arguments, const QString& workingDir) {
    // Starts at 1 to pass over the program name. If both help and version are given, the first one
    // decides.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return {CommandLine::Action::Help, {}, {}};
        if (arg == QLatin1String("--version"))
            return {CommandLine::Action::Version, {}, {}};
        if (arg == QLatin1String("--dir"))
            ++i; // its DIR may be named "--help"
    }
    const Result<QString> dir = startDirFromArguments(arguments, workingDir);
    if (!dir)
        return {CommandLine::Action::Refuse, {}, dir.error().message};
    return {CommandLine::Action::Run, dir.value(), {}};
}

QString helpText() {
    return QString::fromUtf8("使い方: zelqa [--dir DIR]\n"
                             "\n"
                             "ZELQA を起動します。モデムからポケベルにメッセージを送ります。\n"
                             "\n"
                             "オプション:\n"
                             "  --dir DIR      データファイルのあるディレクトリ（既定: 現在のディレクトリ）\n"
                             "  -h, --help     この説明を表示します\n"
                             "  --version      版を表示します\n"
                             "\n"
                             "コマンドラインからの呼出しには zelqa-page を使います（zelqa-page --help）。");
}

QString versionText() {
    return QStringLiteral("zelqa " ZELQA_VERSION);
}

// Cuts platform options off first: "offscreen:x" is compared as "offscreen". Another named
// platform, such as "xcb", is enough without a display variable.
bool canShowBoxes() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
