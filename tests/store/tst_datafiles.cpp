#include "testsupport.h"

#include "store/datafiles.h"
#include "store/secretbox.h"
#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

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
            for (qsizetype r = 0; r < group.rowCount(); ++r)
                out.append(group.row(r).join('|') + " [" + group.GroupUser.at(r).items().join(',') + ']');
        } else if (file == QLatin1String(zdf::kMessageFile))
            plain(message);
        else
            plain(timeCall);
        return out;
    }
};

const QString kBell = QLatin1String(zdf::kBellFile);
const QString kConv = QLatin1String(zdf::kConvFile);
const QString kFix = QLatin1String(zdf::kFixFile);
const QString kKind = QLatin1String(zdf::kKindFile);
const QString kUser = QLatin1String(zdf::kUserFile);
const QString kGroup = QLatin1String(zdf::kGroupFile);
const QString kMessage = QLatin1String(zdf::kMessageFile);
const QString kTimeCall = QLatin1String(zdf::kTimeCallFile);

QByteArray bellLine(const QByteArray& password) {
    return sj("1\tフリーワード\t*2*2\t##\t*4*4\t20\t1\t-1\t1\t0\t10\t10\t30\t0\t1\t") + password + "\t0\r\n";
}

// Field 16 of the first line of BELL.ZDF.
QByteArray storedPassword(const TempDirs& dirs) {
    return dirs.readFile(kBell).split('\r').first().split('\t').value(15);
}

// Writes past a size fail with EFBIG while it lives; unlike permissions, the
// limit holds for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    bool m_active = false;
};

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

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

    void protectedPasswordRoundTrip();
    void plainPasswordIsProtectedAtNextSave();
    void unopenablePasswordIsKeptAndReportedOnce_data();
    void unopenablePasswordIsKeptAndReportedOnce();
    void typedPasswordIsNotWrittenWithoutUsableKey();
};

