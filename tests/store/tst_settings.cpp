/*
 * Tests for loading and saving the settings, for the digest that is stored for the password, and
 * for registering the file types. The usual path is to fill a Settings object, save it or write
 * single values with store(), load into another object and compare the two. Where the stored form
 * matters, the file is read with plain QSettings, past Registry. Failures come from a size limit
 * or from a directory in the file's place, and the error must then name the file.
 */
#include "filesizelimit.h"
#include "testsupport.h"

#include "store/filetypes.h"
#include "store/registry.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <cerrno>
#include <functional>
#include <map>

namespace {

const QString kRoot = QStringLiteral("\\SoftWare\\VESK\\ZELQA\\");

// Puts one value into the user's settings without the Save functions, as editing by hand would.
// QVERIFY2 returns only from this helper; the calling test goes on, with the failure recorded.
void store(const QString& section, const QString& name, const QString& value) {
    Registry user(Hive::CurrentUser);
    const Status st = user.setValue(kRoot + section, name, value);
    QVERIFY2(st.ok(), qPrintable(st.ok() ? QString() : st.error().message));
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every value a first start must see.
Settings nonDefaults() {
    // Icon indices and histories stay at their defaults here, so a test that needs them changed
    // sets them on its own copy.
    Settings s;
    s.UsesCommPort = 2;
    s.UsesCommSpeed = 5;
    s.UsesCommLine = 1;
    s.StartAtCommand = "ATZ";
    s.EndAtCommand = "ATH0";
    s.UsesExtension = true;
    s.ExtensionNumber = "0";
    s.NotDivisionAtCommand = true;
    s.SendINS64WaitCommand = true;
    s.StopOnModemRefusal = false;
    s.UsesWaitKind = 1;
    s.OpenWindow = 2;
    s.OpenWindowKind = 4;
    s.DetailStatus = 2;
    s.EditDetail = false;
    s.AfterWindowStatus = 2;
    s.SameAfter = false;
    s.AfterDetailStatus = 0;
    s.TimeDetailAfter = false;
    s.SplushWindowShow = true;
    s.OutTransmission = false;
    s.OutTransmissionExec = QStringLiteral("less -R");
    s.OutTransmissionName = QString::fromUtf8("送信記録.LOG");
    s.UsesLoginPassword = true;
    s.UsesPassword = PasswordDigest("secret");
    return s;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartDefaults();
    void readingRules_data();
    void readingRules();
    void saveSettingsWritesExactlyItsSections();
    void everySectionSurvivesAReload();
    void historiesKeepJapaneseText();
    void historyTextShiftJisCannotHold();
    void atCommandsFromTheFile_data();
    void atCommandsFromTheFile();
    void failedSaveKeepsStoredSettings();
    void failedSaveNamesFileAndReason();
    void commDevicePaths();
    void digestProperties();
    void digestKnownValues_data();
    void digestKnownValues();
    void fileTypes();
    void fileTypesOnReadOnlyMachineHive();
};

void TestSettings::firstStartDefaults() {
    TempDirs dirs;
    // Loading into a filled object shows that LoadSettings sets fields back to their defaults and
    // does not just overwrite what it finds stored.
    Settings s = nonDefaults();
    s.MessageHistory[3] = "x";
    QVERIFY(LoadSettings(s).isEmpty());
    QVERIFY(s == Settings());
    // The defaults themselves, as a fresh installation has them.
    QCOMPARE(s.UsesCommSpeed, 3);
    QCOMPARE(kCommSpeeds[size_t(s.UsesCommSpeed)], 14400);
    QCOMPARE(s.StartAtCommand, QByteArray("ATQ0V1X3E1\\N2\\J0&C1&D2"));
    QCOMPARE(s.OpenWindowKind, -1);
    QCOMPARE(s.AfterWindowStatus, 1);
    QCOMPARE(s.AfterDetailStatus, 1);
    QVERIFY(s.NormalDetail && s.TimeAfter && s.SameDetailAfter && s.OutTransmission);
    QVERIFY(!s.SplushWindowShow && !s.UsesLoginPassword && !s.UsesExtension);
    QCOMPARE(s.OutTransmissionName, QStringLiteral("ZELQA.LOG"));
    QCOMPARE(s.OutTransmissionExec, QStringLiteral("xdg-open"));
    QCOMPARE(s.UsesPassword, PasswordDigest(QByteArray()));
    QCOMPARE(s.SetBellIconIndex, 10);
    QCOMPARE(s.SetMessageIconIndex, 14);
    QCOMPARE(s.SetOptionIconIndex, 15);
    QCOMPARE(s.CommDevice[3], QStringLiteral("/dev/ttyS3"));
    // Reading writes nothing.
    QVERIFY(QDir(dirs.configDir()).isEmpty());
}

// Numbers may be decimal or hex with 0x or 0X, so 0X1f is 1 * 16 + 15 = 31. Text that is not
// wholly a number, or does not fit an int, such as 99999999999, gives the field's default, here 3
// for UsesCommSpeed. For a boolean 2 counts as true, and junk gives the default as well.
void TestSettings::readingRules_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // a null text: the value is not written
    QTest::addColumn<int>("expected");
    const QString modem = QStringLiteral("Settings Modem");
    const QString option = QStringLiteral("Settings Option");
    const QString speed = QStringLiteral("UsesCommSpeed");
    const QString splash = QStringLiteral("SplushWindowShow");
    QTest::newRow("decimal") << modem << speed << QStringLiteral("5") << 5;
    QTest::newRow("hex 0x4") << modem << speed << QStringLiteral("0x4") << 4;
    QTest::newRow("hex 0X1f") << modem << speed << QStringLiteral("0X1f") << 31;
    QTest::newRow("0x alone is no number") << modem << speed << QStringLiteral("0x") << 3;
    QTest::newRow("bad hex digits") << modem << speed << QStringLiteral("0x4g") << 3;
    QTest::newRow("abc") << option << QStringLiteral("OpenWindow") << QStringLiteral("abc") << 0;
    QTest::newRow("negative") << option << QStringLiteral("OpenWindowKind") << QStringLiteral("-1") << -1;
    // This row stores an empty text, while a null QString further down means that nothing is
    // stored; the two must be told apart with isNull(), not isEmpty().
    QTest::newRow("empty text") << modem << speed << QStringLiteral("") << 3;
    QTest::newRow("too large") << modem << speed << QStringLiteral("99999999999") << 3;
    QTest::newRow("boolean 2 is true") << option << splash << QStringLiteral("2") << 1;
    QTest::newRow("boolean 0 is false")
        << option << QStringLiteral("OutTransmission") << QStringLiteral("0") << 0;
    QTest::newRow("boolean 0x0 is false")
        << option << QStringLiteral("NormalDetail") << QStringLiteral("0x0") << 0;
    QTest::newRow("boolean junk is default")
        << option << QStringLiteral("NormalDetail") << QStringLiteral("yes") << 1;
    QTest::newRow("missing value, section there") << modem << speed << QString() << 3;
    QTest::newRow("missing section") << QStringLiteral("Settings Icon") << QStringLiteral("SetBellIconIndex")
                                     << QString() << 10;
}

void TestSettings::readingRules() {
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(int, expected);
    TempDirs dirs;
    // Makes the modem section exist in each row, which the row with the missing value needs. The
    // icon section is never written, so its row reads from a section that is not there.
    store(QStringLiteral("Settings Modem"), QStringLiteral("UsesCommLine"), QStringLiteral("1"));
    if (!stored.isNull())
        store(section, name, stored);

    // Maps a stored name to the field it lands in, with booleans as 0 or 1. The at() below throws
    // for an unknown name, so a data row for a further setting needs an entry here.
    const std::map<QString, std::function<int(const Settings&)>> fields = {
        {QStringLiteral("UsesCommSpeed"), [](const Settings& s) { return s.UsesCommSpeed; }},
        {QStringLiteral("OpenWindow"), [](const Settings& s) { return s.OpenWindow; }},
        {QStringLiteral("OpenWindowKind"), [](const Settings& s) { return s.OpenWindowKind; }},
        {QStringLiteral("SplushWindowShow"), [](const Settings& s) { return int(s.SplushWindowShow); }},
        {QStringLiteral("OutTransmission"), [](const Settings& s) { return int(s.OutTransmission); }},
        {QStringLiteral("NormalDetail"), [](const Settings& s) { return int(s.NormalDetail); }},
        {QStringLiteral("SetBellIconIndex"), [](const Settings& s) { return s.SetBellIconIndex; }},
    };
    // Starts from other values, so that a field left untouched shows: in the row abc, OpenWindow
    // is 2 before the load and must be 0 after it.
    Settings s = nonDefaults();
    QVERIFY(LoadSettings(s).isEmpty());
    QCOMPARE(fields.at(name)(s), expected);
    QCOMPARE(s.UsesCommLine, 1);
}

void TestSettings::saveSettingsWritesExactlyItsSections() {
    TempDirs dirs;
    Settings s = nonDefaults();
    s.NormalIconIndex = 7;
    s.MessageHistory[0] = "m";
    s.NumberHistory[0] = "1";
    QVERIFY(SaveSettings(s).ok());

    // Reads the file with plain QSettings rather than Registry, so the stored layout itself is
    // checked and not just that writing and reading agree.
    const QSettings raw(Registry(Hive::CurrentUser).fileName(), QSettings::IniFormat);
    QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("SoftWare")});
    QStringList sections;
    QMap<QString, int> counts;
    for (const QString& key : raw.allKeys()) {
        const QStringList parts = key.split(QLatin1Char('/'));
        QCOMPARE(parts.size(), 5);
        QCOMPARE(parts.mid(0, 3),
                 (QStringList{QStringLiteral("SoftWare"), QStringLiteral("VESK"), QStringLiteral("ZELQA")}));
        ++counts[parts[3]];
    }
    QCOMPARE(counts.keys(), (QStringList{QStringLiteral("Settings Modem"), QStringLiteral("Settings Option"),
                                         QStringLiteral("Settings Wait")}));
    // A setting added to or taken from one of these sections changes its count, and the numbers
    // here must follow.
    QCOMPARE(counts[QStringLiteral("Settings Modem")], 10);
    QCOMPARE(counts[QStringLiteral("Settings Wait")], 1);
    QCOMPARE(counts[QStringLiteral("Settings Option")], 26);
    QCOMPARE(raw.value(QStringLiteral("SoftWare/VESK/ZELQA/Settings Modem/UsesExtension")).toString(),
             QStringLiteral("1"));
    QCOMPARE(raw.value(QStringLiteral("SoftWare/VESK/ZELQA/Settings Option/OpenWindowKind")).toString(),
             QStringLiteral("4"));

    Settings back;
    QVERIFY(LoadSettings(back).isEmpty());
    // Icons and histories were changed in s but have save functions of their own, so SaveSettings
    // must leave them out and the reload must give their defaults.
    Settings expected = s;
    expected.NormalIconIndex = Settings().NormalIconIndex;
    expected.MessageHistory = {};
    expected.NumberHistory = {};
    QVERIFY(back == expected);
}

