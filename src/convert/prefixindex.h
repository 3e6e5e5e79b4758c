#pragma once

// First-match search over an ordered list of texts.
//
// The converter asks, at every position of a message, which is the first
// entry of a table (in table order) whose text equals the message bytes
// starting there. A plain answer compares every entry at every position; this
// index keeps the texts in a byte trie instead, each node remembering the
// first entry that ends there and the first entry anywhere below it. A lookup
// walks the message bytes down the trie and keeps the smallest entry index it
// passes, so its answer is exactly the plain scan's, in time bounded by the
// longest text rather than by the number of entries.
//
// Most lookups are settled by the message's next two bytes alone: a table of
// all 65,536 byte pairs holds, for each, the first entry of one or two bytes
// that matches, "none", or "walk the trie" when a longer text starting with
// that pair comes earlier in the table. A list of more than a few entries
// gets that table; the converter then answers most positions with one read.

#include "store/columnlist.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <vector>

class PrefixIndex {
public:
    struct Match {
        qsizetype entry = -1; // index in the list the index was built from, -1 for none
        qsizetype length = 0; // byte length of that entry's text
    };

    PrefixIndex();
    // Indexes the first count texts. Empty texts are left out: they would
    // match everywhere without consuming a byte.
    PrefixIndex(const ColumnList& texts, qsizetype count);
    explicit PrefixIndex(const QList<QByteArray>& texts);

    // The first entry whose whole text equals data[pos ...]; a text that
    // would run past size never matches.
    Match firstMatch(const char* data, qsizetype size, qsizetype pos) const {
        if (pos < 0 || pos >= size)
            return {};
        if (!m_pairs.empty() && pos + 1 < size) {
            const std::int32_t known = m_pairs[static_cast<unsigned char>(data[pos]) << 8 |
                                               static_cast<unsigned char>(data[pos + 1])];
            if (known >= 0)
                return {known, m_lengths[static_cast<std::size_t>(known)]};
            if (known == kNoMatch)
                return {};
        }
        return walk(data, size, pos);
    }

private:
    struct Node {
        std::int32_t entry = -1;        // first entry whose text ends at this node
        std::int32_t subtreeFirst = -1; // first entry ending here or anywhere below
        // Children: either a full table of 256 in m_dense (nodes with many
        // children, such as a lead byte's), or a short sorted edge list.
        std::int32_t dense = -1;     // offset in m_dense, -1 for an edge list
        std::uint32_t edgeBegin = 0; // m_edgeBytes/m_edgeChild[edgeBegin, edgeEnd)
        std::uint32_t edgeEnd = 0;
    };

    std::int32_t child(const Node& node, unsigned char byte) const;
    Match walk(const char* data, qsizetype size, qsizetype pos) const;
    void buildPairTable();

    // m_pairs values besides entry numbers.
    static constexpr std::int32_t kNoMatch = -1;
    static constexpr std::int32_t kWalk = -2;

    std::array<std::int32_t, 256> m_root; // node of each first byte, -1 for none
    std::vector<Node> m_nodes;
    std::vector<std::int32_t> m_dense;
    std::vector<unsigned char> m_edgeBytes;
    std::vector<std::int32_t> m_edgeChild;
    std::vector<std::int32_t> m_lengths; // byte length of each entry's text
    std::vector<std::int32_t> m_pairs;   // by (first byte << 8 | second byte); empty for short lists
};
