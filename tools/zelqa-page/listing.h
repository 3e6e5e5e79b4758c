#pragma once

// The "list" command's output: the rows of a table as tab-separated lines or
// as a JSON array of objects, in UTF-8, built in one buffer and written with
// one call. A listing of 100,000 users must come out about as fast as the
// file can be read, so cells are converted one by one without building
// intermediate objects, and cells in plain ASCII are copied as they are.

#include "store/fileformat.h"

#include <QByteArray>
#include <QList>

namespace listing {

struct Listing {
    QList<fileformat::ListedColumn> columns;
    // Listed after the columns: the members of each row (groups), as a
    // comma-separated field or a JSON array named listName.
    const QList<ColumnList>* memberLists = nullptr;
    const char* listName = "members";
};

// Tab-separated lines, one per row, each ended by "\n".
QByteArray tabSeparated(const Listing& listing);
// A JSON array with one object per row, keys in column order, ended by
// "\n": on one line, or with pretty indented one key a line.
QByteArray json(const Listing& listing, bool pretty = false);

// A Shift-JIS cell as UTF-8 (for display: bytes that are no Shift-JIS
// become U+FFFD). Appended to out.
void appendUtf8(QByteArray& out, QByteArrayView cell);

} // namespace listing