void TestSettings::everySectionSurvivesAReload() {
    TempDirs dirs;
    Settings s = nonDefaults();
    s.NormalIconIndex = 9;
    s.SetOptionIconIndex = 0;
    s.MessageHistory[9] = "last";
    s.NumberHistory[1] = "0312";
    // The four calls write separate sections of one file, and none may remove what another has
    // stored. The comparison with the whole object holds only if all four have run.
    QVERIFY(SaveSettings(s).ok());
    QVERIFY(SaveIconSettings(s).ok());
    QVERIFY(SaveMessageHistory(s).ok());
    QVERIFY(SaveNumberHistory(s).ok());
    Settings back;
    QVERIFY(LoadSettings(back).isEmpty());
    QVERIFY(back == s);

    // A reload throws away what was changed in memory only (the Cancel paths).
    back.UsesCommPort = 0;
    back.NormalIconIndex = 1;
    QVERIFY(LoadSettings(back).isEmpty());
    QVERIFY(back == s);
}

void TestSettings::historiesKeepJapaneseText() {
    TempDirs dirs;
    Settings s;
    s.MessageHistory[0] = sj("至急連絡");
    // Characters that strain the conversion: half-width katakana, a circled digit known to the
    // Windows form of Shift-JIS but not to the plain standard, and a full-width tilde that some
    // tables map differently.
    s.MessageHistory[1] = sj("ｶﾀｶﾅと①～");
    // The first character ends in the byte 5C, which is also the backslash, so it must not be
    // taken for an escape or a separator.
    s.MessageHistory[9] = sj("表示");
    s.NumberHistory[0] = sj("0312");
    s.NumberHistory[9] = sj("090-1234");
    QVERIFY(SaveMessageHistory(s).ok());
    QVERIFY(SaveNumberHistory(s).ok());

    // Stored as Unicode text.
    const QSettings raw(Registry(Hive::CurrentUser).fileName(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("SoftWare/VESK/ZELQA/Settings EditCall Message/Message0")).toString(),
             QString::fromUtf8("至急連絡"));
    QCOMPARE(
        raw.value(QStringLiteral("SoftWare/VESK/ZELQA/Settings EditCall TelNumber/TelNumber9")).toString(),
        QStringLiteral("090-1234"));

    Settings back;
    QVERIFY(LoadSettings(back).isEmpty());
    QCOMPARE(back.MessageHistory, s.MessageHistory);
    QCOMPARE(back.NumberHistory, s.NumberHistory);
}