void TestDataFiles::loadRouting_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("rows");

    QTest::newRow("bell 17 fields, plain password")
        << kBell << bellLine("1234")
        << QList<QByteArray>{sj("1|フリーワード|*2*2|##|*4*4|20|1|-1|1|0|10|10|30|0|1|1234|0")};
    QTest::newRow("bell 18 fields: 17 dropped, 18 is RusuBell")
        << kBell << QByteArray("1\ta\t\t\t\t20\t-1\t-1\t0\t0\t10\t10\t30\t0\t0\t\tDROP\t1\r\n")
        << QList<QByteArray>{"1|a||||20|-1|-1|0|0|10|10|30|0|0||1"};
    QTest::newRow("bell short line keeps columns equal")
        << kBell << QByteArray("7\tshort\r\n") << QList<QByteArray>{"7|short|||||||||||||||"};
    QTest::newRow("kind") << kKind << sj("0\t通常\t0\t10\t10\t30\r\n1\tフリー\t1\t12\t12\t35\r\n")
                          << QList<QByteArray>{sj("0|通常|0|10|10|30"), sj("1|フリー|1|12|12|35")};
    QTest::newRow("user CR LF") << kUser << sj("1\t山田\t0312345678\t2\r\n2\t川井\t0900\t\r\n")
                                << QList<QByteArray>{sj("1|山田|0312345678|2"), sj("2|川井|0900|")};
    QTest::newRow("user CR alone ends a line")
        << kUser << QByteArray("1\ta\t1\t1\r2\tb\t2\t2\r") << QList<QByteArray>{"1|a|1|1", "2|b|2|2"};
    QTest::newRow("user LF alone is part of the line")
        << kUser << QByteArray("1\ta\nb\t1\t1\r\n") << QList<QByteArray>{"1|a\nb|1|1"};
    QTest::newRow("user 0x1A ends the file") << kUser
                                             << QByteArray("1\ta\t1\t1\r\n\x1A"
                                                           "2\tb\t2\t2\r\n")
                                             << QList<QByteArray>{"1|a|1|1"};
    QTest::newRow("user last line without CR LF")
        << kUser << QByteArray("1\ta\t1\t1\r\n2\tb\t2\t2") << QList<QByteArray>{"1|a|1|1", "2|b|2|2"};
    QTest::newRow("user 5 fields: 4 dropped, 5 is UserBell")
        << kUser << QByteArray("1\ta\t1\tDROP\t3\r\n") << QList<QByteArray>{"1|a|1|3"};
    QTest::newRow("user short line") << kUser << QByteArray("1\ta\r\n") << QList<QByteArray>{"1|a||"};
    QTest::newRow("user empty line is an empty row")
        << kUser << QByteArray("\r\n1\ta\t1\t1\r\n") << QList<QByteArray>{"|||", "1|a|1|1"};
    QTest::newRow("double-byte trail byte 0x5C is not special")
        << kMessage << sj("1\t表示\t\r\n") << QList<QByteArray>{sj("1|表示|")};
    QTest::newRow("message 4 fields")
        << kMessage << QByteArray("1\thello\tDROP\t2\r\n") << QList<QByteArray>{"1|hello|2"};
    QTest::newRow("timecall") << kTimeCall << sj("1\t朝\r\n3\t夜\r\n")
                              << QList<QByteArray>{sj("1|朝"), sj("3|夜")};

    QTest::newRow("conv pairs") << kConv << sj("1\t標準\t2\t11\tア\t12\tイ\r\n")
                                << QList<QByteArray>{sj("1|標準 [11=ア,12=イ]")};
    QTest::newRow("conv without pairs ends with a tab")
        << kConv << sj("5\t空\t0\t\r\n") << QList<QByteArray>{sj("5|空 []")};
    QTest::newRow("conv stated count is not used")
        << kConv << QByteArray("1\tx\t9\t11\ta\r\n") << QList<QByteArray>{"1|x [11=a]"};
    QTest::newRow("conv code without text gets an empty text")
        << kConv << QByteArray("1\tx\t2\t11\ta\t12\r\n") << QList<QByteArray>{"1|x [11=a,12=]"};
    QTest::newRow("conv three tabs with a code keeps the code")
        << kConv << QByteArray("1\tx\t1\t11\r\n") << QList<QByteArray>{"1|x [11=]"};
    QTest::newRow("conv empty text at the end")
        << kConv << QByteArray("1\tx\t1\t11\t\r\n") << QList<QByteArray>{"1|x [11=]"};
    QTest::newRow("conv short line") << kConv << QByteArray("1\tx\r\n") << QList<QByteArray>{"1|x []"};
    QTest::newRow("conv lists go with their own row")
        << kConv << QByteArray("1\ta\t0\t\r\n2\tb\t1\t21\tB\r\n")
        << QList<QByteArray>{"1|a []", "2|b [21=B]"};
    QTest::newRow("fix pairs") << kFix << sj("1\t定型\t2\t01\tおはよう\t02\tただいま\r\n3\t空\t0\t\r\n")
                               << QList<QByteArray>{sj("1|定型 [01=おはよう,02=ただいま]"), sj("3|空 []")};
    QTest::newRow("group without members")
        << kGroup << sj("4\t総務\t0\r\n") << QList<QByteArray>{sj("4|総務 []")};
    QTest::newRow("group with 3 and 7")
        << kGroup << sj("4\t総務\t2\t3\t7\r\n") << QList<QByteArray>{sj("4|総務 [3,7]")};
    QTest::newRow("group short line") << kGroup << QByteArray("4\r\n") << QList<QByteArray>{"4| []"};
}

void TestDataFiles::loadRouting() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, rows);
    TempDirs dirs;
    dirs.writeFile(file, bytes);
    AnyTables t;
    const Status s = t.load(file, dirs.programDir());
    QVERIFY2(s.ok(), qPrintable(s.ok() ? QString() : s.error().message));
    QCOMPARE(t.dump(file), rows);
}

