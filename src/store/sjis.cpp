#include "store/sjis.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace sjis {

namespace {

constexpr const char* kCodec = "windows-31j";

// Unicode characters that Linux input methods produce where Windows uses a
// neighbouring code point for the same Shift-JIS character.
struct Spelling {
    char16_t unicode;
    char16_t sameAs;
};
constexpr Spelling kSpellings[] = {
    {0x00A5, 0x005C}, // YEN SIGN -> the code page's 0x5C, shown as a yen sign
    {0x203E, 0x007E}, // OVERLINE -> 0x7E
    {0x301C, 0xFF5E}, // WAVE DASH
    {0x2016, 0x2225}, // DOUBLE VERTICAL LINE
    {0x2212, 0xFF0D}, // MINUS SIGN
    {0x00A2, 0xFFE0}, // CENT SIGN
    {0x00A3, 0xFFE1}, // POUND SIGN
    {0x00AC, 0xFFE2}, // NOT SIGN
    {0x2014, 0x2015}, // EM DASH
};

QString normalised(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        for (const Spelling& s : kSpellings) {
            if (c.unicode() == s.unicode) {
                c = QChar(s.sameAs);
                break;
            }
        }
    }
    return out;
}

// Opening a converter loads ICU's code-page tables, which costs many times
// more than decoding a table cell (listing 100,000 users decodes 400,000 of
// them); each thread keeps one decoder and clears its state before every use,
// so no call sees what the last one left. The encoder is opened per call: it
// runs on what the user typed, and its error flag survives a reset.
QStringDecoder& decoder() {
    thread_local QStringDecoder d(kCodec, QStringConverter::Flag::Stateless);
    d.resetState();
    return d;
}

// The converter's table for this code page swaps three control characters
// (0x1A reads as U+001C, 0x1C as U+007F and 0x7F as U+001A, and back), so a
// control character in a setting would come back as another one, or as a
// broken character. They are converted here as themselves, as Windows does.
// None of them is ever the second byte of a double-byte character, so a text
// can be cut at them.
constexpr bool isSwappedControl(char16_t c) {
    return c == 0x1A || c == 0x1C || c == 0x7F;
}

QString decodeRun(const QByteArray& bytes);
Result<QByteArray> encodeRun(const QString& text);

} // namespace

qsizetype charLength(const QByteArray& text, qsizetype i) {
    if (isLeadByte(static_cast<unsigned char>(text.at(i))) && i + 1 < text.size())
        return 2;
    return 1;
}

QString toUnicode(const QByteArray& bytes) {
    const auto swapped = [](char c) { return isSwappedControl(static_cast<unsigned char>(c)); };
    if (std::none_of(bytes.begin(), bytes.end(), swapped))
        return decodeRun(bytes);
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (swapped(bytes.at(i))) {
            out += decodeRun(bytes.sliced(start, i - start));
            out += QChar(char16_t(static_cast<unsigned char>(bytes.at(i))));
            start = i + 1;
        }
    }
    out += decodeRun(bytes.sliced(start));
    return out;
}

Result<QByteArray> fromUnicode(const QString& text) {
    const auto swapped = [](QChar c) { return isSwappedControl(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), swapped))
        return encodeRun(text);
    QByteArray out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !swapped(text.at(i)))
            continue;
        const Result<QByteArray> run = encodeRun(text.mid(start, i - start));
        if (!run.ok())
            return run.error();
        out += run.value();
        if (i < text.size())
            out += static_cast<char>(text.at(i).unicode());
        start = i + 1;
    }
    return out;
}

namespace {

QString decodeRun(const QByteArray& bytes) {
    // The converter holds a trailing lead byte back as state and reports a
    // broken character as U+001A; both become U+FFFD on screen. A run holds
    // none of the swapped controls, so a U+001A here is always a broken
    // character.
    QString out = decoder().decode(bytes);
    out.replace(QChar(0x1A), QChar(QChar::ReplacementCharacter));
    // A lead byte that ends the text has no second byte: the decoder drops it.
    if (bytes.isEmpty() || !isLeadByte(static_cast<unsigned char>(bytes.back())))
        return out;
    bool danglingLead = false;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype len = charLength(bytes, i);
        danglingLead = len == 1 && isLeadByte(static_cast<unsigned char>(bytes.at(i)));
        i += len;
    }
    if (danglingLead)
        out.append(QChar(QChar::ReplacementCharacter));
    return out;
}

Result<QByteArray> encodeRun(const QString& text) {
    const QString source = normalised(text);
    QStringEncoder encoder(kCodec, QStringConverter::Flag::Stateless);
    QByteArray out = encoder.encode(source);
    if (!encoder.hasError())
        return out;

    // Name the first character that cannot be held, so the user knows what to change.
    for (qsizetype i = 0; i < source.size(); ++i) {
        const qsizetype len = source.at(i).isHighSurrogate() && i + 1 < source.size() ? 2 : 1;
        const QString one = source.mid(i, len);
        QStringEncoder single(kCodec, QStringConverter::Flag::Stateless);
        const QByteArray probe = single.encode(one);
        Q_UNUSED(probe);
        if (single.hasError()) {
            return Error{
                Error::Kind::Invalid,
                QString::fromUtf8("「%1」はShift-JISで表せない文字のため使えません。").arg(text.mid(i, len))};
        }
        i += len - 1;
    }
    return Error{Error::Kind::Invalid, QString::fromUtf8("Shift-JISで表せない文字が含まれています。")};
}

} // namespace

QByteArray fromUnicodeLiteral(const QString& text) {
    Result<QByteArray> r = fromUnicode(text);
    Q_ASSERT(r.ok());
    return r.ok() ? r.value() : QByteArray();
}

} // namespace sjis
