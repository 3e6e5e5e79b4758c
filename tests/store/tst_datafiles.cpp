/*
 * Writes table files into a temporary directory, loads them into the store's tables, saves them
 * back and compares rows and bytes. AnyTables picks the table and its loader or saver by file
 * name, so that one test body serves rows for different files, and dump turns the loaded rows into
 * text that can be written down in a test table. Further tests make a save fail, be killed, or go
 * through a link, and check that the old file survives and which files are left behind. The last
 * group follows the bell passwords, which are plain in memory and sealed on disk with a key file
 * in the configuration directory.
 */
#include "testsupport.h"

#include "store/datafiles.h"
#include "store/fileformat.h"
#include "store/secretbox.h"
#include "store/tables.h"
#include "store/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One table of each kind, loaded or saved by file name, so the cases below
// can be tables of (file, bytes, rows).
struct AnyTables {
    BellTable bell;
    ConvTable conv;
    FixTable fix;
    KindTable kind;
    UserTable user;
    GroupTable group;
    MessageTable message;
    TimeCallTable timeCall;

    // A name that matches none of the tests falls through to the time-call table. Here, in save
    // and in dump the names must lead to the same table, or a test would load one and look at
    // another.
    Status load(const QString& file, const QString& dir) {
        if (file == QLatin1String(zdf::kBellFile))
            return LoadBellFile(bell, dir);
        if (file == QLatin1String(zdf::kConvFile))
            return LoadConvFile(conv, dir);
        if (file == QLatin1String(zdf::kFixFile))
            return LoadFixFile(fix, dir);
        if (file == QLatin1String(zdf::kKindFile))
            return LoadKindFile(kind, dir);
        if (file == QLatin1String(zdf::kUserFile))
            return LoadUserFile(user, dir);
        if (file == QLatin1String(zdf::kGroupFile))
            return LoadGroupFile(group, dir);
        if (file == QLatin1String(zdf::kMessageFile))
            return LoadMessageFile(message, dir);
        return LoadTimeCallFile(timeCall, dir);
    }

    Status save(const QString& file, const QString& dir) const {
        if (file == QLatin1String(zdf::kBellFile))
            return SaveBellFile(bell, dir);
        if (file == QLatin1String(zdf::kConvFile))
            return SaveConvFile(conv, dir);
        if (file == QLatin1String(zdf::kFixFile))
            return SaveFixFile(fix, dir);
        if (file == QLatin1String(zdf::kKindFile))
            return SaveKindFile(kind, dir);
        if (file == QLatin1String(zdf::kUserFile))
            return SaveUserFile(user, dir);
        if (file == QLatin1String(zdf::kGroupFile))
            return SaveGroupFile(group, dir);
        if (file == QLatin1String(zdf::kMessageFile))
            return SaveMessageFile(message, dir);
        return SaveTimeCallFile(timeCall, dir);
    }

    // The rows of one table as "a|b|c"; per-row lists follow as
    // " [code=text,code=text]" or " [member,member]".
    QList<QByteArray> dump(const QString& file) const {
        // Loading has no such function of its own, so each table is read through its rows, and
        // lists that belong to a row are added by hand.
        QList<QByteArray> out;
        const auto plain = [&](const TableBase& t) {
            for (qsizetype r = 0; r < t.rowCount(); ++r)
                out.append(t.row(r).join('|'));
        };
        const auto pairs = [&](const TableBase& t, const QList<ColumnList>& orgs,
                               const QList<ColumnList>& dsts) {
            for (qsizetype r = 0; r < t.rowCount(); ++r) {
                QByteArray line = t.row(r).join('|') + " [";
                // Both lists must stay of equal length: show a missing half.
                const qsizetype n = std::max(orgs.at(r).count(), dsts.at(r).count());
                for (qsizetype k = 0; k < n; ++k) {
                    if (k)
                        line += ',';
                    line += k < orgs.at(r).count() ? orgs.at(r).at(k) : QByteArray("<none>");
                    line += '=';
                    line += k < dsts.at(r).count() ? dsts.at(r).at(k) : QByteArray("<none>");
                }
                out.append(line + ']');
            }
        };
        if (file == QLatin1String(zdf::kBellFile))
            plain(bell);
        else if (file == QLatin1String(zdf::kConvFile))
            pairs(conv, conv.ConvOrg, conv.ConvDst);
        else if (file == QLatin1String(zdf::kFixFile))
            pairs(fix, fix.FixOrg, fix.FixDst);
        else if (file == QLatin1String(zdf::kKindFile))
            plain(kind);
        else if (file == QLatin1String(zdf::kUserFile))
            plain(user);
        else if (file == QLatin1String(zdf::kGroupFile)) {
            // Members are single values without a partner, so they need no pairing.
            for (qsizetype r = 0; r < group.rowCount(); ++r) {
                QList<QByteArray> members;
                for (qsizetype k = 0; k < group.GroupUser.at(r).count(); ++k)
                    members.append(group.GroupUser.at(r).at(k));
                out.append(group.row(r).join('|') + " [" + members.join(',') + ']');
            }
        } else if (file == QLatin1String(zdf::kMessageFile))
            plain(message);
        else
            plain(timeCall);
        return out;
    }
};

// QString copies of the names, so that they fit the QString columns of the test tables directly.
const QString kBell = QLatin1String(zdf::kBellFile);
const QString kConv = QLatin1String(zdf::kConvFile);
const QString kFix = QLatin1String(zdf::kFixFile);
const QString kKind = QLatin1String(zdf::kKindFile);
const QString kUser = QLatin1String(zdf::kUserFile);
const QString kGroup = QLatin1String(zdf::kGroupFile);
const QString kMessage = QLatin1String(zdf::kMessageFile);
const QString kTimeCall = QLatin1String(zdf::kTimeCallFile);

// A full line of 17 fields with the password as field 16. It must match what the saver writes, as
// several tests compare saved files with it.
QByteArray bellLine(const QByteArray& password) {
    return sj("1\tフリーワード\t*2*2\t##\t*4*4\t20\t1\t-1\t1\t0\t10\t10\t30\t0\t1\t") + password + "\t0\r\n";
}

// Field 16 of the first line of BELL.ZDF.
QByteArray storedPassword(const TempDirs& dirs) {
    // Counted from zero, field 16 has index 15. value() gives an empty result for a shorter line
    // instead of failing.
    return dirs.readFile(kBell).split('\r').first().split('\t').value(15);
}

