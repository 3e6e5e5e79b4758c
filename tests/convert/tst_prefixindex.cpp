#include "convert/prefixindex.h"

#include <QTest>

#include <random>

// The index must give exactly the plain first-match answer: the first entry
// in list order whose whole text equals the bytes at the position.
class TestPrefixIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void agreesWithPlainScan_data();
    void agreesWithPlainScan();
};

namespace {

PrefixIndex::Match plainFirstMatch(const QList<QByteArray>& texts, const QByteArray& data, qsizetype pos) {
    for (qsizetype k = 0; k < texts.size(); ++k) {
        const QByteArray& t = texts.at(k);
        if (!t.isEmpty() && t.size() <= data.size() - pos && data.mid(pos, t.size()) == t)
            return {k, t.size()};
    }
    return {};
}

} // namespace

void TestPrefixIndex::agreesWithPlainScan_data() {
    QTest::addColumn<int>("entries");
    // Short lists are searched in the trie alone, longer ones through the
    // table of byte pairs first.
    QTest::newRow("trie only") << 6;
    QTest::newRow("pair table") << 200;
}

void TestPrefixIndex::agreesWithPlainScan() {
    QFETCH(int, entries);
    // Few distinct bytes, so texts share prefixes, duplicates occur and long
    // texts often come before the short ones they begin with.
    const QByteArray alphabet("ab\x82\xA0\xDE");
    std::mt19937 rng(1234u + static_cast<unsigned>(entries));
    auto text = [&](int maxLength) {
        QByteArray out;
        for (int i = static_cast<int>(rng() % static_cast<unsigned>(maxLength + 1)); i > 0; --i)
            out += alphabet.at(static_cast<qsizetype>(rng() % alphabet.size()));
        return out;
    };
    for (int round = 0; round < 20; ++round) {
        QList<QByteArray> texts;
        for (int k = 0; k < entries; ++k)
            texts.append(text(4));
        const PrefixIndex index(texts);
        for (int m = 0; m < 50; ++m) {
            const QByteArray message = text(12);
            for (qsizetype pos = 0; pos <= message.size(); ++pos) {
                const PrefixIndex::Match want = plainFirstMatch(texts, message, pos);
                const PrefixIndex::Match got = index.firstMatch(message.constData(), message.size(), pos);
                QCOMPARE(got.entry, want.entry);
                QCOMPARE(got.length, want.length);
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestPrefixIndex)
#include "tst_prefixindex.moc"
