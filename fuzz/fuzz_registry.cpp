// The settings hive read from any bytes, then saved and read again.
//
// Reading never fails, whatever the file holds. When the settings read from
// it are saved, either every save succeeds and the file then reads back to
// the very same settings, or a save is refused (a file with lines that do not
// parse is not rewritten) and the file is exactly as it was. A value of any
// text written under any name and key (the input's first three lines) reads
// back unchanged, and the settings that were there stay.

#include "fuzzcheck.h"

#include "store/registry.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

QString hivePath() {
    return fuzz::scratchDir() + Registry::hiveFileName(Hive::CurrentUser);
}

void writeHive(const QByteArray& bytes) {
    QFile file(hivePath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

QByteArray readHive() {
    QFile file(hivePath());
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::scratchDir();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const RegistryView parsed = Registry::parse(bytes);
    const QString root = QString::fromUtf16(settingskeys::kRoot);
    const QString modem = root + QLatin1Char('\\') + QString::fromUtf16(settingskeys::kModem);
    (void)parsed.value(modem, QStringLiteral("StartAtCommand"));

    writeHive(bytes);
    Registry hive(Hive::CurrentUser, fuzz::scratchDir());
    Settings loaded;
    LoadSettings(loaded);

    const Status saves[] = {SaveSettings(loaded), SaveIconSettings(loaded), SaveMessageHistory(loaded),
                            SaveNumberHistory(loaded), SaveDeviceSettings(loaded)};
    bool allSaved = true;
    for (const Status& s : saves)
        allSaved = allSaved && s.ok();
    if (!allSaved) {
        // Refused before anything was written: the first save already.
        FUZZ_CHECK(!saves[0].ok());
        FUZZ_CHECK(readHive() == bytes);
        return 0;
    }
    Settings again;
    FUZZ_CHECK(LoadSettings(again).isEmpty());
    FUZZ_CHECK(again == loaded);

    // The first three lines: a value, its name and a key under the root.
    QList<QByteArray> lines = bytes.split('\n');
    while (lines.size() < 3)
        lines.append(QByteArray());
    const QString value = QString::fromUtf8(lines[0]);
    const QString name = QString::fromUtf8(lines[1]);
    const QString key = root + QStringLiteral("\\Fuzz\\") + QString::fromUtf8(lines[2]);
    FUZZ_CHECK(hive.setValue(key, name, value).ok());
    const RegistryView after = hive.read();
    FUZZ_CHECK(after.value(key, name) == value);
    Settings third;
    LoadSettings(third);
    FUZZ_CHECK(third == loaded);
    return 0;
}
