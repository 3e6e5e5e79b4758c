#pragma once

// The settings record and its store.
//
// All settings live under "\SoftWare\VESK\ZELQA" of the per-user hive of our
// registry layer (registry.h), one subkey per section, every value a string:
// numbers and booleans as decimal text. Reading never fails: a missing
// section or value, or a number that does not parse, gives the default.
// Writing is done only by the Save* operations, each a single flushed and
// checked write; nothing is written at the end of the program.
//
// Text fields and their types in memory:
// - StartAtCommand, EndAtCommand, ExtensionNumber are QByteArray: they go to
//   the modem as bytes (AT commands are ASCII; the line prefix is digits).
// - MessageHistory and NumberHistory are QByteArray: Shift-JIS working data,
//   exactly like the messages and numbers of the tables.
// - OutTransmissionExec, OutTransmissionName, UsesPassword and the device
//   paths are QString: they are command lines, file names and a hex digest.
// In the settings file every text is Unicode; the QByteArray fields are
// converted with sjis::toUnicode / sjis::fromUnicode at that boundary. A
// stored text that Shift-JIS cannot hold (only possible by editing the file
// by hand) is not loaded: the field keeps its default and LoadSettings
// reports it in its list of warnings.

#include "store/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The digest the login password is stored under: 32 upper-case hexadecimal
// digits. password is Shift-JIS bytes; only its first 8 bytes count.
QString PasswordDigest(const QByteArray& password);

// The fixed values of PasswordDigest: a filler of 8 capital letters that
// fills up a short password, and one multiplier per byte position. Changing
// them makes every stored login password unusable.
namespace digest {
inline constexpr char kFiller[] = "QZKWVMRT";
inline constexpr std::array<quint16, 8> kMultipliers = {0x9E37, 0x79B9, 0x7F4B, 0xC15D,
                                                        0x2545, 0xF491, 0x4F6C, 0xDD1D};
static_assert(sizeof(kFiller) == 9);
} // namespace digest

// A default-constructed Settings holds every default (what a first start with
// no settings file reads).
struct Settings {
    // "Settings Modem"
    int UsesCommPort = 0;  // 0 COM1 .. 3 COM4
    int UsesCommSpeed = 3; // index into kCommSpeeds
    int UsesCommLine = 0;  // 0 tone, 1 pulse
    QByteArray StartAtCommand = QByteArrayLiteral("ATQ0V1X3E1\\N2\\J0&C1&D2");
    QByteArray EndAtCommand;
    bool UsesExtension = false;
    QByteArray ExtensionNumber;
    bool NotDivisionAtCommand = false;
    bool SendINS64WaitCommand = false;
    // Our own: a call the modem refuses (BUSY, NO DIALTONE, ERROR...) ends
    // at once and its recipient is not logged as paged. Off for a modem whose
    // answers cannot be trusted; the answers are shown all the same.
    bool StopOnModemRefusal = true;

    // "Settings Wait"
    int UsesWaitKind = 0; // 0 per pager type, 1 per pager category

    // "Settings Icon": image indexes of the launcher's icons
    int NormalIconIndex = 0;
    int EditIconIndex = 1;
    int ContinueIconIndex = 2;
    int SameIconIndex = 3;
    int TimeIconIndex = 4;
    int SetBellIconIndex = 10;
    int SetModemIconIndex = 11;
    int SetDialIconIndex = 12;
    int SetMessageIconIndex = 14;
    int SetOptionIconIndex = 15;

