#pragma once

// Shared test fixtures: a temporary ProgramDir with its own configuration
// directory, the fixture directories, and text helpers. The recorders of
// boxes and help requests are for window tests only (boxrecorder.h).

#include "store/datasets.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// A fresh ProgramDir (ending in "/") and ZELQA_REGISTRY_DIR for one test.
class TempDirs {
public:
    TempDirs();
    ~TempDirs();
    QString programDir() const;
    QString configDir() const { return m_config.path(); }
    QString path(const QString& fileName) const { return programDir() + fileName; }

    void writeFile(const QString& fileName, const QByteArray& bytes) const;
    QByteArray readFile(const QString& fileName) const;

private:
    QTemporaryDir m_program;
    QTemporaryDir m_config;
    QByteArray m_previousRegistryDir;
    bool m_hadRegistryDir = false;
};

// The seven data files a call reads (TIMECALL.ZDF apart), in load order:
// what a fixture writes with saveDataFiles before a program runs on it.
inline const QList<DataFile> kCallDataFiles = {DataFile::Bell,   DataFile::Conv, DataFile::Fix,
                                               DataFile::Kind,   DataFile::User, DataFile::Group,
                                               DataFile::Message};

// A directory of test fixtures or shipped data (from the CTest environment).
QString testDataDir();
QString shippedDataDir();

// Unicode text from a UTF-8 literal.
inline QString u8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Shift-JIS bytes from a UTF-8 literal, for building fixtures.
QByteArray sj(const char* utf8);
