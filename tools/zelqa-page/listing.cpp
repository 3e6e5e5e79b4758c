/*
 * Turns a table held column by column into text row by row, as tab-separated lines or a JSON
 * array. Both writers take the row count from the first column and read that row from every
 * column, so the columns must be equally long and memberLists, when set, must have an entry for
 * each row. ASCII cells are copied without conversion; others go from Shift-JIS through
 * sjis::toUnicode to UTF-8.
 */
#include "listing.h"

#include "store/sjis.h"

#include <algorithm>

namespace listing {

namespace {

bool isAscii(QByteArrayView cell) {
    return std::all_of(cell.begin(), cell.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 text as the inside of a JSON string: quotes, backslashes and control
// characters escaped.
void appendJsonEscaped(QByteArray& out, QByteArrayView utf8) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be negative
    // and be escaped as control characters.
    auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
    const char* p = utf8.begin();
    while (p < utf8.end()) {
        const char* run = std::find_if_not(p, utf8.end(), plain);
        out.append(p, run - p);
        if (run == utf8.end())
            break;
        const auto b = static_cast<unsigned char>(*run);
        if (*run == '"' || *run == '\\') {
            const char escaped[] = {'\\', *run};
            out.append(escaped, 2);
        } else {
            static const char hex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 0xF]};
            out.append(escaped, 6);
        }
        p = run + 1;
    }
}

void appendJsonString(QByteArray& out, QByteArrayView cell) {
    out += '"';
    // Conversion comes before escaping, because the second byte of a Shift-JIS character can be
    // 0x5C and would be taken for a backslash.
    if (isAscii(cell))
        appendJsonEscaped(out, cell);
    else
        appendJsonEscaped(out, sjis::toUnicode(cell.toByteArray()).toUtf8());
    out += '"';
}

qsizetype rowCount(const Listing& listing) {
    return listing.columns.isEmpty() ? 0 : listing.columns.first().column->count();
}

} // namespace

void appendUtf8(QByteArray& out, QByteArrayView cell) {
    // ASCII reads the same in Shift-JIS and UTF-8 (0x5C and 0x7E included:
    // the code page maps them to the backslash and the tilde).
    if (isAscii(cell))
        out.append(cell);
    else
        out += sjis::toUnicode(cell.toByteArray()).toUtf8();
}

QByteArray tabSeparated(const Listing& listing) {
    QByteArray out;
    const qsizetype rows = rowCount(listing);
    // A starting guess of 32 bytes a cell to save reallocations; out still grows past it.
    out.reserve(rows * 32 * listing.columns.size());
    for (qsizetype r = 0; r < rows; ++r) {
        for (qsizetype c = 0; c < listing.columns.size(); ++c) {
            if (c > 0)
                out += '\t';
            appendUtf8(out, listing.columns.at(c).column->view(r));
        }
        if (listing.memberLists) {
            // Written for a row without members too, so every row has the same number of fields.
            out += '\t';
            const ColumnList& members = listing.memberLists->at(r);
            for (qsizetype m = 0; m < members.count(); ++m) {
                if (m > 0)
                    out += ',';
                appendUtf8(out, members.view(m));
            }
        }
        out += '\n';
    }
    return out;
}

QByteArray json(const Listing& listing, bool pretty) {
    // The separators: where a row, a key and a member start, and where a row ends.
    const char* const row = pretty ? "\n    {" : "{";
    // key opens the quote that colon closes. Names go between them unescaped, so they must hold
    // nothing JSON would need escaped.
    const char* const key = pretty ? "\n        \"" : "\"";
    const char* const colon = pretty ? "\": " : "\":";
    const char* const member = pretty ? ", " : ",";
    const char* const rowEnd = pretty ? "\n    }" : "}";
    QByteArray out = "[";
    const qsizetype rows = rowCount(listing);
    out.reserve(rows * 48 * (listing.columns.size() + 1));
    for (qsizetype r = 0; r < rows; ++r) {
        if (r > 0)
            out += ',';
        out += row;
        for (qsizetype c = 0; c < listing.columns.size(); ++c) {
            if (c > 0)
                out += ',';
            out += key;
            out += listing.columns.at(c).name;
            out += colon;
            appendJsonString(out, listing.columns.at(c).column->view(r));
        }
        if (listing.memberLists) {
            // A column always precedes this comma, since a listing without columns has no rows.
            out += ',';
            out += key;
            out += listing.listName;
            out += colon;
            out += '[';
            const ColumnList& members = listing.memberLists->at(r);
            for (qsizetype m = 0; m < members.count(); ++m) {
                if (m > 0)
                    out += member;
                appendJsonString(out, members.view(m));
            }
            out += ']';
        }
        out += rowEnd;
    }
    // With no rows both styles give "[]" and a line end.
    out += pretty && rows > 0 ? "\n]\n" : "]\n";
    return out;
}

} // namespace listing
