#include "testsupport.h"

#include "store/tables.h"

#include <QTest>

#include <random>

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
    void lookupsFollowEveryChange_data();
    void lookupsFollowEveryChange();
    void columnMatchesAPlainList();
    void manyUpdatesOfOneItem();
    void copiesAreIndependent();
    void tableRowsStayTogether();
};

namespace {

QList<QByteArray> contents(const ColumnList& column) {
    QList<QByteArray> out;
    for (qsizetype i = 0; i < column.count(); ++i) {
        // at() and view() must agree, and the view must hold the bytes exactly.
        if (column.view(i) != QByteArrayView(column.at(i)))
            return {"view and at differ at " + QByteArray::number(i)};
        out.append(column.at(i));
    }
    return out;
}

// Compares column with model: every item, iteration, and the first row of
// every value in either (plus one in neither), looked up twice so that both
// the plain scan and the index answer.
bool sameAsModel(const ColumnList& column, const QList<QByteArray>& model, QByteArray* why) {
    if (contents(column) != model) {
        *why = "items: " + contents(column).join(',') + " expected " + model.join(',');
        return false;
    }
    QList<QByteArray> iterated;
    for (const QByteArray& v : column)
        iterated.append(v);
    if (iterated != model) {
        *why = "iteration differs";
        return false;
    }
    QList<QByteArray> probes = model;
    probes.append("absent");
    probes.append("");
    for (int round = 0; round < 2; ++round) {
        for (const QByteArray& v : probes) {
            if (column.indexOf(v) != model.indexOf(v)) {
                *why = "indexOf(" + v + ") = " + QByteArray::number(column.indexOf(v)) + " expected " +
                       QByteArray::number(model.indexOf(v));
                return false;
            }
        }
    }
    return true;
}

} // namespace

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
    // One more than the largest would be the top, which is taken: the
    // smallest number no ID holds ("01" holds 1).
    QTest::newRow("the top taken, the one below it too")
        << QList<QByteArray>{"9223372036854775806", "01", "9223372036854775807", "3"} << QByteArray("2");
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

// Each case starts from a column, looks every value up (so an index exists),
// then applies the steps one by one, checking the look-ups after each. Steps:
// "+v" appends v, "i2=v" inserts v at 2, "s1=v" sets item 1 to v, "r0"
// removes item 0, "x0,3" exchanges items 0 and 3, "c" clears.
void TestTables::lookupsFollowEveryChange_data() {
    QTest::addColumn<QList<QByteArray>>("start");
    QTest::addColumn<QList<QByteArray>>("steps");
    using L = QList<QByteArray>;
    QTest::newRow("exchange moves the first match") << L{"a", "b", "a", "c"} << L{"x0,3"};
    QTest::newRow("exchange of two equal items") << L{"a", "a", "b"} << L{"x0,1", "x1,2"};
    QTest::newRow("set replaces the first match") << L{"a", "b", "a"} << L{"s0=z"};
    QTest::newRow("set makes an earlier first match") << L{"a", "b", "c"} << L{"s0=c", "s2=a"};
    QTest::newRow("set to a longer value") << L{"a", "b"} << L{"s0=longer value", "s1=a"};
    QTest::newRow("remove the first of two") << L{"a", "b", "a"} << L{"r0"};
    QTest::newRow("remove shifts later rows") << L{"a", "b", "c"} << L{"r0", "r1"};
    QTest::newRow("insert before the first match") << L{"a", "b"} << L{"i0=b", "i3=a"};
    QTest::newRow("append a value already there keeps the first") << L{"a", "b"} << L{"+a", "+b"};
    QTest::newRow("append a new value") << L{"a", "b"} << L{"+c", "r0", "+a"};
    QTest::newRow("clear then append") << L{"a", "b"} << L{"c", "+b", "+a"};
    QTest::newRow("empty values") << L{"", "a", ""} << L{"s0=a", "+", "r1"};
    QTest::newRow("exact bytes, not case or prefix") << L{"A", "ab", "a"} << L{"s1=a", "s0=AB"};
}

