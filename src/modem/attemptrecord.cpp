#include "modem/attemptrecord.h"

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

HistoryRow::Outcome outcomeOf(Delivery::State state) {
    switch (state) {
    case Delivery::State::Paged:
        return HistoryRow::Outcome::Paged;
    case Delivery::State::Unconfirmed:
        return HistoryRow::Outcome::Unconfirmed;
    case Delivery::State::MaybePaged:
        return HistoryRow::Outcome::MaybePaged;
    case Delivery::State::NotPaged:
    case Delivery::State::NotReached:
        return HistoryRow::Outcome::NotPaged;
    }
    return HistoryRow::Outcome::NotPaged;
}

QByteArray at(const QList<QByteArray>& list, qsizetype i) {
    return i >= 0 && i < list.size() ? list.at(i) : QByteArray();
}

} // namespace

QString notReachedReason(const TransmitOutcome& outcome) {
    QString reason = outcome.cancelled || outcome.failure == TransmitOutcome::Failure::None
                         ? u8("送信が中断されたため、呼び出していません")
                         : u8("送信が途中で終わったため、呼び出していません");
    if (!outcome.error.isEmpty())
        reason += u8("（%1）").arg(QString(outcome.error).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    return reason;
}

QList<Attempt> attemptsOfRun(const TransmitOutcome& outcome, const AttemptLists& lists,
                             const QDateTime& when) {
    QList<Attempt> attempts;
    for (const Delivery& delivery : outcome.deliveries) {
        if (delivery.state == Delivery::State::NotReached && !outcome.finished)
            continue;
        Attempt attempt;
        attempt.when = when;
        attempt.name = at(lists.names, delivery.recipient);
        attempt.number = at(lists.numbers, delivery.recipient);
        attempt.message = at(lists.messages, delivery.message);
        attempt.outcome = outcomeOf(delivery.state);
        if (delivery.state == Delivery::State::NotReached) {
            attempt.reason = notReachedReason(outcome);
            attempt.reasonCode = outcome.cancelled ? u8("stopped") : u8("not-reached");
        } else if (delivery.state != Delivery::State::Paged) {
            attempt.reason = delivery.reason;
            attempt.reasonCode = reasonCode(delivery.why);
            if (delivery.state == Delivery::State::Unconfirmed && attempt.reason.isEmpty())
                attempt.reason = transmittext::unconfirmed();
        }
        attempts.append(attempt);
    }
    return attempts;
}

QList<Attempt> attemptsNotStarted(const AttemptLists& lists, const QString& reason, const QDateTime& when) {
    QList<Attempt> attempts;
    for (qsizetype m = 0; m < lists.messages.size(); ++m)
        for (qsizetype r = 0; r < lists.numbers.size(); ++r) {
            Attempt attempt;
            attempt.when = when;
            attempt.name = at(lists.names, r);
            attempt.number = at(lists.numbers, r);
            attempt.message = lists.messages.at(m);
            attempt.outcome = HistoryRow::Outcome::NotPaged;
            attempt.reason = QString(reason).replace(QLatin1Char('\r'), QLatin1Char(' '));
            attempt.reasonCode = u8("port-error");
            attempts.append(attempt);
        }
    return attempts;
}
