/*
 * Boils the rows a history model currently shows down to a small value of per-day counts and
 * ranked recipients, then draws that value as two bar lists side by side. historyChartData does
 * the counting and is the one place that reads the model. setData stores the result in the widget,
 * and both the painting and the spoken summary work from that stored copy. A change in the model's
 * rows therefore shows only after the counts are made again and handed to setData.
 */
#include "history/historychart.h"

#include "history/historymodel.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

HistoryChartData historyChartData(const HistoryModel& model, QDate from, QDate to, int topCount) {
    HistoryChartData data;
    data.total = model.shownCount();
    if (!from.isValid())
        from = model.firstDate();
    if (!to.isValid())
        to = model.lastDate();
    QHash<QString, int> perRecipient;
    if (from.isValid() && to.isValid() && from <= to) {
        // perDay gets at least one element whenever from is set here, so an empty perDay means
        // there is no usable range. The painting and the summary test for exactly that.
        data.from = from;
        // A range of decades is not drawn day by day: it stops at ten years.
        const qint64 days = std::min<qint64>(from.daysTo(to) + 1, 3660);
        data.perDay.fill(0, days);
    }
    // The 0 is a mere placeholder: without a valid from, perDay is empty and the loop skips every
    // row before using it.
    const qint64 first = data.from.isValid() ? data.from.toJulianDay() : 0;
    for (int i = 0; i < data.total; ++i) {
        const HistoryRow& row = model.shownRow(i);
        if (!row.recipient.isEmpty())
            ++perRecipient[row.recipient];
        if (!row.when.isValid() || data.perDay.isEmpty())
            continue;
        // Julian day numbers make this a plain subtraction, across month ends too: with from on 30
        // January, a row of 1 February lands in perDay[2].
        const qint64 day = row.when.date().toJulianDay() - first;
        // Rows before from, or past the last day kept, add no bar, yet they have already counted
        // for their recipient and stay in total.
        if (day >= 0 && day < data.perDay.size())
            ++data.perDay[day];
    }
    data.top.reserve(perRecipient.size());
    for (auto it = perRecipient.cbegin(); it != perRecipient.cend(); ++it)
        data.top.append({it.key(), it.value()});
    // The hash hands out its entries in no fixed order, so the tie on names keeps equal counts
    // from changing places between runs.
    const auto more = [](const QPair<QString, int>& a, const QPair<QString, int>& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    // partial_sort must not be given a middle past the end, hence the clipping when there are
    // fewer recipients than topCount. topCount must not be negative.
    const qsizetype keep = std::min<qsizetype>(topCount, data.top.size());
    std::partial_sort(data.top.begin(), data.top.begin() + keep, data.top.end(), more);
    data.top.resize(keep);
    return data;
}

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QString::fromUtf8("グラフ"));
    setFocusPolicy(Qt::TabFocus); // a screen reader reaches the figures by Tab
}

void HistoryChart::setData(HistoryChartData next) {
    m_data = std::move(next);
    // Has to follow the assignment above, since summary() reads m_data.
    setAccessibleDescription(summary());
    update();
}

QString HistoryChart::summary() const {
    QString text = QString::fromUtf8("%1 件").arg(m_data.total);
    if (!m_data.perDay.isEmpty()) {
        // max_element returns the first of equal maxima, so the earliest of several equally busy
        // days is named; its offset from the start is also the number of days after from.
        const auto most = std::max_element(m_data.perDay.cbegin(), m_data.perDay.cend());
        const QDate last = m_data.from.addDays(m_data.perDay.size() - 1);
        text += QString::fromUtf8("、%1～%2")
                    .arg(m_data.from.toString(QStringLiteral("yyyy/MM/dd")),
                         last.toString(QStringLiteral("yyyy/MM/dd")));
        // With all days at zero there is no busiest day to name.
        if (*most > 0)
            text += QString::fromUtf8("、最も多い日 %1 (%2 件)")
                        .arg(m_data.from.addDays(most - m_data.perDay.cbegin())
                                 .toString(QStringLiteral("yyyy/MM/dd")))
                        .arg(*most);
    }
    if (!m_data.top.isEmpty()) {
        QStringList names;
        for (const auto& [name, count] : m_data.top)
            names.append(QString::fromUtf8("%1 %2 件").arg(name).arg(count));
        text += QString::fromUtf8("。送信相手の上位: ") + names.join(QString::fromUtf8("、"));
    }
    return text;
}

QSize HistoryChart::sizeHint() const {
    return {640, fontMetrics().height() * 12};
}

QSize HistoryChart::minimumSizeHint() const {
    return {320, fontMetrics().height() * 9};
}

void HistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int margin = fontMetrics().height() / 2;
    const QRect inner = rect().adjusted(margin, margin, -margin, -margin);
    const int split = inner.left() + inner.width() * 62 / 100;
    paintDays(painter, QRect(inner.topLeft(), QPoint(split - margin, inner.bottom())));
    paintTop(painter, QRect(QPoint(split + margin, inner.top()), inner.bottomRight()));
}