// A stored text with no Shift-JIS form empties only its own entry and gives one warning with the
// value's name; the entry next to it still loads.
void TestSettings::historyTextShiftJisCannotHold() {
    TempDirs dirs;
    store(QStringLiteral("Settings EditCall Message"), QStringLiteral("Message2"),
          QString::fromUtf8("한국어"));
    store(QStringLiteral("Settings EditCall Message"), QStringLiteral("Message3"),
          QString::fromUtf8("日本語"));
    Settings s;
    const QStringList warnings = LoadSettings(s);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(QStringLiteral("Message2")), qPrintable(warnings[0]));
    QCOMPARE(s.MessageHistory[2], QByteArray());
    QCOMPARE(s.MessageHistory[3], sj("日本語"));
}

// A hand-edited settings file must not smuggle a second command, a dial
// after the hang-up or the escape into the lines the modem gets.
void TestSettings::atCommandsFromTheFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<QString>("named"); // in the warning; empty: no warning
    const QByteArray start = Settings().StartAtCommand;
    // CR ends a command line for a modem, so what follows would run as a second command. The value
    // is not cut at the CR: the ATZ in front of it is dropped too, and the default is loaded.
    QTest::newRow("two commands in the start")
        << u8("StartAtCommand") << u8("ATZ\rATH0") << start << u8("改行 (CR)");
    QTest::newRow("a dial after the hang-up")
        << u8("EndAtCommand") << u8("ATZ\rATDT0999;") << QByteArray() << u8("改行 (CR)");
    QTest::newRow("line feed") << u8("EndAtCommand") << u8("ATZ\nATH1") << QByteArray() << u8("改行 (LF)");
    QTest::newRow("tab") << u8("StartAtCommand") << u8("AT\tZ") << start << u8("タブ");
    // Three plus signs are the modem's escape from data to command mode and are refused inside a
    // longer text too; two are accepted, as the last row shows.
    QTest::newRow("escape") << u8("EndAtCommand") << u8("+++") << QByteArray() << u8("+++");
    QTest::newRow("escape inside") << u8("StartAtCommand") << u8("AT+++Z") << start << u8("+++");
    QTest::newRow("plain") << u8("StartAtCommand") << u8("ATZ&F") << QByteArray("ATZ&F") << QString();
    QTest::newRow("two pluses") << u8("EndAtCommand") << u8("AT++") << QByteArray("AT++") << QString();
}

