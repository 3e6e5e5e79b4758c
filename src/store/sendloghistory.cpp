#include "store/sendloghistory.h"

#include "store/sendlog.h"
#include "store/sjis.h"
#include "store/textfile.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

constexpr qsizetype kNameWidth = 17;
constexpr qsizetype kNumberWidth = 15;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

int twoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// A character a pager number may hold: digits and what dial strings add.
bool isNumberChar(char c) {
    return isDigit(c) || c == '*' || c == '#' || c == '-' || c == '+' || c == '(' || c == ')' || c == ',';
}

bool isNumberWord(QByteArrayView word) {
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), isNumberChar) &&
           std::any_of(word.begin(), word.end(), isDigit);
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// What one reading of a log keeps so that 100,000 lines read fast: the
// texts already decoded (recipients and stored messages come back line
// after line; equal texts then also share one string), and the local
// time's offset from UTC per hour (turning a local date and time into a
// moment asks the C library, which looks at the time zone file each time;
// a row's time then carries that offset rather than Qt::LocalTime).
class Reader {
public:
    // Shown as the log module would show it; plain ASCII (numbers, most
    // messages of old pagers) skips the code-page converter.
    QString decoded(QByteArrayView bytes) {
        if (bytes.isEmpty())
            return {};
        const std::string_view key(bytes.data(), std::size_t(bytes.size()));
        if (const auto it = m_texts.find(key); it != m_texts.end())
            return it->second;
        QString text = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; })
                           ? QString::fromLatin1(bytes.data(), bytes.size())
                           : sjis::toUnicode(bytes.toByteArray());
        if (m_texts.size() < kMaxTexts)
            m_texts.emplace(key, text);
        return text;
    }

    QDateTime localTime(QDate date, QTime time) {
        const qint64 hour = date.toJulianDay() * 24 + time.hour();
        auto it = m_offsets.find(hour);
        if (it == m_offsets.end())
            it = m_offsets.emplace(hour, QDateTime(date, QTime(time.hour(), 0)).offsetFromUtc()).first;
        // The local date and time with the offset they have: the same
        // moment and the same wall-clock reading as a Qt::LocalTime one,
        // without the C library's conversion on every use.
        return QDateTime(date, time, Qt::OffsetFromUTC, it->second);
    }

private:
    static constexpr std::size_t kMaxTexts = 20000;
    // Keys point into the log's bytes, which outlive the reading.
    std::unordered_map<std::string_view, QString> m_texts;
    std::unordered_map<qint64, int> m_offsets;
};

// "yy/MM/dd" at the start of text.
QDate readDate(QByteArrayView text) {
    if (text.size() < 8)
        return {};
    const char* p = text.data();
    if (!isDigit(p[0]) || !isDigit(p[1]) || p[2] != '/' || !isDigit(p[3]) || !isDigit(p[4]) || p[5] != '/' ||
        !isDigit(p[6]) || !isDigit(p[7]) || (text.size() > 8 && !isBlank(p[8])))
        return {};
    const int yy = twoDigits(p);
    return QDate(yy >= 70 ? 1900 + yy : 2000 + yy, twoDigits(p + 3), twoDigits(p + 6));
}

// "HH:mm:ss" (or "H:mm:ss") at the start of text; length gets its bytes.
QTime readTime(QByteArrayView text, qsizetype* length) {
    const qsizetype h = text.size() >= 2 && isDigit(text[0]) && isDigit(text[1]) ? 2 : 1;
    if (text.size() < h + 6 || !isDigit(text[0]))
        return {};
    const char* p = text.data() + h;
    if (p[0] != ':' || !isDigit(p[1]) || !isDigit(p[2]) || p[3] != ':' || !isDigit(p[4]) || !isDigit(p[5]) ||
        (text.size() > h + 6 && !isBlank(p[6])))
        return {};
    *length = h + 6;
    const int hour = h == 2 ? twoDigits(text.data()) : text[0] - '0';
    return QTime(hour, twoDigits(p + 1), twoDigits(p + 4));
}

// The bytes of text up to limit, without splitting a double-byte character;
// -1 when the character at limit - 1 is the first half of one.
qsizetype wholeCharsUpTo(QByteArrayView text, qsizetype limit) {
    qsizetype i = 0;
    while (i < limit && i < text.size())
        i += sjis::isLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    return i == limit || i >= text.size() ? std::min(i, text.size()) : -1;
}

struct Fields {
    QByteArrayView name;
    QByteArrayView number;
    QByteArrayView message;
};

// The recipient, number and message of a line in the log's own columns
// (after the time and its space); false when the columns do not fit.
bool readColumns(QByteArrayView body, Fields* fields) {
    if (body.isEmpty() || isBlank(body.front()))
        return false;
    if (body.size() <= kNameWidth) {
        fields->name = trimmed(body);
        return true;
    }
    if (wholeCharsUpTo(body, kNameWidth) != kNameWidth)
        return false;
    const QByteArrayView column = body.sliced(kNameWidth, std::min(kNumberWidth, body.size() - kNameWidth));
    // The writer pads after the number, never before it.
    const QByteArrayView number = trimmed(column);
    if (!isNumberWord(number) || column.front() != number.front())
        return false;
    if (number.size() < column.size() && !std::all_of(column.begin() + number.size(), column.end(), isBlank))
        return false;
    fields->name = trimmed(body.first(kNameWidth));
    fields->number = number;
    fields->message =
        body.size() > kNameWidth + kNumberWidth ? body.sliced(kNameWidth + kNumberWidth) : QByteArrayView();
    return true;
}

