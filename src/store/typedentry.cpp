#include "store/typedentry.h"

#include "store/sjis.h"

QString controlCharacterReason(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\t')
            return QString::fromUtf8("タブは使えません。");
        if (c == u'\r' || c == u'\n')
            return QString::fromUtf8("改行は使えません。");
        // NUL, the 0x1A that ends a data file when it is read, and the other
        // control characters: invisible in a field, and never text a pager,
        // a modem line or a data file could carry.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QString::fromUtf8("制御文字 (U+%1) は使えません。")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    }
    return {};
}

Result<QByteArray> typedText(const QString& text) {
    // A line break or tab in a name would split its send log line, and none
    // of them is anything a pager or a modem line can carry.
    if (const QString reason = controlCharacterReason(text); !reason.isEmpty())
        return Error{Error::Kind::Invalid, reason};
    return sjis::fromUnicode(text);
}

bool pushHistory(std::array<QByteArray, 10>& history, const QByteArray& entry) {
    for (const QByteArray& old : history)
        if (old == entry)
            return false;
    for (std::size_t i = history.size() - 1; i > 0; --i)
        history[i] = history[i - 1];
    history[0] = entry;
    return true;
}

NumberAndName splitNumberName(const QByteArray& text) {
    NumberAndName out;
    qsizetype i = 0;
    // The number: up to the first "[".
    for (; i < text.size(); ++i) {
        const qsizetype len = sjis::charLength(text, i);
        if (len == 1 && text.at(i) == '[')
            break;
        out.number.append(text.constData() + i, len);
        i += len - 1;
    }
    if (i >= text.size())
        return out; // no "[": no name
    // Before that "[", a "]" ends the name scan: "123456]x[y]" has no name.
    for (qsizetype j = 0; j < i; ++j) {
        const qsizetype len = sjis::charLength(text, j);
        if (len == 1 && text.at(j) == ']')
            return out;
        j += len - 1;
    }
    for (++i; i < text.size(); ++i) {
        const qsizetype len = sjis::charLength(text, i);
        if (len == 1 && text.at(i) == ']')
            break;
        if (!(len == 1 && text.at(i) == '['))
            out.name.append(text.constData() + i, len);
        i += len - 1;
    }
    return out;
}

QByteArray numberWithName(const QByteArray& number, const QByteArray& name) {
    return number + '[' + name + ']';
}
