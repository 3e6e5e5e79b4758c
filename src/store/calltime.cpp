/*
 * Reads and writes the date and time texts of timed calls, and cuts list columns to width. The
 * parsers split the text with fields(), turn each part into a value with number(), then check the
 * ranges. A failure at any step yields an empty optional or an invalid QDateTime, so callers must
 * test the result before using it.
 */
#include "store/calltime.h"

#include "store/sjis.h"

#include <QList>

#include <algorithm>

namespace calltime {

namespace {

// Decimal digits only (no sign, no spaces), at most maxDigits of them.
std::optional<int> number(QByteArrayView text, int maxDigits) {
    // The digit limit, at most 4 in the calls here, also keeps the sum below from overflowing an
    // int.
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The three or two fields of text between separators; empty when the count
// differs.
QList<QByteArrayView> fields(QByteArrayView text, char separator, qsizetype count) {
    // The views point into text, so they are valid only as long as its bytes are.
    QList<QByteArrayView> result;
    qsizetype start = 0;
    // Runs one step past the last character so that the final field is closed too. Empty fields
    // are kept: "2026//5" gives three, and number() then refuses the middle one.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            result.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    if (result.size() != count)
        result.clear();
    return result;
}

} // namespace

std::optional<QDate> parseDate(QByteArrayView text) {
    const QList<QByteArrayView> parts = fields(text, '/', 3);
    if (parts.isEmpty())
        return std::nullopt;
    const auto year = number(parts[0], 4);
    const auto month = number(parts[1], 2);
    const auto day = number(parts[2], 2);
    if (!year || !month || !day || *year < 1)
        return std::nullopt;
    // QDate knows the month lengths and leap years: 2026/2/29 passes the digit checks and is
    // refused here.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTime(QByteArrayView text) {
    const QList<QByteArrayView> parts = fields(text, ':', 2);
    if (parts.isEmpty())
        return std::nullopt;
    const auto hour = number(parts[0], 2);
    const auto minute = number(parts[1], 2);
    if (!hour || !minute || *hour > 23 || *minute > 59)
        return std::nullopt;
    return QTime(*hour, *minute);
}

QDateTime parseSendTime(QByteArrayView date, QByteArrayView time) {
    const auto d = parseDate(date);
    const auto t = parseTime(time);
    if (!d || !t)
        return {};
    return QDateTime(*d, *t);
}

// An invalid time gives an empty text, which parseFireTime() reads back as invalid.
QByteArray formatFireTime(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toLatin1();
}

QDateTime parseFireTime(QByteArrayView text) {
    // Splits at the first space; a second one would land in the hour field, where number() refuses
    // it.
    const qsizetype space = text.indexOf(' ');
    if (space < 0)
        return {};
    const auto date = parseDate(text.first(space));
    const QList<QByteArrayView> parts = fields(text.sliced(space + 1), ':', 3);
    if (!date || parts.isEmpty())
        return {};
    const auto hour = number(parts[0], 2);
    const auto minute = number(parts[1], 2);
    const auto second = number(parts[2], 2);
    if (!hour || !minute || !second)
        return {};
    const QTime clock(*hour, *minute, *second);
    if (!clock.isValid())
        return {};
    return QDateTime(*date, clock);
}

// For display only: without seconds the clock part has two fields, and parseFireTime() wants
// three.
QByteArray shownFireTime(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy/MM/dd HH:mm")).toLatin1();
}

QDateTime toMinute(const QDateTime& time) {
    const QTime clock = time.time();
    return QDateTime(time.date(), QTime(clock.hour(), clock.minute()));
}

QByteArray fixedWidth(QByteArrayView text, int width) {
    qsizetype end = 0;
    while (end < text.size()) {
        // A double-byte character is taken whole or not at all. With width 5 and three such
        // characters, end stops at 4 because the third would reach 6, and one space fills the
        // column.
        const qsizetype step = sjis::isLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + step > width)
            break;
        end += step;
    }
    // A lead byte at the very end of text counts as two and can carry end one past the size.
    end = std::min(end, text.size());
    QByteArray column(text.first(end).data(), end);
    column.append(QByteArray(width - end > 0 ? width - end : 0, ' '));
    return column;
}

} // namespace calltime
