// USER.ZDF read from bytes: see datafilecheck.h; the look-up by user ID finds
// the row a plain scan finds.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<UserTable>({fileformat::kUser, ParseUserFile, FormatUserFile}, bytes);

    UserTable table;
    ParseUserFile(table, bytes);
    fuzz::checkLookup(table.UserId, [&](QByteArrayView id) { return FindUserRow(table, id); });
    return 0;
}
