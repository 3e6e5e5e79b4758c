#include "store/settings.h"

#include "store/registry.h"
#include "store/sjis.h"

#include <array>
#include <variant>

namespace {

using namespace settingskeys;

using Member = std::variant<int Settings::*, bool Settings::*, QByteArray Settings::*, QString Settings::*>;

// One row serves both directions: loading assigns through the member pointer and takes the default
// through the same pointer from a fresh Settings, and saving reads through it. A new scalar
// setting therefore needs a row here, or it is neither loaded nor saved.
struct Field {
    const char16_t* section;
    // The name the value is stored under. Changing the text leaves the value stored so far unread,
    // and the field falls back to its default.
    const char16_t* name;
    // The pointer's type decides how the value is parsed and written. A type outside the four of
    // Member needs its own Reader::read overload and a branch in appendFields.
    Member member;
};

// Every value of the three sections SaveSettings writes, in file order.
const Field kMainFields[] = {
    {kModem, u"UsesCommPort", &Settings::UsesCommPort},
    {kModem, u"UsesCommSpeed", &Settings::UsesCommSpeed},
    {kModem, u"UsesCommLine", &Settings::UsesCommLine},
    {kModem, u"StartAtCommand", &Settings::StartAtCommand},
    {kModem, u"EndAtCommand", &Settings::EndAtCommand},
    {kModem, u"UsesExtension", &Settings::UsesExtension},
    {kModem, u"ExtensionNumber", &Settings::ExtensionNumber},
    {kModem, u"NotDivisionAtCommand", &Settings::NotDivisionAtCommand},
    {kModem, u"SendINS64WaitCommand", &Settings::SendINS64WaitCommand},
    {kModem, u"StopOnModemRefusal", &Settings::StopOnModemRefusal},
    {kWait, u"UsesWaitKind", &Settings::UsesWaitKind},
    {kOption, u"OpenWindow", &Settings::OpenWindow},
    {kOption, u"OpenWindowKind", &Settings::OpenWindowKind},
    {kOption, u"DetailStatus", &Settings::DetailStatus},
    {kOption, u"NormalDetail", &Settings::NormalDetail},
    {kOption, u"EditDetail", &Settings::EditDetail},
    {kOption, u"ContinueDetail", &Settings::ContinueDetail},
    {kOption, u"SameDetail", &Settings::SameDetail},
    {kOption, u"TimeDetail", &Settings::TimeDetail},
    {kOption, u"AfterWindowStatus", &Settings::AfterWindowStatus},
    {kOption, u"NormalAfter", &Settings::NormalAfter},
    {kOption, u"EditAfter", &Settings::EditAfter},
    {kOption, u"ContinueAfter", &Settings::ContinueAfter},
    {kOption, u"SameAfter", &Settings::SameAfter},
    {kOption, u"TimeAfter", &Settings::TimeAfter},
    {kOption, u"AfterDetailStatus", &Settings::AfterDetailStatus},
    {kOption, u"NormalDetailAfter", &Settings::NormalDetailAfter},
    {kOption, u"EditDetailAfter", &Settings::EditDetailAfter},
    {kOption, u"ContinueDetailAfter", &Settings::ContinueDetailAfter},
    {kOption, u"SameDetailAfter", &Settings::SameDetailAfter},
    {kOption, u"TimeDetailAfter", &Settings::TimeDetailAfter},
    {kOption, u"SplushWindowShow", &Settings::SplushWindowShow},
    {kOption, u"OutTransmission", &Settings::OutTransmission},
    {kOption, u"OutTransmissionExec", &Settings::OutTransmissionExec},
    {kOption, u"OutTransmissionName", &Settings::OutTransmissionName},
    {kOption, u"UsesLoginPassword", &Settings::UsesLoginPassword},
    {kOption, u"UsesPassword", &Settings::UsesPassword},
};

// Kept apart from kMainFields because SaveIconSettings writes these alone; LoadSettings reads both
// tables.
const Field kIconFields[] = {
    {kIcon, u"NormalIconIndex", &Settings::NormalIconIndex},
    {kIcon, u"EditIconIndex", &Settings::EditIconIndex},
    {kIcon, u"ContinueIconIndex", &Settings::ContinueIconIndex},
    {kIcon, u"SameIconIndex", &Settings::SameIconIndex},
    {kIcon, u"TimeIconIndex", &Settings::TimeIconIndex},
    {kIcon, u"SetBellIconIndex", &Settings::SetBellIconIndex},
    {kIcon, u"SetModemIconIndex", &Settings::SetModemIconIndex},
    {kIcon, u"SetDialIconIndex", &Settings::SetDialIconIndex},
    {kIcon, u"SetMessageIconIndex", &Settings::SetMessageIconIndex},
    {kIcon, u"SetOptionIconIndex", &Settings::SetOptionIconIndex},
};

// kRoot has no backslash at its end, so one is put between it and the section. Reading and writing
// both build their keys here, which keeps them the same.
QString keyOf(const char16_t* section) {
    return QString::fromUtf16(kRoot) + QLatin1Char('\\') + QString::fromUtf16(section);
}

// Decimal; "0x"/"0X" followed by at least one character is hexadecimal.
std::optional<int> parseNumber(const QString& text) {
    bool ok = false;
    // A bare "0x" is too short for this branch and goes on to the decimal parse, which refuses it.
    if (text.size() > 2 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))) {
        const QStringView digits = QStringView(text).mid(2);
        // Qt's own conversion skips white space around a number, so without this loop a text such
        // as "0x 1F" would pass.
        for (const QChar c : digits) {
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
                return std::nullopt;
        }
        // Eight hex digits fill 32 bits: "0xFFFFFFFF" is -1, as a 32-bit
        // register would read it.
        const qulonglong v = digits.toULongLong(&ok, 16);
        // ok turns false only past 64 bits, so the second test is needed as well: "0x100000000"
        // converts without error, and the cast below would cut it to 0.
        if (!ok || v > 0xFFFFFFFFull)
            return std::nullopt;
        return static_cast<int>(static_cast<quint32>(v));
    }
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Typed lookups for LoadSettings. The type of out picks the read overload, so the loop over the
// field tables needs no switch on types.
class Reader {
public:
    Reader() : m_values(Registry(Hive::CurrentUser).read()) {}

