/*
 * Checks how a time call list is saved to, loaded from and deleted as a tab-separated .TCF file,
 * and which names and cell values are refused. The tests that touch the disk build their own
 * TempDirs, so no file left by one can influence another. List names and cells go in as Shift-JIS
 * bytes made by sj(), while the files are looked up by their Unicode names. Results are judged on
 * raw file bytes, on the list flattened by dump(), or on the kind and text of the error. The last
 * two tests need no files: they compare constant tables with what the code relies on.
 */
#include "testsupport.h"

#include "store/fileformat.h"
#include "store/tables.h"
#include "store/timecallfile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <iterator>

#include <sys/stat.h>

// Qt Test finds its tests through these private slots, so a new test must be declared here to run.
// A slot ending in _data is no test itself: it fills the table first, and the slot of the same
// name then runs once for each row.
class TestTimeCallFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
    void loadRouting_data();
    void loadRouting();
    void loadReplacesTheList();
    void missingFile();
    void invalidNamesAreRefused_data();
    void invalidNamesAreRefused();
    void nameWithTrailByte5C();
    void deleteFile();
    void nameMatchesIgnoringCase();
    void separatorsInValuesAreRefused_data();
    void separatorsInValuesAreRefused();
    void readOnlyListIsKept();
    void descriptionFollowsTheList();
    void timeLagChoices();
};

namespace {

// Joins the cells of a row with '|', so one comparison covers every column, including the empty
// ones. Eight columns give seven bars: a row with only the six stored cells filled ends in "||".
// Test cells must not contain '|' themselves, or two different rows could look alike.
QList<QByteArray> dump(const TimeCallList& list) {
    QList<QByteArray> out;
    for (qsizetype r = 0; r < list.rowCount(); ++r)
        out.append(list.row(r).join('|'));
    return out;
}

} // namespace

void TestTimeCallFile::roundTrip() {
    TempDirs dirs;
    TimeCallList list;
    // Padded and unpadded dates and times are mixed on purpose: both must reach the file as they
    // are, not reformatted.
    list.appendRow({"1998/12/5", "9:30", "2", "3", sj("お疲れさまです"), "0", "36000", "1"});
    list.appendRow({"1998/12/05", "09:05", "0", "12", sj("至急連絡ください"), "1", "", "0"});
    const QByteArray name = sj("朝の呼出し");
    QVERIFY(SaveTimeCallList(list, dirs.programDir(), name).ok());

    // Six fields, CR LF; the fire time and done flag stay in memory.
    const QString file = QString::fromUtf8("朝の呼出し.TCF");
    QCOMPARE(dirs.readFile(file), sj("1998/12/5\t9:30\t2\t3\tお疲れさまです\t0\r\n"
                                     "1998/12/05\t09:05\t0\t12\t至急連絡ください\t1\r\n"));

    TimeCallList loaded;
    QVERIFY(LoadTimeCallList(loaded, dirs.programDir(), name).ok());
    // The 36000 and the 1 of the first row are gone after loading, hence the closing "||". The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(dump(loaded), (QList<QByteArray>{sj("1998/12/5|9:30|2|3|お疲れさまです|0||"),
                                              sj("1998/12/05|09:05|0|12|至急連絡ください|1||")}));

    // An empty list is an empty file, and loads as no entries.
    QVERIFY(SaveTimeCallList(TimeCallList(), dirs.programDir(), name).ok());
    QCOMPARE(dirs.readFile(file), QByteArray());
    // The list still holds two rows here, so a count of 0 also proves that loading an empty file
    // clears it.
    QVERIFY(LoadTimeCallList(loaded, dirs.programDir(), name).ok());
    QCOMPARE(loaded.rowCount(), 0);
    // Hidden files are listed too, so a temporary file left behind by a save would show up.
    QCOMPARE(QDir(dirs.programDir()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
}

void TestTimeCallFile::loadRouting_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("rows");
    // Seven tabs make eight fields. The first five are kept and the last, "1", becomes the sixth
    // cell; X and Y are lost.
    QTest::newRow("more than five tabs: the middle is dropped")
        << QByteArray("1998/1/1\t1:00\t0\t1\tmsg\tX\tY\t1\r\n")
        << QList<QByteArray>{"1998/1/1|1:00|0|1|msg|1||"};
    QTest::newRow("fewer fields get empty values")
        << QByteArray("1998/1/1\t1:00\t0\r\n") << QList<QByteArray>{"1998/1/1|1:00|0|||||"};
    QTest::newRow("blank lines are skipped")
        << QByteArray("\r\n1998/1/1\t1:00\t0\t1\tm\t0\r\n\r\n\r\n1998/1/2\t2:00\t1\t2\tn\t1\r\n")
        << QList<QByteArray>{"1998/1/1|1:00|0|1|m|0||", "1998/1/2|2:00|1|2|n|1||"};
    QTest::newRow("LF line ends (edited on Linux)")
        << QByteArray("1998/1/1\t1:00\t0\t1\tm\t0\n1998/1/2\t2:00\t1\t2\tn\t1\n")
        << QList<QByteArray>{"1998/1/1|1:00|0|1|m|0||", "1998/1/2|2:00|1|2|n|1||"};
    // The call after 0x1A is well formed, yet must not load. The literal is split there because a
    // hex escape would otherwise swallow the digits of the date.
    QTest::newRow("CR only, 0x1A ends the file") << QByteArray("1998/1/1\t1:00\t0\t1\tm\t0\r\x1A"
                                                               "1998/1/2\t2:00\t1\t2\tn\t1\r")
                                                 << QList<QByteArray>{"1998/1/1|1:00|0|1|m|0||"};
}

