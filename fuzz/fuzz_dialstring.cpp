// The dial-string rule on any bytes: a number is accepted exactly when it is
// not empty and every byte is one a modem dials or skips; a refusal names the
// first byte that is not, in words that hold no control character.

#include "fuzzcheck.h"

#include "modem/dialstring.h"

#include <cstddef>
#include <cstdint>

namespace {

bool dialByte(char c) {
    static const QByteArrayView allowed("0123456789*#ABCDabcd,WwPpTt!@-() ");
    return c != '\0' && allowed.contains(c);
}

void checkReadable(const QString& text) {
    FUZZ_CHECK(!text.isEmpty());
    for (const QChar c : text)
        FUZZ_CHECK(c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() <= 0x9F) &&
                   c != QChar::ReplacementCharacter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype firstBad = -1;
    for (qsizetype i = 0; i < text.size() && firstBad < 0; ++i)
        if (!dialByte(text[i]))
            firstBad = i;

    for (qsizetype i = 0; i < text.size(); ++i)
        FUZZ_CHECK(dialstring::isDialChar(text[i]) == dialByte(text[i]));

    qsizetype length = -1;
    FUZZ_CHECK(dialstring::firstBadChar(text, &length) == firstBad);
    FUZZ_CHECK(firstBad < 0 ? length == 0 : (length == 1 || length == 2) && firstBad + length <= text.size());

    const std::optional<dialstring::Fault> number = dialstring::checkNumber(text);
    const std::optional<dialstring::Fault> part = dialstring::checkPart(text, QStringLiteral("X"));
    FUZZ_CHECK(number.has_value() == (text.isEmpty() || firstBad >= 0));
    FUZZ_CHECK(part.has_value() == (firstBad >= 0));
    if (part) {
        FUZZ_CHECK(part->position == firstBad);
        checkReadable(part->character);
        checkReadable(part->reason);
        FUZZ_CHECK(part->message.startsWith(part->reason));
        FUZZ_CHECK(number && number->position == firstBad && number->character == part->character);
    }
    if (text.isEmpty())
        FUZZ_CHECK(number->position == -1 && !number->message.isEmpty());
    return 0;
}
