#include "queue/queuehistory.h"

#include "queue/pagequeue.h"
#include "store/sjis.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Whether a page in this state has attempts to show, and the prefix of its
// recipients' reasons.
bool shown(const QueuedPage& page, QString* prefix) {
    switch (page.state) {
    case PageState::Failed:
        *prefix = u8("送信をあきらめました");
        return true;
    case PageState::MaybeSent:
        *prefix = u8("送信が途中で止まりました");
        return true;
    case PageState::Waiting:
        *prefix = u8("再試行を待っています");
        return page.attempts > 0;
    case PageState::Cancelled:
        *prefix = u8("取り消されました");
        return page.attempts > 0;
    case PageState::Sending:
    case PageState::Sent:
        return false;
    }
    return false;
}

} // namespace

HistoryRows readQueueHistory(const QString& dataDir, QString* error) {
    HistoryRows rows;
    if (!QFileInfo::exists(QDir(dataDir).filePath(PageQueue::fileName())))
        return rows;
    const Result<std::unique_ptr<PageQueue>> opened = PageQueue::openShared(dataDir);
    if (!opened) {
        if (error)
            *error = opened.error().message;
        return rows;
    }
    const Result<QList<QueuedPage>> pages = opened.value()->list();
    if (!pages) {
        if (error)
            *error = pages.error().message;
        return rows;
    }
    for (const QueuedPage& page : pages.value()) {
        QString prefix;
        if (!shown(page, &prefix))
            continue;
        const QString message = sjis::toUnicode(page.page.message);
        for (qsizetype r = 0; r < page.page.recipients.size(); ++r) {
            const RecipientProgress progress =
                r < page.progress.size() ? page.progress.at(r) : RecipientProgress();
            if (progress.paged)
                continue;
            const QueuedRecipient& to = page.page.recipients.at(r);
            HistoryRow row;
            row.when = page.created.toLocalTime();
            row.recipient = sjis::toUnicode(to.name);
            row.number = sjis::toUnicode(to.number);
            row.message = message;
            // Its message dial went out before the call was cut off.
            row.outcome = page.state == PageState::MaybeSent && progress.dialled > 0
                              ? HistoryRow::Outcome::MaybePaged
                              : HistoryRow::Outcome::NotPaged;
            const QString answer = !progress.lastAnswer.isEmpty() ? progress.lastAnswer : page.lastAnswer;
            row.reason = answer.isEmpty() ? prefix : u8("%1: %2").arg(prefix, answer);
            row.origin = HistoryRow::Origin::Gateway;
            row.key = QStringLiteral("queue:%1:%2").arg(page.id).arg(r);
            rows.append(row);
        }
    }
    return rows;
}
