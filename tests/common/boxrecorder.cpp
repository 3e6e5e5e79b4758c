/*
 * Each recorder installs its presenter on construction and puts the former one back on
 * destruction, so nested recorders must end innermost first.
 */
#include "boxrecorder.h"

BoxRecorder::BoxRecorder() {
    // The lambda captures this, so the recorder must stay at one address while installed.
    m_previous = setBoxPresenter([this](BoxKind kind, const QString& text, BoxButtons buttons) {
        m_boxes.append({kind, text, buttons});
        return m_answers.isEmpty() ? BoxAnswer::Ok : m_answers.takeFirst();
    });
}

BoxRecorder::~BoxRecorder() {
    setBoxPresenter(std::move(m_previous));
}

QStringList BoxRecorder::texts() const {
    QStringList out;
    for (const Box& b : m_boxes)
        out.append(b.text);
    return out;
}

HelpRecorder::HelpRecorder() {
    // A help request gets no reply, hence no answer queue here.
    m_previous = setHelpPresenter([this](HelpCommand command, int context) {
        m_requests.append({command, context});
    });
}

HelpRecorder::~HelpRecorder() {
    setHelpPresenter(std::move(m_previous));
}
