#include "store/sjis.h"

#include <QStringDecoder>
#include <QStringEncoder>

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

} // namespace

qsizetype charLength(const QByteArray& text, qsizetype i) {
    if (isLeadByte(static_cast<unsigned char>(text.at(i))) && i + 1 < text.size())
        return 2;
    return 1;
}

QString toUnicode(const QByteArray& bytes) {
    // The converter holds a trailing lead byte back as state and reports a
    // broken character as U+001A; both become U+FFFD on screen. 0x1A never
    // occurs in working data (it ends a data file).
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

Result<QByteArray> fromUnicode(const QString& text) {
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

QByteArray fromUnicodeLiteral(const QString& text) {
    Result<QByteArray> r = fromUnicode(text);
    Q_ASSERT(r.ok());
    return r.ok() ? r.value() : QByteArray();
}

} // namespace sjis
