/*
 * Turns a program's argument list into a Parsed record in one pass from left to right, guided by
 * the caller's Syntax. Options that pass the checks land in one ordered list of name and value
 * pairs, which the look-up methods scan afterwards. Mistakes do not stop the pass: an argument at
 * fault is left out of the result and reading goes on, so callers look at help, version and error
 * before relying on the rest.
 */
#include "store/cmdline.h"

namespace cmdline {

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Matches the whole name, with no abbreviations. The pointer leads into the caller's list and
// lasts only as long as that list does.
const Option* find(const QList<Option>& options, const QString& name) {
    for (const Option& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

} // namespace

// Tells a switch that was given from one that was not, which value() cannot, since both yield an
// empty string.
bool Parsed::isSet(const QString& name) const {
    for (const auto& [option, value] : given)
        if (option == name)
            return true;
    return false;
}

QString Parsed::value(const QString& name) const {
    const QStringList all = values(name);
    return all.isEmpty() ? QString() : all.last();
}

QStringList Parsed::values(const QString& name) const {
    QStringList result;
    for (const auto& [option, value] : given)
        if (option == name)
            result.append(value);
    return result;
}

QString helpHint(const QString& command) {
    return u8("使い方は %1 --help で確かめてください。").arg(command);
}

Parsed parse(const QStringList& arguments, const Syntax& syntax) {
    Parsed parsed;
    // The first mistake is the one told; the rest is still read for --help
    // and --version.
    const auto refuse = [&](const QString& text) {
        // The hint is completed before it is joined on, so a "%1" typed by the user is not
        // replaced by the command.
        if (parsed.error.isEmpty())
            parsed.error = text + helpHint(syntax.command);
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A lone "-" counts as a positional argument, as does everything after "--".
        const bool isOption = !optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1;
        if (!isOption) {
            if (syntax.positionals == Positionals::FirstEndsOptions) {
                parsed.positional = arguments.mid(i);
                break;
            }
            if (syntax.positionals == Positionals::None)
                refuse(u8("余分な引数「%1」があります。").arg(arg));
            else
                parsed.positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            if (!parsed.version)
                parsed.help = true;
            continue;
        }
        if (syntax.version && arg == QLatin1String("--version")) {
            if (!parsed.help)
                parsed.version = true;
            continue;
        }
        // Splits at the first "=", so "--dir=a=b" gives "--dir" and "a=b"; a single-dash argument
        // is looked up whole.
        const qsizetype equals = arg.startsWith(QLatin1String("--")) ? arg.indexOf(QLatin1Char('=')) : -1;
        const QString name = equals < 0 ? arg : arg.left(equals);
        const Option* option = find(syntax.options, name);
        if (!option) {
            refuse(u8("不明なオプション「%1」です。").arg(name));
            continue;
        }
        if (option->valueName.isEmpty()) {
            if (equals >= 0)
                refuse(u8("オプション「%1」は値をとりません。").arg(name));
            else
                parsed.given.append({name, QString()});
            continue;
        }
        QString value;
        if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument whatever it looks like: a directory may be
            // named "--help".
            value = arguments.at(++i);
        } else {
            refuse(u8("オプション「%1」の後に %2 を指定してください。").arg(name, option->valueName));
            continue;
        }
        // Covers both "--dir=" and a separate empty argument, which has already been consumed
        // here.
        if (value.isEmpty() && !option->emptyAllowed) {
            refuse(u8("オプション「%1」の後に %2 を指定してください。").arg(name, option->valueName));
            continue;
        }
        parsed.given.append({name, value});
    }
    return parsed;
}

QStringList argumentsOf(int argc, char** argv) {
    QStringList result;
    for (int i = 1; i < argc; ++i)
        result.append(QString::fromLocal8Bit(argv[i]));
    return result;
}

} // namespace cmdline
