#pragma once

// The paging gateway's durable queue: pages accepted from the network wait
// here until the one modem line is free and their due time has come.
//
// The queue is an SQLite database in the data directory ("ZELQAQUEUE.db"),
// in WAL mode. Every accepted page is one transaction, committed before
// enqueue() returns, so a page the gateway answered "250" for survives a crash
// or a power cut. A page is sent once: it is marked Sending before its first
// dial and Sent after its send-log lines, and each recipient is marked
// (markDialling) before the line that dials its message goes out. A page
// found Sending when the queue is opened again was cut off mid-call: when a
// recipient not yet paged had its message dial on its way it becomes
// MaybeSent, which is not dialled again unless the caller asks for it
// (resendUnsure); otherwise nothing of it can have reached a pager and it
// waits again.
//
// A queue that cannot be trusted is refused rather than taken for an empty
// one: a queue file that is empty or no SQLite database while no WAL holds
// its pages, a WAL that lost frames the shared-memory index still counts
// (removed, cut short or damaged), a WAL without its queue file, or a
// failed "PRAGMA quick_check". The sender's opening can be told to start a
// new queue instead (QueueStart::New): the untrusted files are moved aside
// under a name that says when, never deleted.
//
// The layout is versioned (schema_version); an older file is brought up to
// date by the migrations in order when it is opened.
//
// The same queue can live in a PostgreSQL database instead, for gateways on
// several hosts: the location is then a URL, "postgresql://user@host:port/
// dbname?sslmode=require" (or "postgres://"). Every page is committed before
// enqueue() returns as on SQLite, and a claim takes its page with
// SELECT ... FOR UPDATE SKIP LOCKED, so two gateways never call one page. A
// claimed page carries a lease in the server's clock, renewed while its call
// is under way (renewLease() and each mark); a page whose lease ran out (its
// gateway died) is recovered by whichever gateway looks next, by the rule of
// a page cut off mid-call above. There is no worker lock and no sweep of
// Sending pages at open: other gateways' calls are live. A password given
// in the URL is kept out of every message (path() names the queue without
// it); ~/.pgpass or PGPASSFILE keeps it out of the command line too.
//
// Texts are kept as the engine takes them: Shift-JIS bytes.

#include "store/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One recipient of a page, as the engine's parallel lists describe it.
struct QueuedRecipient {
    QByteArray name;
    QByteArray number;
    QByteArray bellId;
};

// What the gateway hands over for one accepted page.
struct NewPage {
    QList<QueuedRecipient> recipients; // at least one
    QByteArray message;                // Shift-JIS, already checked to convert for every recipient
    QDateTime due;                     // when it may be sent (UTC); invalid: at once
    QString client;                    // who sent it: "address:port", plus the login name when there was one
    QByteArray callerId;               // CALLerid, when given
    QByteArray subject;                // SUBJect, when given
    // The client's address without its port ("192.0.2.1", "2001:db8::1"),
    // for the per-address counts; empty: taken from client.
    QString source;
};

enum class PageState {
    Waiting,   // not yet sent (also between retries)
    Sending,   // a call is in progress
    Sent,      // every recipient paged
    Failed,    // given up after the retries, or refused for good
    MaybeSent, // cut off mid-call (crash, power cut): may or may not have gone out
    Cancelled, // cancelled by the user (zelqa-page queue --cancel)
};

// "waiting", "sending", "sent", "failed", "maybe sent", "cancelled".
QString pageStateName(PageState state);

// How far one recipient of a queued page has got. A recipient is marked
// paged as soon as its call is done, so a retry after a partial failure (or
// a resend of a page cut off mid-call) calls only those not yet paged.
struct RecipientProgress {
    bool paged = false;
    QString lastAnswer; // the modem's last answer or the error of its last call
    // The lines dialling this recipient's message may have gone out during
    // the call in progress (or the one cut off): the number of its pieces
    // whose message dial was started, 0 before the first.
    int dialled = 0;
};

