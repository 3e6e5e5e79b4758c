/*
 * Turns short type descriptions into registry values and stores them in the machine hive. The
 * public registration functions differ only in which descriptions they hand to registerTypes,
 * which gathers all values before a single setValues call. The resulting Status goes back to the
 * caller, and reportFileTypeFailure can print it.
 */
#include "store/filetypes.h"

#include "store/registry.h"

#include <cstdio>
#include <initializer_list>

namespace {

struct TypeInfo {
    const char* extension;
    const char* description;
    int icon;
};

constexpr TypeInfo kZdf{"ZDF", "ZELQA Zelqa Data File", 3};
constexpr TypeInfo kTcf{"TCF", "ZELQA Zelqa Time Call Data File", 7};
constexpr TypeInfo kZbf{"ZBF", "ZELQA Zelqa Zdf Backup Data File", 9};

// With kZdf and "/opt/zelqa/", key .ZDF gets "ZELQA.ZDF", key ZELQA.ZDF gets the description, and
// its DefaultIcon gets "/opt/zelqa/ZELQA.EXE,3". The directory is joined as it stands, so its
// trailing slash is required.
void appendValues(QList<RegistryValue>& out, const TypeInfo& info, const QString& programDir) {
    const QString classes = QStringLiteral("SOFTWARE\\Classes\\");
    const QString extension = QString::fromLatin1(info.extension);
    const QString type = QStringLiteral("ZELQA.") + extension;
    out.append({classes + QLatin1Char('.') + extension, QString(), type});
    out.append({classes + type, QString(), QString::fromLatin1(info.description)});
    out.append({classes + type + QStringLiteral("\\DefaultIcon"), QString(),
                programDir + QStringLiteral("ZELQA.EXE,") + QString::number(info.icon)});
}

Status registerTypes(std::initializer_list<TypeInfo> types, const QString& programDir) {
    QList<RegistryValue> values;
    for (const TypeInfo& info : types)
        appendValues(values, info, programDir);
    return Registry(Hive::LocalMachine).setValues(values);
}

bool g_reported = false;

} // namespace

Status RegisterZdfType(const QString& programDir) {
    return registerTypes({kZdf}, programDir);
}

Status RegisterTcfType(const QString& programDir) {
    return registerTypes({kTcf}, programDir);
}

Status RegisterZbfType(const QString& programDir) {
    return registerTypes({kZbf}, programDir);
}

Status RegisterFileTypes(const QString& programDir) {
    return registerTypes({kZdf, kTcf, kZbf}, programDir);
}

void reportFileTypeFailure(const Status& status) {
    if (status.ok() || g_reported)
        return;
    g_reported = true;
    QString text = QString::fromUtf8("ファイルの種類を登録できませんでした。") + status.error().message;
    // Registry error messages separate their parts with a CR; a space keeps the note on one line.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "zelqa: %s\n", text.toLocal8Bit().constData());
}
