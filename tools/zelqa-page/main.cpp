// zelqa-page: paging from the command line, for scripts, cron jobs and
// monitoring systems.
//
// It reads the same data files (--dir, by default the user's data directory,
// store/paths.h) and the same settings store as the program, converts with
// the same converter and sends through the same transmission engine and send
// log. Each command has its own help ("zelqa-page send --help"); the command
// line's style is every program's (store/cmdline.h). Arguments and output
// are UTF-8; working data is Shift-JIS inside, so an argument holding
// a character Shift-JIS cannot hold is refused.
//
// "queue" lists the paging gateway's queue (zelqa-snppd) in the same data
// directory, or cancels a page that is still waiting; it opens the queue
// beside a running gateway and never changes a page that is being called.
//
// Exit status: 0 done; 1 a message that does not convert or a recipient that
// could not be paged (for "queue --cancel": a page that can no longer be
// cancelled); 2 bad usage or data; 3 a port error, or a modem that sent
// nothing back to the start command (stopped before dialling); 4 a page went out
// but its send-log line could not be written; 5 stopped after a message
// dial went out, so a recipient may have been paged (retrying could page
// twice); 6 sent, but the modem never answered (only with
// StopOnModemRefusal off); 130 interrupted with a recipient left unsent. SIGHUP, SIGINT, SIGQUIT and SIGTERM
// act like "中断" (StopSignals brings them into the engine's waits): the engine writes the hang-up and logs
// nothing for the recipient in progress, and the port and its lock are released before exiting. A signal that
// lands after the last page went out (in the end command's pause) leaves nothing unsent, so the run ends as
// it would have without it; a script that retries on 130 never pages twice. SIGPIPE is ignored: losing the
// terminal is no reason to drop a call. Started without standard input, output or error, it puts /dev/null in
// their place first.
//
// --json writes one document a line (--pretty: indented), built from the
// engine's outcome values: every key always there, null where it has no
// value, counts and exit codes as numbers, a machine-readable code beside
// every Japanese reason. The manual page lists the schema; keys are added,
// never renamed or retyped, so scripts keep working.

#include "listing.h"

#include "convert/converter.h"
#include "modem/attemptrecord.h"
#include "modem/comm.h"
#include "modem/crashhangup.h"
#include "modem/dialstring.h"
#include "modem/engine.h"
#include "modem/progresslines.h"
#include "modem/signalbridge.h"
#include "queue/pagequeue.h"
#include "store/appstate.h"
#include "store/cmdline.h"
#include "store/datafiles.h"
#include "store/datasets.h"
#include "store/paths.h"
#include "store/recipients.h"
#include "store/settings.h"
#include "store/sjis.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>
#include <optional>

