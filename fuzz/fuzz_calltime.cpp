// The timed-call date and time texts on any bytes. A date or time is taken
// exactly when it is digits and separators of the allowed widths naming a
// real day or minute, and then gives those very numbers; a fire time read
// back from its own text is the same moment; a fixed-width column is exactly
// that wide, never cut inside a double-byte character.

#include "fuzzcheck.h"

#include "store/calltime.h"
#include "store/sjis.h"

#include <cstddef>
#include <cstdint>

namespace {

// The numbers of text between separators, each 1 to maxDigits[i] digits;
// empty when text is not of that form.
QList<int> plainFields(QByteArrayView text, char separator, QList<int> maxDigits) {
    const QList<QByteArray> parts = text.toByteArray().split(separator);
    if (parts.size() != maxDigits.size())
        return {};
    QList<int> values;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray& p = parts[i];
        if (p.isEmpty() || p.size() > maxDigits[i])
            return {};
        int v = 0;
        for (const char c : p) {
            if (c < '0' || c > '9')
                return {};
            v = v * 10 + (c - '0');
        }
        values.append(v);
    }
    return values;
}

void checkDate(QByteArrayView text) {
    const std::optional<QDate> date = calltime::parseDate(text);
    const QList<int> f = plainFields(text, '/', {4, 2, 2});
    const bool real = !f.isEmpty() && f[0] >= 1 && QDate::isValid(f[0], f[1], f[2]);
    FUZZ_CHECK(date.has_value() == real);
    if (date)
        FUZZ_CHECK(date->year() == f[0] && date->month() == f[1] && date->day() == f[2]);
}

void checkTime(QByteArrayView text) {
    const std::optional<QTime> time = calltime::parseTime(text);
    const QList<int> f = plainFields(text, ':', {2, 2});
    const bool real = !f.isEmpty() && f[0] <= 23 && f[1] <= 59;
    FUZZ_CHECK(time.has_value() == real);
    if (time)
        FUZZ_CHECK(time->hour() == f[0] && time->minute() == f[1] && time->second() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    checkDate(text);
    checkTime(text);

    // "date TAB time" as an entry keeps them.
    const qsizetype tab = text.indexOf('\t');
    if (tab >= 0) {
        const QByteArrayView d = text.first(tab), t = text.sliced(tab + 1);
        const QDateTime when = calltime::parseSendTime(d, t);
        const auto date = calltime::parseDate(d);
        const auto time = calltime::parseTime(t);
        FUZZ_CHECK(when.isValid() == (date && time));
        if (when.isValid()) {
            FUZZ_CHECK(when.date() == *date);
            FUZZ_CHECK(calltime::toMinute(when) == when);
            FUZZ_CHECK(calltime::parseFireTime(calltime::formatFireTime(when)) == when);
        }
    }

    const QDateTime fire = calltime::parseFireTime(text);
    if (fire.isValid()) {
        FUZZ_CHECK(calltime::parseFireTime(calltime::formatFireTime(fire)) == fire);
        FUZZ_CHECK(calltime::toMinute(fire).time().second() == 0);
    }

    // The first byte is the width, the rest the text.
    if (size > 0) {
        const int width = int(static_cast<signed char>(data[0]));
        const QByteArrayView rest = text.sliced(1);
        const QByteArray column = calltime::fixedWidth(rest, width);
        FUZZ_CHECK(column.size() == std::max(width, 0));
        qsizetype cut = 0; // the longest whole-character prefix that fits
        for (qsizetype i = 0; i < rest.size();) {
            const qsizetype step = sjis::isLeadByte(static_cast<unsigned char>(rest[i])) ? 2 : 1;
            if (i + step > width)
                break;
            i += step;
            cut = std::min(i, rest.size());
        }
        FUZZ_CHECK(column.first(cut) == rest.first(cut));
        for (qsizetype i = cut; i < column.size(); ++i)
            FUZZ_CHECK(column[i] == ' ');
    }
    return 0;
}