// Writes past a size fail with EFBIG while it lives; unlike permissions, the
// limit holds for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going past the limit raises this signal, which ends the process by default. Ignored, it
        // lets the write return EFBIG. The destructor does not undo this, so the signal stays
        // ignored for the rest of the run.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
        // one again without special rights.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    bool m_active = false;
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    // The mask keeps the permission bits and drops the file type. A failed stat gives a value that
    // no masked mode can equal. Links are followed, so this is the mode of the target.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Every entry, dangling links included, in byte order.
QStringList entries(const QString& dir) {
    // Hidden brings in the temporary files, whose names start with a dot, and System brings in
    // links to nowhere.
    QStringList names = QDir(dir).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Slots run in the order declared here. The first group covers files, names and failures, the
// second the sealing of passwords. The warning fetched by takeBellPasswordWarning is held outside
// the tables, so a password test also has to consume what it causes.
class TestDataFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadRouting_data();
    void loadRouting();
    void savedLayout_data();
    void savedLayout();
    void loaderAppends();
    void missingFiles_data();
    void missingFiles();
    void unreadableFileIsReported();
    void failedSaveKeepsOldFile();
    void saveIntoMissingDirectoryFails();
    void separatorsInValuesAreRefused_data();
    void separatorsInValuesAreRefused();
    void namesMatchIgnoringCase_data();
    void namesMatchIgnoringCase();
    void readOnlyFileIsKept();
    void linkIsSavedThrough_data();
    void linkIsSavedThrough();
    void killedSaveLeavesOnlyOurLeftover();
    void removeLeftoversTakesOnlyOldOnesOfOurs();
    void descriptionsFollowTheTables();

    void protectedPasswordRoundTrip();
    void plainPasswordIsProtectedAtNextSave();
    void manyPasswordsOpenEachToItsOwnRow();
    void unopenablePasswordIsKeptAndReportedOnce_data();
    void unopenablePasswordIsKeptAndReportedOnce();
    void typedPasswordIsNotWrittenWithoutUsableKey();
};

// Each row gives a file name, its bytes and the rows expected from them in the form that dump
// writes.
void TestDataFiles::loadRouting_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("rows");

    QTest::newRow("bell 17 fields, plain password")
        << kBell << bellLine("1234")
        << QList<QByteArray>{sj("1|フリーワード|*2*2|##|*4*4|20|1|-1|1|0|10|10|30|0|1|1234|0")};
    // With 18 fields the last column comes from field 18. Only the count of fields tells the two
    // layouts apart, as field 17 is the last column in the shorter one.
    QTest::newRow("bell 18 fields: 17 dropped, 18 is RusuBell")
        << kBell << QByteArray("1\ta\t\t\t\t20\t-1\t-1\t0\t0\t10\t10\t30\t0\t0\t\tDROP\t1\r\n")
        << QList<QByteArray>{"1|a||||20|-1|-1|0|0|10|10|30|0|0||1"};
    // The 15 absent fields become empty values. Each column needs an entry for each row, or later
    // rows would move up in some columns.
    QTest::newRow("bell short line keeps columns equal")
        << kBell << QByteArray("7\tshort\r\n") << QList<QByteArray>{"7|short|||||||||||||||"};
    QTest::newRow("kind") << kKind << sj("0\t通常\t0\t10\t10\t30\r\n1\tフリー\t1\t12\t12\t35\r\n")
                          << QList<QByteArray>{sj("0|通常|0|10|10|30"), sj("1|フリー|1|12|12|35")};
    // The empty field after the last tab is still a field.
    QTest::newRow("user CR LF") << kUser << sj("1\t山田\t0312345678\t2\r\n2\t川井\t0900\t\r\n")
                                << QList<QByteArray>{sj("1|山田|0312345678|2"), sj("2|川井|0900|")};
    QTest::newRow("user CR alone ends a line")
        << kUser << QByteArray("1\ta\t1\t1\r2\tb\t2\t2\r") << QList<QByteArray>{"1|a|1|1", "2|b|2|2"};
    // The third line has no line end and must still give a row.
    QTest::newRow("user LF line ends (edited on Linux)")
        << kUser << QByteArray("1\ta\t1\t1\n2\tb\t2\t2\n3\tc\t3\t3")
        << QList<QByteArray>{"1|a|1|1", "2|b|2|2", "3|c|3|3"};
    QTest::newRow("user mixed line ends")
        << kUser << QByteArray("1\ta\t1\t1\r\n2\tb\t2\t2\n3\tc\t3\t3\r4\td\t4\t4\r\n")
        << QList<QByteArray>{"1|a|1|1", "2|b|2|2", "3|c|3|3", "4|d|4|4"};
    // CR LF is one line end, but in the reverse order each character ends a line, which leaves an
    // empty row between the two.
    QTest::newRow("user LF CR is two line ends") << kUser << QByteArray("1\ta\t1\t1\n\r2\tb\t2\t2\n")
                                                 << QList<QByteArray>{"1|a|1|1", "|||", "2|b|2|2"};
    // 0x1A is the old DOS mark for the end of a text file, and the line after it is not read. The
    // literal is split because the digit 2 would otherwise become part of the hex escape.
    QTest::newRow("user 0x1A ends the file") << kUser
                                             << QByteArray("1\ta\t1\t1\r\n\x1A"
                                                           "2\tb\t2\t2\r\n")
                                             << QList<QByteArray>{"1|a|1|1"};
    QTest::newRow("user last line without CR LF")
        << kUser << QByteArray("1\ta\t1\t1\r\n2\tb\t2\t2") << QList<QByteArray>{"1|a|1|1", "2|b|2|2"};
    // As with the bells, the extra field before the last is dropped. With four fields the fourth
    // itself is UserBell.
    QTest::newRow("user 5 fields: 4 dropped, 5 is UserBell")
        << kUser << QByteArray("1\ta\t1\tDROP\t3\r\n") << QList<QByteArray>{"1|a|1|3"};
    QTest::newRow("user short line") << kUser << QByteArray("1\ta\r\n") << QList<QByteArray>{"1|a||"};
    // An empty line is not skipped: it gives a row of four empty values and keeps its place among
    // the others.
    QTest::newRow("user empty line is an empty row")
        << kUser << QByteArray("\r\n1\ta\t1\t1\r\n") << QList<QByteArray>{"|||", "1|a|1|1"};
    // The second byte of 表 in Shift-JIS is 0x5C, the code of a backslash. Treating it as an escape
    // would damage the text.
    QTest::newRow("double-byte trail byte 0x5C is not special")
        << kMessage << sj("1\t表示\t\r\n") << QList<QByteArray>{sj("1|表示|")};
    QTest::newRow("message 4 fields")
        << kMessage << QByteArray("1\thello\tDROP\t2\r\n") << QList<QByteArray>{"1|hello|2"};
    QTest::newRow("timecall") << kTimeCall << sj("1\t朝\r\n3\t夜\r\n")
                              << QList<QByteArray>{sj("1|朝"), sj("3|夜")};

    // After the count, codes and texts alternate: codes go to ConvOrg, texts to ConvDst.
    QTest::newRow("conv pairs") << kConv << sj("1\t標準\t2\t11\tア\t12\tイ\r\n")
                                << QList<QByteArray>{sj("1|標準 [11=ア,12=イ]")};
    // The tab after the 0 makes a fourth field, an empty one. It must not become a pair without
    // code and text.
    QTest::newRow("conv without pairs ends with a tab")
        << kConv << sj("5\t空\t0\t\r\n") << QList<QByteArray>{sj("5|空 []")};
    // The line claims 9 pairs and holds one. The fields decide.
    QTest::newRow("conv stated count is not used")
        << kConv << QByteArray("1\tx\t9\t11\ta\r\n") << QList<QByteArray>{"1|x [11=a]"};
    // The code 12 gets an empty text, so both lists end with two entries.
    QTest::newRow("conv code without text gets an empty text")
        << kConv << QByteArray("1\tx\t2\t11\ta\t12\r\n") << QList<QByteArray>{"1|x [11=a,12=]"};
    // Has three tabs, like the line without pairs above, so the number of tabs alone cannot tell
    // that a row has none.
    QTest::newRow("conv three tabs with a code keeps the code")
        << kConv << QByteArray("1\tx\t1\t11\r\n") << QList<QByteArray>{"1|x [11=]"};
    QTest::newRow("conv empty text at the end")
        << kConv << QByteArray("1\tx\t1\t11\t\r\n") << QList<QByteArray>{"1|x [11=]"};
    QTest::newRow("conv short line") << kConv << QByteArray("1\tx\r\n") << QList<QByteArray>{"1|x []"};
    // The first row needs empty lists of its own, or 21=B would end up with it.
    QTest::newRow("conv lists go with their own row")
        << kConv << QByteArray("1\ta\t0\t\r\n2\tb\t1\t21\tB\r\n")
        << QList<QByteArray>{"1|a []", "2|b [21=B]"};
    // Codes are kept as text: the leading zero of 01 must survive.
    QTest::newRow("fix pairs") << kFix << sj("1\t定型\t2\t01\tおはよう\t02\tただいま\r\n3\t空\t0\t\r\n")
                               << QList<QByteArray>{sj("1|定型 [01=おはよう,02=ただいま]"), sj("3|空 []")};
    // Unlike the conversion lines, this one ends right after the count, without a tab.
    QTest::newRow("group without members")
        << kGroup << sj("4\t総務\t0\r\n") << QList<QByteArray>{sj("4|総務 []")};
    QTest::newRow("group with 3 and 7")
        << kGroup << sj("4\t総務\t2\t3\t7\r\n") << QList<QByteArray>{sj("4|総務 [3,7]")};
    // Only the id is there: the name becomes empty and the member list has no entries.
    QTest::newRow("group short line") << kGroup << QByteArray("4\r\n") << QList<QByteArray>{"4| []"};
    QTest::newRow("conv with LF line ends")
        << kConv << QByteArray("1\ta\t1\t11\tA\n2\tb\t0\t\n") << QList<QByteArray>{"1|a [11=A]", "2|b []"};
    // The LF must not stick to the last field, which is a member number in one line and the count
    // in the other.
    QTest::newRow("group with LF line ends")
        << kGroup << QByteArray("4\tx\t2\t3\t7\n5\ty\t0\n") << QList<QByteArray>{"4|x [3,7]", "5|y []"};
}

