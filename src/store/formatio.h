#pragma once

// Reading and writing lines by a file's description (fileformat.h): the one
// loader and the one saver behind every data file and timed-call list.

#include "store/fileformat.h"
#include "store/textfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace formatio {

// Every cell read from a file enters its column here.
inline void appendCell(ColumnList& column, QByteArrayView field) {
    column.append(field);
}

// Every cell written to a file is read from its column here, without a copy.
inline QByteArrayView cellOf(const ColumnList& column, qsizetype i) {
    return column.view(i);
}

// The fixed columns of a format in one table, in file order.
template <class Table>
QVarLengthArray<ColumnList*, 20> columnsOf(const fileformat::FileFormat<Table>& format, Table& table) {
    QVarLengthArray<ColumnList*, 20> out;
    for (const fileformat::Column<Table>& c : format.columns)
        out.append(&(table.*c.member));
    return out;
}

template <class Table>
QVarLengthArray<const ColumnList*, 20> columnsOf(const fileformat::FileFormat<Table>& format,
                                                 const Table& table) {
    QVarLengthArray<const ColumnList*, 20> out;
    for (const fileformat::Column<Table>& c : format.columns)
        out.append(&(table.*c.member));
    return out;
}

// Appends one row per line of text to the table. Blank lines are rows of
// empty values unless skipBlank.
template <class Table>
void load(const fileformat::FileFormat<Table>& format, Table& table, QByteArrayView text,
          bool skipBlank = false) {
    using fileformat::Lists;
    const QVarLengthArray<ColumnList*, 20> columns = columnsOf(format, table);
    const qsizetype n = columns.size();
    const qsizetype rows = textfile::lineCountHint(text);
    for (ColumnList* c : columns)
        c->reserve(c->count() + rows);

    QVarLengthArray<QByteArrayView, 20> values(n);
    if (format.lists == Lists::None) {
        textfile::forEachLine(text, [&](QByteArrayView line) {
            if (skipBlank && line.isEmpty())
                return;
            textfile::splitFields(line, values.data(), int(n));
            for (qsizetype i = 0; i < n; ++i)
                appendCell(*columns[i], values[i]);
        });
        return;
    }

    // The fixed columns, the count (field n, recomputed when saving), then
    // the entries of this row's lists.
    QList<ColumnList>* first = &(table.*format.rowLists[0].member);
    QList<ColumnList>* second = format.rowLists.size() > 1 ? &(table.*format.rowLists[1].member) : nullptr;
    first->reserve(first->size() + rows);
    if (second)
        second->reserve(second->size() + rows);
    const bool pairs = format.lists == Lists::Pairs;
    textfile::forEachLine(text, [&](QByteArrayView line) {
        if (skipBlank && line.isEmpty())
            return;
        std::fill(values.begin(), values.end(), QByteArrayView());
        ColumnList a, b;
        const qsizetype entries = std::count(line.begin(), line.end(), '\t') - n;
        if (entries > 0) {
            a.reserve(pairs ? (entries + 1) / 2 : entries);
            if (pairs)
                b.reserve((entries + 1) / 2);
        }
        qsizetype i = 0;
        textfile::forEachField(line, [&](QByteArrayView field, bool last) {
            if (i < n) {
                values[i] = field;
            } else if (i > n) {
                const qsizetype k = i - n - 1;
                // "ID TAB name TAB 0 TAB" ends in an empty field that is no
                // pair.
                if (!pairs)
                    appendCell(a, field);
                else if (!(k == 0 && last && field.isEmpty()))
                    appendCell(k % 2 == 0 ? a : b, field);
            }
            ++i;
        });
        if (pairs && a.count() > b.count())
            b.append(QByteArray());
        for (qsizetype c = 0; c < n; ++c)
            appendCell(*columns[c], values[c]);
        first->append(std::move(a));
        if (second)
            second->append(std::move(b));
    });
}