void TestTables::lookupsFollowEveryChange() {
    QFETCH(QList<QByteArray>, start);
    QFETCH(QList<QByteArray>, steps);
    // Short columns are searched directly, long ones through the index:
    // run each case both ways (the filler rows come last, so the steps'
    // row numbers stay the same).
    for (const int filler : {0, 40}) {
        QList<QByteArray> model = start;
        for (int k = 0; k < filler; ++k)
            model.append("filler" + QByteArray::number(k));
        ColumnList column;
        for (const QByteArray& v : model)
            column.append(v);
        QByteArray why;
        QVERIFY2(sameAsModel(column, model, &why), why.constData());
        for (const QByteArray& b : steps) {
            const qsizetype eq = b.indexOf('=');
            const QByteArray value = eq < 0 ? b.mid(1) : b.mid(eq + 1);
            const qsizetype at =
                eq < 0 ? b.mid(1).split(',').first().toLongLong() : b.mid(1, eq - 1).toLongLong();
            switch (b.at(0)) {
            case '+':
                column.append(value);
                model.append(value);
                break;
            case 'i':
                column.insert(at, value);
                model.insert(at, value);
                break;
            case 's':
                column.set(at, value);
                model[at] = value;
                break;
            case 'r':
                column.remove(at);
                model.removeAt(at);
                break;
            case 'x': {
                const qsizetype other = b.mid(1).split(',').last().toLongLong();
                column.exchange(at, other);
                model.swapItemsAt(at, other);
                break;
            }
            case 'c':
                column.clear();
                model.clear();
                break;
            default:
                QFAIL("unknown step");
            }
            QVERIFY2(sameAsModel(column, model, &why), (b + ": " + why).constData());
        }
    }
}

// Thousands of mixed changes, with values taken from the column itself (a
// view into its own text, which a change may move) and values that grow so
// the text is compacted again and again.
void TestTables::columnMatchesAPlainList() {
    std::mt19937 rng(20261220);
    ColumnList column;
    QList<QByteArray> model;
    auto pick = [&](qsizetype n) { return qsizetype(rng() % quint32(n)); };
    for (int step = 0; step < 4000; ++step) {
        const int op = int(rng() % 10);
        const QByteArray fresh = QByteArray::number(rng() % 30) + QByteArray(int(rng() % 50), 'x');
        if (model.isEmpty() || op < 3) {
            column.append(fresh);
            model.append(fresh);
        } else if (op == 3) {
            const qsizetype i = pick(model.size() + 1);
            column.insert(i, fresh);
            model.insert(i, fresh);
        } else if (op == 4) {
            const qsizetype i = pick(model.size());
            column.set(i, fresh);
            model[i] = fresh;
        } else if (op == 5) {
            const qsizetype i = pick(model.size()), j = pick(model.size());
            column.set(i, column.view(j));
            model[i] = model.at(j);
        } else if (op == 6) {
            const qsizetype j = pick(model.size());
            column.append(column.view(j));
            model.append(model.at(j));
        } else if (op == 7) {
            const qsizetype i = pick(model.size());
            column.remove(i);
            model.removeAt(i);
        } else if (op == 8) {
            const qsizetype i = pick(model.size()), j = pick(model.size());
            column.exchange(i, j);
            model.swapItemsAt(i, j);
        } else {
            const QByteArray probe = QByteArray::number(rng() % 30) + QByteArray(int(rng() % 50), 'x');
            QCOMPARE(column.indexOf(probe), model.indexOf(probe));
        }
        if (step % 97 == 0) {
            QByteArray why;
            QVERIFY2(sameAsModel(column, model, &why),
                     ("step " + QByteArray::number(step) + ": " + why).constData());
        }
    }
    QByteArray why;
    QVERIFY2(sameAsModel(column, model, &why), why.constData());
}

void TestTables::manyUpdatesOfOneItem() {
    ColumnList column;
    for (int k = 0; k < 100; ++k)
        column.append("item" + QByteArray::number(k));
    // Every longer value leaves the old bytes behind; the column must shed
    // them without disturbing the other items.
    for (int n = 0; n < 20000; ++n)
        column.set(50, QByteArray(n % 200 + 1, char('a' + n % 26)) + QByteArray::number(n));
    QCOMPARE(column.at(50), QByteArray(19999 % 200 + 1, char('a' + 19999 % 26)) + "19999");
    for (int k = 0; k < 100; ++k) {
        if (k != 50)
            QCOMPARE(column.at(k), "item" + QByteArray::number(k));
    }
    QCOMPARE(column.indexOf("item99"), 99);
    // Shrinking values and removals too.
    for (int k = 0; k < 99; ++k)
        column.set(k, "s");
    for (int k = 0; k < 98; ++k)
        column.remove(0);
    QCOMPARE(column.toList(), (QList<QByteArray>{"s", "item99"}));
}

