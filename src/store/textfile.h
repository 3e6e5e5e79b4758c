#pragma once

// Reading and replacing the program's text files (data files, timed-call
// lists).
//
// A file is read with one read into memory and cut at its first 0x1A byte
// (the old end-of-file mark). Lines end at CR; an LF right after the CR
// belongs to the line end, an LF anywhere else is part of the line. The text
// after the last CR is a line of its own when it is not empty.
//
// A file is replaced by writing a temporary file beside it, syncing it to disk
// and renaming it over the old one, so a failed write leaves the old file as
// it was.

#include "store/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstring>

namespace textfile {

// The whole file, cut at its first 0x1A. A file that does not exist gives
// Error::Kind::NotFound (message naming the file); one that exists but cannot
// be read (a directory, no permission, an I/O error) gives Error::Kind::Io
// with the file's name and the system's reason.
Result<QByteArray> read(const QString& path);

// Replaces the file with bytes, atomically. The new file keeps the mode of
// the one it replaces. On failure nothing has changed and the error names the
// file and the system's reason.
Status writeAtomically(const QString& path, const QByteArray& bytes);

// Calls f(QByteArrayView line) for every line of text (see above).
template <class F> void forEachLine(QByteArrayView text, F&& f) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
        if (!cr) {
            f(QByteArrayView(p, end - p));
            return;
        }
        f(QByteArrayView(p, cr - p));
        p = cr + 1;
        if (p < end && *p == '\n')
            ++p;
    }
}

// Calls f(QByteArrayView field, bool last) for every tab-separated field of
// a line; last is true for the text after the final tab (the whole line when
// it has no tab).
template <class F> void forEachField(QByteArrayView line, F&& f) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (;;) {
        const char* tab = p < end ? static_cast<const char*>(std::memchr(p, '\t', size_t(end - p))) : nullptr;
        if (!tab) {
            f(QByteArrayView(p, end - p), true);
            return;
        }
        f(QByteArrayView(p, tab - p), false);
        p = tab + 1;
    }
}

// Splits a line into the n values of a format with n fields: field i goes to
// value i; on a line with more than n fields the ones between the (n-1)th and
// the last are dropped and the last goes to value n-1; on a shorter line the
// values it lacks are empty. A short line is read in order rather than its last
// field being sent to the last column: such lines come from files cut short or
// written before later columns existed, and in order every value stays in its
// own column (a .TCF line without its reverse flag keeps its message as the
// message, not as the flag).
inline void splitFields(QByteArrayView line, QByteArrayView* values, int n) {
    int i = 0;
    forEachField(line, [&](QByteArrayView field, bool last) {
        if (last) {
            values[i < n ? i : n - 1] = field;
            for (int j = i + 1; j < n; ++j)
                values[j] = QByteArrayView();
        } else if (i < n - 1) {
            values[i++] = field;
        } else {
            i = n; // dropped; the last field still goes to value n-1
        }
    });
}

// The number of lines forEachLine will report, for reserving.
inline qsizetype lineCountHint(QByteArrayView text) {
    return std::count(text.begin(), text.end(), '\r') + 1;
}

} // namespace textfile
