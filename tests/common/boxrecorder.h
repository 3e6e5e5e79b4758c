#pragma once

// Recorders for window tests (link zelqa_boxrecorder): one that answers
// every message box, one that keeps every help request.

#include "widgets/help.h"
#include "widgets/messagebox.h"

#include <QList>
#include <QString>
#include <QStringList>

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
