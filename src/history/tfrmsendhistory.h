#pragma once

// "送信履歴": the send history in a window of its own. The rows of every
// source (the send log, and the records of attempts that did not end in a
// page) in one table, a filter that acts as the user types, a date range,
// "送れなかったもの" for the attempts that did not page, the count, a chart
// of the rows shown, and their export as CSV.
//
// The window reads its sources each time it is opened and on "再読込", so
// it shows what the log holds at that moment. It is modeless: the launcher
// and a desktop notice open it (showEntry) while calls go on. Ctrl+F goes
// to the filter, Escape closes.

#include "history/historysources.h"

#include <QDialog>
#include <QList>
#include <QString>

class HistoryChart;
class HistoryModel;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class TfrmSendHistory : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSendHistory(QList<HistorySource> sources, QWidget* parent = nullptr);
    ~TfrmSendHistory() override;

    // Reads every source again; the filter text and "送れなかったもの" stay,
    // the date range becomes the rows' first to last day.
    void reload();
    // Opens the window (reloading it when it was open already) on the row
    // with key: the filter is cleared so the row shows, and it is chosen and
    // scrolled to. An unknown key opens the window on all rows.
    void showEntry(const QString& key);
    // Writes the rows shown to a CSV file the user picks (widgets/dialogs.h
    // AskSaveFileName); a failed write is shown in an エラー box.
    void exportCsv();

    HistoryModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QLineEdit* filterEdit() const { return m_filter; }
    QDateEdit* fromEdit() const { return m_from; }
    QDateEdit* toEdit() const { return m_to; }
    QCheckBox* notPagedCheck() const { return m_notPaged; }
    QLabel* countLabel() const { return m_count; }
    QLabel* statusLabel() const { return m_status; }
    HistoryChart* chart() const { return m_chart; }
    QPushButton* exportButton() const { return m_export; }

private:
    void applyFilter();
    void updateChart();

    QList<HistorySource> m_sources;
    HistoryModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_filter = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QCheckBox* m_notPaged = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_status = nullptr;
    HistoryChart* m_chart = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_reload = nullptr;
    QPushButton* m_close = nullptr;
    bool m_loading = false;
};
