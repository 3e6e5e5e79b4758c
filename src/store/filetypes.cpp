#include "store/filetypes.h"

#include "store/registry.h"

#include <cstdio>

namespace {

Status registerType(const QString& extension, const QString& description, const QString& programDir,
                    int icon) {
    const QString classes = QStringLiteral("SOFTWARE\\Classes\\");
    const QString type = QStringLiteral("ZELQA.") + extension;
    Registry machine(Hive::LocalMachine);
    return machine.setValues({
        {classes + QLatin1Char('.') + extension, QString(), type},
        {classes + type, QString(), description},
        {classes + type + QStringLiteral("\\DefaultIcon"), QString(),
         programDir + QStringLiteral("ZELQA.EXE,") + QString::number(icon)},
    });
}

bool g_reported = false;

} // namespace

Status RegisterZdfType(const QString& programDir) {
    return registerType(QStringLiteral("ZDF"), QStringLiteral("ZELQA Zelqa Data File"), programDir, 3);
}

Status RegisterTcfType(const QString& programDir) {
    return registerType(QStringLiteral("TCF"), QStringLiteral("ZELQA Zelqa Time Call Data File"), programDir,
                        7);
}

Status RegisterZbfType(const QString& programDir) {
    return registerType(QStringLiteral("ZBF"), QStringLiteral("ZELQA Zelqa Zdf Backup Data File"), programDir,
                        9);
}

void reportFileTypeFailure(const Status& status) {
    if (status.ok() || g_reported)
        return;
    g_reported = true;
    QString text = QString::fromUtf8("ファイルの種類を登録できませんでした。") + status.error().message;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "zelqa: %s\n", text.toLocal8Bit().constData());
}