void TestDataFiles::savedLayout_data() {
    // Files as the savers write them: loading and saving again gives the same
    // bytes. Where the input is not in that form, the third column is what
    // the saver writes instead.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("bell, empty password") << kBell << bellLine("") << QByteArray();
    QTest::newRow("kind") << kKind << sj("0\t通常\t0\t10\t10\t30\r\n4\t数字\t0\t10\t10\t30\r\n")
                          << QByteArray();
    QTest::newRow("user") << kUser << sj("1\t山田\t090\t2\r\n2\t\t\t\r\n") << QByteArray();
    QTest::newRow("message") << kMessage << sj("1\tお疲れさまです\t\r\n2\t至急\t1\r\n") << QByteArray();
    QTest::newRow("timecall") << kTimeCall << sj("1\t朝\r\n") << QByteArray();
    QTest::newRow("conv with pairs") << kConv << sj("1\t標準\t2\t11\tア\t12\tイ\r\n") << QByteArray();
    QTest::newRow("conv without pairs") << kConv << sj("5\t空\t0\t\r\n") << QByteArray();
    QTest::newRow("conv count rewritten from the lists")
        << kConv << QByteArray("1\tx\t9\t11\ta\r\n") << QByteArray("1\tx\t1\t11\ta\r\n");
    QTest::newRow("conv odd pair fields")
        << kConv << QByteArray("1\tx\t2\t11\ta\t12\r\n") << QByteArray("1\tx\t2\t11\ta\t12\t\r\n");
    QTest::newRow("fix") << kFix << sj("1\t定型\t1\t01\tおはよう\r\n2\t空\t0\t\r\n") << QByteArray();
    QTest::newRow("group without members") << kGroup << sj("4\t総務\t0\r\n") << QByteArray();
    QTest::newRow("group with members") << kGroup << sj("4\t総務\t2\t3\t7\r\n") << QByteArray();
    QTest::newRow("CR only becomes CR LF")
        << kUser << QByteArray("1\ta\t1\t1\r") << QByteArray("1\ta\t1\t1\r\n");
    QTest::newRow("empty file") << kUser << QByteArray() << QByteArray();
}

void TestDataFiles::savedLayout() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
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

void TestDataFiles::loaderAppends() {
    TempDirs dirs;
    dirs.writeFile(kGroup, sj("4\t総務\t1\t3\r\n"));
    GroupTable group;
    group.appendRow({"1", "first"});
    group.GroupUser[0].append("9");
    QVERIFY(LoadGroupFile(group, dirs.programDir()).ok());
    QCOMPARE(group.rowCount(), 2);
    QCOMPARE(group.GroupUser.at(0), ColumnList{"9"});
    QCOMPARE(group.GroupUser.at(1), ColumnList{"3"});
}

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
    BoxRecorder boxes; // the loaders leave showing the message to their caller
    AnyTables t;
    const Status s = t.load(file, dirs.programDir());
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::NotFound);
    QCOMPARE(s.error().message, message);
    QVERIFY(t.dump(file).isEmpty());
    QVERIFY(boxes.boxes().isEmpty());
}

void TestDataFiles::unreadableFileIsReported() {
    // A directory in place of the file: unreadable even for root.
    TempDirs dirs;
    QVERIFY(QDir(dirs.programDir()).mkdir(kBell));
    BellTable bell;
    const Status s = LoadBellFile(bell, dirs.programDir());
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::Io);
    QVERIFY2(s.error().message.contains(dirs.path(kBell)), qPrintable(s.error().message));
    QVERIFY2(s.error().message.contains(systemReason(EISDIR)), qPrintable(s.error().message));
    QCOMPARE(bell.rowCount(), 0);
}

void TestDataFiles::failedSaveKeepsOldFile() {
    TempDirs dirs;
    const QByteArray old = "1\told\t1\t1\r\n";
    dirs.writeFile(kUser, old);
    UserTable user;
    for (int i = 0; i < 1000; ++i)
        user.appendRow(
            {QByteArray::number(i + 1), "a rather long name to pass the limit", "0312345678", "1"});

    {
        // The new file cannot be written completely.
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        const Status s = SaveUserFile(user, dirs.programDir());
        QVERIFY(!s.ok());
        QCOMPARE(s.error().kind, Error::Kind::Io);
        QVERIFY2(s.error().message.contains(dirs.path(kUser)), qPrintable(s.error().message));
        QVERIFY2(s.error().message.contains(systemReason(EFBIG)), qPrintable(s.error().message));
    }
    QCOMPARE(dirs.readFile(kUser), old);
    QCOMPARE(entries(dirs.programDir()), QStringList{kUser});

    // The name is taken by a directory: the rename fails, even for root.
    QVERIFY(QDir(dirs.programDir()).mkdir(kGroup));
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
    const QString missing = dirs.programDir() + QStringLiteral("gone/");
    const Status s = SaveKindFile(KindTable(), missing);
    QVERIFY(!s.ok());
    QCOMPARE(s.error().kind, Error::Kind::Io);
    QVERIFY2(s.error().message.contains(missing + kKind), qPrintable(s.error().message));
    QVERIFY2(s.error().message.contains(systemReason(ENOENT)), qPrintable(s.error().message));
}

