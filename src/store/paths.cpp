/*
 * Resolves the configuration directory and normalizes the program directory.
 */
#include "store/paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString configDir() {
    QString dir = qEnvironmentVariable("ZELQA_REGISTRY_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              QStringLiteral("/ZELQA");
    // The mode is set only on a directory this call created, so an existing one keeps its
    // permissions. The path is returned even if creation fails.
    if (!QDir(dir).exists() && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString programDirFrom(const QString& dir) {
    QString abs = QDir(dir).absolutePath();
    if (!abs.endsWith(QLatin1Char('/')))
        abs += QLatin1Char('/');
    return abs;
}