void TestDataFiles::loadRouting() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, rows);
    TempDirs dirs;
    dirs.writeFile(file, bytes);
    AnyTables t;
    const Status s = t.load(file, dirs.programDir());
    // error() is asked for only when the load failed, as a good status has none to show.
    QVERIFY2(s.ok(), qPrintable(s.ok() ? QString() : s.error().message));
    QCOMPARE(t.dump(file), rows);
}

void TestDataFiles::savedLayout_data() {
    // Files as the savers write them: loading and saving again gives the same
    // bytes. Where the input is not in that form, the third column is what
    // the saver writes instead.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    // Left empty where the saver gives back the bytes of the second column.
    QTest::addColumn<QByteArray>("saved");

    // The password must be empty here: a sealed one differs from save to save and could not be
    // written down.
    QTest::newRow("bell, empty password") << kBell << bellLine("") << QByteArray();
    QTest::newRow("kind") << kKind << sj("0\t通常\t0\t10\t10\t30\r\n4\t数字\t0\t10\t10\t30\r\n")
                          << QByteArray();
    // The second row has only an id. Its empty fields must be written with all their tabs.
    QTest::newRow("user") << kUser << sj("1\t山田\t090\t2\r\n2\t\t\t\r\n") << QByteArray();
    QTest::newRow("message") << kMessage << sj("1\tお疲れさまです\t\r\n2\t至急\t1\r\n") << QByteArray();
    QTest::newRow("timecall") << kTimeCall << sj("1\t朝\r\n") << QByteArray();
    QTest::newRow("conv with pairs") << kConv << sj("1\t標準\t2\t11\tア\t12\tイ\r\n") << QByteArray();
    QTest::newRow("conv without pairs") << kConv << sj("5\t空\t0\t\r\n") << QByteArray();
    // The stated 9 becomes 1, since the saver counts the pairs it writes.
    QTest::newRow("conv count rewritten from the lists")
        << kConv << QByteArray("1\tx\t9\t11\ta\r\n") << QByteArray("1\tx\t1\t11\ta\r\n");
    // The code without a text comes back with a tab after it, so the next load sees a complete
    // pair.
    QTest::newRow("conv odd pair fields")
        << kConv << QByteArray("1\tx\t2\t11\ta\t12\r\n") << QByteArray("1\tx\t2\t11\ta\t12\t\r\n");
    QTest::newRow("fix") << kFix << sj("1\t定型\t1\t01\tおはよう\r\n2\t空\t0\t\r\n") << QByteArray();
    QTest::newRow("group without members") << kGroup << sj("4\t総務\t0\r\n") << QByteArray();
    QTest::newRow("group with members") << kGroup << sj("4\t総務\t2\t3\t7\r\n") << QByteArray();
    QTest::newRow("CR only becomes CR LF")
        << kUser << QByteArray("1\ta\t1\t1\r") << QByteArray("1\ta\t1\t1\r\n");
    // Two rows with different last columns, so that a lost row or a value moved to its neighbour
    // shows in the bytes.
    QTest::newRow("LF file keeps every row")
        << kBell
        << QByteArray("1\ta\t\t\t\t20\t-1\t-1\t0\t0\t10\t10\t30\t0\t0\t\t0\n"
                      "2\tb\t\t\t\t20\t-1\t-1\t0\t0\t10\t10\t30\t0\t0\t\t1\n")
        << QByteArray("1\ta\t\t\t\t20\t-1\t-1\t0\t0\t10\t10\t30\t0\t0\t\t0\r\n"
                      "2\tb\t\t\t\t20\t-1\t-1\t0\t0\t10\t10\t30\t0\t0\t\t1\r\n");
    // Each row must also keep its own member list: the 3 stays with row 4, and row 5 stays empty.
    QTest::newRow("LF group file keeps every row")
        << kGroup << QByteArray("4\tx\t1\t3\n5\ty\t0\n") << QByteArray("4\tx\t1\t3\r\n5\ty\t0\r\n");
    QTest::newRow("empty file") << kUser << QByteArray() << QByteArray();
}

