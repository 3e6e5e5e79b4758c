// MESSAGE.ZDF read from bytes: see datafilecheck.h; a new message's ID is
// no message's yet.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<MessageTable>({fileformat::kMessage, ParseMessageFile, FormatMessageFile}, bytes);

    MessageTable table;
    ParseMessageFile(table, bytes);
    fuzz::checkNextId(table.MessageId);
    return 0;
}
