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
    // Empty texts are left out: they would match everywhere without
    // consuming a byte.
    explicit PrefixIndex(const QList<QByteArray>& texts);

    // The first entry whose whole text equals data[pos ...]; a text that
    // would run past size never matches.
    Match firstMatch(const char* data, qsizetype size, qsizetype pos) const;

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

    std::array<std::int32_t, 256> m_root; // node of each first byte, -1 for none
    std::vector<Node> m_nodes;
    std::vector<std::int32_t> m_dense;
    std::vector<unsigned char> m_edgeBytes;
    std::vector<std::int32_t> m_edgeChild;
};
