/*
 * Works out where the settings and the data files live, and fills a new data directory from the
 * shipped files. choose() ties the data side together: a directory named by the user is taken as
 * it is, otherwise userDir(), shippedDir() and seed() run in that order and the result becomes a
 * note for the user. holdsDataFiles() is the test both steps share, deciding which shipped
 * directory counts and whether seeding is needed at all. Paths are worked out from the environment
 * and the disk on each call, not cached.
 */
#include "store/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

const QStringList& dataFilePatterns() {
    static const QStringList patterns{QStringLiteral("*.ZDF"), QStringLiteral("*.TCF")};
    return patterns;
}

// The data files of dir, by name (QDir's name filters ignore case).
QStringList dataFilesOf(const QString& dir) {
    // Unreadable files are left out, and a directory that does not exist gives an empty list, so
    // callers need no check of their own.
    return QDir(dir).entryList(dataFilePatterns(), QDir::Files | QDir::Readable, QDir::Name);
}

} // namespace

QString configDir() {
    QString dir = qEnvironmentVariable("ZELQA_REGISTRY_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              QStringLiteral("/ZELQA");
    // Owner-only permissions go on a directory created here; one that already existed keeps its
    // own. The path is returned even when it could not be created.
    if (!QDir(dir).exists() && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

// The result ends in exactly one slash, so a file name can be appended directly: "data" seen from
// /home/u becomes "/home/u/data/", while "/" stays "/".
QString programDirFrom(const QString& dir) {
    QString abs = QDir(dir).absolutePath();
    if (!abs.endsWith(QLatin1Char('/')))
        abs += QLatin1Char('/');
    return abs;
}

namespace datadir {

QString userDir() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or empty variable fails this test as well as a relative one, which the XDG rules
    // say to ignore.
    if (!QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(home + QStringLiteral("/zelqa"));
}

QString shippedDir() {
    QStringList candidates;
    // applicationDirPath() needs an application object; without one, the two places relative to
    // the program are skipped.
    const QString programDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!programDir.isEmpty()) {
        candidates.append(programDir + QStringLiteral("/" ZELQA_SHIPPED_DATA_FROM_BINDIR));
        // For a program in /usr/lib/zelqa this comes to /usr/share/zelqa/data once cleanPath() has
        // resolved the dots.
        candidates.append(programDir + QStringLiteral("/../../share/zelqa/data"));
    }
    // The first of the standard locations is the user's own data home, which
    // is where the data goes, not where it comes from.
    const QStringList system = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).mid(1);
    for (const QString& dir : system)
        candidates.append(dir + QStringLiteral("/zelqa/data"));
    for (const QString& dir : candidates)
        if (holdsDataFiles(dir))
            return QDir::cleanPath(dir);
    return {};
}

bool holdsDataFiles(const QString& dir) {
    return !dataFilesOf(dir).isEmpty();
}

Result<Seeding> seed(const QString& dir, const QString& shipped) {
    const QFileInfo info(dir);
    if (!info.exists()) {
        if (!QDir().mkpath(dir))
            return Error{Error::Kind::Io, u8("データディレクトリ %1 を作れません。").arg(dir)};
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else if (!info.isDir()) {
        return Error{Error::Kind::Invalid,
                     u8("データディレクトリ %1 はディレクトリではありません。").arg(dir)};
    }
    // A single data file is enough to leave the directory alone, so files the user has removed are
    // not brought back beside those that remain.
    if (holdsDataFiles(dir))
        return Seeding::InUse;
    const QStringList files = shipped.isEmpty() ? QStringList() : dataFilesOf(shipped);
    if (files.isEmpty())
        return Seeding::NothingShipped;

    const QDir target(dir);
    for (const QString& name : files) {
        // The suffix keeps a half-copied file from matching *.ZDF or *.TCF and being taken for
        // data, and the UUID keeps two starts from sharing a temporary. It lies in the target
        // directory, so the rename stays within one file system.
        const QString temporary = target.filePath(QLatin1Char('.') + name + QStringLiteral(".seed-") +
                                                  QUuid::createUuid().toString(QUuid::Id128));
        QFile source(QDir(shipped).filePath(name));
        if (!source.copy(temporary)) {
            const QString reason = source.errorString();
            QFile::remove(temporary);
            return Error{
                Error::Kind::Io,
                u8("同梱のデータ %1 を %2 にコピーできません: %3").arg(source.fileName(), dir, reason)};
        }
        // The copy of a read-only installed file is the user's to edit.
        QFile::setPermissions(temporary, QFile::permissions(temporary) | QFileDevice::ReadOwner |
                                             QFileDevice::WriteOwner);
        // Never over a file of that name: rename does not replace one.
        QFile copied(temporary);
        if (!copied.rename(target.filePath(name))) {
            const QString reason = copied.errorString();
            QFile::remove(temporary);
            // Another start seeding at the same moment put it there first.
            if (!QFileInfo::exists(target.filePath(name)))
                return Error{Error::Kind::Io,
                             u8("同梱のデータ %1 を %2 に置けません: %3").arg(name, dir, reason)};
        }
    }
    // Also reached when another start placed some or all of the files, since a lost rename with
    // the target present counts as done.
    return Seeding::Seeded;
}

// A directory given as option must already exist; it is neither created nor seeded, and its note
// stays empty.
Result<Chosen> choose(const QString& option) {
    if (!option.isEmpty()) {
        if (!QFileInfo(option).isDir())
            return Error{Error::Kind::NotFound, u8("ディレクトリ %1 がありません。").arg(option)};
        return Chosen{programDirFrom(option), {}};
    }
    const QString dir = userDir();
    const QString shipped = shippedDir();
    const Result<Seeding> seeded = seed(dir, shipped);
    if (!seeded)
        return seeded.error();
    QString note;
    switch (seeded.value()) {
    case Seeding::InUse:
        break;
    case Seeding::Seeded:
        note = u8("データディレクトリ %1 に同梱のデータ（%2）をコピーしました。").arg(dir, shipped);
        break;
    case Seeding::NothingShipped:
        note = u8("データディレクトリ %1 にデータファイルがありません（同梱のデータも見つかりません）。")
                   .arg(dir);
        break;
    }
    return Chosen{programDirFrom(dir), note};
}

// cleanPath() drops the closing slash that programDirFrom() adds, so the user sees the plain
// directory name.
QString searchedHint(const QString& dir) {
    return u8("探したディレクトリ: %1\rほかのディレクトリのデータは --dir DIR で指定できます。")
        .arg(QDir::cleanPath(dir));
}

} // namespace datadir