// The same read by words: the recipient runs up to the first word that is
// a number, the message is what follows that word.
Fields readWords(QByteArrayView rest) {
    Fields fields;
    rest = trimmed(rest);
    const char* const end = rest.data() + rest.size();
    for (const char* p = rest.data(); p < end;) {
        while (p < end && isBlank(*p))
            ++p;
        // A recipient wider than its column runs straight into the number:
        // the digits after its last Japanese character start the number.
        const char* wordEnd = p;
        const char* afterWide = p;
        while (wordEnd < end && !isBlank(*wordEnd)) {
            const auto byte = static_cast<unsigned char>(*wordEnd);
            wordEnd += sjis::isLeadByte(byte) && wordEnd + 1 < end ? 2 : 1;
            if (byte >= 0x80)
                afterWide = wordEnd;
        }
        const QByteArrayView word(p, wordEnd - p);
        const QByteArrayView tail(afterWide, wordEnd - afterWide);
        const char* number = isNumberWord(word)                    ? p
                             : afterWide > p && isNumberWord(tail) ? afterWide
                                                                   : nullptr;
        if (number) {
            fields.name = trimmed(QByteArrayView(rest.data(), number - rest.data()));
            fields.number = QByteArrayView(number, wordEnd - number);
            const char* message = wordEnd;
            while (message < end && isBlank(*message))
                ++message;
            fields.message = QByteArrayView(message, end - message);
            return fields;
        }
        p = wordEnd;
    }
    fields.name = rest;
    return fields;
}

bool isHeader(QByteArrayView line) {
    static const QByteArray header1 = sendLogHeaderLine1();
    static const QByteArray dated = sjis::fromUnicodeLiteral(QString::fromUtf8("送信日"));
    static const QByteArray message = sjis::fromUnicodeLiteral(QString::fromUtf8("送信メッセージ"));
    const QByteArrayView text = trimmed(line);
    if (text.isEmpty())
        return false;
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return c == '-' || c == '+' || c == '=' || c == ' '; }))
        return true;
    // The first header line, whole or cut short.
    if (trimmed(header1).startsWith(text))
        return true;
    return !isDigit(text.front()) && text.indexOf(dated) >= 0 && text.indexOf(message) >= 0;
}

HistoryRow readLine(Reader& reader, QByteArrayView line, qsizetype lineNumber) {
    HistoryRow row;
    row.key = QStringLiteral("log:%1").arg(lineNumber);
    const QByteArrayView text = trimmed(line);
    const QDate date = readDate(text);
    if (!date.isValid()) {
        row.message = reader.decoded(line);
        return row;
    }
    QByteArrayView rest = text.sliced(std::min<qsizetype>(8, text.size()));
    // The time, one space after the date in the log's own columns.
    const bool ownSpacing = line.size() > 9 && line[8] == ' ' && !isBlank(line[9]);
    qsizetype skipped = 0;
    while (skipped < rest.size() && isBlank(rest[skipped]))
        ++skipped;
    qsizetype timeLength = 0;
    const QTime time = readTime(rest.sliced(skipped), &timeLength);
    row.when = reader.localTime(date, time.isValid() ? time : QTime(0, 0));
    if (!time.isValid()) {
        row.message = reader.decoded(trimmed(rest));
        return row;
    }
    rest = rest.sliced(skipped + timeLength);
    Fields fields;
    const bool columns = ownSpacing && skipped == 1 && !rest.isEmpty() && rest[0] == ' ' &&
                         readColumns(rest.sliced(1), &fields);
    if (!columns)
        fields = readWords(rest);
    row.recipient = reader.decoded(fields.name);
    row.number = reader.decoded(fields.number);
    row.message = reader.decoded(fields.message);
    return row;
}

} // namespace

HistoryRows parseSendLogHistory(QByteArrayView bytes) {
    const QByteArrayView text = textfile::beforeEndMark(bytes);
    HistoryRows rows;
    rows.reserve(textfile::lineCountHint(text));
    qsizetype lineNumber = 0;
    Reader reader;
    textfile::forEachLine(text, [&](QByteArrayView line) {
        ++lineNumber;
        if (trimmed(line).isEmpty() || isHeader(line))
            return;
        rows.append(readLine(reader, line, lineNumber));
    });
    return rows;
}

Result<HistoryRows> readSendLogHistory(const QString& path) {
    Result<QByteArray> bytes = textfile::read(path);
    if (!bytes) {
        if (bytes.error().kind == Error::Kind::NotFound)
            return HistoryRows{};
        return bytes.error();
    }
    return parseSendLogHistory(bytes.value());
}
