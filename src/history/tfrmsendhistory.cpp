#include "history/tfrmsendhistory.h"

#include "history/historychart.h"
#include "history/historycsv.h"
#include "history/historymodel.h"
#include "store/textfile.h"
#include "widgets/dialogs.h"
#include "widgets/messagebox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

template <class W> W* named(W* widget, const char* objectName, const char* accessibleName) {
    widget->setObjectName(QLatin1String(objectName));
    widget->setAccessibleName(u8(accessibleName));
    return widget;
}

QLabel* caption(const char* text, QWidget* buddy) {
    auto* label = new QLabel(u8(text));
    label->setBuddy(buddy);
    return label;
}

} // namespace

TfrmSendHistory::TfrmSendHistory(QList<HistorySource> sources, QWidget* parent)
    : QDialog(parent), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("frmSendHistory"));
    setWindowTitle(u8("送信履歴"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    m_model = new HistoryModel(this);

    m_filter = named(new QLineEdit, "FilterEdit", "絞り込み");
    m_filter->setPlaceholderText(u8("送信相手・ベル番号・メッセージ"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setMinimumWidth(m_filter->fontMetrics().horizontalAdvance(QString(14, QChar(0x5C71))));
    m_from = named(new QDateEdit, "FromDate", "期間の始め");
    m_to = named(new QDateEdit, "ToDate", "期間の終わり");
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    m_notPaged = named(new QCheckBox(u8("送れなかったもの(&U)")), "NotPagedCheck", "送れなかったもの");
    m_count = named(new QLabel, "CountLabel", "件数");
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(u8("0000000 件")));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* filters = new QHBoxLayout;
    filters->addWidget(caption("絞り込み(&F):", m_filter));
    filters->addWidget(m_filter, 1);
    filters->addSpacing(8);
    filters->addWidget(caption("期間(&D):", m_from));
    filters->addWidget(m_from);
    filters->addWidget(caption("～", m_to));
    filters->addWidget(m_to);
    filters->addSpacing(8);
    filters->addWidget(m_notPaged);
    filters->addSpacing(8);
    filters->addWidget(m_count);

    m_table = named(new QTableView, "HistoryTable", "送信履歴の一覧");
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false); // Tab leaves the table; the arrows move between cells
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    // Fixed row heights: the view never measures 100,000 rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    QHeaderView* header = m_table->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSortIndicator(HistoryModel::When, Qt::AscendingOrder);
    const QFontMetrics metrics = m_table->fontMetrics();
    const int pad = 16;
    header->resizeSection(HistoryModel::When,
                          metrics.horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + pad);
    header->resizeSection(HistoryModel::Recipient,
                          metrics.horizontalAdvance(QString(10, QChar(0x5C71))) + pad);
    header->resizeSection(HistoryModel::Number,
                          metrics.horizontalAdvance(QStringLiteral("000000000000000")) + pad);
    header->resizeSection(HistoryModel::Outcome,
                          metrics.horizontalAdvance(u8("送信できず: 話し中です")) + pad);
    // Eight rows and the header at the least, beside the chart.
    m_table->setMinimumHeight(m_table->verticalHeader()->defaultSectionSize() * 8 +
                              header->sizeHint().height() + 4);
    m_table->setSortingEnabled(true);

    m_chart = new HistoryChart;
    m_chart->setObjectName(QStringLiteral("HistoryChart"));

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("HistorySplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_table);
    splitter->addWidget(m_chart);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    m_status = named(new QLabel, "StatusLabel", "状態");
    m_status->setWordWrap(true);
    m_status->hide();

    m_export = named(new QPushButton(u8("CSVに書き出す(&E)...")), "ExportButton", "CSVに書き出す");
    m_reload = named(new QPushButton(u8("再読込(&R)")), "ReloadButton", "再読込");
    m_close = named(new QPushButton(u8("閉じる")), "CloseButton", "閉じる");
    m_close->setAutoDefault(false);
    m_export->setAutoDefault(false);
    m_reload->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_export);
    buttons->addWidget(m_reload);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_filter, &QLineEdit::textChanged, this, &TfrmSendHistory::applyFilter);
    connect(m_from, &QDateEdit::dateChanged, this, &TfrmSendHistory::applyFilter);
    connect(m_to, &QDateEdit::dateChanged, this, &TfrmSendHistory::applyFilter);
    connect(m_notPaged, &QCheckBox::toggled, this, &TfrmSendHistory::applyFilter);
    connect(m_export, &QPushButton::clicked, this, &TfrmSendHistory::exportCsv);
    connect(m_reload, &QPushButton::clicked, this, &TfrmSendHistory::reload);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });

    resize(920, 620);
    onEachOpening(this, [this] {
        reload();
        m_filter->setFocus(Qt::OtherFocusReason);
    });
}

TfrmSendHistory::~TfrmSendHistory() = default;

void TfrmSendHistory::reload() {
    HistoryRows rows;
    QStringList problems;
    for (const HistorySource& source : m_sources) {
        Result<HistoryRows> part = source();
        if (part)
            rows.append(std::move(part).value());
        else
            problems.append(part.error().message);
    }
    m_model->setRows(std::move(rows));
    m_status->setText(problems.join(QLatin1Char('\n')));
    m_status->setVisible(!problems.isEmpty());

    const QDate today = QDate::currentDate();
    const QDate first = m_model->firstDate().isValid() ? m_model->firstDate() : today;
    const QDate last = m_model->lastDate().isValid() ? m_model->lastDate() : today;
    m_loading = true;
    m_from->setDate(first);
    m_to->setDate(last);
    m_loading = false;
    applyFilter();
}

void TfrmSendHistory::showEntry(const QString& key) {
    if (isVisible())
        reload();
    else
        show(); // opening reloads
    m_loading = true;
    m_filter->clear();
    m_notPaged->setChecked(false);
    if (m_model->firstDate().isValid()) {
        m_from->setDate(m_model->firstDate());
        m_to->setDate(m_model->lastDate());
    }
    m_loading = false;
    applyFilter();
    if (const int position = key.isEmpty() ? -1 : m_model->positionOf(key); position >= 0) {
        const QModelIndex index = m_model->index(position, HistoryModel::When);
        m_table->setCurrentIndex(index);
        m_table->selectionModel()->select(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_table->scrollTo(index, QAbstractItemView::PositionAtCenter);
        m_table->setFocus(Qt::OtherFocusReason);
    }
    raise();
    activateWindow();
}

void TfrmSendHistory::exportCsv() {
    QString path = AskSaveFileName(this, u8("CSVに書き出す"), QDir::homePath() + u8("/送信履歴.csv"),
                                   u8("CSV (*.csv);;すべて (*)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    const Status status = textfile::writeAtomically(path, historyCsv(*m_model));
    if (!status) {
        ShowMessage(BoxKind::Error, status.error().message);
        return;
    }
    m_status->setText(
        u8("%1 件を「%2」に書き出しました。").arg(m_model->shownCount()).arg(QDir::toNativeSeparators(path)));
    m_status->show();
}

void TfrmSendHistory::applyFilter() {
    if (m_loading)
        return;
    HistoryFilter filter;
    filter.text = m_filter->text();
    filter.from = m_from->date();
    filter.to = m_to->date();
    filter.notPagedOnly = m_notPaged->isChecked();
    m_model->setFilter(filter);
    setPanelValue(m_count, u8("%1 件").arg(m_model->shownCount()));
    updateChart();
}

void TfrmSendHistory::updateChart() {
    m_chart->setData(historyChartData(*m_model, m_from->date(), m_to->date()));
}
