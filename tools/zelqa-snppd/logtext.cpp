/*
 * Rewrites text one UTF-16 unit at a time, and reduces a secret to a count of its characters.
 */
#include "logtext.h"

#include "store/sjis.h"

namespace {

// Directional marks, embeddings with overrides, and isolates; these all lie below U+10000, so
// testing single UTF-16 units suffices.
bool reorders(char16_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString hex(char16_t c, int width) {
    return QString::number(unsigned(c), 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

} // namespace

namespace logtext {

QString escaped(const QString& text, bool keepNewlines) {
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Tested first, since LF is below 0x20 and would otherwise become \x0A.
        if (c == u'\n' && keepNewlines)
            result.append(ch);
        else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f))
            result.append(QLatin1String("\\x") + hex(c, 2));
        else if (reorders(c))
            result.append(QLatin1String("\\u") + hex(c, 4));
        else
            result.append(ch);
    }
    return result;
}

QByteArray masked(const QByteArray& secret) {
    QByteArray stars;
    // Steps by whole characters, so a two-byte one adds a single star.
    for (qsizetype i = 0; i < secret.size(); i += sjis::charLength(secret, i))
        stars.append('*');
    return stars;
}

} // namespace logtext