void TestDataFiles::savedLayout() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    // The row for the empty file passes here too, as its bytes and its expected result are both
    // empty.
    if (saved.isEmpty())
        saved = bytes;
    TempDirs dirs;
    dirs.writeFile(file, bytes);
    AnyTables t;
    QVERIFY(t.load(file, dirs.programDir()).ok());
    QVERIFY(t.save(file, dirs.programDir()).ok());
    QCOMPARE(dirs.readFile(file), saved);
    QCOMPARE(entries(dirs.programDir()), QStringList{file}); // no temporary file left behind
    if (file == kBell)                                       // nothing to protect, so no key is made
        QVERIFY(!QFile::exists(secretbox::keyFilePath()));
}

// Loading adds to the rows already in the table and does not clear it, so a caller who wants only
// the contents of the file must pass an empty table.
void TestDataFiles::loaderAppends() {
    TempDirs dirs;
    dirs.writeFile(kGroup, sj("4\t総務\t1\t3\r\n"));
    GroupTable group;
    group.appendRow({"1", "first"});
    group.GroupUser[0].append("9");
    QVERIFY(LoadGroupFile(group, dirs.programDir()).ok());
    QCOMPARE(group.rowCount(), 2);
    QCOMPARE(group.GroupUser.at(0), ColumnList{"9"});
    // The member list of the loaded row goes to its row in the table, index 1, not to its line in
    // the file, index 0.
    QCOMPARE(group.GroupUser.at(1), ColumnList{"3"});
}

// Spells out the whole message for each file, as it names the file in capitals whatever the
// spelling used in the code.
void TestDataFiles::missingFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("bell") << kBell << QString::fromUtf8("[BELL.ZDF] ファイルが見つかりませんでした。");
    QTest::newRow("conv") << kConv << QString::fromUtf8("[CONVERT.ZDF] ファイルが見つかりませんでした。");
    QTest::newRow("fix") << kFix << QString::fromUtf8("[FIXED.ZDF] ファイルが見つかりませんでした。");
    QTest::newRow("kind") << kKind << QString::fromUtf8("[KIND.ZDF] ファイルが見つかりませんでした。");
    QTest::newRow("user") << kUser << QString::fromUtf8("[USER.ZDF] ファイルが見つかりませんでした。");
    QTest::newRow("group") << kGroup << QString::fromUtf8("[GROUP.ZDF] ファイルが見つかりませんでした。");
    QTest::newRow("message") << kMessage
                             << QString::fromUtf8("[MESSAGE.ZDF] ファイルが見つかりませんでした。");
    QTest::newRow("timecall") << kTimeCall
                              << QString::fromUtf8("[TIMECALL.ZDF] ファイルが見つかりませんでした。");
}

void TestDataFiles::missingFiles() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    TempDirs dirs;
    AnyTables t;
    const Status s = t.load(file, dirs.programDir());
    QVERIFY(!s.ok());
    // A kind of its own lets a caller tell a file that is not there from one that cannot be read.
    QCOMPARE(s.error().kind, Error::Kind::NotFound);
    QCOMPARE(s.error().message, message);
    QVERIFY(t.dump(file).isEmpty());
}

void TestDataFiles::unreadableFileIsReported() {
    // A directory in place of the file: unreadable even for root.
    TempDirs dirs;
    QVERIFY(QDir(dirs.programDir()).mkdir(kBell));
    BellTable bell;
    const Status s = LoadBellFile(bell, dirs.programDir());
    QVERIFY(!s.ok());
    // Something by that name is there, so this must be Io and not NotFound. The message has to
    // carry both the full path and the reason given by the system.
    QCOMPARE(s.error().kind, Error::Kind::Io);
    QVERIFY2(s.error().message.contains(dirs.path(kBell)), qPrintable(s.error().message));
    QVERIFY2(s.error().message.contains(systemReason(EISDIR)), qPrintable(s.error().message));
    QCOMPARE(bell.rowCount(), 0);
}

// Makes a save fail at two points: while the new file is being written, and when it is to take the
// old one's place. The old state must survive both.
void TestDataFiles::failedSaveKeepsOldFile() {
    TempDirs dirs;
    const QByteArray old = "1\told\t1\t1\r\n";
    dirs.writeFile(kUser, old);
    UserTable user;
    // Each row takes at least 53 bytes, so the table needs more than 53000, far beyond the 4096
    // allowed below.
    for (int i = 0; i < 1000; ++i)
        user.appendRow(
            {QByteArray::number(i + 1), "a rather long name to pass the limit", "0312345678", "1"});

    {
        // The new file cannot be written completely.
        FileSizeLimit limit(4096);
        // Without the limit the save would simply succeed, so the set-up is checked first.
        QVERIFY(limit.active());
        const Status s = SaveUserFile(user, dirs.programDir());
        QVERIFY(!s.ok());
        QCOMPARE(s.error().kind, Error::Kind::Io);
        QVERIFY2(s.error().message.contains(dirs.path(kUser)), qPrintable(s.error().message));
        QVERIFY2(s.error().message.contains(systemReason(EFBIG)), qPrintable(s.error().message));
    }
    QCOMPARE(dirs.readFile(kUser), old);
    // The half-written temporary file has to be gone as well.
    QCOMPARE(entries(dirs.programDir()), QStringList{kUser});

    // The name is taken by a directory: the rename fails, even for root.
    QVERIFY(QDir(dirs.programDir()).mkdir(kGroup));
    // One short row, and the limit has ended with its block: writing works, and only the last step
    // can fail.
    GroupTable group;
    group.appendRow({"1", "g"});
    const Status s = SaveGroupFile(group, dirs.programDir());
    QVERIFY(!s.ok());
    QVERIFY2(s.error().message.contains(dirs.path(kGroup)), qPrintable(s.error().message));
    QVERIFY(QFileInfo(dirs.path(kGroup)).isDir());
    QCOMPARE(entries(dirs.programDir()), (QStringList{kGroup, kUser}));
}