void HistoryChart::paintDays(QPainter& painter, const QRect& area) const {
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    painter.setPen(palette().text().color());
    painter.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("日ごとの件数"));
    if (m_data.perDay.isEmpty())
        return;

    // Days are joined into bars of several days when one each would be
    // thinner than three pixels.
    const int axis = metrics.horizontalAdvance(QStringLiteral("00000")) + 4;
    // One and a half lines are kept above the plot for the heading and as much below for the
    // dates, which makes the three lines taken off the height.
    const QRect plot(area.left() + axis, area.top() + line + line / 2, area.width() - axis,
                     area.height() - 3 * line);
    if (plot.width() < 10 || plot.height() < 10)
        return;
    const qsizetype days = m_data.perDay.size();
    // Rounded up so that bars don't get too thin: 365 days on 400 pixels give (1095 + 399) / 400 =
    // 3 days a bar, and so 122 bars, the last holding only 2 days.
    const qsizetype perBar = std::max<qsizetype>(1, (days * 3 + plot.width() - 1) / plot.width());
    const qsizetype bars = (days + perBar - 1) / perBar;
    QList<int> counts(bars, 0);
    for (qsizetype d = 0; d < days; ++d)
        counts[d / perBar] += m_data.perDay.at(d);
    // At least 1, because the bar heights are divided by it.
    const int most = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));

    painter.setPen(palette().mid().color());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.setPen(palette().text().color());
    painter.drawText(QRect(area.left(), plot.top() - line / 2, axis - 4, line),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(most));
    painter.drawText(QRect(area.left(), plot.bottom() - line / 2, axis - 4, line),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));

    // Kept fractional, with each bar's edges worked out from its index, so rounding doesn't add up
    // along the axis.
    const double width = double(plot.width()) / double(bars);
    const QColor bar = palette().highlight().color();
    for (qsizetype b = 0; b < bars; ++b) {
        if (counts.at(b) == 0)
            continue;
        // A bar with a small count keeps one pixel, so it can't be mistaken for a day without
        // rows.
        const int height = std::max(1, int(double(plot.height()) * counts.at(b) / most));
        const int left = plot.left() + 1 + int(width * double(b));
        // Bars at least four pixels wide give up one for a gap; narrower ones touch.
        const int right = plot.left() + int(width * double(b + 1)) - (width >= 4 ? 1 : 0);
        painter.fillRect(
            QRect(QPoint(left, plot.bottom() - height), QPoint(std::max(left, right), plot.bottom() - 1)),
            bar);
    }

    // The first and the last day under the axis, and one between when it fits.
    const QString format = m_data.from.year() == m_data.from.addDays(days - 1).year()
                               ? QStringLiteral("MM/dd")
                               : QStringLiteral("yy/MM/dd");
    const QRect labels(plot.left(), plot.bottom() + 2, plot.width(), line);
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignTop, m_data.from.toString(format));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, m_data.from.addDays(days - 1).toString(format));
    // The first day of the middle bar: with 122 bars of 3 days, bar 61 starts 183 days after from.
    const QString middle = m_data.from.addDays((bars / 2) * perBar).toString(format);
    if (bars > 2 && plot.width() > 4 * metrics.horizontalAdvance(middle)) {
        const int x = plot.left() + int(width * double(bars / 2));
        const int w = metrics.horizontalAdvance(middle);
        painter.drawText(QRect(x - w / 2, labels.top(), w, line), Qt::AlignCenter, middle);
    }
}

void HistoryChart::paintTop(QPainter& painter, const QRect& area) const {
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    painter.setPen(palette().text().color());
    painter.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("送信相手の上位"));
    if (m_data.top.isEmpty())
        return;
    // Relies on top being sorted with the largest count first.
    const int most = std::max(1, m_data.top.first().second);
    const int countWidth = metrics.horizontalAdvance(QStringLiteral("000000"));
    const int nameWidth =
        std::min(area.width() * 45 / 100, metrics.horizontalAdvance(QString(9, QChar(0x5C71))));
    const int barLeft = area.left() + nameWidth + 6;
    const int barSpace = std::max(1, area.right() - countWidth - 4 - barLeft);
    // Rows share the height left under the heading but are capped at one and a half lines: with
    // 16-pixel lines, 200 pixels and 5 rows, step is 35 and rowHeight 24.
    const int step = std::max(line + 2, (area.height() - line - line / 2) / int(m_data.top.size()));
    const int rowHeight = std::min(step, line * 3 / 2);
    int y = area.top() + line + line / 2;
    const QColor bar = palette().highlight().color();
    for (const auto& [name, count] : m_data.top) {
        // Stops before a row whose text would be cut off; the + 1 is there because QRect's
        // bottom() is the last row inside the rectangle.
        if (y + line > area.bottom() + 1)
            break;
        const QRect row(area.left(), y, area.width(), rowHeight);
        painter.setPen(palette().text().color());
        painter.drawText(QRect(row.left(), row.top(), nameWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(name, Qt::ElideRight, nameWidth));
        // Scaled to the leader, who fills barSpace: 10 against 40 on 200 pixels gives 50.
        const int length = std::max(1, barSpace * count / most);
        painter.fillRect(QRect(barLeft, row.top() + rowHeight / 4, length, rowHeight / 2), bar);
        painter.drawText(QRect(barLeft + length + 4, row.top(), countWidth, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
        y += rowHeight;
    }
}