// "[USER.ZDF] 3 行目の UserName に…": a value the file cannot hold.
inline Error badField(const QString& label, qsizetype row, const char* column, qsizetype entry = -1) {
    const QString where =
        entry < 0
            ? QString::fromLatin1(column)
            : QString::fromUtf8("%1 の %2 番目").arg(QString::fromLatin1(column), QString::number(entry + 1));
    return {Error::Kind::Invalid, QString::fromUtf8("[%1] %2 行目の %3 にタブ、改行か制御文字 0x1A "
                                                    "が含まれているため、ファイルを保存しませんでした。")
                                      .arg(label, QString::number(row + 1), where)};
}

// The file's bytes for the table, one CR LF line per row. columns are the
// format's fixed columns (a saver may put a column of its own in place of
// the table's, such as the sealed passwords). label names the file in
// messages. A value holding a tab, CR or LF is refused: written out it would
// split its row or shift every later field; so is one holding 0x1A, where
// the next load would end the file.
template <class Table>
Result<QByteArray> format(const fileformat::FileFormat<Table>& format, const Table& table,
                          const QVarLengthArray<const ColumnList*, 20>& columns, const QString& label) {
    using fileformat::Lists;
    const qsizetype n = columns.size();
    const qsizetype rows = columns[0]->count();
    const QList<ColumnList>* first =
        format.lists == Lists::None ? nullptr : &(table.*format.rowLists[0].member);
    const QList<ColumnList>* second =
        format.rowLists.size() > 1 ? &(table.*format.rowLists[1].member) : nullptr;

    // Check every value and size the output in one pass.
    qsizetype size = rows * (n + 2);
    for (qsizetype r = 0; r < rows; ++r) {
        for (qsizetype c = 0; c < n; ++c) {
            Q_ASSERT(columns[c]->count() == rows);
            const QByteArrayView v = cellOf(*columns[c], r);
            if (!textfile::isPlainField(v))
                return badField(label, r, format.columns[c].name);
            size += v.size();
        }
        for (const auto& [lists, name] : {std::pair(first, 0), std::pair(second, 1)}) {
            if (!lists)
                continue;
            Q_ASSERT(lists->size() == rows);
            const ColumnList& list = lists->at(r);
            for (qsizetype k = 0; k < list.count(); ++k) {
                const QByteArrayView v = cellOf(list, k);
                if (!textfile::isPlainField(v))
                    return badField(label, r, format.rowLists[name].name, k);
                size += v.size() + 1;
            }
            size += 12;
        }
    }

    QByteArray out;
    out.reserve(size);
    for (qsizetype r = 0; r < rows; ++r) {
        for (qsizetype c = 0; c < n; ++c) {
            if (c)
                out.append('\t');
            out.append(cellOf(*columns[c], r));
        }
        if (format.lists == Lists::Pairs) {
            const ColumnList& org = first->at(r);
            const ColumnList& dst = second->at(r);
            // Unequal lists cannot come from the loader or the editors;
            // should they ever occur, the missing half of a pair is written
            // empty rather than dropping the other half.
            Q_ASSERT(org.count() == dst.count());
            const qsizetype pairs = std::max(org.count(), dst.count());
            out.append('\t').append(QByteArray::number(pairs)).append('\t');
            for (qsizetype k = 0; k < pairs; ++k) {
                if (k)
                    out.append('\t');
                if (k < org.count())
                    out.append(cellOf(org, k));
                out.append('\t');
                if (k < dst.count())
                    out.append(cellOf(dst, k));
            }
        } else if (format.lists == Lists::Members) {
            const ColumnList& members = first->at(r);
            out.append('\t').append(QByteArray::number(members.count()));
            for (qsizetype k = 0; k < members.count(); ++k)
                out.append('\t').append(cellOf(members, k));
        }
        out.append("\r\n", 2);
    }
    return out;
}

} // namespace formatio