namespace {

enum ExitCode {
    kDone = 0,
    kNotPaged = 1,
    kUsage = 2,
    kPortError = 3,
    kLogError = 4,
    kMaybePaged = 5,
    kUnconfirmed = 6,
    kInterrupted = 130,
};

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

void printTo(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void out(const QString& text) {
    printTo(stdout, text);
}

void say(const QString& text) {
    printTo(stderr, u8("zelqa-page: ") + QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

int fail(int code, const QString& text) {
    say(text);
    return code;
}

int writeOut(const QByteArray& text) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kDone : kUsage;
}

// A --json document: on one line (so a script can read one document per
// line), or indented over several for --pretty.
QByteArray jsonText(const QJsonDocument& document, bool pretty) {
    return pretty ? document.toJson(QJsonDocument::Indented) : document.toJson(QJsonDocument::Compact) + '\n';
}

// A text, or null where there is none.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A command's arguments as parsed (store/cmdline.h).
struct Args {
    cmdline::Parsed parsed;
    bool isSet(const cmdline::Option& option) const { return parsed.isSet(option.name); }
    QString value(const cmdline::Option& option) const { return parsed.value(option.name); }
    const QStringList& positionalArguments() const { return parsed.positional; }
};

// The two options of every command that can answer in JSON.
struct JsonOptions {
    cmdline::Option json{QStringLiteral("--json"), {}};
    cmdline::Option pretty{QStringLiteral("--pretty"), {}};
    // --pretty alone asks for JSON too.
    bool wanted(const Args& args) const { return args.isSet(json) || args.isSet(pretty); }
};

// --dir, before the command or after it.
const cmdline::Option kDirOption{QStringLiteral("--dir"), QStringLiteral("DIR"), false};

// The pieces of the help texts, each shared by the global help and the
// commands' own ("zelqa-page send --help").

QString dirOptionHelp() {
    return u8("  --dir DIR      データファイルのあるディレクトリ（既定: ~/.local/share/zelqa、\n"
              "                 XDG_DATA_HOME があれば $XDG_DATA_HOME/zelqa。初めて使うときは\n"
              "                 同梱のデータをコピーします）。コマンドの前にも後にも書けます\n");
}

QString jsonOptionsHelp() {
    return u8("  --json         結果を JSON で標準出力に、1 行に 1 つの文書で表示します\n"
              "  --pretty       同じ JSON を字下げして複数行で表示します（--json がなくても JSON です）\n");
}

QString helpOptionHelp() {
    return u8("  -h, --help     この説明を表示します\n");
}

QString convertText() {
    return u8("  convert --pager-type NAME [--json | --pretty] MESSAGE\n"
              "      MESSAGE をポケベル種類 NAME の数字に変換して表示します（1 行目が変換結果）。\n");
}

QString sendText() {
    return u8("  send (--user NAME | --group NAME | --number NUMBER --pager-type NAME)\n"
              "       --message TEXT [--reverse] [--device PATH] [--json | --pretty]\n"
              "      モデムからメッセージを送信します。経過は標準エラー出力に表示します。\n"
              "      --reverse は分割された送信の順番を逆にし、--device はポートの装置を指定します。\n"
              "      JSON では呼出し先ごとの結果とモデムの応答を標準出力に表示します。\n"
              "      モデムがダイヤルを拒否した（BUSY など）呼出し先は not-paged になります。\n"
              "      NUMBER に") +
           dialstring::allowedCharacters() + u8("\n");
}

QString listText() {
    return u8("  list users|groups|messages|pager-types [--json | --pretty]\n"
              "      ユーザ、グループ、メッセージ、ポケベル種類の一覧を順に表示します。\n");
}

QString queueText() {
    return u8("  queue [--queue URL] [--json | --pretty] | queue --cancel ID |\n"
              "  queue --purge-sent [--keep-sent DAYS]\n"
              "      ゲートウェイ（zelqa-snppd）の送信待ちキューを古い順に表示します。\n"
              "      --queue URL は PostgreSQL のキュー（postgresql://USER@HOST/DBNAME、\n"
              "      パスワードは ~/.pgpass に）です。既定はデータディレクトリの ZELQAQUEUE.db です。\n"
              "      1 行に 1 件、タブ区切りで ID、状態、送信予定（再送の時刻）、試行回数、\n"
              "      送った（送っている）装置とそのホスト（まだないときは空）、呼出し先、\n"
              "      モデムの最後の応答かエラーです。送信予定を過ぎても待っている送信は、\n"
              "      最後の列が待っている理由（モデムをほかのプログラムが使用中など）になります。\n"
              "      JSON では呼出し先ごとの結果もつけます。\n"
              "      状態は waiting（待機中）、sending（送信中）、sent（送信済み）、failed（失敗）、\n"
              "      maybe sent（メッセージのダイヤル後に止まったため送信済みか不明）、\n"
              "      cancelled（取り消し）です。\n"
              "      --cancel ID は送信前（waiting、maybe sent）の ID を取り消します。\n"
              "      --purge-sent は、送信済みと取り消し済みの送信のうち DAYS 日（既定 30）より前に\n"
              "      終わったものを削除します（ゲートウェイも 1 時間ごとに同じことをします）。\n");
}

QString jsonIntro() {
    return u8("JSON の形（キーはいつもあり、値がないときは null。人数や回数、位置、終了コードは数値、\n"
              "ポケベル番号や ID、データファイルの値は文字列です。使い方やデータの誤り（終了コード 2）\n"
              "では文書を出さないことがあります。詳しくは man zelqa-page）:\n");
}

QString sendJsonShape() {
    return u8("  send     { exitCode, failure, error, counts, recipients: [ { index, userId, name,\n"
              "             number, outcome, reason, reasonCode, logged, answers: [] } ] }\n"
              "      outcome: paged（送信済み）、unconfirmed（送信したがモデムの確認なし）、\n"
              "        maybe-paged（メッセージのダイヤル後に中断、届いたかどうか不明）、\n"
              "        not-paged（送信せず、reason に理由）、not-reached（中断やエラーで未送信）\n"
              "      counts: outcome ごとの人数\n"
              "      reasonCode: busy、no-carrier、no-dialtone、no-answer、modem-error（モデムの応答）、\n"
              "        unconvertible、empty-code、refused-dial-rule、password、no-such-user、\n"
              "        log-error、unconfirmed、stopped-after-dial\n"
              "      failure（実行全体が途中で終わった理由、error にその文）: port-error、\n"
              "        silent-modem、log-error、interrupted、bad-input、engine-busy\n");
}

QString convertJsonShape() {
    return u8("  convert  { exitCode, code, length, max, transmissions, pieces: [], reason, reasonCode }\n");
}

QString listJsonShape() {
    return u8("  list     [ { 列名: 値, ... } ]（groups は members: [ユーザID] つき）\n");
}

QString queueJsonShape() {
    return u8("  queue    [ { id, state, due, heldUntil, created, attempts, lastAnswer, message,\n"
              "             client, device, host, waitReason,\n"
              "             recipients: [ { name, number, paged, lastAnswer } ] } ]\n"
              "      device、host: 送った（送っている）装置とそのゲートウェイのホスト名\n"
              "        （まだないときは null）\n"
              "      waitReason: 送信予定を過ぎても待っている理由（ないときは null）\n");
}

QString exitCodesHelp() {
    return u8("終了コード:\n"
              "  0    完了\n"
              "  1    変換できないメッセージ、または呼び出せなかった呼出し先があった\n"
              "       （queue --cancel では、送信中や送信済みなどで取り消せなかった）\n"
              "  2    使い方またはデータの誤り（データファイルがない、不明なオプションなど）\n"
              "  3    ポートのエラー、またはモデムが何も応答しない（ダイヤルする前に止めた）\n"
              "  4    送信はしたが、送信ログに記録できなかった\n"
              "  5    中断されたが、メッセージのダイヤル後だったため届いたかどうかわからない呼出し先がある\n"
              "  6    送信はしたが、モデムが何も応答しなかったため確認できない（StopOnModemRefusal が 0 "
              "のとき）\n"
              "  130  中断され、送信していない呼出し先が残った（SIGHUP、SIGINT、SIGQUIT、SIGTERM）\n"
              "       中断の前に全員への送信が済んでいれば、中断しなかったときと同じ終了コードです。");
}

QString usage() {
    return u8("使い方: zelqa-page [--dir DIR] <コマンド> [オプション]\n"
              "\n"
              "ZELQA のデータファイルと設定を使って、コマンドラインからポケベルを呼び出します。\n"
              "\n"
              "コマンド（それぞれの説明は zelqa-page <コマンド> --help）:\n") +
           convertText() + sendText() + listText() + queueText() +
           u8("\n"
              "共通オプション:\n") +
           dirOptionHelp() + jsonOptionsHelp() + helpOptionHelp() +
           u8("  --version      版を表示します\n"
              "\n") +
           jsonIntro() + sendJsonShape() + convertJsonShape() + listJsonShape() + queueJsonShape() +
           u8("\n") + exitCodesHelp();
}

// A command's own help: its line from the global help, the options it
// takes, its JSON and the exit codes it can end with.
QString commandHelp(const QString& command, const QString& text, const QString& json, const QString& codes) {
    return u8("使い方: zelqa-page [--dir DIR] %1 [オプション]\n\n").arg(command) + text +
           u8("\nオプション:\n") + dirOptionHelp() + jsonOptionsHelp() + helpOptionHelp() + u8("\n") +
           jsonIntro() + json + u8("\n") + codes;
}

QString convertHelp() {
    return commandHelp(u8("convert"), convertText(), convertJsonShape(),
                       u8("終了コード:\n"
                          "  0    変換できた\n"
                          "  1    変換できないメッセージ\n"
                          "  2    使い方またはデータの誤り（データファイルがない、不明なオプションなど）"));
}

QString sendHelp() {
    return commandHelp(u8("send"), sendText(), sendJsonShape(), exitCodesHelp());
}

QString listHelp() {
    return commandHelp(u8("list"), listText(), listJsonShape(),
                       u8("終了コード:\n"
                          "  0    表示した\n"
                          "  2    使い方またはデータの誤り（データファイルがない、不明なオプションなど）"));
}

QString queueHelp() {
    return commandHelp(u8("queue"), queueText(), queueJsonShape(),
                       u8("終了コード:\n"
                          "  0    表示した、または取り消した\n"
                          "  1    送信中や送信済みなどで取り消せなかった\n"
                          "  2    使い方またはデータの誤り（その ID の送信がない、不明なオプションなど）"));
}

// ---- arguments and data ----------------------------------------------------

// An argument as Shift-JIS bytes, or the message why it cannot be one.
Result<QByteArray> sjisArgument(const QString& option, const QString& value) {
    Result<QByteArray> bytes = sjis::fromUnicode(value);
    if (!bytes)
        return Error{
            Error::Kind::Invalid,
            u8("%1 の値に Shift-JIS で表せない文字があります: %2").arg(option, bytes.error().message)};
    return bytes;
}

// The first row of column holding value exactly, or -1.
qsizetype rowOf(const ColumnList& column, const QByteArray& value) {
    for (qsizetype r = 0; r < column.count(); ++r)
        if (column.at(r) == value)
            return r;
    return -1;
}

// Missing files are errors here, not boxes: a command with a pager type but
// no BELL.ZDF has nothing to work on.
Status loadData(AppState& state, const QList<DataFile>& files) {
    ReloadReport report;
    report.goOnWhenMissing = false;
    const ReloadOutcome loaded = reloadDataFiles(state.tables, state.programDir, files, report);
    if (!loaded.passwordWarning.isEmpty())
        say(loaded.passwordWarning);
    if (!loaded.ok() && loaded.status.error().kind == Error::Kind::NotFound)
        return Error{Error::Kind::NotFound,
                     loaded.status.error().message + u8("\r") + datadir::searchedHint(state.programDir)};
    return loaded.status;
}

// The pager type named name, as its row, or the message why there is none.
Result<qsizetype> bellRowOfName(const BellTable& bell, const QString& name) {
    const Result<QByteArray> bytes = sjisArgument(QStringLiteral("--pager-type"), name);
    if (!bytes)
        return bytes.error();
    const qsizetype row = FindBellRow(bell, BellIdOfName(bell, bytes.value()));
    if (row < 0)
        return Error{Error::Kind::Invalid, u8("ポケベル種類「%1」はありません。").arg(name)};
    return row;
}

// Options of one command, parsed after the command word.
struct Parsed {
    Args args;
    std::optional<int> exitCode; // set when parsing already decided the outcome
};

// Parses a command's arguments: its options and --dir, --help printing
// help; a refusal is told here.
void parseCommand(Parsed& parsed, const QString& command, const QStringList& arguments,
                  QList<cmdline::Option> options, const QString& help,
                  cmdline::Positionals positionals = cmdline::Positionals::Any) {
    options.append(kDirOption);
    parsed.args.parsed =
        cmdline::parse(arguments, {QStringLiteral("zelqa-page ") + command, options, false, positionals});
    if (parsed.args.parsed.help) {
        out(help);
        parsed.exitCode = kDone;
    } else if (!parsed.args.parsed.error.isEmpty()) {
        parsed.exitCode = fail(kUsage, command + u8(": ") + parsed.args.parsed.error);
    }
}

// The data directory of a command: its own --dir, or the one given before
// the command, or the user's (made and filled with the shipped data the
// first time).
Status chooseDataDir(AppState& state, const QString& dirBefore, const Args& args) {
    const Result<datadir::Chosen> chosen =
        datadir::choose(args.isSet(kDirOption) ? args.value(kDirOption) : dirBefore);
    if (!chosen)
        return chosen.error();
    if (!chosen.value().note.isEmpty())
        say(chosen.value().note);
    state.programDir = chosen.value().dir;
    return {};
}

// ---- convert -----------------------------------------------------------------

int runConvert(AppState& state, const QString& dirBefore, const QStringList& arguments) {
    Parsed parsed;
    const cmdline::Option pagerType{QStringLiteral("--pager-type"), QStringLiteral("NAME")};
    const JsonOptions json;
    parseCommand(parsed, QStringLiteral("convert"), arguments, {pagerType, json.json, json.pretty},
                 convertHelp());
    if (parsed.exitCode)
        return *parsed.exitCode;
    const Args& p = parsed.args;
    if (!p.isSet(pagerType) || p.positionalArguments().size() != 1)
        return fail(kUsage, u8("convert: --pager-type NAME と MESSAGE を一つずつ指定してください。"));
    if (const Status dir = chooseDataDir(state, dirBefore, p); !dir)
        return fail(kUsage, dir.error().message);

    if (const Status loaded = loadData(state, {DataFile::Bell, DataFile::Conv, DataFile::Fix}); !loaded)
        return fail(kUsage, loaded.error().message);
    const Result<qsizetype> row = bellRowOfName(state.tables.bell, p.value(pagerType));
    if (!row)
        return fail(kUsage, row.error().message);
    const Result<QByteArray> message = sjisArgument(u8("MESSAGE"), p.positionalArguments().first());
    if (!message)
        return fail(kUsage, message.error().message);

    const BellTable& bell = state.tables.bell;
    const Conversion conversion =
        ConvertMessageWithCount(state.tables, bell.BellId.at(row.value()), message.value());
    // A pager type without one of its tables: the data are wanting, and the
    // message says which table, as the desktop program's box does.
    if (conversion.failure == ConvertFailure::NoConversionTable ||
        conversion.failure == ConvertFailure::NoFixedPhraseTable)
        say(u8("ｴﾗｰ: ") + conversionReason(conversion, sjis::toUnicode(bell.BellName.at(row.value()))));
    const QByteArray& code = conversion.code;
    const bool sendable = code != "ERROR" && !code.isEmpty();
    const QList<QByteArray> pieces = sendable ? code.split('/') : QList<QByteArray>{};
    const QString max = sjis::toUnicode(bell.BellNumMax.at(row.value()));
    const DeliveryReason why = sendable         ? DeliveryReason::None
                               : code.isEmpty() ? DeliveryReason::EmptyCode
                                                : DeliveryReason::Unconvertible;
    const QString reason = sendable         ? QString()
                           : code.isEmpty() ? u8("メッセージを変換すると送る数字がありません。")
                                            : u8("メッセージをこのポケベル種類の数字に変換できません。");
    const int exitCode = sendable ? kDone : kNotPaged;

    if (json.wanted(p)) {
        QJsonArray pieceArray;
        for (const QByteArray& piece : pieces)
            pieceArray.append(sjis::toUnicode(piece));
        // The maximum is a count where the pager type holds one.
        bool hasMax = false;
        const qlonglong maxCount = bell.BellNumMax.at(row.value()).trimmed().toLongLong(&hasMax);
        const QJsonObject object{{u8("exitCode"), exitCode},
                                 {u8("code"), sjis::toUnicode(code)},
                                 {u8("length"), conversion.length},
                                 {u8("max"), hasMax ? QJsonValue(maxCount) : QJsonValue(QJsonValue::Null)},
                                 {u8("transmissions"), pieces.size()},
                                 {u8("pieces"), pieceArray},
                                 {u8("reason"), textOrNull(reason)},
                                 {u8("reasonCode"), textOrNull(reasonCode(why))}};
        writeOut(jsonText(QJsonDocument(object), p.isSet(json.pretty)));
    } else {
        out(sjis::toUnicode(code));
        out(code == "ERROR" ? u8("文字数 ERROR") : u8("文字数 %1/%2").arg(conversion.length).arg(max));
        out(u8("送信回数 %1").arg(pieces.size()));
    }
    if (!sendable)
        return fail(exitCode, reason);
    return kDone;
}

// ---- list ------------------------------------------------------------------

int runList(AppState& state, const QString& dirBefore, const QStringList& arguments) {
    Parsed parsed;
    const JsonOptions json;
    parseCommand(parsed, QStringLiteral("list"), arguments, {json.json, json.pretty}, listHelp());
    if (parsed.exitCode)
        return *parsed.exitCode;
    const Args& p = parsed.args;
    if (p.positionalArguments().size() != 1)
        return fail(kUsage,
                    u8("list: users、groups、messages、pager-types のどれか一つを指定してください。"));
    if (const Status dir = chooseDataDir(state, dirBefore, p); !dir)
        return fail(kUsage, dir.error().message);

    const QString what = p.positionalArguments().first();
    const Tables& t = state.tables;
    // The columns come from the files' own descriptions, so a listing always
    // shows what the file holds, in its order; the Next Service password is
    // never listed.
    listing::Listing list;
    DataFile file = DataFile::Bell;
    if (what == u8("users")) {
        file = DataFile::User;
        list.columns = fileformat::listedColumns(fileformat::kUser, t.user);
    } else if (what == u8("groups")) {
        file = DataFile::Group;
        list.columns = fileformat::listedColumns(fileformat::kGroup, t.group);
        list.memberLists = &t.group.GroupUser;
    } else if (what == u8("messages")) {
        file = DataFile::Message;
        list.columns = fileformat::listedColumns(fileformat::kMessage, t.message);
    } else if (what == u8("pager-types")) {
        file = DataFile::Bell;
        list.columns = fileformat::listedColumns(fileformat::kBell, t.bell);
    } else {
        return fail(kUsage,
                    u8("list: 「%1」は一覧にできません。users、groups、messages、pager-types のどれかです。")
                        .arg(what));
    }
    if (const Status loaded = loadData(state, {file}); !loaded)
        return fail(kUsage, loaded.error().message);

    return writeOut(json.wanted(p) ? listing::json(list, p.isSet(json.pretty)) : listing::tabSeparated(list));
}

// ---- send ------------------------------------------------------------------

QString missingReason() {
    return u8("ユーザにないので呼び出しません");
}

// "山田 (0312)" lines of the recipients that may have been paged.
QString maybePagedText(const Recipients& to, const TransmitOutcome& outcome) {
    QStringList lines;
    for (const Delivery& d : outcome.deliveries)
        if (d.state == Delivery::State::MaybePaged && d.recipient < to.numbers.size())
            lines.append(u8("%1 (%2)").arg(sjis::toUnicode(to.names.at(d.recipient)),
                                           sjis::toUnicode(to.numbers.at(d.recipient))));
    return lines.join(QLatin1Char('\r'));
}

QString outcomeName(Delivery::State state) {
    switch (state) {
    case Delivery::State::Paged:
        return u8("paged");
    case Delivery::State::Unconfirmed:
        return u8("unconfirmed");
    case Delivery::State::MaybePaged:
        return u8("maybe-paged");
    case Delivery::State::NotPaged:
        return u8("not-paged");
    case Delivery::State::NotReached:
        break;
    }
    return u8("not-reached");
}

// Why the run as a whole ended early, as a code for scripts ("" when it
// went through): the engine's failure, or a stop.
QString failureCode(const TransmitOutcome& outcome, int exitCode) {
    switch (outcome.failure) {
    case TransmitOutcome::Failure::Port:
        return reasonCode(DeliveryReason::PortError);
    case TransmitOutcome::Failure::SendLog:
        return reasonCode(DeliveryReason::LogError);
    case TransmitOutcome::Failure::SilentModem:
        return reasonCode(DeliveryReason::SilentModem);
    case TransmitOutcome::Failure::Input:
        return u8("bad-input");
    case TransmitOutcome::Failure::Busy:
        return u8("engine-busy");
    case TransmitOutcome::Failure::None:
        break;
    }
    return exitCode == kInterrupted || exitCode == kMaybePaged ? u8("interrupted") : QString();
}

// The --json report of a send: each recipient's outcome, in order, then the
// group members that name no user. Every key is always there (null where it
// has no value), so a script can read any of them without looking first.
QByteArray sendReport(int exitCode, const Tables& tables, const Recipients& to,
                      const TransmitOutcome& outcome, bool pretty) {
    QJsonArray recipients;
    QMap<QString, int> counts;
    const auto add = [&](QJsonObject object) {
        object.insert(u8("index"), recipients.size());
        ++counts[object.value(u8("outcome")).toString()];
        recipients.append(object);
    };
    for (qsizetype r = 0; r < to.numbers.size(); ++r) {
        Delivery delivery;
        delivery.recipient = r;
        if (r < outcome.deliveries.size())
            delivery = outcome.deliveries.at(r);
        // Paged all the same: the reason says what is missing.
        if (delivery.reason.isEmpty() && delivery.why == DeliveryReason::LogError)
            delivery.reason = u8("送信は済みましたが、送信ログに記録できませんでした");
        const bool isUser = r < to.userRows.size();
        QJsonArray answers;
        for (const QByteArray& answer : delivery.answers)
            answers.append(QString::fromLatin1(answer));
        add(QJsonObject{
            {u8("userId"), isUser ? QJsonValue(sjis::toUnicode(tables.user.UserId.at(to.userRows.at(r))))
                                  : QJsonValue(QJsonValue::Null)},
            {u8("name"), isUser ? QJsonValue(sjis::toUnicode(to.names.at(r))) : QJsonValue(QJsonValue::Null)},
            {u8("number"), sjis::toUnicode(to.numbers.at(r))},
            {u8("outcome"), outcomeName(delivery.state)},
            {u8("reason"), textOrNull(delivery.reason)},
            {u8("reasonCode"), textOrNull(reasonCode(delivery.why))},
            {u8("logged"), delivery.logged},
            {u8("answers"), answers},
        });
    }
    for (const QByteArray& id : to.missingUserIds)
        add(QJsonObject{
            {u8("userId"), sjis::toUnicode(id)},
            {u8("name"), QJsonValue(QJsonValue::Null)},
            {u8("number"), QJsonValue(QJsonValue::Null)},
            {u8("outcome"), outcomeName(Delivery::State::NotPaged)},
            {u8("reason"), missingReason()},
            {u8("reasonCode"), u8("no-such-user")},
            {u8("logged"), false},
            {u8("answers"), QJsonArray()},
        });

    QJsonObject countObject;
    for (const Delivery::State state :
         {Delivery::State::Paged, Delivery::State::Unconfirmed, Delivery::State::MaybePaged,
          Delivery::State::NotPaged, Delivery::State::NotReached})
        countObject.insert(outcomeName(state), counts.value(outcomeName(state)));
    const QString failure = failureCode(outcome, exitCode);
    QString error = QString(outcome.error).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (error.isEmpty() && !failure.isEmpty())
        error = u8("中断しました。");
    const QJsonObject report{{u8("exitCode"), exitCode},
                             {u8("failure"), textOrNull(failure)},
                             {u8("error"), textOrNull(failure.isEmpty() ? QString() : error)},
                             {u8("counts"), countObject},
                             {u8("recipients"), recipients}};
    return jsonText(QJsonDocument(report), pretty);
}

// Into the record of attempts beside the send log; a record that cannot be
// written is said and changes nothing else.
void recordAttempts(const AppState& state, const QList<Attempt>& attempts) {
    if (const Result<QStringList> written =
            appendAttempts(state.programDir, attempts, QStringLiteral("zelqa-page"));
        !written)
        say(written.error().message);
}

int runSend(AppState& state, const QString& dirBefore, const QStringList& arguments) {
    Parsed parsed;
    const cmdline::Option user{QStringLiteral("--user"), QStringLiteral("NAME")};
    const cmdline::Option group{QStringLiteral("--group"), QStringLiteral("NAME")};
    const cmdline::Option number{QStringLiteral("--number"), QStringLiteral("NUMBER")};
    const cmdline::Option pagerType{QStringLiteral("--pager-type"), QStringLiteral("NAME")};
    const cmdline::Option messageOption{QStringLiteral("--message"), QStringLiteral("TEXT")};
    const cmdline::Option reverse{QStringLiteral("--reverse"), {}};
    const cmdline::Option device{QStringLiteral("--device"), QStringLiteral("PATH")};
    const JsonOptions json;
    parseCommand(parsed, QStringLiteral("send"), arguments,
                 {user, group, number, pagerType, messageOption, reverse, device, json.json, json.pretty},
                 sendHelp(), cmdline::Positionals::None);
    if (parsed.exitCode)
        return *parsed.exitCode;
    const Args& p = parsed.args;
    const int recipientKinds = int(p.isSet(user)) + int(p.isSet(group)) + int(p.isSet(number));
    if (recipientKinds != 1 || p.isSet(number) != p.isSet(pagerType) || !p.isSet(messageOption) ||
        !p.positionalArguments().isEmpty())
        return fail(kUsage,
                    u8("send: --user NAME、--group NAME、--number NUMBER --pager-type NAME のどれか一つと "
                       "--message TEXT を指定してください。"));
    if (p.isSet(device) && p.value(device).isEmpty())
        return fail(kUsage, u8("send: --device に装置のパスを指定してください。"));
    if (const Status dir = chooseDataDir(state, dirBefore, p); !dir)
        return fail(kUsage, dir.error().message);

    QList<DataFile> files = {DataFile::Bell, DataFile::Conv, DataFile::Fix, DataFile::Kind};
    if (!p.isSet(number))
        files.append(DataFile::User);
    if (p.isSet(group))
        files.append(DataFile::Group);
    if (const Status loaded = loadData(state, files); !loaded)
        return fail(kUsage, loaded.error().message);
    const Result<QByteArray> message = sjisArgument(QStringLiteral("--message"), p.value(messageOption));
    if (!message)
        return fail(kUsage, message.error().message);

    const Tables& t = state.tables;
    Recipients to;
    TransmitOutcome outcome;
    // Every exit from here on reports each recipient when --json asks.
    const auto finish = [&](int code, const QString& text = QString()) {
        if (!text.isEmpty())
            say(text);
        if (json.wanted(p))
            writeOut(sendReport(code, t, to, outcome, p.isSet(json.pretty)));
        return code;
    };
    if (p.isSet(number)) {
        const Result<qsizetype> row = bellRowOfName(t.bell, p.value(pagerType));
        if (!row)
            return fail(kUsage, row.error().message);
        const Result<QByteArray> tel = sjisArgument(QStringLiteral("--number"), p.value(number));
        if (!tel)
            return fail(kUsage, tel.error().message);
        // The number goes into the dial line as it is: a ";" or a line break
        // from a script would end the dial and send the rest to the modem as
        // a command of its own. Refused here, before the port is opened.
        if (const auto fault = dialstring::checkNumber(tel.value()))
            return fail(kUsage, u8("send: --number: ") + fault->message);
        to.bellIds.append(t.bell.BellId.at(row.value()));
        to.numbers.append(tel.value());
        to.names.append(QByteArray());
    } else if (p.isSet(user)) {
        const Result<QByteArray> name = sjisArgument(QStringLiteral("--user"), p.value(user));
        if (!name)
            return fail(kUsage, name.error().message);
        const qsizetype u = rowOf(t.user.UserName, name.value());
        if (u < 0)
            return fail(kUsage, u8("ユーザ「%1」はありません。").arg(p.value(user)));
        to = pickedRecipients(t, {u});
    } else {
        const Result<QByteArray> name = sjisArgument(QStringLiteral("--group"), p.value(group));
        if (!name)
            return fail(kUsage, name.error().message);
        const qsizetype g = rowOf(t.group.GroupName, name.value());
        if (g < 0)
            return fail(kUsage, u8("グループ「%1」はありません。").arg(p.value(group)));
        to = groupRecipients(t, g);
        for (const QByteArray& id : to.missingUserIds)
            say(u8("グループ「%1」のメンバー（ユーザID %2）は%3。")
                    .arg(p.value(group), sjis::toUnicode(id), missingReason()));
        if (to.bellIds.isEmpty())
            return finish(kNotPaged,
                          u8("グループ「%1」には呼び出せるメンバーがいません。").arg(p.value(group)));
    }

    for (const QString& warning : LoadSettings(state.settings))
        say(warning);

    // Before the port is opened, so a signal never finds it open and
    // unattended.
    StopSignals stop;
    if (!stop.isActive())
        return fail(kUsage, stop.errorString());
    const QList<QByteArray> messages{message.value()};
    const AttemptLists attemptLists{messages, to.numbers, to.names};
    TComm comm;
    SetupCommPort(comm, state.settings);
    if (p.isSet(device)) {
        const QString path = p.value(device);
        comm.SetDeviceResolver([path](int) { return path; });
    }
    try {
        comm.Open();
    } catch (const ECommError& error) {
        outcome.failure = TransmitOutcome::Failure::Port;
        outcome.error = error.message();
        recordAttempts(state, attemptsNotStarted(attemptLists, outcome.error, QDateTime::currentDateTime()));
        return finish(kPortError, error.message());
    }

    TCommWriter writer(comm);
    RealClock clock;
    TransmitEngine engine(state, writer, clock);
    ProgressLines progress([](const QString& text) {
        printTo(stderr, QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + text);
    });
    engine.setObserver(&progress);
    bool announced = false;
    QObject::connect(&stop, &StopSignals::stopRequested, &stop, [&](int) {
        if (!announced)
            say(u8("中断します。"));
        announced = true;
        engine.requestCancel();
    });

    if (!StopSignals::received()) {
        do {
            outcome = engine.Transmit(messages, to.bellIds, to.numbers, to.names, p.isSet(reverse));
            recordAttempts(state, attemptsOfRun(outcome, attemptLists, QDateTime::currentDateTime()));
        } while (!outcome.finished && !StopSignals::received());
    }
    comm.Close();

    // A stop that came after the last page went out (in the end command's
    // pause) leaves nothing unsent: the run counts as it would without it.
    const bool interrupted = StopSignals::received();
    // Digits that went out before the stop may have reached the pager: a
    // script that retried on 130 would page twice.
    if (outcome.maybePaged())
        return finish(kMaybePaged,
                      (outcome.error.isEmpty() ? QString() : outcome.error + u8("\r")) +
                          (interrupted ? u8("中断しました。") : u8("送信が途中で終わりました。")) +
                          u8("次の呼出し先はメッセージのダイヤル後に止まったため、"
                             "届いたかどうかわかりません。\r") +
                          maybePagedText(to, outcome));
    if (interrupted && (outcome.deliveries.isEmpty() || outcome.leftUnsent()))
        return finish(kInterrupted, outcome.error);
    if (interrupted)
        say(u8("中断を受けましたが、すべての呼出し先への送信は済んでいました。"));
    switch (outcome.failure) {
    case TransmitOutcome::Failure::Port:
    case TransmitOutcome::Failure::SilentModem:
        return finish(kPortError, outcome.error);
    case TransmitOutcome::Failure::SendLog:
        return finish(kLogError, outcome.error);
    case TransmitOutcome::Failure::Input:
    case TransmitOutcome::Failure::Busy:
        return finish(kUsage, outcome.error);
    case TransmitOutcome::Failure::None:
        break;
    }
    if (!outcome.notPaged.isEmpty())
        return finish(kNotPaged,
                      u8("次の呼出し先には送信しませんでした。\r") + notPagedText(outcome.notPaged));
    if (!to.missingUserIds.isEmpty())
        return finish(kNotPaged);
    if (outcome.count(Delivery::State::Unconfirmed) > 0)
        return finish(kUnconfirmed, transmittext::unconfirmed() + u8("。"));
    return finish(kDone);
}

// ---- queue -----------------------------------------------------------------

QString queueTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString isoTime(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

// A cell of a tab-separated line: tabs and line breaks would split it.
QString tsvCell(QString text) {
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString queueRecipients(const QueuedPage& page) {
    QStringList names;
    for (const QueuedRecipient& r : page.page.recipients) {
        const QString name = sjis::toUnicode(r.name);
        const QString number = sjis::toUnicode(r.number);
        names.append(name.isEmpty() ? number : name + u8(" (") + number + u8(")"));
    }
    return names.join(u8(", "));
}

QJsonObject queueJson(const QueuedPage& page) {
    QJsonArray recipients;
    for (qsizetype i = 0; i < page.page.recipients.size(); ++i) {
        const QueuedRecipient& r = page.page.recipients.at(i);
        const RecipientProgress progress = page.progress.value(i);
        recipients.append(QJsonObject{{u8("name"), sjis::toUnicode(r.name)},
                                      {u8("number"), sjis::toUnicode(r.number)},
                                      {u8("paged"), progress.paged},
                                      {u8("lastAnswer"), progress.lastAnswer}});
    }
    return QJsonObject{
        {u8("id"), page.id},
        {u8("state"), pageStateName(page.state)},
        {u8("due"), isoTime(page.nextTry)},
        {u8("heldUntil"),
         page.page.due.isValid() ? QJsonValue(isoTime(page.page.due)) : QJsonValue(QJsonValue::Null)},
        {u8("created"), isoTime(page.created)},
        {u8("attempts"), page.attempts},
        {u8("lastAnswer"), page.lastAnswer},
        {u8("message"), sjis::toUnicode(page.page.message)},
        {u8("client"), page.page.client},
        {u8("device"), page.device.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(page.device)},
        {u8("host"), page.host.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(page.host)},
        {u8("waitReason"),
         page.waitReason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(page.waitReason)},
        {u8("recipients"), recipients}};
}

int runQueue(AppState& state, const QString& dirBefore, const QStringList& arguments) {
    Parsed parsed;
    const JsonOptions json;
    const cmdline::Option cancel{QStringLiteral("--cancel"), QStringLiteral("ID")};
    const cmdline::Option purge{QStringLiteral("--purge-sent"), {}};
    const cmdline::Option keep{QStringLiteral("--keep-sent"), QStringLiteral("DAYS")};
    const cmdline::Option location{QStringLiteral("--queue"), QStringLiteral("URL")};
    parseCommand(parsed, QStringLiteral("queue"), arguments,
                 {json.json, json.pretty, cancel, purge, keep, location}, queueHelp(),
                 cmdline::Positionals::None);
    if (parsed.exitCode)
        return *parsed.exitCode;
    const Args& p = parsed.args;
    const int actions = int(p.isSet(cancel)) + int(p.isSet(purge)) + int(json.wanted(p));
    if (!p.positionalArguments().isEmpty() || actions > 1 || (p.isSet(keep) && !p.isSet(purge)))
        return fail(kUsage, u8("queue: [--json | --pretty]、--cancel ID、--purge-sent [--keep-sent DAYS] の"
                               "どれかを指定してください。"));
    int keepDays = 30;
    if (p.isSet(keep)) {
        bool number = false;
        keepDays = p.value(keep).toInt(&number);
        if (!number || keepDays < 0 || keepDays > 36500)
            return fail(kUsage, u8("queue: --keep-sent には日数（0～36500 の整数）を指定してください。"));
    }
    if (const Status dir = chooseDataDir(state, dirBefore, p); !dir)
        return fail(kUsage, dir.error().message);
    std::optional<qint64> id;
    if (p.isSet(cancel)) {
        bool number = false;
        id = p.value(cancel).toLongLong(&number);
        if (!number || *id <= 0)
            return fail(kUsage, u8("queue: --cancel には送信の ID（正の整数）を指定してください。"));
    }

    // Not echoed: the URL may hold a password.
    const QString server = p.isSet(location) ? p.value(location) : QString();
    if (p.isSet(location) && !PageQueue::isServerLocation(server))
        return fail(kUsage, u8("queue: --queue には postgresql:// で始まる URL を指定してください。"));

    // Listing a directory without a gateway must not leave a queue file
    // behind: there is simply nothing queued.
    if (server.isEmpty() && !QFileInfo::exists(QDir(state.programDir).filePath(PageQueue::fileName()))) {
        if (p.isSet(purge)) {
            out(u8("送信待ちキューがないので、削除するものはありません。"));
            return kDone;
        }
        if (id)
            return fail(kUsage, u8("送信 %1 はありません（送信待ちキューがありません）。").arg(*id));
        return writeOut(json.wanted(p) ? jsonText(QJsonDocument(QJsonArray()), p.isSet(json.pretty))
                                       : QByteArray());
    }
    const Result<std::unique_ptr<PageQueue>> opened =
        PageQueue::openShared(server.isEmpty() ? state.programDir : server);
    if (!opened)
        return fail(kUsage, opened.error().message);
    PageQueue& queue = *opened.value();

    if (p.isSet(purge)) {
        const Result<int> purged = queue.purgeEnded(QDateTime::currentDateTimeUtc().addDays(-keepDays));
        if (!purged)
            return fail(kUsage, purged.error().message);
        out(u8("送信済みと取り消し済みの送信 %1 件（%2 日より前に終わったもの）を削除しました。")
                .arg(purged.value())
                .arg(keepDays));
        return kDone;
    }
    if (id) {
        if (const Status cancelled = queue.cancel(*id); !cancelled)
            return fail(cancelled.error().kind == Error::Kind::NotFound ? kUsage : kNotPaged,
                        cancelled.error().message);
        out(u8("送信 %1 を取り消しました。").arg(*id));
        return kDone;
    }

    const Result<QList<QueuedPage>> pages = queue.list();
    if (!pages)
        return fail(kUsage, pages.error().message);
    if (json.wanted(p)) {
        QJsonArray array;
        for (const QueuedPage& page : pages.value())
            array.append(queueJson(page));
        return writeOut(jsonText(QJsonDocument(array), p.isSet(json.pretty)));
    }
    QByteArray text;
    for (const QueuedPage& page : pages.value())
        text += QStringList{QString::number(page.id),
                            pageStateName(page.state),
                            queueTime(page.nextTry),
                            QString::number(page.attempts),
                            tsvCell(page.device),
                            tsvCell(page.host),
                            tsvCell(queueRecipients(page)),
                            tsvCell(page.waitReason.isEmpty() ? page.lastAnswer : page.waitReason)}
                    .join(QLatin1Char('\t'))
                    .toUtf8() +
                '\n';
    return writeOut(text);
}

} // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream would otherwise be
    // taken by the signal pipe or the port, and standard error written there.
    OpenMissingStandardStreams();
    // A crash during a page still hangs up (crashhangup.h).
    if (!crashhangup::install())
        std::perror("zelqa-page: クラッシュ時に回線を切る処理を登録できません");
    // The toolkit is handed none of the arguments: they are all ours.
    int toolkitArgc = 1;
    QCoreApplication app(toolkitArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelqa-page"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELQA_VERSION));

    // The options before the command word; the command reads the rest.
    const cmdline::Parsed parsed = cmdline::parse(
        cmdline::argumentsOf(argc, argv),
        {QStringLiteral("zelqa-page"), {kDirOption}, true, cmdline::Positionals::FirstEndsOptions});
    if (parsed.help) {
        out(usage());
        return kDone;
    }
    if (parsed.version) {
        out(u8("zelqa-page %1").arg(QCoreApplication::applicationVersion()));
        return kDone;
    }
    if (!parsed.error.isEmpty())
        return fail(kUsage, parsed.error);
    const QStringList& positional = parsed.positional;
    if (positional.isEmpty())
        return fail(kUsage, u8("コマンド（convert、send、list、queue）を指定してください。") +
                                cmdline::helpHint(QStringLiteral("zelqa-page")));

    AppState state;
    const QString dirBefore = parsed.value(kDirOption.name);

    const QString command = positional.first();
    const QStringList rest = positional.mid(1);
    int code = kUsage;
    if (command == u8("convert"))
        code = runConvert(state, dirBefore, rest);
    else if (command == u8("send"))
        code = runSend(state, dirBefore, rest);
    else if (command == u8("list"))
        code = runList(state, dirBefore, rest);
    else if (command == u8("queue"))
        code = runQueue(state, dirBefore, rest);
    else
        code = fail(kUsage,
                    u8("不明なコマンド「%1」です。convert、send、list、queue のどれかです。").arg(command) +
                        cmdline::helpHint(QStringLiteral("zelqa-page")));
    return code;
}