void TestSettings::atCommandsFromTheFile() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, loaded);
    QFETCH(QString, named);
    TempDirs dirs;
    store(QStringLiteral("Settings Modem"), name, value);
    Settings s;
    const QStringList warnings = LoadSettings(s);
    QCOMPARE(name == u8("StartAtCommand") ? s.StartAtCommand : s.EndAtCommand, loaded);
    if (named.isEmpty()) {
        QCOMPARE(warnings, QStringList());
    } else {
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(name) && warnings[0].contains(named), qPrintable(warnings[0]));
    }
}

void TestSettings::failedSaveKeepsStoredSettings() {
    TempDirs dirs;
    const Settings saved = nonDefaults();
    QVERIFY(SaveSettings(saved).ok());
    const QString file = Registry(Hive::CurrentUser).fileName();
    const QByteArray before = fileBytes(file);

    Settings changed = saved;
    changed.UsesCommPort = 3;
    // This text needs nearly 2000 bytes more while the limit below allows 100, so the save cannot
    // be completed. The changed port alone would fit, but a save is all or nothing.
    changed.OutTransmissionExec = QString(2000, QLatin1Char('v'));
    Status st;
    {
        FileSizeLimit limit(before.size() + 100);
        QVERIFY(limit.active());
        st = SaveSettings(changed);
    }
    QVERIFY(!st.ok());
    QVERIFY2(st.error().message.contains(file), qPrintable(st.error().message));
    // The old file must still be there byte for byte, and the reload below must give the old
    // settings, the port included.
    QCOMPARE(fileBytes(file), before);
    Settings back;
    QVERIFY(LoadSettings(back).isEmpty());
    QVERIFY(back == saved);
}

