#pragma once

// What every fuzz target shares: a check that stops the run with the input
// kept, and a process set up so the code under test touches only a scratch
// directory of its own.

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <stdlib.h>

// A failed check is a finding: libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace fuzz {

// A fresh scratch directory for this process (in memory when /dev/shm is
// there, so the saves' syncs cost nothing), made the settings directory and
// the temporary directory, so no key, hive or work file of the user's own is
// ever read or written. Returns its path, ending in "/".
inline QString scratchDir() {
    static const QString dir = [] {
        QString base = QStringLiteral("/dev/shm");
        if (!QDir(base).exists())
            base = QDir::tempPath();
        QByteArray templ = QFile::encodeName(base) + "/zelqa-fuzz-XXXXXX";
        if (!::mkdtemp(templ.data()))
            std::abort();
        const QString path = QFile::decodeName(templ) + QLatin1Char('/');
        ::setenv("ZELQA_REGISTRY_DIR", templ.constData(), 1);
        ::setenv("TMPDIR", templ.constData(), 1);
        return path;
    }();
    return dir;
}

// The lines of text as the data files define them, written out plainly: an
// LF, a CR LF pair or a lone CR ends a line, and the text after the last line
// end is a line when it is not empty. Reading stops at the first 0x1A.
inline QList<QByteArray> modelLines(QByteArrayView bytes) {
    const qsizetype mark = bytes.indexOf('\x1A');
    const QByteArrayView text = mark < 0 ? bytes : bytes.first(mark);
    QList<QByteArray> lines;
    QByteArray current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.append(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

} // namespace fuzz

#include "store/columnlist.h"
#include "store/tables.h"

namespace fuzz {

// The ID a new row would get is no row's ID yet.
inline void checkNextId(const ColumnList& ids) {
    const QByteArray next = NextId(ids);
    FUZZ_CHECK(wholeNumber(next, -1) > 0);
    FUZZ_CHECK(!ids.contains(next));
}

// A look-up through a column's index gives the first row a plain scan finds
// ("" and "-1" never match), for the column's own values and for one that
// is in no row; and the ID a new row would get matches no row.
template <class Find> void checkLookup(const ColumnList& ids, Find find) {
    const auto plain = [&](QByteArrayView id) -> qsizetype {
        if (id.isEmpty() || id == "-1")
            return -1;
        for (qsizetype k = 0; k < ids.count(); ++k)
            if (ids.view(k) == id)
                return k;
        return -1;
    };
    const qsizetype rows = std::min<qsizetype>(ids.count(), 64);
    for (qsizetype r = 0; r < rows; ++r) {
        const QByteArray id = ids.at(r);
        FUZZ_CHECK(find(id) == plain(id));
        const QByteArray other = id + '\x7F';
        FUZZ_CHECK(find(other) == plain(other));
    }
    checkNextId(ids);
}

// The ID of the first row holding name in names, or "".
template <class IdOf> void checkIdOfName(const ColumnList& ids, const ColumnList& names, IdOf idOf) {
    const qsizetype rows = std::min<qsizetype>(names.count(), 64);
    for (qsizetype r = 0; r < rows; ++r) {
        const QByteArray name = names.at(r);
        qsizetype first = 0;
        while (names.view(first) != name)
            ++first;
        FUZZ_CHECK(idOf(name) == ids.at(first));
    }
}

} // namespace fuzz