void TestDataFiles::saveIntoMissingDirectoryFails() {
    TempDirs dirs;
    // The savers take a directory with its final slash and put the file name straight after it.
    const QString missing = dirs.programDir() + QStringLiteral("gone/");
    // A save does not create the directory. An empty table is enough, as no file can be opened
    // there.
    const Status s = SaveKindFile(KindTable(), missing);
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::Io);
    QVERIFY2(s.error().message.contains(missing + kKind), qPrintable(s.error().message));
    QVERIFY2(s.error().message.contains(systemReason(ENOENT)), qPrintable(s.error().message));
}

void TestDataFiles::separatorsInValuesAreRefused_data() {
    // Written out, such a value would split its row or shift every later
    // field on the next load.
    QTest::addColumn<QString>("file");
    // where is the column that gets the bad value, and named is what the message must say after
    // the file name: the row counted from 1, then the column.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("named");
    QTest::newRow("user name with a tab")
        << kUser << u8("UserName") << QByteArray("a\tb") << u8("2 行目の UserName");
    // A separator is refused at the end of a value as well, where it might look harmless.
    QTest::newRow("user tel with LF")
        << kUser << u8("UserTel") << QByteArray("03\n") << u8("2 行目の UserTel");
    QTest::newRow("message text with CR")
        << kMessage << u8("MessageText") << QByteArray("\rx") << u8("2 行目の MessageText");
    // For a value in a list the message also gives its position there, again counted from 1.
    QTest::newRow("conv text with LF")
        << kConv << u8("ConvDst") << QByteArray("a\nb") << u8("2 行目の ConvDst の 1 番目");
    QTest::newRow("group member with a tab")
        << kGroup << u8("GroupUser") << QByteArray("3\t4") << u8("2 行目の GroupUser の 1 番目");
    QTest::newRow("typed password with a tab")
        << kBell << u8("BellPassWord") << QByteArray("12\t34") << u8("2 行目の BellPassWord");
    // 0x1A ends a file when it is read: the rows after it would be lost.
    QTest::newRow("user name with 0x1A") << kUser << u8("UserName")
                                         << QByteArray("a\x1A"
                                                       "b")
                                         << u8("2 行目の UserName");
}

void TestDataFiles::separatorsInValuesAreRefused() {
    QFETCH(QString, file);
    QFETCH(QString, where);
    QFETCH(QByteArray, value);
    QFETCH(QString, named);
    TempDirs dirs;
    AnyTables t;
    // The bad value goes into the second row, so a message that counted from zero or named the
    // first row would be noticed. The result is the index of that row.
    const auto twoRows = [](TableBase& table) {
        table.appendRow({"1", "first"});
        return table.appendRow({"2", "second"});
    };
    if (file == kUser) {
        const qsizetype r = twoRows(t.user);
        (where == QLatin1String("UserName") ? t.user.UserName : t.user.UserTel).set(r, value);
    } else if (file == kMessage) {
        t.message.MessageText.set(twoRows(t.message), value);
    } else if (file == kConv) {
        const qsizetype r = twoRows(t.conv);
        // The code is added as well, so that both lists have one entry and the text is the only
        // thing wrong.
        t.conv.ConvOrg[r].append("11");
        t.conv.ConvDst[r].append(value);
    } else if (file == kGroup) {
        t.group.GroupUser[twoRows(t.group)].append(value);
    } else {
        t.bell.BellPassWord.set(twoRows(t.bell), value);
    }
    // Not a valid table line, and it need not be: the file is never loaded, only compared
    // afterwards.
    const QByteArray old = "kept\r\n";
    dirs.writeFile(file, old);
    const Status s = t.save(file, dirs.programDir());
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::Invalid);
    QVERIFY2(s.error().message.startsWith(u8("[%1] ").arg(file.toUpper()) + named),
             qPrintable(s.error().message));
    QCOMPARE(dirs.readFile(file), old);
    QCOMPARE(entries(dirs.programDir()), QStringList{file});
    QVERIFY(!QFile::exists(secretbox::keyFilePath())); // nothing sealed for a refused save
}

// The file is asked for by its usual name while the directory holds other spellings. used is the
// one that must be read and then written again.
void TestDataFiles::namesMatchIgnoringCase_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("onDisk");
    QTest::addColumn<QString>("used"); // the one read and saved back
    QTest::newRow("bell.zdf") << kBell << QStringList{u8("bell.zdf")} << u8("bell.zdf");
    QTest::newRow("Convert.zdf") << kConv << QStringList{u8("CONVERT.ZDF")} << u8("CONVERT.ZDF");
    QTest::newRow("Group.ZDF as group.zdf") << kGroup << QStringList{u8("group.zdf")} << u8("group.zdf");
    QTest::newRow("User.Zdf") << kUser << QStringList{u8("User.Zdf")} << u8("User.Zdf");
    // An exact match is taken even though another spelling is there too.
    QTest::newRow("exact name wins") << kUser << QStringList{u8("user.zdf"), kUser} << kUser;
    // Capitals come before small letters in byte order, so the order is User.zdf, uSER.ZDF,
    // user.zdf, and the first is used.
    QTest::newRow("several: first in byte order")
        << kUser << QStringList{u8("user.zdf"), u8("User.zdf"), u8("uSER.ZDF")} << u8("User.zdf");
}

void TestDataFiles::namesMatchIgnoringCase() {
    QFETCH(QString, file);
    QFETCH(QStringList, onDisk);
    QFETCH(QString, used);
    TempDirs dirs;
    const QByteArray line = file == kBell    ? bellLine("")
                            : file == kConv  ? QByteArray("1\tx\t1\t11\ta\r\n")
                            : file == kGroup ? QByteArray("4\tx\t1\t3\r\n")
                                             : QByteArray("1\ta\t1\t1\r\n");
    // The files that must not be chosen hold a row with the id 9, so reading a wrong one shows in
    // the check on the first character below.
    for (const QString& name : onDisk)
        dirs.writeFile(name, name == used ? line : QByteArray("9\tother\t9\t9\r\n"));
    AnyTables t;
    QVERIFY(t.load(file, dirs.programDir()).ok());
    QCOMPARE(t.dump(file).size(), 1);
    QVERIFY(!t.dump(file).first().startsWith('9'));
    QVERIFY(t.save(file, dirs.programDir()).ok());
    // Saving goes back to the spelling found on disk. Under the usual name it would leave two
    // files, and the exact one would win at the next load.
    QCOMPARE(dirs.readFile(used), line);
    QStringList expected = onDisk;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(entries(dirs.programDir()), expected); // no second file
}