    // "Settings Option"
    int OpenWindow = 0; // 0 launcher, 1 task tray, 2 the window of OpenWindowKind
    int OpenWindowKind = -1;
    int DetailStatus = 0;
    bool NormalDetail = true;
    bool EditDetail = true;
    bool ContinueDetail = true;
    bool SameDetail = true;
    bool TimeDetail = true;
    int AfterWindowStatus = 1;
    bool NormalAfter = true;
    bool EditAfter = true;
    bool ContinueAfter = true;
    bool SameAfter = true;
    bool TimeAfter = true;
    int AfterDetailStatus = 1;
    bool NormalDetailAfter = true;
    bool EditDetailAfter = true;
    bool ContinueDetailAfter = true;
    bool SameDetailAfter = true;
    bool TimeDetailAfter = true;
    bool SplushWindowShow = false; // true: no splash window at start-up
    bool OutTransmission = true;   // keep a send log
    // The send-log viewer. The Windows program's "NotePad.exe" does not exist
    // here; xdg-open shows the file in the desktop's text viewer.
    QString OutTransmissionExec = QStringLiteral("xdg-open");
    QString OutTransmissionName = QStringLiteral("ZELQA.LOG"); // bare name, in ProgramDir
    bool UsesLoginPassword = false;
    QString UsesPassword = PasswordDigest(QByteArray()); // digest of the login password

    // "Settings EditCall Message" / "Settings EditCall TelNumber": Shift-JIS,
    // index 0 the newest.
    std::array<QByteArray, 10> MessageHistory;
    std::array<QByteArray, 10> NumberHistory;

    // "Settings Device": the serial device of each port number ("COM1" ..
    // "COM4"). Read with commDevicePath(), which applies ZELQA_COM1..4.
    // Written by SaveDeviceSettings (the modem settings window's OK).
    std::array<QString, 4> CommDevice = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1"),
                                         QStringLiteral("/dev/ttyS2"), QStringLiteral("/dev/ttyS3")};

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The speeds UsesCommSpeed indexes, in bits per second.
inline constexpr std::array<int, 6> kCommSpeeds = {1200, 2400, 9600, 14400, 19200, 38400};

// Reads every section into settings (a missing value takes its default).
// Returns warnings for stored texts that could not be taken (see above); the
// caller may show them, nothing else goes wrong when reading.
QStringList LoadSettings(Settings& settings);

// Why command, a start or end AT command, cannot be sent as one line
// ("開始時ATコマンド" names it in the text), or nullopt. The line goes to the
// modem as it is with a "\r" after it: a CR, LF or any other control
// character inside would end it there and send the rest as a command of its
// own, and "+++" is the escape that takes a modem off the line into command
// mode. Empty is fine (the end command may be empty). LoadSettings holds the
// settings file to it too: a refused value is named in a warning and its
// default used.
std::optional<QString> atCommandFault(const QByteArray& command, const QString& what);

// Each writes its sections in one flushed, checked write. On failure the
// error names the settings file and the system's reason, and the file keeps
// what it held before.
Status SaveSettings(const Settings& settings);       // "Settings Modem", "Settings Wait", "Settings Option"
Status SaveIconSettings(const Settings& settings);   // "Settings Icon"
Status SaveMessageHistory(const Settings& settings); // "Settings EditCall Message"
Status SaveNumberHistory(const Settings& settings);  // "Settings EditCall TelNumber"
Status SaveDeviceSettings(const Settings& settings); // "Settings Device"

// The device file of port number portIndex (0..3, as UsesCommPort):
// $ZELQA_COM1..$ZELQA_COM4 when set and not empty, otherwise the value of
// "Settings Device". Empty for an index outside 0..3.
QString commDevicePath(const Settings& settings, int portIndex);

// The key all sections live under, and the section names.
namespace settingskeys {
inline constexpr char16_t kRoot[] = u"\\SoftWare\\VESK\\ZELQA";
inline constexpr char16_t kModem[] = u"Settings Modem";
inline constexpr char16_t kWait[] = u"Settings Wait";
inline constexpr char16_t kIcon[] = u"Settings Icon";
inline constexpr char16_t kOption[] = u"Settings Option";
inline constexpr char16_t kMessageHistory[] = u"Settings EditCall Message";
inline constexpr char16_t kNumberHistory[] = u"Settings EditCall TelNumber";
inline constexpr char16_t kDevice[] = u"Settings Device";
} // namespace settingskeys