struct QueuedPage {
    qint64 id = 0;
    NewPage page;
    PageState state = PageState::Waiting;
    QDateTime created;                 // UTC
    QDateTime nextTry;                 // UTC: the due time, moved on by each retry
    int attempts = 0;                  // calls made so far
    QString lastAnswer;                // the modem's last answer or the last error, for the listing
    QList<RecipientProgress> progress; // one per page.recipients, in the same order
    // Why a Waiting page is not being called although it is due (the modem
    // held by another program, ...); empty when nothing holds it.
    QString waitReason;
    QDateTime ended; // UTC: when it was Sent or Cancelled; invalid before
    // The device of its last claim (the one that sent it, or is sending
    // it); empty before its first call.
    QString device;
    // The host name of the gateway of its last claim; empty before its
    // first call.
    QString host;
};

// Whether the sender's opening may replace a queue it cannot trust.
enum class QueueStart {
    Keep, // refuse an untrusted queue, naming the file
    New,  // move an untrusted queue aside and start an empty one
};

// The queue's idea of "now" (UTC); tests hand in a fixed one.
using QueueClock = std::function<QDateTime()>;

class PageQueue {
public:
    // Wherever a dataDir is taken below, a PostgreSQL URL ("postgresql://"
    // or "postgres://") may be given instead: the queue in that database.
    static bool isServerLocation(const QString& location);
    // How long a claim on PostgreSQL holds its page without a renewal.
    static constexpr qint64 kDefaultLeaseMs = 120 * 1000;

    // Opens (creating when missing) the queue of dataDir. Pages found Sending
    // become MaybeSent. Each PageQueue has its own connection, so a listing
    // process and the gateway can open the same file at once.
    //
    // This is the sender's own opening: it also takes the queue's worker lock
    // (ZELQAQUEUE.lock beside the file), so a second gateway on the same data
    // directory is refused instead of calling the same pages, and so it never
    // takes a page that a running gateway is sending for one cut off.
    static Result<std::unique_ptr<PageQueue>> open(const QString& dataDir);
    // The same with its own clock for created and at-once due times.
    static Result<std::unique_ptr<PageQueue>> open(const QString& dataDir, QueueClock now);
    // The same, saying what to do with a queue that cannot be trusted. What
    // was moved aside under QueueStart::New is in movedAside().
    static Result<std::unique_ptr<PageQueue>> open(const QString& dataDir, QueueClock now, QueueStart start);
    // For a listing or a cancel beside a running gateway: no worker lock, and
    // pages found Sending stay Sending (the gateway may be calling them).
    // A missing queue is created, so the caller lists nothing; an untrusted
    // one is refused as the sender refuses it, and never written.
    static Result<std::unique_ptr<PageQueue>> openShared(const QString& dataDir);
    // Another connection to this queue, for a sender on a thread of its own
    // (a connection serves only the thread that opened it, so call it on
    // that thread): the same file and clock, covered by this opening's
    // worker lock, and nothing recovered.
    Result<std::unique_ptr<PageQueue>> openAnother() const;
    // "ZELQAQUEUE.db"
    static QString fileName();
    // The lease of each claim from now on (PostgreSQL; kept by
    // openAnother()). 0: it runs out at once (for tests).
    void setLeaseMs(qint64 ms);
    // The lease a claim carries; 0 where there is none (SQLite: the worker
    // lock keeps every other gateway away).
    qint64 leaseMs() const;
    // The page is still this opening's claim: its lease starts again. An
    // error when the lease ran out and another gateway may have taken it.
    // Nothing to do on SQLite.
    Status renewLease(qint64 id);
    ~PageQueue();
    PageQueue(const PageQueue&) = delete;
    PageQueue& operator=(const PageQueue&) = delete;