void TestDataFiles::protectedPasswordRoundTrip() {
    TempDirs dirs;
    dirs.writeFile(kBell, bellLine("") + bellLine(""));
    BellTable bell;
    QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
    bell.BellPassWord.set(0, "1234#");
    QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());

    const QByteArray stored = storedPassword(dirs);
    QVERIFY2(stored.startsWith(secretbox::kMark), stored.constData());
    QVERIFY(!dirs.readFile(kBell).contains("1234"));
    QCOMPARE(dirs.readFile(kBell).split('\r').value(1),
             QByteArray("\n") + bellLine("").chopped(2)); // empty stays empty

    const QFileInfo key(secretbox::keyFilePath());
    QVERIFY(key.exists());
    QVERIFY(key.absoluteFilePath().startsWith(dirs.configDir()));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(key.absoluteFilePath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));

    BellTable again;
    QVERIFY(LoadBellFile(again, dirs.programDir()).ok());
    QCOMPARE(again.BellPassWord, (ColumnList{"1234#", ""}));
    QCOMPARE(takeBellPasswordWarning(), QString());

    // Saving again seals afresh (new nonce) but keeps the value.
    QVERIFY(SaveBellFile(again, dirs.programDir()).ok());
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
    QCOMPARE(bell.BellPassWord.at(0), QByteArray("9876"));
    QCOMPARE(takeBellPasswordWarning(), QString());
    QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());
    QVERIFY(secretbox::isProtected(storedPassword(dirs)));
    BellTable again;
    QVERIFY(LoadBellFile(again, dirs.programDir()).ok());
    QCOMPARE(again.BellPassWord.at(0), QByteArray("9876"));
}

void TestDataFiles::unopenablePasswordIsKeptAndReportedOnce_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("key missing") << QStringLiteral("remove key");
    QTest::newRow("key damaged") << QStringLiteral("truncate key");
    QTest::newRow("key open to others") << QStringLiteral("chmod key");
    QTest::newRow("another key") << QStringLiteral("replace key");
    QTest::newRow("data damaged") << QStringLiteral("damage data");
}

void TestDataFiles::unopenablePasswordIsKeptAndReportedOnce() {
    QFETCH(QString, damage);
    TempDirs dirs;
    dirs.writeFile(kBell, bellLine("5555"));
    {
        BellTable bell;
        QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
        QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());
    }
    const QString keyPath = secretbox::keyFilePath();
    if (damage == QLatin1String("remove key")) {
        QVERIFY(QFile::remove(keyPath));
    } else if (damage == QLatin1String("truncate key")) {
        QVERIFY(QFile::resize(keyPath, 10));
    } else if (damage == QLatin1String("chmod key")) {
        QVERIFY(QFile::setPermissions(keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther));
    } else if (damage == QLatin1String("replace key")) {
        QVERIFY(QFile::remove(keyPath));
        QVERIFY(secretbox::readOrCreateKey().ok());
    } else {
        QByteArray bytes = dirs.readFile(kBell);
        const qsizetype at = bytes.indexOf(secretbox::kMark) + 10;
        bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
        dirs.writeFile(kBell, bytes);
    }
    const QByteArray file = dirs.readFile(kBell);
    const QByteArray stored = storedPassword(dirs);

    BellTable bell;
    QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
    QCOMPARE(bell.BellPassWord.at(0), stored);
    const QString warning = takeBellPasswordWarning();
    QVERIFY2(warning.startsWith(
                 QString::fromUtf8("[BELL.ZDF] 保護された Next Service パスワードを 1 件開けませんでした。")),
             qPrintable(warning));
    QCOMPARE(takeBellPasswordWarning(), QString());

    QVERIFY(SaveBellFile(bell, dirs.programDir()).ok());
    QCOMPARE(dirs.readFile(kBell), file);

    // Reloading (as the settings windows do) does not report it again.
    BellTable again;
    QVERIFY(LoadBellFile(again, dirs.programDir()).ok());
    QCOMPARE(again.BellPassWord.at(0), stored);
    QCOMPARE(takeBellPasswordWarning(), QString());
}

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
    QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    BellTable bell;
    QVERIFY(LoadBellFile(bell, dirs.programDir()).ok());
    bell.BellPassWord.set(0, "1111");
    const Status s = SaveBellFile(bell, dirs.programDir());
    QVERIFY(!s.ok());
    QVERIFY2(s.error().message.contains(QDir::toNativeSeparators(secretbox::keyFilePath())),
             qPrintable(s.error().message));
    QCOMPARE(dirs.readFile(kBell), old);
}

QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
