#pragma once

// A small registry in the manner of the Windows one: two hives, keys named by
// backslash paths ("\SoftWare\VESK\ZELQA\Settings Modem"), string values, and
// each key's default (unnamed) value, written with an empty name.
//
// Each hive is one INI file in configDir() in QSettings' INI format:
// "HKEY_CURRENT_USER.ini" and "HKEY_LOCAL_MACHINE.ini", both mode 0600 (the
// user's hive holds the login digest). Key paths become QSettings groups, one
// per path component; a "%", "/", "\" or "@" inside a component or a value
// name is percent-encoded first, so QSettings never sees a separator that is
// not ours, and the default value is stored under the name "@". Names are
// compared exactly (case included). A leading backslash and doubled
// backslashes in a key path are ignored.
//
// QSettings is used to parse and to write the INI text, but never on the hive
// file itself: it caches every file it has opened for the whole process
// (trusting size and time stamp), keeps changes that failed to save in that
// cache, and Qt 6.4 reports success when the final flush of a small file
// fails. So a write goes to a new file beside the hive, is read back and
// compared, and then replaces the hive file in one rename. A write that
// changes nothing leaves the file as it is.
//
// Reading never fails: a value that cannot be read is missing. Every write is
// flushed at once and checked; a write of several values is all or nothing,
// and a failed write leaves the file exactly as it was.

#include "store/result.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

enum class Hive { CurrentUser, LocalMachine };

struct RegistryValue {
    QString key;
    QString name; // empty: the key's default value
    QString value;
};

// The values of a hive as read at one moment.
class RegistryView {
public:
    // The value, or nullopt when the key or the value does not exist.
    std::optional<QString> value(const QString& key, const QString& name) const;

private:
    friend class Registry;
    QMap<QString, QVariant> m_values;
};

class Registry {
public:
    // The hive's file in configDir() (ZELQA_REGISTRY_DIR when set).
    explicit Registry(Hive hive);
    // The hive's file in dir.
    Registry(Hive hive, const QString& dir);

    Hive hive() const { return m_hive; }
    QString fileName() const { return m_fileName; }

    // The whole hive, read once (for reading many values).
    RegistryView read() const;
    // The values a hive file of these bytes holds, as read() gives them.
    static RegistryView parse(const QByteArray& bytes);

    // The value, or nullopt when the key or the value does not exist.
    std::optional<QString> value(const QString& key, const QString& name) const {
        return read().value(key, name);
    }
    std::optional<QString> defaultValue(const QString& key) const { return value(key, QString()); }

    // Creates missing keys and overwrites existing values. On failure the
    // error names the file and the system's reason.
    Status setValue(const QString& key, const QString& name, const QString& value);
    Status setDefaultValue(const QString& key, const QString& value) {
        return setValue(key, QString(), value);
    }
    Status setValues(const QList<RegistryValue>& values);

    // The file name of a hive ("HKEY_CURRENT_USER.ini", ...).
    static QString hiveFileName(Hive hive);

private:
    Hive m_hive;
    QString m_fileName;
};

// Removes what saves that were killed half-way left in dir (the settings
// directory): a save's work files older than a minute. Those of earlier
// versions ("HKEY_CURRENT_USER.ini.Ab12Cd") are left: six random characters
// cannot be told from a user's own "HKEY_CURRENT_USER.ini.backup". A younger
// one may belong to a save running in another ZELQA or zelqa-page
// at this moment. The copies of a hive made in the temporary folder for
// reading it ("zelqa-ini-Ab12Cd.ini") and a new encryption key not yet
// linked into place ("secret.key.new1a2b3c4d") go by the same rule. Only regular files
// of this user are removed; nothing is reported.
void removeRegistryLeftovers(const QString& dir);
