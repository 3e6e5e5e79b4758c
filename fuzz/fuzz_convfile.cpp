// Convert.ZDF read from bytes: see datafilecheck.h. The pairs of a row stay pairs,
// and the look-ups by ID and by name find the rows a plain scan finds.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<ConvTable>({fileformat::kConv, ParseConvFile, FormatConvFile}, bytes);

    ConvTable table;
    ParseConvFile(table, bytes);
    fuzz::checkLookup(table.ConvId, [&](QByteArrayView id) { return FindConvRow(table, id); });
    fuzz::checkIdOfName(table.ConvId, table.ConvName,
                        [&](QByteArrayView name) { return ConvIdOfName(table, name); });
    return 0;
}
