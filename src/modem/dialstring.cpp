/*
 * Decides whether bytes may stand in a dial line and, if not, words the fault for the user.
 * checkNumber refuses an empty number and hands the rest to checkPart, which builds a Fault from
 * the first offender that firstBadChar finds. Nothing is kept between calls.
 */
#include "modem/dialstring.h"

#include "store/sjis.h"

namespace dialstring {

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The character at position as the user can read it in a message: a
// control character would break the message's line or be invisible, and a
// byte that is not Shift-JIS would show as a replacement mark.
QString readable(const QByteArray& text, qsizetype position, qsizetype length) {
    // Where plain char is signed, a byte of 0x80 or more would be negative and pass the
    // control-character test below.
    const auto byte = static_cast<unsigned char>(text.at(position));
    switch (byte) {
    case '\r':
        return u8("改行 (CR)");
    case '\n':
        return u8("改行 (LF)");
    case '\t':
        return u8("タブ");
    default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F)
        return u8("制御文字 ") + QString::asprintf("0x%02X", byte);
    const QString shown = sjis::toUnicode(text.mid(position, length));
    if (shown.contains(QChar::ReplacementCharacter))
        return u8("0x%1 のバイト").arg(QString::fromLatin1(text.mid(position, length).toHex().toUpper()));
    return shown;
}

} // namespace

QString allowedCharacters() {
    return u8("使えるのは 0～9、*、#、A～D、, W P T ! @ と、区切りの - ( ) 空白です。");
}

bool isDialChar(char c) {
    switch (c) {
    case '*':
    case '#':
    case ',':
    case '!':
    case '@':
    case '-':
    case '(':
    case ')':
    case ' ':
        return true;
    default:
        break;
    }
    if (c >= '0' && c <= '9')
        return true;
    // Folds lower case by hand, independent of locale: 'd' becomes 'D' and passes, 'e' becomes 'E'
    // and fails.
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return (upper >= 'A' && upper <= 'D') || upper == 'W' || upper == 'P' || upper == 'T';
}

qsizetype firstBadChar(const QByteArray& text, qsizetype* length) {
    // For "0312;ATZ" this returns 4 with length 1; empty text gives -1.
    for (qsizetype i = 0; i < text.size(); i += sjis::charLength(text, i)) {
        if (!isDialChar(text.at(i))) {
            if (length)
                *length = sjis::charLength(text, i);
            return i;
        }
    }
    if (length)
        *length = 0;
    return -1;
}

std::optional<Fault> checkPart(const QByteArray& text, const QString& what) {
    qsizetype length = 0;
    const qsizetype bad = firstBadChar(text, &length);
    if (bad < 0)
        return std::nullopt;
    Fault fault;
    fault.position = bad;
    fault.character = readable(text, bad, length);
    // Both values go in with one arg call, so a "%2" inside what, which can hold a pager type's
    // name, is not taken as a placeholder.
    fault.reason = u8("%1に使えない文字「%2」があります").arg(what, fault.character);
    fault.message = fault.reason + u8("。") + allowedCharacters();
    return fault;
}

std::optional<Fault> checkNumber(const QByteArray& number) {
    if (number.isEmpty())
        return Fault{-1, QString(), u8("ポケベル番号がありません"), u8("ポケベル番号がありません。")};
    return checkPart(number, u8("ポケベル番号"));
}

} // namespace dialstring