void TestSettings::failedSaveNamesFileAndReason() {
    TempDirs dirs;
    const QString file = Registry(Hive::CurrentUser).fileName();
    // mkdir makes one level only, so the folder of the settings file has to exist already. The
    // directory then blocks writing, for root too.
    QVERIFY(QDir().mkdir(file));
    const Status st = SaveIconSettings(Settings());
    QVERIFY(!st.ok());
    QCOMPARE(st.error().kind, Error::Kind::Io);
    QVERIFY2(st.error().message.contains(file), qPrintable(st.error().message));
    QVERIFY2(st.error().message.contains(systemReason(EISDIR)), qPrintable(st.error().message));
    Settings s;
    QVERIFY(LoadSettings(s).isEmpty()); // reading still gives the defaults
    QVERIFY(s == Settings());
}

// The environment variable goes first, then the path stored under Settings Device, then the
// built-in name. Port names count from 1 and the index from 0: index 2 is COM3 and ZELQA_COM3,
// with /dev/ttyS2 as its default.
void TestSettings::commDevicePaths() {
    TempDirs dirs;
    // Variables belong to the whole process and may come from the caller's shell, so both are
    // cleared before the checks and again after them.
    qunsetenv("ZELQA_COM2");
    qunsetenv("ZELQA_COM3");
    store(QStringLiteral("Settings Device"), QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB0"));
    Settings s;
    QVERIFY(LoadSettings(s).isEmpty());
    QCOMPARE(commDevicePath(s, 0), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(commDevicePath(s, 1), QStringLiteral("/dev/ttyUSB0"));
    qputenv("ZELQA_COM2", "/dev/pts/7");
    qputenv("ZELQA_COM3", "");
    QCOMPARE(commDevicePath(s, 1), QStringLiteral("/dev/pts/7"));
    QCOMPARE(commDevicePath(s, 2), QStringLiteral("/dev/ttyS2")); // an empty variable does not count
    QCOMPARE(commDevicePath(s, 4), QString());
    QCOMPARE(commDevicePath(s, -1), QString());
    qunsetenv("ZELQA_COM2");
    qunsetenv("ZELQA_COM3");
}

void TestSettings::digestProperties() {
    const QRegularExpression hex(QStringLiteral("^[0-9A-F]{32}$"));
    const QByteArray filler(digest::kFiller);
    QCOMPARE(filler.size(), 8);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z]{8}$")).match(QString::fromLatin1(filler)).hasMatch());

    // The password is first brought to exactly 8 bytes: a short one is filled up from the start of
    // kFiller, a long one is cut. So abc and abc plus the first 5 filler letters are the same
    // input, and password1 loses its 1.
    QCOMPARE(PasswordDigest(QByteArray()), PasswordDigest(filler));
    QCOMPARE(PasswordDigest("abc"), PasswordDigest("abc" + filler.left(5)));
    QCOMPARE(PasswordDigest("password"), PasswordDigest("password1"));
    QCOMPARE(PasswordDigest("password"), PasswordDigest("password" + sj("日本語")));
    // These differ in the eighth byte only, so just the last 4 of the 32 digits change; the check
    // shows that this byte still counts.
    QVERIFY(PasswordDigest("password") != PasswordDigest("passwore"));
    QVERIFY(PasswordDigest("Password") != PasswordDigest("password"));
    // Whatever the length or the bytes, the result is 8 words of 4 upper-case hex digits; the
    // eight FF bytes cover the top of the range.
    for (const QByteArray& p : {QByteArray(), QByteArray("a"), QByteArray(8, '\xff'), sj("パスワード")})
        QVERIFY2(hex.match(PasswordDigest(p)).hasMatch(), qPrintable(PasswordDigest(p)));
}

void TestSettings::digestKnownValues_data() {
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("digest");
    // Worked by hand from the multipliers 9E37 79B9 7F4B C15D 2545 F491 4F6C DD1D.
    // Empty: the filler "QZKWVMRT" = 51 5A 4B 57 56 4D 52 54;
    //   words 51*9E37=0F67 (low 16 bits), 5A*79B9=CB0A, 4B*7F4B=4AF9, 57*C15D=B69B,
    //         56*2545=852E, 4D*F491=8F9D, 52*4F6C=7098, 54*DD1D=8D84;
    //   running XOR 0F67 C46D 8E94 380F BD21 32BC 4224 CFA0.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("0F67C46D8E94380FBD2132BC4224CFA0");
    // "zelqa" + "QZK" = 7A 65 6C 71 61 51 5A 4B;
    //   words 6636 05FD B3A4 5A0D 1F25 61E1 EBF8 C77F.
    QTest::newRow("zelqa") << QByteArray("zelqa") << QStringLiteral("663663CBD06F8A629547F4A61F5ED821");
    // Bytes above 7F count as 0..255: パスワ = 83 70 83 58 83 8F 81 5B (ー cut after 8 bytes);
    //   words F625 40F0 2361 77F8 124F 9CFF 056C 994F.
    QTest::newRow("shift-jis") << sj("パスワード") << QStringLiteral("F625B6D595B4E24CF0036CFC6990F0DF");
}

// The digest strings are the words joined by a running XOR. For zelqa the first group is 6636
// itself, the second 6636 ^ 05FD = 63CB, the third 63CB ^ B3A4 = D06F, and so on to D821. A
// changed byte can therefore alter its own group and those after it, but none before.
void TestSettings::digestKnownValues() {
    QFETCH(QByteArray, password);
    QFETCH(QString, digest);
    QCOMPARE(PasswordDigest(password), digest);
}

void TestSettings::fileTypes() {
    TempDirs dirs;
    const QString programDir = QStringLiteral("/opt/zelqa/");
    // programDir has to end in a slash, as ZELQA.EXE comes directly behind it in the icon paths.
    QVERIFY(RegisterZdfType(programDir).ok());
    QVERIFY(RegisterTcfType(programDir).ok());
    QVERIFY(RegisterZbfType(programDir).ok());
    QVERIFY(RegisterZdfType(programDir).ok()); // every start overwrites

    const Registry machine(Hive::LocalMachine);
    // Three keys for each type: the extension names the class, the class holds the description,
    // and DefaultIcon holds the program and an icon index.
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("SOFTWARE\\Classes\\.ZDF"), QStringLiteral("ZELQA.ZDF")},
        {QStringLiteral("SOFTWARE\\Classes\\ZELQA.ZDF"), QStringLiteral("ZELQA Zelqa Data File")},
        {QStringLiteral("SOFTWARE\\Classes\\ZELQA.ZDF\\DefaultIcon"),
         QStringLiteral("/opt/zelqa/ZELQA.EXE,3")},
        {QStringLiteral("SOFTWARE\\Classes\\.TCF"), QStringLiteral("ZELQA.TCF")},
        {QStringLiteral("SOFTWARE\\Classes\\ZELQA.TCF"), QStringLiteral("ZELQA Zelqa Time Call Data File")},
        {QStringLiteral("SOFTWARE\\Classes\\ZELQA.TCF\\DefaultIcon"),
         QStringLiteral("/opt/zelqa/ZELQA.EXE,7")},
        {QStringLiteral("SOFTWARE\\Classes\\.ZBF"), QStringLiteral("ZELQA.ZBF")},
        {QStringLiteral("SOFTWARE\\Classes\\ZELQA.ZBF"), QStringLiteral("ZELQA Zelqa Zdf Backup Data File")},
        {QStringLiteral("SOFTWARE\\Classes\\ZELQA.ZBF\\DefaultIcon"),
         QStringLiteral("/opt/zelqa/ZELQA.EXE,9")},
    };
    const RegistryView view = machine.read();
    for (const auto& [key, value] : expected)
        QCOMPARE(view.value(key, QString()), std::optional<QString>(value));
    const QSettings raw(machine.fileName(), QSettings::IniFormat);
    // 3 types with 3 values each; registering .ZDF a second time must add nothing.
    QCOMPARE(raw.allKeys().size(), 9);
    // The settings of the user are not touched.
    QVERIFY(!QFile::exists(Registry(Hive::CurrentUser).fileName()));
}

// Taking away write permission would not stop root, so a directory stands in the place of the
// hive's file.
void TestSettings::fileTypesOnReadOnlyMachineHive() {
    TempDirs dirs;
    const QString file = Registry(Hive::LocalMachine).fileName();
    QVERIFY(QDir().mkdir(file));
    const Status st = RegisterTcfType(QStringLiteral("/opt/zelqa/"));
    QVERIFY(!st.ok());
    QVERIFY2(st.error().message.contains(file), qPrintable(st.error().message));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