void TestDataFiles::readOnlyFileIsKept() {
    // A file made read-only on purpose: refused for root too.
    TempDirs dirs;
    const QByteArray old = "1\told\t1\t1\r\n";
    dirs.writeFile(kUser, old);
    // A rename needs write permission for the directory, not for the file it replaces. The saver
    // therefore has to look at the mode of the old file itself.
    QVERIFY(QFile::setPermissions(dirs.path(kUser),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    UserTable user;
    user.appendRow({"1", "new", "1", "1"});
    const Status s = SaveUserFile(user, dirs.programDir());
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::Io);
    QVERIFY2(s.error().message.contains(dirs.path(kUser)), qPrintable(s.error().message));
    QVERIFY2(s.error().message.contains(u8("書き込みが許可されていない")), qPrintable(s.error().message));
    QCOMPARE(dirs.readFile(kUser), old);
    // The refused save must not have changed the mode on its way.
    QCOMPARE(modeOf(dirs.path(kUser)), mode_t(0444));
    QCOMPARE(entries(dirs.programDir()), QStringList{kUser});
}

void TestDataFiles::linkIsSavedThrough_data() {
    // The data file is a link in these rows. Replacing it with a plain file would cut the user's
    // connection to the real one.
    QTest::addColumn<QString>("linkTo"); // the link's text; "@" stands for the elsewhere directory
    QTest::addColumn<QString>("target"); // the file that must get the new contents, under elsewhere
    QTest::addColumn<bool>("targetExists");
    // A relative link counts from the directory that holds it, not from the program's working
    // directory.
    QTest::newRow("relative") << u8("../elsewhere/real.zdf") << u8("real.zdf") << true;
    QTest::newRow("absolute") << u8("@/real.zdf") << u8("real.zdf") << true;
    // The link leads to hop, itself a link to real.zdf. The last file in the chain gets the new
    // contents.
    QTest::newRow("chain of two") << u8("@/hop") << u8("real.zdf") << true;
    // The link points nowhere yet. Saving creates the target and keeps the link.
    QTest::newRow("to a file not there yet") << u8("@/new.zdf") << u8("new.zdf") << false;
}

void TestDataFiles::linkIsSavedThrough() {
    QFETCH(QString, linkTo);
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    // The test needs two directories side by side, so it makes a root of its own.
    QTemporaryDir root;
    const QString data = root.path() + u8("/data/");
    const QString elsewhere = root.path() + u8("/elsewhere");
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(elsewhere));
    const QString real = elsewhere + u8("/real.zdf");
    if (targetExists) {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1\told\t1\t1\r\n");
        f.close();
        // Mode 0640. The file put in its place must come out with the same mode, which is checked
        // below.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    }
    // Made in every row, so hop belongs to the expected listing even where it is not used.
    QVERIFY(QFile::link(u8("real.zdf"), elsewhere + u8("/hop")));
    linkTo.replace(u8("@"), elsewhere);
    QVERIFY(QFile::link(linkTo, data + kUser));

    UserTable user;
    user.appendRow({"1", "new", "1", "1"});
    QVERIFY(SaveUserFile(user, data).ok());
    QVERIFY(QFileInfo(data + kUser).isSymLink());
    QFile f(elsewhere + u8("/") + target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("1\tnew\t1\t1\r\n"));
    if (targetExists)
        QCOMPARE(modeOf(f.fileName()), mode_t(0640));
    // Neither directory may keep a temporary file, wherever the saver puts it while writing.
    QCOMPARE(entries(data), QStringList{kUser});
    const QStringList expected =
        targetExists ? QStringList{u8("hop"), u8("real.zdf")} : QStringList{u8("hop"), u8("new.zdf")};
    QCOMPARE(entries(elsewhere), expected);
}

void TestDataFiles::killedSaveLeavesOnlyOurLeftover() {
    // A save killed in the middle of writing (here by the file size limit's
    // signal in a child process) leaves its temporary file: named so that it
    // is plainly ours, and cleared once it is old enough.
    TempDirs dirs;
    const QByteArray old = "1\told\t1\t1\r\n";
    dirs.writeFile(kUser, old);
    UserTable user;
    for (int i = 0; i < 1000; ++i)
        user.appendRow(
            {QByteArray::number(i + 1), "a rather long name to pass the limit", "0312345678", "1"});
    // The save runs in a child process, as the signal is meant to end the process that writes.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child inherits how signals are handled, and an earlier FileSizeLimit leaves this one
        // ignored. The default action has to be put back, or the save would merely fail and tidy
        // up after itself.
        std::signal(SIGXFSZ, SIG_DFL);
        // At least 53 bytes in each of 1000 rows go well past 4096. If the save returned all the
        // same, _exit would end the child without running any of the parent's tests or cleanup.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        (void)SaveUserFile(user, dirs.programDir());
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Proves that the child really died in the middle of writing. A normal exit would make the
    // checks below meaningless.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);

    QCOMPARE(dirs.readFile(kUser), old);
    // The name is a dot, the name of the data file, the program's mark and six letters or digits.
    // The clean-up recognises its files by this form.
    const QStringList left =
        entries(dirs.programDir())
            .filter(QRegularExpression(u8("^\\.USER\\.ZDF\\.zelqa-tmp-[A-Za-z0-9]{6}$")));
    QCOMPARE(left.size(), 1);
    QCOMPARE(entries(dirs.programDir()).size(), 2);

    QCOMPARE(textfile::removeLeftovers(dirs.programDir()), 0); // still young: maybe a save running now
    QFile leftover(dirs.path(left.first()));
    QVERIFY(leftover.open(QIODevice::ReadWrite));
    // Sets the file's time two minutes back instead of waiting for it to grow old.
    QVERIFY(
        leftover.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    leftover.close();
    QCOMPARE(textfile::removeLeftovers(dirs.programDir()), 1);
    QCOMPARE(entries(dirs.programDir()), QStringList{kUser});
}

// Files are removed only if name, age and type all fit. Each entry below differs from a removable
// one in one respect or more.
void TestDataFiles::removeLeftoversTakesOnlyOldOnesOfOurs() {
    TempDirs dirs;
    // The age limit lies between these two: 120 seconds is old enough, 20 seconds is not.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    const QDateTime young = QDateTime::currentDateTime().addSecs(-20);
    const struct {
        const char* name;
        QDateTime time;
        bool removed;
    } files[] = {
        {".BELL.ZDF.zelqa-tmp-a1B2c3", old, true},    {".朝.TCF.zelqa-tmp-ZZZZZZ", old, true},
        {".USER.ZDF.zelqa-tmp-x9y8z7", young, false}, {"USER.ZDF", old, false},
        {"USER.ZDF.tmp1a2b3c", old, false},         // not our name
        {".USER.ZDF.zelqa-tmp-abc", old, false},    // not our name
        {".USER.ZDF.zelqa-tmp-abc-de", old, false}, // not our name
        {"notes.zelqa-tmp-abcdef", old, false},     // not hidden
    };
    for (const auto& f : files) {
        dirs.writeFile(u8(f.name), "x");
        QFile file(dirs.path(u8(f.name)));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Set after the contents were written, as writing would bring the time back to now.
        QVERIFY(file.setFileTime(f.time, QFileDevice::FileModificationTime));
    }
    // Something else named like ours: only regular files are ours.
    QVERIFY(QDir(dirs.programDir()).mkdir(u8(".KIND.ZDF.zelqa-tmp-dir123")));
    QVERIFY(QFile::link(dirs.path(u8("USER.ZDF")), dirs.path(u8(".MESSAGE.ZDF.zelqa-tmp-lnk123"))));

    // The result is the number of files removed: the two marked true in the table.
    QCOMPARE(textfile::removeLeftovers(dirs.programDir()), 2);
    for (const auto& f : files)
        QVERIFY2(QFileInfo::exists(dirs.path(u8(f.name))) != f.removed, f.name);
    QVERIFY(QFileInfo(dirs.path(u8(".KIND.ZDF.zelqa-tmp-dir123"))).isDir());
    QVERIFY(QFileInfo(dirs.path(u8(".MESSAGE.ZDF.zelqa-tmp-lnk123"))).isSymLink());
    // A directory that does not exist has nothing to clear and counts as 0, not as an error.
    QCOMPARE(textfile::removeLeftovers(dirs.programDir() + u8("missing/")), 0);
}

void TestDataFiles::descriptionsFollowTheTables() {
    // The descriptions name every column of each table in the table's own
    // order (the secret one is not listed), so loading, saving and listing
    // agree with the editors that fill rows by position.
    const auto check = [](const auto& format, auto table, const QStringList& rowLists, int secret = 0) {
        // Each column gets a value of its own, v0, v1 and so on, so two columns in the wrong order
        // cannot pass for each other.
        QList<QByteArray> values;
        for (qsizetype i = 0; i < table.columnCount(); ++i)
            values.append("v" + QByteArray::number(i));
        table.appendRow(values);
        QCOMPARE(qsizetype(format.columns.size()), table.columnCount());
        qsizetype i = 0;
        for (const auto& c : format.columns) {
            // Reads the column through the member pointer of the description. The value must be
            // the one that appendRow put at the same position.
            QCOMPARE((table.*c.member).at(0), values.at(i));
            ++i;
        }
        const QList<fileformat::ListedColumn> listed = fileformat::listedColumns(format, table);
        // secret is the number of columns that the listing leaves out: one for the bells, none for
        // the other tables.
        QCOMPARE(listed.size(), table.columnCount() - secret);
        QStringList names;
        for (const fileformat::ListedRowList& l : fileformat::listedRowLists(format, table))
            names.append(QLatin1String(l.name));
        QCOMPARE(names, rowLists);
    };
    check(fileformat::kBell, BellTable(), {}, 1);
    check(fileformat::kConv, ConvTable(), {u8("ConvOrg"), u8("ConvDst")});
    check(fileformat::kFix, FixTable(), {u8("FixOrg"), u8("FixDst")});
    check(fileformat::kKind, KindTable(), {});
    check(fileformat::kUser, UserTable(), {});
    check(fileformat::kGroup, GroupTable(), {u8("GroupUser")});
    check(fileformat::kMessage, MessageTable(), {});
    check(fileformat::kTimeCall, TimeCallTable(), {});

    // The count alone would not show which column is left out, so the names are checked here as
    // well.
    BellTable bell;
    bell.appendRow();
    QStringList listed;
    for (const fileformat::ListedColumn& c : fileformat::listedColumns(fileformat::kBell, bell))
        listed.append(QLatin1String(c.name));
    QVERIFY(!listed.contains(u8("BellPassWord")));
    QCOMPARE(listed.first(), u8("BellId"));
    QCOMPARE(listed.last(), u8("BellRusuBell"));
}

void TestDataFiles::protectedPasswordRoundTrip() {
    TempDirs dirs;
    // Two rows: the first gets a password, the second keeps an empty one and must not be sealed.
    dirs.writeFile(kBell, bellLine("") + bellLine(""));
    BellTable bell;
    QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
    bell.BellPassWord.set(0, "1234#");
    QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());

    const QByteArray stored = storedPassword(dirs);
    QVERIFY2(stored.startsWith(secretbox::kMark), stored.constData());
    // The whole file is searched, not only field 16, so the plain digits may not turn up anywhere
    // else in it.
    QVERIFY(!dirs.readFile(kBell).contains("1234"));
    // Splitting at CR leaves the LF of the first line at the start of the second piece. The
    // expected line loses its own CR LF to match.
    QCOMPARE(dirs.readFile(kBell).split('\r').value(1),
             QByteArray("\n") + bellLine("").chopped(2)); // empty stays empty

    const QFileInfo key(secretbox::keyFilePath());
    QVERIFY(key.exists());
    // The key belongs in the configuration directory, apart from the data it opens, so copying the
    // data directory alone does not take the key along.
    QVERIFY(key.absoluteFilePath().startsWith(dirs.configDir()));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(key.absoluteFilePath()).constData(), &st), 0);
    // Only the owner may read or write the key.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));

    BellTable again;
    QVERIFY(LoadBellFile(again, dirs.programDir()).ok());
    QCOMPARE(again.BellPassWord, (ColumnList{"1234#", ""}));
    // No warning is pending after a load in which every password opened.
    QCOMPARE(takeBellPasswordWarning(), QString());

    // Saving again seals afresh (new nonce) but keeps the value.
    QVERIFY(SaveBellFile(again, dirs.programDir()).ok());
    // The same password gives a different text each time, so comparing stored fields does not tell
    // whether a password changed.
    QVERIFY(storedPassword(dirs) != stored);
    BellTable third;
    QVERIFY(LoadBellFile(third, dirs.programDir()).ok());
    QCOMPARE(third.BellPassWord.at(0), QByteArray("1234#"));
}