void TestTimeCallFile::loadRouting() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, rows);
    TempDirs dirs;
    dirs.writeFile(QStringLiteral("list.TCF"), bytes);
    TimeCallList list;
    QVERIFY(LoadTimeCallList(list, dirs.programDir(), "list").ok());
    QCOMPARE(dump(list), rows);
}

void TestTimeCallFile::loadReplacesTheList() {
    TempDirs dirs;
    dirs.writeFile(QStringLiteral("b.TCF"), "1998/1/1\t1:00\t0\t1\tm\t0\r\n");
    TimeCallList list;
    // Two old rows against one in the file, so a row left over or appended to would show.
    list.appendRow({"old", "old", "0", "9", "old", "0", "1", "1"});
    list.appendRow({"old2"});
    QVERIFY(LoadTimeCallList(list, dirs.programDir(), "b").ok());
    QCOMPARE(dump(list), QList<QByteArray>{"1998/1/1|1:00|0|1|m|0||"});
}

void TestTimeCallFile::missingFile() {
    TempDirs dirs;
    TimeCallList list;
    list.appendRow({"old"});
    const Status s = LoadTimeCallList(list, dirs.programDir(), sj("夜"));
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::NotFound);
    QCOMPARE(s.error().message, QString::fromUtf8("夜.TCF ファイルが存在しません。"));
    // The old entry is gone although the load failed: a caller must not count on keeping its list.
    QCOMPARE(list.rowCount(), 0);
}

void TestTimeCallFile::invalidNamesAreRefused_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow(".") << QByteArray(".");
    QTest::newRow("..") << QByteArray("..");
    QTest::newRow("slash") << QByteArray("../BELL.ZDF");
    QTest::newRow("backslash") << QByteArray("a\\b");
    // Each character stands alone between two valid letters, so a row can only be refused for that
    // character.
    for (const char c : QByteArray(":,;*><\"|"))
        QTest::newRow(QByteArray(1, c).constData()) << (QByteArray("a") + c + "b");
    // The length is given because the constructor would otherwise stop at the NUL and leave "a", a
    // valid name.
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
    // 0x81 opens a two-byte character, but no second byte follows.
    QTest::newRow("not Shift-JIS") << QByteArray("a\x81");
}

