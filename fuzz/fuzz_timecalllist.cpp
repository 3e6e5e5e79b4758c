// A timed-call list (.TCF) read from bytes: see datafilecheck.h. Blank lines
// are no entries, and the two columns kept only in memory have a cell for
// every entry.

#include "datafilecheck.h"

#include "store/timecallfile.h"

#include <cstddef>
#include <cstdint>

namespace {

Result<QByteArray> save(const TimeCallList& list) {
    return FormatTimeCallList(list, QByteArrayLiteral("FUZZ"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::checkDataFile<TimeCallList>({fileformat::kTimeCallList, ParseTimeCallList, save, true, true, false},
                                      bytes);

    TimeCallList list;
    ParseTimeCallList(list, bytes);
    FUZZ_CHECK(list.CallFireTime.count() == list.rowCount());
    FUZZ_CHECK(list.CallDone.count() == list.rowCount());
    // Reading empties the list first.
    ParseTimeCallList(list, bytes);
    FUZZ_CHECK(list.CallDate.count() == list.rowCount() && list.CallFireTime.count() == list.rowCount());
    return 0;
}