void TestDataFiles::plainPasswordIsProtectedAtNextSave() {
    TempDirs dirs;
    dirs.writeFile(kBell, bellLine(sj("9876")));
    BellTable bell;
    QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
    // A file from before the sealing holds the password as it is. It loads without the mark and
    // without a warning, and is sealed by the next save.
    QCOMPARE(bell.BellPassWord.at(0), QByteArray("9876"));
    QCOMPARE(takeBellPasswordWarning(), QString());
    QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());
    QVERIFY(secretbox::isProtected(storedPassword(dirs)));
    BellTable again;
    QVERIFY(LoadBellFile(again, dirs.programDir()).ok());
    QCOMPARE(again.BellPassWord.at(0), QByteArray("9876"));
}

// A table of many rows has its passwords opened by several threads; every
// row must still get its own password, and a damaged field among them stays
// as stored and is reported.
void TestDataFiles::manyPasswordsOpenEachToItsOwnRow() {
    TempDirs dirs;
    BellTable bell;
    constexpr int kRows = 20000;
    for (int r = 0; r < kRows; ++r) {
        bell.appendRow({QByteArray::number(r + 1), "B"});
        // Multiples of 7 differ from row to row, so a password that lands in another row is
        // noticed.
        bell.BellPassWord.set(r, QByteArray::number(r * 7));
    }
    QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());
    QByteArray bytes = dirs.readFile(kBell);
    // The search starts at the middle of the file, so the damage falls among the rows and not at
    // an end. The byte changed lies 10 after the start of the mark.
    const qsizetype damaged = bytes.indexOf(secretbox::kMark, bytes.size() / 2) + 10;
    // The byte is certain to change, even if it was an A already.
    bytes[damaged] = bytes[damaged] == 'A' ? 'B' : 'A';
    dirs.writeFile(kBell, bytes);

    BellTable again;
    QVERIFY(LoadBellFile(again, dirs.programDir()).ok());
    QCOMPARE(again.rowCount(), kRows);
    int kept = 0;
    for (int r = 0; r < kRows; ++r) {
        // A field that could not be opened still begins with the mark, and this tells it from an
        // opened password.
        if (secretbox::isProtected(again.BellPassWord.view(r)))
            ++kept;
        else
            QCOMPARE(again.BellPassWord.at(r), QByteArray::number(r * 7));
    }
    QCOMPARE(kept, 1);
    // The warning gives the number of fields that stayed closed, here one.
    QVERIFY(takeBellPasswordWarning().contains(u8("1 件")));
}

