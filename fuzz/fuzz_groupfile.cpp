// Group.ZDF read from bytes: see datafilecheck.h; a new group's ID is no
// group's yet.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<GroupTable>({fileformat::kGroup, ParseGroupFile, FormatGroupFile}, bytes);

    GroupTable table;
    ParseGroupFile(table, bytes);
    fuzz::checkNextId(table.GroupId);
    return 0;
}
