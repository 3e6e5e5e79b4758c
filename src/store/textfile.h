#pragma once

// Reading and replacing the program's text files (data files, timed-call
// lists).
//
// A file is read with one read into memory and cut at its first 0x1A byte
// (the old end-of-file mark). A line ends at an LF, at a CR LF pair and at a
// CR alone, so files written on Windows (CR LF), edited on Linux (LF) or kept
// from old Macs (CR) all read as the same rows. The text after the last line
// end is a line of its own when it is not empty. Values can therefore never
// hold a CR, an LF, a tab (the field separator) or a 0x1A: savers refuse
// them.
//
// A file is replaced by writing a temporary file beside it, syncing it to disk
// and renaming it over the old one, so a failed write leaves the old file as
// it was. A symbolic link is saved through to the file it points to, and a
// file the user cannot write is never replaced. The temporary file is named
// ".NAME.zelqa-tmp-XXXXXX", so that one a killed save leaves behind is plainly
// ours and removeLeftovers() can clear it at the next start.
//
// Data directories copied from Windows may spell names in any case
// (bell.zdf, Bell.Zdf): findFile() finds such a file when the exact name is
// missing, and loaders and savers both go through it, so a save goes back to
// the file that was read instead of creating a second one.

#include "store/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace textfile {

// The whole file, cut at its first 0x1A. A file that does not exist gives
// Error::Kind::NotFound (message naming the file); one that exists but cannot
// be read (a directory, no permission, an I/O error) gives Error::Kind::Io
// with the file's name and the system's reason.
Result<QByteArray> read(const QString& path);

// Replaces the file with bytes, atomically. The new file keeps the mode of
// the one it replaces. When path is a symbolic link, the file it leads to is
// replaced (the link stays). A file that exists without write permission for
// the user (or with no write permission for anybody, which holds for root
// too) is not replaced: Error::Kind::Io naming it. On failure nothing has
// changed and the error names the file and the system's reason.
Status writeAtomically(const QString& path, const QByteArray& bytes);

// dir + name when that entry exists (or when no entry of dir matches name
// ignoring ASCII case); otherwise dir + the name of the matching entry (the
// first in byte order when several match). dir ends in "/".
QString findFile(const QString& dir, const QString& name);

// Removes the temporary files writeAtomically leaves in dir when a save is
// killed, once they are older than minAge (a save running in another
// process right now is younger). Only regular files of this user named like
// ours are touched. Returns how many were removed.
int removeLeftovers(const QString& dir, std::chrono::seconds minAge = std::chrono::seconds(60));

// The part of a file's bytes before its first 0x1A, as read() keeps it.
inline QByteArrayView beforeEndMark(QByteArrayView bytes) {
    const void* mark = bytes.isEmpty() ? nullptr : std::memchr(bytes.data(), 0x1A, size_t(bytes.size()));
    return mark ? bytes.first(static_cast<const char*>(mark) - bytes.data()) : bytes;
}

// True when the value may be written as a field: it holds no tab, CR or LF,
// and no 0x1A, where reading would end the file.
inline bool isPlainField(QByteArrayView v) {
    for (const char c : v)
        if (c == '\t' || c == '\r' || c == '\n' || c == '\x1A')
            return false;
    return true;
}

// Calls f(QByteArrayView line) for every line of text (see above).
template <class F> void forEachLine(QByteArrayView text, F&& f) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // The next CR and the next LF at or after p (end when there is none): each
    // is searched for again only once p has passed it, so every byte is
    // scanned once for each.
    const auto next = [end](const char* from, char c) {
        const void* hit = from < end ? std::memchr(from, c, size_t(end - from)) : nullptr;
        return hit ? static_cast<const char*>(hit) : end;
    };
    const char* cr = next(p, '\r');
    const char* lf = next(p, '\n');
    while (p < end) {
        if (cr < p)
            cr = next(p, '\r');
        if (lf < p)
            lf = next(p, '\n');
        const char* eol = std::min(cr, lf);
        f(QByteArrayView(p, eol - p));
        if (eol == end)
            return;
        p = eol + 1;
        if (eol == cr && p < end && *p == '\n')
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

// The number of lines forEachLine will report (exact for files with one kind
// of line end), for reserving.
inline qsizetype lineCountHint(QByteArrayView text) {
    return std::max(std::count(text.begin(), text.end(), '\r'), std::count(text.begin(), text.end(), '\n')) +
           1;
}

} // namespace textfile
