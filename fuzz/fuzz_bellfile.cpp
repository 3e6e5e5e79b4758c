// BELL.ZDF read from bytes: see datafilecheck.h. The Next Service passwords
// are opened when read and sealed when saved, under a key made in the
// target's scratch directory.

#include "datafilecheck.h"

#include "store/datafiles.h"
#include "store/tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::scratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<BellTable>({fileformat::kBell, ParseBellFile, FormatBellFile, false, false}, bytes);
    // Passwords the key cannot open are reported once; drop the text.
    takeBellPasswordWarning();

    BellTable table;
    ParseBellFile(table, bytes);
    fuzz::checkLookup(table.BellId, [&](QByteArrayView id) { return FindBellRow(table, id); });
    fuzz::checkIdOfName(table.BellId, table.BellName,
                        [&](QByteArrayView name) { return BellIdOfName(table, name); });
    takeBellPasswordWarning();
    return 0;
}
