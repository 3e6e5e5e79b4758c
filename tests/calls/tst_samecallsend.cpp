// End to end: the broadcast window opened from the launcher through the
// program's window host, one message to a group of three sent through the
// launcher's Comm1 to zelqa-modem-sim on the real clock, members called in
// the group's order, one log line each.

#include "calls/callwindows.h"
#include "callfixture.h"
#include "launcheronmodemsim.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

using namespace callfixture;

class TestSameCallSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupOfThreeThroughModemSim();
};

void TestSameCallSend::groupOfThreeThroughModemSim() {
    LauncherOnModemSim program;
    QVERIFY(program.start());
    Tables& tables = program.state.tables;
    fillTables(tables);
    tables.user.appendRow({"5", sj("高橋"), "0999", "2"});
    tables.group.appendRow({"1", sj("営業")});
    tables.group.GroupUser.last() = ColumnList{"3", "1", "5"}; // 佐藤, 山田, 高橋
    program.state.settings.OutTransmission = true;

    QDialog* window = program.host()->window(WindowRole::SameCall);
    QVERIFY(window);
    QTimer::singleShot(0, window, [&] {
        auto* list = find<QListWidget>(window, "ListBox1");
        list->setCurrentRow(0);
        find<QComboBox>(window, "ComboBox4")->lineEdit()->setText(QStringLiteral("A"));
        click(window, "CallBtn");
        click(window, "Button2");
    });
    program.launcher()->openWindowOf(WindowRole::SameCall);
    QVERIFY(!window->isVisible());
    QCOMPARE(program.boxes.texts(), QStringList());
    program.stop();

    QStringList expected;
    for (const char* number : {"0789", "0312", "0999"})
        expected << u8("ATZ") << u8("ATDT%1;").arg(QLatin1String(number)) << u8("ATS8=1") << u8("ATDT11,#;")
                 << u8("ATH0") << u8("AT");
    expected << u8("ATH0"); // "閉じる"
    QTRY_COMPARE_WITH_TIMEOUT(program.receivedLines(), expected, 10000);
    // After the log's heading, one line per recipient in calling order:
    // date, time, name, number, message.
    QList<QByteArray> log = program.dirs.readFile(QStringLiteral("ZELQA.LOG")).split('\n');
    QCOMPARE(log.takeLast(), QByteArray());
    QVERIFY(log.size() >= 3);
    log = log.mid(log.size() - 3);
    const QList<QByteArray> names{sj("佐藤"), sj("山田"), sj("高橋")};
    const QList<QByteArray> numbers{"0789", "0312", "0999"};
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> fields = log.at(i).simplified().split(' ');
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields.at(2), names.at(i));
        QCOMPARE(fields.at(3), numbers.at(i));
        QCOMPARE(fields.at(4), QByteArray("A"));
    }
}

QTEST_MAIN(TestSameCallSend)
#include "tst_samecallsend.moc"