    std::optional<QString> text(const char16_t* section, const QString& name) const {
        return m_values.value(keyOf(section), name);
    }

    void read(const char16_t* section, const QString& name, int& out, int def) const {
        const std::optional<QString> t = text(section, name);
        const std::optional<int> v = t ? parseNumber(*t) : std::nullopt;
        out = v.value_or(def);
    }

    // Any number but 0 is true, so "2" gives true. A word such as "true" is no number and gives
    // the default.
    void read(const char16_t* section, const QString& name, bool& out, bool def) const {
        const std::optional<QString> t = text(section, name);
        const std::optional<int> v = t ? parseNumber(*t) : std::nullopt;
        out = v ? *v != 0 : def;
    }

    // Only a missing value takes the default. A stored empty text is a value and is kept, whereas
    // an empty text for a number does not parse and gives the default.
    void read(const char16_t* section, const QString& name, QString& out, const QString& def) const {
        out = text(section, name).value_or(def);
    }

    // Not const, unlike the other overloads, because a text that cannot be converted adds a
    // warning.
    void read(const char16_t* section, const QString& name, QByteArray& out, const QByteArray& def) {
        const std::optional<QString> t = text(section, name);
        if (!t) {
            out = def;
            return;
        }
        Result<QByteArray> bytes = sjis::fromUnicode(*t);
        if (bytes) {
            out = bytes.value();
            return;
        }
        out = def;
        // The three texts go into one arg() call, which fills all the places in one pass, so a
        // "%1" inside one of them is not taken for a place to fill.
        m_warnings.append(
            QString::fromUtf8(
                "設定「%1」の「%2」はShift-JISで表せない文字を含むため読み込みませんでした。\r%3")
                .arg(QString::fromUtf16(section), name, bytes.error().message));
    }

