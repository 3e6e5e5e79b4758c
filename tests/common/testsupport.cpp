/*
 * Points ZELQA_REGISTRY_DIR at a temporary directory for as long as a TempDirs object lives, and
 * gives tests file access in a temporary program directory, the fixture locations from the
 * environment and Shift-JIS text.
 */
#include "testsupport.h"

#include "store/sjis.h"

#include <QDir>
#include <QFile>
#include <QTest>

TempDirs::TempDirs() {
    // Whether the variable was set is kept separately, because qgetenv gives an empty array for an
    // unset variable as well as for an empty one.
    m_hadRegistryDir = qEnvironmentVariableIsSet("ZELQA_REGISTRY_DIR");
    m_previousRegistryDir = qgetenv("ZELQA_REGISTRY_DIR");
    qputenv("ZELQA_REGISTRY_DIR", QFile::encodeName(m_config.path()));
}

TempDirs::~TempDirs() {
    if (m_hadRegistryDir)
        qputenv("ZELQA_REGISTRY_DIR", m_previousRegistryDir);
    else
        qunsetenv("ZELQA_REGISTRY_DIR");
}

QString TempDirs::programDir() const {
    return m_program.path() + QLatin1Char('/');
}

void TempDirs::writeFile(const QString& fileName, const QByteArray& bytes) const {
    QFile f(path(fileName));
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray TempDirs::readFile(const QString& fileName) const {
    QFile f(path(fileName));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString testDataDir() {
    return qEnvironmentVariable("ZELQA_TEST_DATA");
}

QString shippedDataDir() {
    return qEnvironmentVariable("ZELQA_SHIPPED_DATA");
}

QByteArray sj(const char* utf8) {
    return sjis::fromUnicodeLiteral(QString::fromUtf8(utf8));
}
