// The rules of typed call input below the windows: the history push rule,
// the "number[name]" split over double-byte characters, the typed text
// taken as Shift-JIS with a refused character named.

#include "testsupport.h"

#include "store/typedentry.h"

#include <QTest>

#include <algorithm>

class TestTypedEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pushHistory();
    void splitNumberName_data();
    void splitNumberName();
    void typedTextNamesTheCharacter();
    void controlCharactersRefused_data();
    void controlCharactersRefused();
    void numberWithNameSplitsBack();
};

void TestTypedEntry::pushHistory() {
    std::array<QByteArray, 10> history;
    for (int i = 0; i < 10; ++i)
        history[std::size_t(i)] = QByteArray::number(i);
    // An entry already there keeps its place, wherever it is.
    QVERIFY(!::pushHistory(history, "5"));
    QCOMPARE(history[5], QByteArray("5"));
    // A new one goes on top and pushes the oldest out.
    QVERIFY(::pushHistory(history, "new"));
    QCOMPARE(history[0], QByteArray("new"));
    QCOMPARE(history[1], QByteArray("0"));
    QCOMPARE(history[9], QByteArray("8"));
    QVERIFY(!history.empty() && !std::count(history.begin(), history.end(), QByteArray("9")));

    // The empty entries of a young history take part: an empty text is
    // "already there" and changes nothing.
    std::array<QByteArray, 10> young;
    young[0] = "a";
    QVERIFY(!::pushHistory(young, ""));
    QVERIFY(::pushHistory(young, "b"));
    QCOMPARE(young[0], QByteArray("b"));
    QCOMPARE(young[1], QByteArray("a"));
}

void TestTypedEntry::splitNumberName_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("number and name") << QByteArray("123456[ABC]") << QByteArray("123456")
                                     << QByteArray("ABC");
    QTest::newRow("number alone") << QByteArray("123456") << QByteArray("123456") << QByteArray();
    QTest::newRow("] before [") << QByteArray("123456]x[y]") << QByteArray("123456]x") << QByteArray();
    QTest::newRow("name not closed") << QByteArray("12[AB") << QByteArray("12") << QByteArray("AB");
    QTest::newRow("second [ dropped") << QByteArray("12[A[B]C") << QByteArray("12") << QByteArray("AB");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    // ゼ is 0x83 0x5B and ゾ 0x83 0x5D in Shift-JIS: second bytes "[" and "]".
    QTest::newRow("second byte [ in name") << sj("12[ゼゾ]") << QByteArray("12") << sj("ゼゾ");
    QTest::newRow("second byte [ in number") << sj("1ゼ2[N]") << sj("1ゼ2") << QByteArray("N");
    QTest::newRow("second byte ] before [") << sj("1ゾ[N]") << sj("1ゾ") << QByteArray("N");
}

void TestTypedEntry::splitNumberName() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, name);
    const NumberAndName split = ::splitNumberName(text);
    QCOMPARE(split.number, number);
    QCOMPARE(split.name, name);
}

void TestTypedEntry::typedTextNamesTheCharacter() {
    const Result<QByteArray> refused = typedText(u8("ab😀c"));
    QVERIFY(!refused);
    QVERIFY2(refused.error().message.contains(u8("😀")), qPrintable(refused.error().message));
    QCOMPARE(typedText(u8("ｱ山")).value(), sj("ｱ山"));
}

void TestTypedEntry::controlCharactersRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("tab") << u8("a\tb") << u8("タブは使えません。");
    QTest::newRow("line feed") << u8("a\nb") << u8("改行は使えません。");
    QTest::newRow("carriage return") << u8("a\rb") << u8("改行は使えません。");
    QTest::newRow("end of file") << QString(QChar(0x1A)) << u8("制御文字 (U+001A) は使えません。");
    QTest::newRow("delete") << QString(QChar(0x7F)) << u8("制御文字 (U+007F) は使えません。");
}

void TestTypedEntry::controlCharactersRefused() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QCOMPARE(controlCharacterReason(text), reason);
    const Result<QByteArray> refused = typedText(text);
    QVERIFY(!refused);
    QCOMPARE(refused.error().message, reason);
}

void TestTypedEntry::numberWithNameSplitsBack() {
    // A name with a double-byte character whose second byte is "]".
    const NumberAndName split = ::splitNumberName(numberWithName("0312345678", sj("ゾ山")));
    QCOMPARE(split.number, QByteArray("0312345678"));
    QCOMPARE(split.name, sj("ゾ山"));
}

QTEST_GUILESS_MAIN(TestTypedEntry)
#include "tst_typedentry.moc"