void TestTables::copiesAreIndependent() {
    ColumnList original;
    for (int k = 0; k < 40; ++k)
        original.append(QByteArray::number(k));
    QCOMPARE(original.indexOf("7"), 7);
    QCOMPARE(original.indexOf("7"), 7); // the index is built and shared with copies

    ColumnList copy = original;
    QCOMPARE(copy.generation(), original.generation());
    QVERIFY(copy == original);
    copy.set(7, "changed");
    copy.exchange(0, 39);
    copy.append("7");
    QVERIFY(copy.generation() != original.generation());
    QCOMPARE(original.at(7), QByteArray("7"));
    QCOMPARE(original.indexOf("7"), 7);
    QCOMPARE(original.indexOf("0"), 0);
    QCOMPARE(original.count(), 40);
    QCOMPARE(copy.indexOf("7"), 40);
    QCOMPARE(copy.indexOf("0"), 39);
    QVERIFY(!(copy == original));

    // The other way round: changing the original leaves the copy alone.
    const ColumnList before = original;
    const quint64 generation = original.generation();
    original.remove(0);
    original.clear();
    QCOMPARE(before.count(), 40);
    QCOMPARE(before.indexOf("39"), 39);
    QCOMPARE(before.generation(), generation);

    // Equal items make equal columns, whatever their history.
    ColumnList rebuilt;
    for (const QByteArray& v : before)
        rebuilt.append(v);
    QVERIFY(rebuilt == before);

    // Whole tables copy the same way.
    UserTable users;
    users.appendRow({"1", "a"});
    users.appendRow({"2", "b"});
    const UserTable saved = users;
    users.exchangeRows(0, 1);
    users.UserId.set(0, "9");
    QCOMPARE(FindUserRow(saved, "2"), 1);
    QCOMPARE(FindUserRow(users, "1"), 1);
    QCOMPARE(FindUserRow(users, "2"), -1);
}

// Rows of a table with per-row lists, changed at random: every column and
// the member lists stay in step, and a look-up by ID finds the row that
// holds it.
void TestTables::tableRowsStayTogether() {
    struct Row {
        QByteArray id, name;
        QList<QByteArray> members;
    };
    std::mt19937 rng(7);
    GroupTable groups;
    QList<Row> model;
    UserTable users;
    int nextId = 1;
    for (int step = 0; step < 600; ++step) {
        const int op = int(rng() % 4);
        if (model.size() < 2 || op == 0) {
            const QByteArray id = QByteArray::number(nextId++);
            const qsizetype r = groups.appendRow({id, "group" + id});
            groups.GroupUser[r].append("m" + id);
            model.append({id, "group" + id, {"m" + id}});
            users.appendRow({id, "user" + id});
        } else if (op == 1) {
            const qsizetype r = qsizetype(rng() % quint32(model.size()));
            groups.deleteRow(r);
            model.removeAt(r);
            users.deleteRow(r);
        } else if (op == 2) {
            const qsizetype i = qsizetype(rng() % quint32(model.size()));
            const qsizetype j = qsizetype(rng() % quint32(model.size()));
            groups.exchangeRows(i, j);
            model.swapItemsAt(i, j);
            users.exchangeRows(i, j);
        } else {
            const qsizetype r = qsizetype(rng() % quint32(model.size()));
            groups.GroupUser[r].append("extra");
            model[r].members.append("extra");
        }
        QCOMPARE(groups.rowCount(), model.size());
        QCOMPARE(groups.GroupUser.size(), model.size());
        for (qsizetype r = 0; r < model.size(); ++r) {
            QCOMPARE(groups.row(r), (QList<QByteArray>{model.at(r).id, model.at(r).name}));
            QCOMPARE(groups.GroupUser.at(r).toList(), model.at(r).members);
            QCOMPARE(FindUserRow(users, model.at(r).id), r);
        }
    }
}

QTEST_GUILESS_MAIN(TestTables)
#include "tst_tables.moc"
