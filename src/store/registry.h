#pragma once

// A small registry in the manner of the Windows one: two hives, keys named by
// backslash paths ("\SoftWare\VESK\ZELQA\Settings Modem"), string values, and
// each key's default (unnamed) value, written with an empty name.
//
// Each hive is one INI file in configDir(), read and written through
// QSettings: "HKEY_CURRENT_USER.ini" (created with mode 0600, it holds the
// user's settings) and "HKEY_LOCAL_MACHINE.ini". Key paths become QSettings
// groups, one per path component; a "%", "/" or "\" inside a component or a
// value name is percent-encoded first, so QSettings never sees a separator
// that is not ours. Names are compared exactly (case included). A leading
// backslash and doubled backslashes in a key path are ignored.
//
// Reading never fails: a value that cannot be read is missing. Every write is
// flushed at once and checked; a write of several values is all or nothing,
// and after a failed write the values read back are those of the file, not
// the ones that could not be written.

#include "store/result.h"

#include <QList>
#include <QString>

#include <optional>

enum class Hive { CurrentUser, LocalMachine };

struct RegistryValue {
    QString key;
    QString name; // empty: the key's default value
    QString value;
};

class Registry {
public:
    // The hive's file in configDir() (ZELQA_REGISTRY_DIR when set).
    explicit Registry(Hive hive);
    // The hive's file in dir.
    Registry(Hive hive, const QString& dir);

    Hive hive() const { return m_hive; }
    QString fileName() const { return m_fileName; }

    // The value, or nullopt when the key or the value does not exist.
    std::optional<QString> value(const QString& key, const QString& name) const;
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
