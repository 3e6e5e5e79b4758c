/*
 * Matches a dialled message against the rows of the pager-type table and turns its code back into
 * text. load fills m_tables and must come first; decode only reads them. For each row, decode
 * strips what the row demands from a fresh copy of the dial, then readCode translates the rest
 * with that row's tables. The number of unexplained digits readCode returns is the score by which
 * rows compete.
 */
#include "pagerdecoder.h"

#include "store/datafiles.h"
#include "store/paths.h"

#include <algorithm>
#include <limits>

namespace {

bool isSet(const QByteArray& flag) {
    return flag == "1";
}

// Reads code with one pager type's tables; returns the number of digits
// nothing explained.
int readCode(const QByteArray& code, const QByteArray& startFree, const QByteArray& startConst,
             const ColumnList* convOrg, const ColumnList* convDst, const ColumnList* fixOrg,
             const ColumnList* fixDst, QByteArray& text) {
    int unknown = 0;
    qsizetype p = 0;
    // An empty pattern must never match: an empty startFree would fit everywhere and advance p by
    // 0, so the loop would not end. Near the end of code, mid returns fewer bytes and the
    // comparison fails.
    auto matchAt = [&](const QByteArray& what) {
        return !what.isEmpty() && code.mid(p, what.size()) == what;
    };
    while (p < code.size()) {
        // A phrase start counts only if a known phrase follows it. Otherwise p stays put and the
        // same bytes are tried as startFree and then as a character code.
        if (matchAt(startConst) && fixOrg) {
            const qsizetype after = p + startConst.size();
            bool found = false;
            for (qsizetype k = 0; k < fixOrg->count(); ++k) {
                const QByteArray& org = fixOrg->at(k);
                if (!org.isEmpty() && code.mid(after, org.size()) == org) {
                    text += fixDst->at(k);
                    p = after + org.size();
                    found = true;
                    break;
                }
            }
            if (found)
                continue;
        }
        if (matchAt(startFree)) {
            p += startFree.size();
            continue;
        }
        // Codes differ in length (カ 21, ガ 2104): the longest code that fits
        // wins, the first in table order among equals.
        qsizetype best = -1;
        if (convOrg) {
            for (qsizetype k = 0; k < convOrg->count(); ++k) {
                const QByteArray& org = convOrg->at(k);
                if (matchAt(org) && (best < 0 || org.size() > convOrg->at(best).size()))
                    best = k;
            }
        }
        if (best >= 0) {
            text += convDst->at(best);
            p += convOrg->at(best).size();
        } else {
            // Skipping a single byte lets reading pick up again at the next position where a code
            // fits.
            text += '?';
            ++unknown;
            ++p;
        }
    }
    return unknown;
}

} // namespace

QString PagerDecoder::load(const QString& dir) {
    const QString programDir = programDirFrom(dir);
    // Clears the rows of an earlier load before the new ones are read.
    m_tables = Tables();
    // The list is built before the loop runs, so all three loads are attempted; the first failure
    // in this order is the one reported.
    for (const Status& status :
         {LoadBellFile(m_tables.bell, programDir), LoadConvFile(m_tables.conv, programDir),
          LoadFixFile(m_tables.fix, programDir)}) {
        if (!status)
            return status.error().message;
    }
    return {};
}

PagerDecoder::Decoded PagerDecoder::decode(const QByteArray& messageDial) const {
    const BellTable& bell = m_tables.bell;
    Decoded best;
    int bestUnknown = std::numeric_limits<int>::max();
    for (qsizetype row = 0; row < bell.rowCount(); ++row) {
        // The checks follow the order of the dial, each removing its part. With all prefixes set
        // and the end "##", "*,1234,1,2104,##" gives password "1234" and code "2104".
        QByteArray code = messageDial;
        QByteArray password;
        if (isSet(bell.BellAnoCancel.at(row))) {
            if (!code.startsWith("*,"))
                continue;
            code.remove(0, 2);
        }
        if (isSet(bell.BellPassService.at(row))) {
            const qsizetype comma = code.indexOf(',');
            if (comma < 0)
                continue;
            password = code.left(comma);
            code.remove(0, comma + 1);
        }
        if (isSet(bell.BellRusuBell.at(row))) {
            if (!code.startsWith("1,"))
                continue;
            code.remove(0, 2);
        }
        const QByteArray end = "," + bell.BellEnd.at(row);
        if (!code.endsWith(end))
            continue;
        code.chop(end.size());
        const QByteArray& startFree = bell.BellStartFree.at(row);
        const QByteArray& startConst = bell.BellStartConst.at(row);
        const qint64 kind = wholeNumber(bell.BellKind.at(row), -1);
        if (kind == 4) {
            // Digits only: the message is the code itself.
            const bool digitsOnly = std::all_of(code.begin(), code.end(),
                                                [](char c) { return (c >= '0' && c <= '9') || c == '*'; });
            // Counts as fully read, so it ends the search and beats an earlier row that left
            // digits over. An empty code passes too.
            if (digitsOnly && bestUnknown > 0) {
                bestUnknown = 0;
                best = Decoded{true, bell.BellName.at(row), code, password};
                break;
            }
            continue;
        }
        if (kind < 0 || kind > 3)
            continue;
        // A free-word message opens with the start characters of a run or of a phrase.
        if (kind >= 1 && !(startFree.isEmpty() && startConst.isEmpty()) &&
            !(startFree.size() && code.startsWith(startFree)) &&
            !(startConst.size() && code.startsWith(startConst)))
            continue;

        // A row without a conversion or phrase table still competes; readCode gets null for that
        // table and skips its lookup.
        const qsizetype conv = FindConvRow(m_tables.conv, bell.BellConv.at(row));
        const qsizetype fix = FindFixRow(m_tables.fix, bell.BellFix.at(row));
        QByteArray text;
        const int unknown =
            readCode(code, startFree, startConst, conv >= 0 ? &m_tables.conv.ConvOrg.at(conv) : nullptr,
                     conv >= 0 ? &m_tables.conv.ConvDst.at(conv) : nullptr,
                     fix >= 0 ? &m_tables.fix.FixOrg.at(fix) : nullptr,
                     fix >= 0 ? &m_tables.fix.FixDst.at(fix) : nullptr, text);
        // Strictly fewer, so the earlier row wins a tie: of rows leaving 3, 1 and 1 digits, the
        // second is kept.
        if (unknown < bestUnknown) {
            bestUnknown = unknown;
            best = Decoded{true, bell.BellName.at(row), text, password};
            if (unknown == 0)
                break;
        }
    }
    return best;
}
