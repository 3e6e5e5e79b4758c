#pragma once

// Answers every open-file dialog while it lives (link zelqa_widgets): records
// each request and answers with the next queued file name (an empty text,
// i.e. cancelled, when none is queued).

#include "widgets/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

class FileDialogRecorder {
public:
    FileDialogRecorder() {
        m_previous = setFileDialogPresenter([this](const OpenFileRequest& request) {
            m_requests.append(request);
            return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        });
    }
    ~FileDialogRecorder() { setFileDialogPresenter(std::move(m_previous)); }
    FileDialogRecorder(const FileDialogRecorder&) = delete;
    FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

    void queueAnswer(const QString& fileName) { m_answers.append(fileName); }
    const QList<OpenFileRequest>& requests() const { return m_requests; }

private:
    QList<OpenFileRequest> m_requests;
    QStringList m_answers;
    FileDialogPresenter m_previous;
};
