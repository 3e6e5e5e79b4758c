#pragma once

// The chart of the send history: the rows the table shows, counted per day
// over the date range (bars), and the recipients with the most rows.
//
// Painted here rather than with Qt Charts: the chart is two plain bar
// lists, redrawn on every keystroke of the filter, and a painted widget
// costs nothing to rebuild (Qt Charts builds a graphics item per bar and
// axis label), brings no library more to install, and its figures are read
// out to a screen reader as the widget's description.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class HistoryModel;

struct HistoryChartData {
    QDate from;                     // the day of perDay[0]
    QList<int> perDay;              // one count per day from from to the range's end
    QList<QPair<QString, int>> top; // most rows first; ties by name
    int total = 0;                  // rows shown, with or without a readable date
};

// The counts of the rows model shows, over from..to (both included). An
// invalid end is taken from the rows.
HistoryChartData historyChartData(const HistoryModel& model, QDate from, QDate to, int topCount = 5);

class HistoryChart : public QWidget {
    Q_OBJECT

public:
    explicit HistoryChart(QWidget* parent = nullptr);

    void setData(HistoryChartData next);
    const HistoryChartData& chartData() const { return m_data; }
    // The figures as a sentence, also the widget's accessible description.
    QString summary() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintDays(class QPainter& painter, const QRect& area) const;
    void paintTop(class QPainter& painter, const QRect& area) const;

    HistoryChartData m_data;
};