    // Durable when it returns a value: the new page's id.
    Result<qint64> enqueue(const NewPage& page);
    // Several pages in one transaction (one sync for all): every page kept,
    // their ids in order, or none kept and the error.
    Result<QList<qint64>> enqueueAll(const QList<NewPage>& pages);

    // Every page, oldest first.
    Result<QList<QueuedPage>> list() const;
    Result<std::optional<QueuedPage>> find(qint64 id) const;
    // Waiting (or MaybeSent when resendUnsure) pages whose nextTry <= now, the
    // earliest nextTry first; ties in id order.
    Result<std::optional<QueuedPage>> nextDue(const QDateTime& now, bool resendUnsure) const;
    // The earliest nextTry of a page still to send (for the sender's timer).
    Result<std::optional<QDateTime>> nextWake(bool resendUnsure) const;

    // Claims a Waiting (or MaybeSent) page for a call on device, in one
    // transaction; an error when it is in another state by now, so two
    // senders can never both call it.
    Status markSending(qint64 id, const QString& device = {});
    // Claims the page nextDue() would give for a call on device, in one
    // statement: it comes back Sending, its attempts counted, the dial
    // progress of its recipients not yet paged cleared. Nothing when no page
    // is due, or every due one was claimed by another sender first; a page
    // is never claimed by two.
    Result<std::optional<QueuedPage>> claimNext(const QDateTime& now, bool resendUnsure,
                                                const QString& device);
    // A claimed page whose device failed before any message dial went out:
    // Waiting again, due as it was, its attempts as before the claim (the
    // device's fault, not the page's), so another device takes it.
    Status markReturned(qint64 id, const QString& reason);
    // One recipient's call is over: paged, or not with the reason.
    Status markRecipient(qint64 id, qsizetype recipient, bool paged, const QString& answer);
    Status markSent(qint64 id, const QString& lastAnswer);
    // A failed call: back to Waiting with nextTry, or Failed when giveUp.
    Status markRetry(qint64 id, const QDateTime& nextTry, const QString& reason, bool giveUp);
    // Only a page not Sending can be cancelled; an error says why otherwise.
    Status cancel(qint64 id);

    // Durable before it returns: the line dialling piece `piece` (0 = the
    // first) of recipient's message is about to go out.
    Status markDialling(qint64 id, qsizetype recipient, int piece);
    // A call cut off after a message dial of a recipient not yet paged: the
    // page may have gone out and is not called again unless asked for.
    Status markMaybeSent(qint64 id, const QString& reason);
    // The Waiting pages due at now are not called for now, and why (the
    // modem held by another program, ...); an empty reason clears it from
    // every page. Not an attempt; written only when it changes.
    Status markHeld(const QDateTime& now, const QString& reason);

    // Deletes the Sent and Cancelled pages that ended before `before`, then
    // gives the freed pages back to the file system (incremental vacuum).
    // Returns how many pages were deleted.
    Result<int> purgeEnded(const QDateTime& before);
    // Copies what the WAL holds into the queue file and empties the WAL.
    Status checkpoint();
    // Pages still waiting (Waiting, Sending) that came from address.
    Result<int> waitingFrom(const QString& address) const;
    // Called after each write that changed the queue (e.g. to schedule a
    // checkpoint); nothing by default.
    void setAfterWrite(std::function<void()> afterWrite);

    // The queue's file, or its URL without a password.
    QString path() const;
    // The files an opening with QueueStart::New moved aside (empty: none).
    QStringList movedAside() const;

private:
    struct Impl;
    explicit PageQueue(std::unique_ptr<Impl> impl);
    static Result<std::unique_ptr<PageQueue>> openFile(std::unique_ptr<Impl> impl, bool worker,
                                                       QueueStart start);
    static Result<std::unique_ptr<PageQueue>> openServer(std::unique_ptr<Impl> impl);
    static Result<std::unique_ptr<PageQueue>> openServer(const QString& location, QueueClock now);
    std::unique_ptr<Impl> m_impl;
};