    QStringList warnings() const { return m_warnings; }

private:
    RegistryView m_values;
    QStringList m_warnings;
};

// Always decimal: a number stored by hand as "0x10" is loaded as 16 and written back as "16".
QString numberText(int v) {
    return QString::number(v);
}

// Adds one value per row of the table, for example the name "UsesCommSpeed" with the text "3" for
// the default speed.
void appendFields(QList<RegistryValue>& out, const Settings& s, const Field* begin, const Field* end) {
    for (const Field* f = begin; f != end; ++f) {
        QString text = std::visit(
            [&s](auto member) -> QString {
                using T = std::remove_cvref_t<decltype(s.*member)>;
                // The branches must be if constexpr: the lambda is compiled once per member type,
                // and a plain if would also have to compile sjis::toUnicode for an int.
                if constexpr (std::is_same_v<T, int>)
                    return numberText(s.*member);
                else if constexpr (std::is_same_v<T, bool>)
                    return s.*member ? QStringLiteral("1") : QStringLiteral("0");
                else if constexpr (std::is_same_v<T, QByteArray>)
                    return sjis::toUnicode(s.*member);
                else
                    return s.*member;
            },
            f->member);
        out.append({keyOf(f->section), QString::fromUtf16(f->name), std::move(text)});
    }
}

// Gives every slot a value, empty ones too, so that an entry emptied in memory also replaces the
// older text in the store. The names count from 0: "Message0" to "Message9".
template <size_t N>
QList<RegistryValue> historyValues(const std::array<QByteArray, N>& history, const char16_t* section,
                                   const QString& prefix) {
    QList<RegistryValue> out;
    for (size_t i = 0; i < N; ++i)
        out.append({keyOf(section), prefix + QString::number(i), sjis::toUnicode(history[i])});
    return out;
}

Status write(const QList<RegistryValue>& values) {
    Registry registry(Hive::CurrentUser);
    return registry.setValues(values);
}

} // namespace

QString PasswordDigest(const QByteArray& password) {
    // Adding the whole filler before the cut gives 8 bytes for any length, so the at() calls below
    // stay in range: "abc" becomes "abcQZKWV", and an empty password becomes the filler itself.
    const QByteArray bytes = (password + QByteArray(digest::kFiller)).left(8);
    std::array<quint16, 8> w{};
    // The byte must be taken as unsigned, since Shift-JIS bytes from 0x80 up would be negative in
    // a signed char and give another product. Only the low 16 bits are kept: "A" in first place is
    // 0x41 * 0x9E37 = 0x282BF7, which leaves 0x2BF7.
    for (size_t i = 0; i < 8; ++i)
        w[i] = static_cast<quint16>(static_cast<unsigned char>(bytes.at(qsizetype(i))) *
                                    digest::kMultipliers[i]);
    // Runs upwards on words already combined, so the last word depends on all eight bytes. Another
    // order would give other digests, and stored passwords would no longer match.
    for (size_t i = 1; i < 8; ++i)
        w[i] ^= w[i - 1];
    QString out;
    // Padding each word to four digits keeps the length at 8 * 4 = 32 even when a word is small.
    for (quint16 v : w)
        out += QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
    return out;
}

