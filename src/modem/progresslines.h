#pragma once

// A run's progress as lines of text, for the programs without windows
// (zelqa-page, zelqa-snppd): the recipient of each call with its message,
// then each step's status with the line written (the password already
// masked by the engine), and each answer of the modem as it is seen.

#include "modem/engine.h"

#include <QString>

#include <functional>
#include <optional>

class ProgressLines : public TransmitObserver {
public:
    using Out = std::function<void(const QString& line)>;
    explicit ProgressLines(Out out) : m_out(std::move(out)) {}

    void showRecipient(const QByteArray& name, const QByteArray& number) override;
    void showMessage(const QByteArray& message) override;
    void showAtCommand(const QByteArray& at) override;
    void clearAtCommand() override;
    void showStatus(const QString& status) override;
    void showRemainSeconds(qint64) override {}
    void setButtons(bool, bool, bool) override {}
    void setCaption(const QString&) override {}
    void showAnswer(const QByteArray& answer) override;

private:
    Out m_out;
    QString m_recipient;
    std::optional<QString> m_at;
};
