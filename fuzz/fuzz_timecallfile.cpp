// TIMECALL.ZDF read from bytes: see datafilecheck.h; a new list's ID is no
// list's yet, and a list's name becomes a file in the program directory or
// is refused.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/timecallfile.h"
#include "store/tables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<TimeCallTable>({fileformat::kTimeCall, ParseTimeCallFile, FormatTimeCallFile}, bytes);

    TimeCallTable table;
    ParseTimeCallFile(table, bytes);
    fuzz::checkNextId(table.TimeCallId);

    // A list's name becomes a file in the program directory and nowhere
    // else, or is refused.
    const QString dir = QStringLiteral("/nonexistent-zelqa-dir/");
    for (qsizetype r = 0; r < std::min<qsizetype>(table.rowCount(), 64); ++r) {
        const QByteArray name = table.TimeCallName.at(r);
        const Result<QString> path = timeCallListPath(dir, name);
        if (hasForbiddenNameChar(name) || name.isEmpty() || name.contains('\0'))
            FUZZ_CHECK(!path.ok());
        if (!path.ok())
            continue;
        FUZZ_CHECK(path.value().startsWith(dir));
        const QString file = path.value().mid(dir.size());
        FUZZ_CHECK(!file.contains(QLatin1Char('/')) && !file.contains(QChar(0)));
        FUZZ_CHECK(file.endsWith(QStringLiteral(".TCF")) && file.size() > 4);
    }
    return 0;
}