QStringList LoadSettings(Settings& settings) {
    const Settings defaults;
    Reader reader;
    auto readFields = [&](const Field* begin, const Field* end) {
        for (const Field* f = begin; f != end; ++f) {
            std::visit(
                [&](auto member) {
                    reader.read(f->section, QString::fromUtf16(f->name), settings.*member, defaults.*member);
                },
                f->member);
        }
    };
    readFields(std::begin(kMainFields), std::end(kMainFields));
    readFields(std::begin(kIconFields), std::end(kIconFields));
    for (size_t i = 0; i < settings.MessageHistory.size(); ++i) {
        reader.read(kMessageHistory, QStringLiteral("Message") + QString::number(i),
                    settings.MessageHistory[i], QByteArray());
    }
    for (size_t i = 0; i < settings.NumberHistory.size(); ++i) {
        reader.read(kNumberHistory, QStringLiteral("TelNumber") + QString::number(i),
                    settings.NumberHistory[i], QByteArray());
    }
    for (size_t i = 0; i < settings.CommDevice.size(); ++i) {
        reader.read(kDevice, QStringLiteral("COM") + QString::number(i + 1), settings.CommDevice[i],
                    defaults.CommDevice[i]);
    }
    QStringList warnings = reader.warnings();
    const struct {
        const char16_t* name;
        const char* what;
        QByteArray Settings::*member;
    } commands[] = {{u"StartAtCommand", "開始時ATコマンド", &Settings::StartAtCommand},
                    {u"EndAtCommand", "終了時ATコマンド", &Settings::EndAtCommand}};
    for (const auto& command : commands) {
        QByteArray& value = settings.*command.member;
        if (const std::optional<QString> fault = atCommandFault(value, QString::fromUtf8(command.what))) {
            warnings.append(QString::fromUtf8("設定「%1」の「%2」は使えないため、既定値を使います。\r%3")
                                .arg(QString::fromUtf16(kModem), QString::fromUtf16(command.name), *fault));
            value = defaults.*command.member;
        }
    }
    return warnings;
}

std::optional<QString> atCommandFault(const QByteArray& command, const QString& what) {
    for (qsizetype i = 0; i < command.size(); ++i) {
        const auto byte = static_cast<unsigned char>(command.at(i));
        if (byte >= 0x20 && byte != 0x7F)
            continue;
        const QString name = byte == '\r'   ? QString::fromUtf8("改行 (CR)")
                             : byte == '\n' ? QString::fromUtf8("改行 (LF)")
                             : byte == '\t'
                                 ? QString::fromUtf8("タブ")
                                 : QString::fromUtf8("制御文字 ") + QString::asprintf("0x%02X", byte);
        return QString::fromUtf8(
                   "%1に%2は使えません（そこで行が終わり、残りが別のコマンドとして送られます）。")
            .arg(what, name);
    }
    if (command.contains("+++"))
        return QString::fromUtf8("%1に「+++」は使えません（モデムが通話を離れてコマンドモードに戻ります）。")
            .arg(what);
    return std::nullopt;
}

Status SaveSettings(const Settings& settings) {
    QList<RegistryValue> values;
    appendFields(values, settings, std::begin(kMainFields), std::end(kMainFields));
    return write(values);
}

Status SaveIconSettings(const Settings& settings) {
    QList<RegistryValue> values;
    appendFields(values, settings, std::begin(kIconFields), std::end(kIconFields));
    return write(values);
}

Status SaveMessageHistory(const Settings& settings) {
    return write(historyValues(settings.MessageHistory, kMessageHistory, QStringLiteral("Message")));
}

Status SaveNumberHistory(const Settings& settings) {
    return write(historyValues(settings.NumberHistory, kNumberHistory, QStringLiteral("TelNumber")));
}

// Stores CommDevice as it stands; a device path that commDevicePath takes from the environment is
// not written.
Status SaveDeviceSettings(const Settings& settings) {
    QList<RegistryValue> values;
    for (size_t i = 0; i < settings.CommDevice.size(); ++i)
        values.append(
            {keyOf(kDevice), QStringLiteral("COM") + QString::number(i + 1), settings.CommDevice[i]});
    return write(values);
}

QString commDevicePath(const Settings& settings, int portIndex) {
    // The size is cast to int so that the comparison is signed, like portIndex.
    if (portIndex < 0 || portIndex >= int(settings.CommDevice.size()))
        return QString();
    // Looked up at each call, so it takes effect without loading the settings again. Index 0 reads
    // ZELQA_COM1.
    const QString fromEnv =
        qEnvironmentVariable(("ZELQA_COM" + QByteArray::number(portIndex + 1)).constData());
    if (!fromEnv.isEmpty())
        return fromEnv;
    return settings.CommDevice[size_t(portIndex)];
}