void TestTimeCallFile::invalidNamesAreRefused() {
    QFETCH(QByteArray, name);
    TempDirs dirs;
    const Result<QString> path = timeCallListPath(dirs.programDir(), name);
    QVERIFY(!path.ok());
    QCOMPARE(path.error().kind, Error::Kind::Invalid);
    QVERIFY2(path.error().message.contains(QString::fromUtf8("ファイル名に使えません")),
             qPrintable(path.error().message));

    TimeCallList list;
    list.appendRow({"1998/1/1", "1:00", "0", "1", "m", "0"});
    QCOMPARE(SaveTimeCallList(list, dirs.programDir(), name).error().kind, Error::Kind::Invalid);
    QCOMPARE(LoadTimeCallList(list, dirs.programDir(), name).error().kind, Error::Kind::Invalid);
    QCOMPARE(DeleteTimeCallListFile(dirs.programDir(), name).error().kind, Error::Kind::Invalid);
    // The save had a row to write, so an empty directory shows that the name was refused before a
    // file was created.
    QVERIFY(QDir(dirs.programDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void TestTimeCallFile::nameWithTrailByte5C() {
    // 表 is 0x95 0x5C in Shift-JIS: its second byte is no backslash.
    TempDirs dirs;
    const QByteArray name = sj("表");
    // Confirms the premise: the last byte equals the backslash refused above, so names have to be
    // checked by character, not by byte.
    QVERIFY(name.endsWith('\\'));
    const Result<QString> path = timeCallListPath(dirs.programDir(), name);
    QVERIFY(path.ok());
    QCOMPARE(path.value(), dirs.programDir() + QString::fromUtf8("表.TCF"));
}

void TestTimeCallFile::deleteFile() {
    TempDirs dirs;
    dirs.writeFile(QString::fromUtf8("夜.TCF"), "x\r\n");
    QVERIFY(DeleteTimeCallListFile(dirs.programDir(), sj("夜")).ok());
    QVERIFY(!QFile::exists(dirs.path(QString::fromUtf8("夜.TCF"))));
    // Deleting a list that has no file counts as success, unlike loading one, which gives
    // NotFound.
    QVERIFY(DeleteTimeCallListFile(dirs.programDir(), sj("夜")).ok()); // already gone
}

void TestTimeCallFile::nameMatchesIgnoringCase() {
    // A list copied from Windows: 朝.tcf is the file of the list 朝, read and
    // saved back without a second file appearing.
    TempDirs dirs;
    const QString file = QString::fromUtf8("朝.tcf");
    dirs.writeFile(file, "1998/1/1\t1:00\t0\t1\tm\t0\r\n");
    TimeCallList list;
    QVERIFY(LoadTimeCallList(list, dirs.programDir(), sj("朝")).ok());
    QCOMPARE(dump(list), QList<QByteArray>{"1998/1/1|1:00|0|1|m|0||"});
    // One cell changes, so the bytes compared below prove that the save rewrote 朝.tcf itself.
    list.CallMessage.set(0, "n");
    QVERIFY(SaveTimeCallList(list, dirs.programDir(), sj("朝")).ok());
    QCOMPARE(dirs.readFile(file), QByteArray("1998/1/1\t1:00\t0\t1\tn\t0\r\n"));
    QCOMPARE(QDir(dirs.programDir()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    QVERIFY(DeleteTimeCallListFile(dirs.programDir(), sj("朝")).ok());
    QVERIFY(QDir(dirs.programDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void TestTimeCallFile::separatorsInValuesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("named");
    QTest::newRow("message with a tab")
        << u8("夜") << 4 << QByteArray("a\tb") << u8("[夜.TCF] 2 行目の CallMessage に");
    QTest::newRow("message with LF") << u8("夜") << 4 << QByteArray("a\nb")
                                     << u8("[夜.TCF] 2 行目の CallMessage に");
    QTest::newRow("date with CR") << u8("夜") << 0 << QByteArray("1998/1/1\r")
                                  << u8("[夜.TCF] 2 行目の CallDate に");
    // A message built by successive arg() calls could put a later value in place of the %1 in the
    // name; the name must come through untouched.
    QTest::newRow("list name holding %1")
        << u8("定例%1") << 4 << QByteArray("a\tb") << u8("[定例%1.TCF] 2 行目の CallMessage に");
}

void TestTimeCallFile::separatorsInValuesAreRefused() {
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(QByteArray, value);
    QFETCH(QString, named);
    TempDirs dirs;
    const QString file = name + u8(".TCF");
    const QByteArray old = "1998/1/1\t1:00\t0\t1\tm\t0\r\n";
    dirs.writeFile(file, old);
    TimeCallList list;
    // A valid row comes first, so the bad one is the second, as the expected text says: rows are
    // counted from 1.
    list.appendRow({"1998/1/1", "1:00", "0", "1", "m", "0"});
    QList<QByteArray> row{"1998/1/2", "2:00", "0", "1", "n", "0"};
    row[column] = value;
    list.appendRow(row);
    const Status s = SaveTimeCallList(list, dirs.programDir(), sj(name.toUtf8().constData()));
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::Invalid);
    QVERIFY2(s.error().message.startsWith(named), qPrintable(s.error().message));
    // The old bytes survive whole: the valid first row must not have been written before the
    // second was refused.
    QCOMPARE(dirs.readFile(file), old);
}

void TestTimeCallFile::readOnlyListIsKept() {
    TempDirs dirs;
    const QString file = QString::fromUtf8("夜.TCF");
    const QByteArray old = "1998/1/1\t1:00\t0\t1\tm\t0\r\n";
    dirs.writeFile(file, old);
    // Only the file is made read-only, not its directory. Replacing it by a rename would still be
    // permitted there, so the save has to respect the file's own mode.
    QVERIFY(::chmod(QFile::encodeName(dirs.path(file)).constData(), 0444) == 0);
    TimeCallList list;
    list.appendRow({"1998/1/2", "2:00", "0", "1", "n", "0"});
    const Status s = SaveTimeCallList(list, dirs.programDir(), sj("夜"));
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::Io);
    QVERIFY2(s.error().message.contains(dirs.path(file)), qPrintable(s.error().message));
    QCOMPARE(dirs.readFile(file), old);
}

void TestTimeCallFile::descriptionFollowsTheList() {
    // The six stored columns are the list's first six, in its own order.
    TimeCallList list;
    // Each cell carries its column's index, so a swapped or shifted column in the description
    // gives a mismatch: the third must read "c2".
    list.appendRow({"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"});
    QCOMPARE(std::size(fileformat::kTimeCallListColumns), std::size_t(6));
    int i = 0;
    for (const auto& c : fileformat::kTimeCallList.columns)
        QCOMPARE((list.*c.member).at(0), "c" + QByteArray::number(i++));
}

void TestTimeCallFile::timeLagChoices() {
    // Index i of CallLag: the text shown and the shift bound, which is the
    // lag in millionths of a day, rounded down.
    const struct {
        const char* text;
        int minutes;
    } expected[] = {{"なし", 0},   {"± 1分", 1},  {"± 5分", 5}, {"±10分", 10},
                    {"±20分", 20}, {"±30分", 30}, {"±60分", 60}};
    // Equal sizes come first, since the loop below indexes both tables with one counter.
    QCOMPARE(std::size(kTimeLagChoices), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        QCOMPARE(QString::fromUtf8(kTimeLagChoices[i].text), QString::fromUtf8(expected[i].text));
        // Multiplying first keeps the fraction until the division drops it: 1 minute gives
        // 60000000 / 86400 = 694, and 60 minutes give 41666, not 41667. The qint64 is needed
        // because 60 minutes reach 3600000000, too much for a 32-bit int.
        QCOMPARE(kTimeLagChoices[i].shiftBound, int(qint64(expected[i].minutes) * 60 * 1000000 / 86400));
    }
}

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestTimeCallFile)
#include "tst_timecallfile.moc"
