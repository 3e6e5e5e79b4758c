#pragma once

// Shared test fixtures: a recorder that answers every message box, and a
// temporary ProgramDir with its own configuration directory.

#include "store/help.h"
#include "store/messagebox.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// Records every box shown while it lives and answers each with the next
// answer queued (OK when none is queued).
class BoxRecorder {
public:
    struct Box {
        BoxKind kind;
        QString text;
        BoxButtons buttons;
    };

    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    void queueAnswer(BoxAnswer answer) { m_answers.append(answer); }
    const QList<Box>& boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    QList<Box> m_boxes;
    QList<BoxAnswer> m_answers;
    BoxPresenter m_previous;
};

// Records every help request while it lives.
class HelpRecorder {
public:
    struct Request {
        HelpCommand command;
        int context;
        friend bool operator==(const Request&, const Request&) = default;
    };

    HelpRecorder();
    ~HelpRecorder();
    HelpRecorder(const HelpRecorder&) = delete;
    HelpRecorder& operator=(const HelpRecorder&) = delete;

    const QList<Request>& requests() const { return m_requests; }

private:
    QList<Request> m_requests;
    HelpPresenter m_previous;
};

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

// A directory of test fixtures or shipped data (from the CTest environment).
QString testDataDir();
QString shippedDataDir();

// Unicode text from a UTF-8 literal.
inline QString u8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Shift-JIS bytes from a UTF-8 literal, for building fixtures.
QByteArray sj(const char* utf8);
