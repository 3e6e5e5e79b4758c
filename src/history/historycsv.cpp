#include "history/historycsv.h"

#include "history/historymodel.h"

#include <QStringList>

namespace {

// A text that a spreadsheet would run as a formula ("=HYPERLINK(...)",
// "@SUM(...)", "-2+3"): messages and names can come from outside (the
// gateway's clients page anybody), so such a text is written with a quote
// mark in front, which spreadsheets show as text and do not keep.
QString guarded(const QString& value) {
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
        first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
        return QLatin1Char('\'') + value;
    return value;
}

QString field(const QString& value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString outcomeName(HistoryRow::Outcome outcome) {
    HistoryRow row;
    row.outcome = outcome;
    return HistoryModel::outcomeText(row);
}

} // namespace

QByteArray historyCsv(const HistoryModel& model) {
    QString text;
    text.reserve(qsizetype(model.shownCount()) * 64);
    const QStringList header{QString::fromUtf8("送信日時"), QString::fromUtf8("送信相手"),
                             QString::fromUtf8("ベル番号"), QString::fromUtf8("送信メッセージ"),
                             QString::fromUtf8("結果"),     QString::fromUtf8("理由")};
    text += header.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (int i = 0; i < model.shownCount(); ++i) {
        const HistoryRow& row = model.shownRow(i);
        text +=
            field(row.when.isValid() ? row.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
        text += QLatin1Char(',') + field(guarded(row.recipient));
        text += QLatin1Char(',') + field(row.number);
        text += QLatin1Char(',') + field(guarded(row.message));
        text += QLatin1Char(',') + field(outcomeName(row.outcome));
        text += QLatin1Char(',') + field(guarded(row.reason));
        text += QLatin1String("\r\n");
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}
