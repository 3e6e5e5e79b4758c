/*
 * Builds each output line from remembered parts: the recipient and the AT command are only stored,
 * and go out with a later message or status.
 */
#include "modem/progresslines.h"

#include "store/sjis.h"

void ProgressLines::showRecipient(const QByteArray& name, const QByteArray& number) {
    m_recipient =
        sjis::toUnicode(name) + QStringLiteral(" (") + sjis::toUnicode(number) + QStringLiteral(")");
}

void ProgressLines::showMessage(const QByteArray& message) {
    // Both values go in with one arg() call, so a "%2" inside the recipient stays text.
    m_out(QString::fromUtf8("呼出し先 %1  メッセージ %2").arg(m_recipient, sjis::toUnicode(message)));
}

void ProgressLines::showAtCommand(const QByteArray& at) {
    m_at = sjis::toUnicode(at);
}

void ProgressLines::clearAtCommand() {
    m_at.reset();
}

void ProgressLines::showStatus(const QString& status) {
    m_out(m_at ? status.trimmed() + QStringLiteral("  ") + *m_at : status.trimmed());
    m_at.reset();
}

void ProgressLines::showAnswer(const QByteArray& answer) {
    m_out(QString::fromUtf8("モデムの応答  %1").arg(QString::fromLatin1(answer)));
}