// Each row is one way to make a stored password impossible to open. The result must be the same
// for all of them.
void TestDataFiles::unopenablePasswordIsKeptAndReportedOnce_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("key missing") << QStringLiteral("remove key");
    QTest::newRow("key damaged") << QStringLiteral("truncate key");
    // The key itself is intact, but a key that others may read is not used.
    QTest::newRow("key open to others") << QStringLiteral("chmod key");
    // The new key is well formed, so the mismatch can only come to light when the password is
    // opened.
    QTest::newRow("another key") << QStringLiteral("replace key");
    QTest::newRow("data damaged") << QStringLiteral("damage data");
}

void TestDataFiles::unopenablePasswordIsKeptAndReportedOnce() {
    QFETCH(QString, damage);
    TempDirs dirs;
    dirs.writeFile(kBell, bellLine("5555"));
    {
        // Loading the plain password and saving it creates the key and the sealed field that the
        // cases below then damage.
        BellTable bell;
        QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
        QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());
    }
    const QString keyPath = secretbox::keyFilePath();
    if (damage == QLatin1String("remove key")) {
        QVERIFY(QFile::remove(keyPath));
    } else if (damage == QLatin1String("truncate key")) {
        // The file is still there, but too short for a key.
        QVERIFY(QFile::resize(keyPath, 10));
    } else if (damage == QLatin1String("chmod key")) {
        QVERIFY(QFile::setPermissions(keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther));
    } else if (damage == QLatin1String("replace key")) {
        QVERIFY(QFile::remove(keyPath));
        // Makes a fresh key in place of the one removed.
        QVERIFY(secretbox::readOrCreateKey().ok());
    } else {
        QByteArray bytes = dirs.readFile(kBell);
        const qsizetype at = bytes.indexOf(secretbox::kMark) + 10;
        bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
        dirs.writeFile(kBell, bytes);
    }
    // Taken after the damage, as this is the state that the next save must give back.
    const QByteArray file = dirs.readFile(kBell);
    const QByteArray stored = storedPassword(dirs);

    BellTable bell;
    // The load succeeds all the same, so the other columns stay usable. The password column holds
    // the sealed text as it was stored.
    QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
    QCOMPARE(bell.BellPassWord.at(0), stored);
    const QString warning = takeBellPasswordWarning();
    QVERIFY2(warning.startsWith(
                 QString::fromUtf8("[BELL.ZDF] 保護された Next Service パスワードを 1 件開けませんでした。")),
             qPrintable(warning));
    // Taking the warning clears it.
    QCOMPARE(takeBellPasswordWarning(), QString());

    QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());
    // The sealed text is written back as it stands. Sealing it once more would hide it for good,
    // while kept like this it opens again once the right key is back.
    QCOMPARE(dirs.readFile(kBell), file);

    // Reloading (as the settings windows do) does not report it again.
    BellTable again;
    QVERIFY(LoadBellFile(again, dirs.programDir()).ok());
    QCOMPARE(again.BellPassWord.at(0), stored);
    // The table is new, so what has been reported is remembered outside the tables.
    QCOMPARE(takeBellPasswordWarning(), QString());
}

// A save that cannot seal a typed password must fail as a whole. Writing the password plain or
// dropping it would both be silent losses for the user.
void TestDataFiles::typedPasswordIsNotWrittenWithoutUsableKey() {
    TempDirs dirs;
    const QByteArray old = bellLine("");
    dirs.writeFile(kBell, old);
    // A damaged key: sealing with it would make the password unreadable.
    QVERIFY(QDir().mkpath(dirs.configDir()));
    QFile key(secretbox::keyFilePath());
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("short");
    key.close();
    // The permissions are as they should be, so the contents of the key are the only reason for
    // the refusal.
    QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    BellTable bell;
    // The stored password is empty, so nothing needs the key yet and the load succeeds.
    QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
    bell.BellPassWord.set(0, "1111");
    const Status s = SaveBellFile(bell, dirs.programDir());
    QVERIFY(!s.ok());
    // The message names the key file, as that is what the user has to look at, not the data file.
    QVERIFY2(s.error().message.contains(QDir::toNativeSeparators(secretbox::keyFilePath())),
             qPrintable(s.error().message));
    // The failure comes before the data file is touched, so its bytes are the old ones.
    QCOMPARE(dirs.readFile(kBell), old);
}

// Runs the tests with a QCoreApplication, so no display is needed. The included moc file holds the
// code for the Q_OBJECT class, which is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
