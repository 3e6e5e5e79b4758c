#pragma once

// The message converter: message text -> the digit code a pager network
// expects for one pager type.
//
// How it works. The pager type's row of BellTable names its conversion table
// (character texts -> codes), its fixed-phrase table (phrase texts -> codes)
// and, by BellKind, the method: 0 plain, 1-3 free-word (a run of converted
// characters is opened by BellStartFree), 4 digits only (the message must be
// digits and "*" and is passed through). Any other BellKind runs nothing.
// The message is upper-cased (single-byte a-z only; double-byte characters
// are stepped over whole), then scanned byte by byte: at each position the
// fixed phrases are tried first, then the conversion table after folding a
// small half-width kana at that position to its large form; the first entry
// in table order that matches wins, not the longest. Each converted character
// counts 2 nominal digits, each phrase 4, each BellStartFree 2, and "/"
// separators are placed where that count reaches a multiple of BellNumMax
// (and, before a phrase, of BellNumMax - 2); each piece between separators is
// sent in a call of its own. A position nothing matches makes the whole
// result "ERROR".
//
// The searches go through per-table prefix indexes (prefixindex.h) that give
// the same first match as comparing every entry; they are cached and checked
// against the table's current texts on every call, so an edited table is
// never searched through a stale index.
//
// ConvertedLength is the nominal digit count of the most recent conversion,
// shared by the whole program; ConvertMessageWithCount returns the count of
// its own conversion for callers that must not depend on that shared value,
// with the reason when there is no code. The converter never shows anything.

#include "store/tables.h"

#include <QByteArray>
#include <QString>

// Nominal digit count of the most recent conversion that ran a method; 0 at
// start. Left unchanged when the pager type ID is empty or unknown, or when
// BellKind names no method.
extern int ConvertedLength;

// Why a conversion gave "ERROR" or no code at all.
enum class ConvertFailure {
    None,               // converted (the code may still be empty for an empty message)
    NoPagerType,        // the pager type ID is empty or names no pager type
    NoMethod,           // BellKind names no method: nothing ran
    NoConversionTable,  // plain and free-word methods: BellConv names no table
    NoFixedPhraseTable, // plain and free-word methods: BellFix names no table
    Unconvertible,      // a position nothing matches, or a non-digit in the digits-only method
};

struct Conversion {
    // The code with its "/" separators, "ERROR", or "" (no table, empty
    // message, or no method).
    QByteArray code;
    ConvertFailure failure = ConvertFailure::None;
    // Unconvertible: the character (one or two bytes) where the scan stopped.
    QByteArray badChar;
    // Nominal digit count of this conversion (the count reached, for "ERROR").
    int length = 0;
    // False when no method ran; ConvertedLength is then left as it was.
    bool counted = false;
};

// Converts without touching ConvertedLength. Nothing is shown: failure says
// why there is no code, and the caller tells the user (the windows through
// ShowConversionBox in widgets/outcomeboxes.h, the engine once per
// recipient, the command-line tools on standard error).
Conversion ConvertMessageWithCount(const BellTable& bell, const ConvTable& conv, const FixTable& fix,
                                   const QByteArray& bellId, const QByteArray& message);
Conversion ConvertMessageWithCount(const Tables& tables, const QByteArray& bellId, const QByteArray& message);

// The reason of a failure in a few words, naming the pager type by
// pagerTypeName, for a list of recipients not paged; empty for None.
QString conversionReason(const Conversion& conversion, const QString& pagerTypeName);

// Converts and sets ConvertedLength as described above; returns the code
// (no reason: for callers that only want the digits).
QByteArray ConvertMessage(const BellTable& bell, const ConvTable& conv, const FixTable& fix,
                          const QByteArray& bellId, const QByteArray& message);
QByteArray ConvertMessage(const Tables& tables, const QByteArray& bellId, const QByteArray& message);
