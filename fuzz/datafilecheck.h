#pragma once

// The checks every data-file target runs on one input:
// - the loaded table has columns of equal length (and, per row, one entry of
//   each per-row list, the two lists of a pair table equally long);
// - every cell is what a plain reading of the line gives (the model below,
//   written out without the loader's shortcuts);
// - no cell holds a value the saver refuses, so whatever loads can be saved;
// - the saved bytes load to the same table, and saving that again writes the
//   same bytes (for BELL.ZDF, whose passwords are sealed afresh on every save,
//   the second save is compared after loading it).

#include "fuzzcheck.h"

#include "store/fileformat.h"
#include "store/formatio.h"
#include "store/result.h"
#include "store/textfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace fuzz {

template <class Table> struct DataFile {
    const fileformat::FileFormat<Table>& format;
    void (*parse)(Table&, QByteArrayView);
    Result<QByteArray> (*save)(const Table&);
    bool skipBlank = false;   // blank lines are no rows (timed-call lists)
    bool stableResave = true; // saving a reloaded table gives the same bytes
    bool parseAppends = true; // parse adds to the rows already there
};

// The columns of one line as the format describes them.
struct ModelRow {
    QList<QByteArray> fixed;
    QList<QByteArray> first;  // codes, or members
    QList<QByteArray> second; // texts of the pairs
};

template <class Table>
ModelRow modelRow(const fileformat::FileFormat<Table>& format, const QByteArray& line) {
    using fileformat::Lists;
    const qsizetype n = format.columns.size();
    const QList<QByteArray> fields = line.split('\t');
    ModelRow row;
    if (format.lists == Lists::None) {
        for (qsizetype i = 0; i < n; ++i)
            row.fixed.append(i < fields.size() ? fields[i] : QByteArray());
        if (fields.size() > n)
            row.fixed.last() = fields.last();
        return row;
    }
    for (qsizetype i = 0; i < n; ++i)
        row.fixed.append(i < fields.size() ? fields[i] : QByteArray());
    const QList<QByteArray> entries = fields.size() > n + 1 ? fields.mid(n + 1) : QList<QByteArray>();
    if (format.lists == Lists::Members) {
        row.first = entries;
        return row;
    }
    if (entries.size() == 1 && entries[0].isEmpty())
        return row; // "ID TAB name TAB 0 TAB": no pairs
    for (qsizetype k = 0; k < entries.size(); ++k)
        (k % 2 == 0 ? row.first : row.second).append(entries[k]);
    if (row.first.size() > row.second.size())
        row.second.append(QByteArray());
    return row;
}

inline bool plainCell(QByteArrayView v) {
    return textfile::isPlainField(v) && !v.contains('\x1A');
}

template <class Table> void checkShape(const fileformat::FileFormat<Table>& format, const Table& table) {
    const qsizetype rows = table.rowCount();
    for (const fileformat::Column<Table>& c : format.columns) {
        FUZZ_CHECK((table.*c.member).count() == rows);
        for (qsizetype r = 0; r < rows; ++r)
            FUZZ_CHECK(plainCell((table.*c.member).view(r)));
    }
    for (const fileformat::RowList<Table>& l : format.rowLists) {
        FUZZ_CHECK((table.*l.member).size() == rows);
        for (const ColumnList& list : table.*l.member)
            for (qsizetype k = 0; k < list.count(); ++k)
                FUZZ_CHECK(plainCell(list.view(k)));
    }
    if (format.lists == fileformat::Lists::Pairs) {
        const QList<ColumnList>& a = table.*format.rowLists[0].member;
        const QList<ColumnList>& b = table.*format.rowLists[1].member;
        for (qsizetype r = 0; r < rows; ++r)
            FUZZ_CHECK(a[r].count() == b[r].count());
    }
}

template <class Table>
bool sameTable(const fileformat::FileFormat<Table>& format, const Table& a, const Table& b) {
    if (a.rowCount() != b.rowCount())
        return false;
    for (const fileformat::Column<Table>& c : format.columns)
        if (!(a.*c.member == b.*c.member))
            return false;
    for (const fileformat::RowList<Table>& l : format.rowLists) {
        const QList<ColumnList>& x = a.*l.member;
        const QList<ColumnList>& y = b.*l.member;
        for (qsizetype r = 0; r < x.size(); ++r)
            if (!(x[r] == y[r]))
                return false;
    }
    return true;
}

template <class Table> void checkDataFile(const DataFile<Table>& file, QByteArrayView bytes) {
    const fileformat::FileFormat<Table>& format = file.format;
    Table table;
    file.parse(table, bytes);
    checkShape(format, table);

    // Every line is one row (blank ones too, unless skipped), cell by cell as
    // the model reads it.
    QList<QByteArray> lines = modelLines(bytes);
    if (file.skipBlank)
        lines.removeIf([](const QByteArray& l) { return l.isEmpty(); });
    FUZZ_CHECK(table.rowCount() == lines.size());
    for (qsizetype r = 0; r < lines.size(); ++r) {
        const ModelRow model = modelRow(format, lines[r]);
        for (qsizetype c = 0; c < qsizetype(format.columns.size()); ++c)
            FUZZ_CHECK((table.*format.columns[c].member).view(r) == model.fixed[c]);
        if (format.lists != fileformat::Lists::None) {
            FUZZ_CHECK((table.*format.rowLists[0].member)[r].toList() == model.first);
            if (format.rowLists.size() > 1)
                FUZZ_CHECK((table.*format.rowLists[1].member)[r].toList() == model.second);
        }
    }

    // Whatever loads can be saved, and loads back the same.
    const Result<QByteArray> saved = file.save(table);
    FUZZ_CHECK(saved.ok());
    FUZZ_CHECK(saved.value().count("\r\n") == table.rowCount());
    Table again;
    file.parse(again, saved.value());
    checkShape(format, again);
    FUZZ_CHECK(sameTable(format, table, again));
    const Result<QByteArray> resaved = file.save(again);
    FUZZ_CHECK(resaved.ok());
    if (file.stableResave) {
        FUZZ_CHECK(resaved.value() == saved.value());
    } else {
        Table third;
        file.parse(third, resaved.value());
        FUZZ_CHECK(sameTable(format, table, third));
    }

    // A loader appends: the saved rows read after the input's rows give both.
    if (file.parseAppends) {
        Table both;
        file.parse(both, bytes);
        file.parse(both, saved.value());
        checkShape(format, both);
        FUZZ_CHECK(both.rowCount() == 2 * table.rowCount());
    }
}

} // namespace fuzz
