#include "testsupport.h"

#include "store/tables.h"

#include <QTest>

class TestTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nextId_data();
    void nextId();
    void emptyTableLookups();
    void lookupsTakeTheFirstMatch();
    void noneReferencesNeverMatch();
    void rowOperationsKeepPerRowLists();
    void appendFillsMissingValues();
};

void TestTables::nextId_data() {
    QTest::addColumn<QList<QByteArray>>("ids");
    QTest::addColumn<QByteArray>("next");
    QTest::newRow("empty") << QList<QByteArray>{} << QByteArray("1");
    QTest::newRow("1 2 7") << QList<QByteArray>{"1", "2", "7"} << QByteArray("8");
    QTest::newRow("unordered") << QList<QByteArray>{"7", "1", "2"} << QByteArray("8");
    QTest::newRow("not a number counts 0") << QList<QByteArray>{"abc", "3", ""} << QByteArray("4");
    QTest::newRow("only junk") << QList<QByteArray>{"x"} << QByteArray("1");
    QTest::newRow("top of the range has no successor")
        << QList<QByteArray>{"9223372036854775807", "4"} << QByteArray("5");
}

void TestTables::nextId() {
    QFETCH(QList<QByteArray>, ids);
    QFETCH(QByteArray, next);
    ColumnList column;
    for (const QByteArray& id : ids)
        column.append(id);
    QCOMPARE(NextId(column), next);
}

void TestTables::emptyTableLookups() {
    const Tables t;
    QCOMPARE(FindBellRow(t.bell, "1"), -1);
    QCOMPARE(FindConvRow(t.conv, "1"), -1);
    QCOMPARE(FindFixRow(t.fix, "1"), -1);
    QCOMPARE(FindUserRow(t.user, "1"), -1);
    QCOMPARE(BellIdOfName(t.bell, "x"), QByteArray());
    QCOMPARE(ConvIdOfName(t.conv, "x"), QByteArray());
    QCOMPARE(FixIdOfName(t.fix, "x"), QByteArray());
}

void TestTables::lookupsTakeTheFirstMatch() {
    BellTable bell;
    bell.appendRow({"3", sj("標準")});
    bell.appendRow({"5", sj("標準")});
    bell.appendRow({"5", sj("別")});
    QCOMPARE(BellIdOfName(bell, sj("標準")), QByteArray("3"));
    QCOMPARE(FindBellRow(bell, "5"), 1);
    QCOMPARE(BellIdOfName(bell, sj("標")), QByteArray()); // exact, not a prefix
}

void TestTables::noneReferencesNeverMatch() {
    ConvTable conv;
    conv.appendRow({"-1", "odd"});
    conv.appendRow({"", "odder"});
    QCOMPARE(FindConvRow(conv, "-1"), -1);
    QCOMPARE(FindConvRow(conv, ""), -1);
}

void TestTables::rowOperationsKeepPerRowLists() {
    ConvTable conv;
    for (const char* id : {"1", "2", "3"}) {
        const qsizetype row = conv.appendRow({id, QByteArray("name") + id});
        conv.ConvOrg[row].append(QByteArray("code") + id);
        conv.ConvDst[row].append(QByteArray("text") + id);
    }
    conv.exchangeRows(0, 1);
    QCOMPARE(conv.ConvId.toList(), (QList<QByteArray>{"2", "1", "3"}));
    QCOMPARE(conv.ConvOrg[0].at(0), QByteArray("code2"));
    QCOMPARE(conv.ConvDst[1].at(0), QByteArray("text1"));
    QCOMPARE(FindConvRow(conv, "1"), 1); // the ID moved with its row

    conv.deleteRow(0);
    QCOMPARE(conv.rowCount(), 2);
    QCOMPARE(conv.ConvOrg.size(), 2);
    QCOMPARE(conv.ConvOrg[0].at(0), QByteArray("code1"));
    QCOMPARE(conv.ConvOrg[1].at(0), QByteArray("code3"));

    // No fixed limit on rows: a 22nd table is kept with its own pairs.
    ConvTable many;
    for (int i = 1; i <= 30; ++i) {
        const qsizetype row = many.appendRow({QByteArray::number(i)});
        many.ConvOrg[row].append(QByteArray::number(i * 10));
    }
    QCOMPARE(many.ConvOrg[25].at(0), QByteArray("260"));
}

void TestTables::appendFillsMissingValues() {
    BellTable bell;
    bell.appendRow({"1", "a"});
    QCOMPARE(bell.rowCount(), 1);
    QCOMPARE(bell.BellRusuBell.count(), 1);
    QCOMPARE(bell.BellRusuBell.at(0), QByteArray());
    QCOMPARE(bell.columnCount(), 17);
}

QTEST_GUILESS_MAIN(TestTables)
#include "tst_tables.moc"
