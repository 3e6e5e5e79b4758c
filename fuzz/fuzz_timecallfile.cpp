// TIMECALL.ZDF read from bytes: see datafilecheck.h; a new list's ID is no
// list's yet.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<TimeCallTable>({fileformat::kTimeCall, ParseTimeCallFile, FormatTimeCallFile}, bytes);

    TimeCallTable table;
    ParseTimeCallFile(table, bytes);
    fuzz::checkNextId(table.TimeCallId);
    return 0;
}
