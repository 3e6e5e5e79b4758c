// MESSAGE.ZDF read from bytes: see datafilecheck.h.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<MessageTable>({fileformat::kMessage, ParseMessageFile, FormatMessageFile}, bytes);
    return 0;
}
