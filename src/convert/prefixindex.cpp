#include "convert/prefixindex.h"

#include <algorithm>
#include <utility>

namespace {

// Lists shorter than this are searched in the trie alone: building the pair
// table would cost more than it saves.
constexpr qsizetype kPairTableFrom = 16;

// The trie while it is being built: children unsorted, one vector per node.
struct BuildNode {
    std::int32_t entry = -1;
    std::vector<std::pair<unsigned char, std::int32_t>> children;
};

} // namespace

PrefixIndex::PrefixIndex() {
    m_root.fill(-1);
}

PrefixIndex::PrefixIndex(const ColumnList& texts, qsizetype count) : PrefixIndex() {
    Q_ASSERT(count >= 0 && count <= texts.count());
    std::vector<BuildNode> build(1); // node 0 is the root
    std::array<std::int32_t, 256> rootChild;
    rootChild.fill(-1);

    for (qsizetype k = 0; k < count; ++k) {
        const QByteArrayView text = texts.view(k);
        if (text.isEmpty())
            continue;
        std::int32_t node = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text.at(i));
            std::int32_t next = -1;
            if (node == 0) {
                next = rootChild[byte];
            } else {
                for (const auto& [b, c] : build[node].children) {
                    if (b == byte) {
                        next = c;
                        break;
                    }
                }
            }
            if (next < 0) {
                next = static_cast<std::int32_t>(build.size());
                build.emplace_back();
                if (node == 0)
                    rootChild[byte] = next;
                else
                    build[node].children.emplace_back(byte, next);
            }
            node = next;
        }
        // A later duplicate of a text can never be the first match.
        if (build[node].entry < 0)
            build[node].entry = static_cast<std::int32_t>(k);
    }

    // Flatten, keeping the node numbers. A node with more children than a
    // short scan handles well gets a direct table.
    constexpr std::size_t kDenseFrom = 9;
    m_nodes.resize(build.size());
    for (std::size_t n = 1; n < build.size(); ++n) {
        auto& children = build[n].children;
        Node& out = m_nodes[n];
        out.entry = build[n].entry;
        if (children.size() >= kDenseFrom) {
            out.dense = static_cast<std::int32_t>(m_dense.size());
            m_dense.resize(m_dense.size() + 256, -1);
            for (const auto& [b, c] : children)
                m_dense[static_cast<std::size_t>(out.dense) + b] = c;
        } else {
            std::sort(children.begin(), children.end());
            out.edgeBegin = static_cast<std::uint32_t>(m_edgeBytes.size());
            for (const auto& [b, c] : children) {
                m_edgeBytes.push_back(b);
                m_edgeChild.push_back(c);
            }
            out.edgeEnd = static_cast<std::uint32_t>(m_edgeBytes.size());
        }
    }
    // Children are always created after their parent, so walking the nodes
    // backwards finishes every subtree before its parent reads it.
    for (std::size_t n = m_nodes.size(); n-- > 1;) {
        Node& node = m_nodes[n];
        std::int32_t first = node.entry;
        for (const auto& [b, c] : build[n].children) {
            const std::int32_t below = m_nodes[static_cast<std::size_t>(c)].subtreeFirst;
            if (below >= 0 && (first < 0 || below < first))
                first = below;
        }
        node.subtreeFirst = first;
    }
    m_root = rootChild;

    m_lengths.reserve(static_cast<std::size_t>(count));
    for (qsizetype k = 0; k < count; ++k)
        m_lengths.push_back(static_cast<std::int32_t>(texts.view(k).size()));
    if (count >= kPairTableFrom)
        buildPairTable();
}

namespace {

ColumnList columnOf(const QList<QByteArray>& texts) {
    ColumnList column;
    column.reserve(texts.size());
    for (const QByteArray& text : texts)
        column.append(text);
    return column;
}

} // namespace

PrefixIndex::PrefixIndex(const QList<QByteArray>& texts) : PrefixIndex(columnOf(texts), texts.size()) {}

void PrefixIndex::buildPairTable() {
    m_pairs.assign(65536, kNoMatch);
    auto settle = [this](std::int32_t* row, std::int32_t oneByte, unsigned second, std::int32_t next) {
        const Node& two = m_nodes[static_cast<std::size_t>(next)];
        std::int32_t best = oneByte;
        if (two.entry >= 0 && (best < 0 || two.entry < best))
            best = two.entry;
        // A longer text below comes first: only the message's further bytes
        // can tell whether it matches.
        if (two.subtreeFirst >= 0 && two.subtreeFirst != two.entry && (best < 0 || two.subtreeFirst < best))
            best = kWalk;
        row[second] = best;
    };
    for (unsigned first = 0; first < 256; ++first) {
        const std::int32_t top = m_root[first];
        if (top < 0)
            continue;
        const Node& one = m_nodes[static_cast<std::size_t>(top)];
        std::int32_t* row = m_pairs.data() + (first << 8);
        // Without a second byte of its own, a pair is matched by the one-byte text.
        std::fill(row, row + 256, one.entry);
        if (one.dense >= 0) {
            for (unsigned second = 0; second < 256; ++second)
                if (const std::int32_t next = m_dense[static_cast<std::size_t>(one.dense) + second];
                    next >= 0)
                    settle(row, one.entry, second, next);
        } else {
            for (std::uint32_t e = one.edgeBegin; e < one.edgeEnd; ++e)
                settle(row, one.entry, m_edgeBytes[e], m_edgeChild[e]);
        }
    }
}

std::int32_t PrefixIndex::child(const Node& node, unsigned char byte) const {
    if (node.dense >= 0)
        return m_dense[static_cast<std::size_t>(node.dense) + byte];
    for (std::uint32_t e = node.edgeBegin; e < node.edgeEnd; ++e) {
        if (m_edgeBytes[e] >= byte)
            return m_edgeBytes[e] == byte ? m_edgeChild[e] : -1;
    }
    return -1;
}

PrefixIndex::Match PrefixIndex::walk(const char* data, qsizetype size, qsizetype pos) const {
    Match best;
    if (pos < 0 || pos >= size)
        return best;
    std::int32_t node = m_root[static_cast<unsigned char>(data[pos])];
    qsizetype depth = 1;
    while (node >= 0) {
        const Node& n = m_nodes[static_cast<std::size_t>(node)];
        if (n.entry >= 0 && (best.entry < 0 || n.entry < best.entry)) {
            best.entry = n.entry;
            best.length = depth;
        }
        if (pos + depth >= size)
            break;
        const std::int32_t next = child(n, static_cast<unsigned char>(data[pos + depth]));
        // Stop once nothing further down could come earlier in the table.
        if (next < 0 ||
            (best.entry >= 0 && m_nodes[static_cast<std::size_t>(next)].subtreeFirst > best.entry))
            break;
        node = next;
        ++depth;
    }
    return best;
}
