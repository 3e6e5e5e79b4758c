// Fixed.ZDF read from bytes: see datafilecheck.h. The pairs of a row stay pairs,
// and the look-ups by ID and by name find the rows a plain scan finds.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<FixTable>({fileformat::kFix, ParseFixFile, FormatFixFile}, bytes);

    FixTable table;
    ParseFixFile(table, bytes);
    fuzz::checkLookup(table.FixId, [&](QByteArrayView id) { return FindFixRow(table, id); });
    fuzz::checkIdOfName(table.FixId, table.FixName,
                        [&](QByteArrayView name) { return FixIdOfName(table, name); });
    return 0;
}
