#pragma once

// The paging gateway's protocol: one SNPP (RFC 1861) conversation, levels 1
// and 2, as a state machine without sockets.
//
// How it works. The connection hands each line it reads (without its line
// end) to feed() and writes back the reply lines it returns, each to be ended
// by CR LF. Commands are matched case-insensitively on their first four
// letters, so "PAGE", "pager" and "PAGEr" are one command. A page is built up
// by PAGEr (one or more), MESSage or DATA, and optionally HOLDuntil,
// CALLerid, SUBJect, LEVEl, ALERt; SEND checks it against every recipient's
// pager type and hands it to the backend's queue, answering 250 only once the
// queue took it. Level-3 commands and unknown ones are answered "500 Command
// Not Implemented, Try Again" and the conversation goes on; every 5xx answer
// counts an error, and the error limit ends the conversation with 421.
//
// Everything the session must look up (pager IDs, the conversion of a
// message, accounts) goes through SnppBackend, so the same machine runs in
// the server, in the tests and under the fuzzer. A LOGIn with a password is
// checked away from the event loop (a slow, memory-hard hash): feed() then
// returns no reply and loginPending() is true until the caller hands the
// account's answer to loginResult().
//
// A session made deferring (setDeferring(), as the server makes it) also
// leaves two more steps to its caller: a pager ID the backend says is slow to
// look up (a large group) waits for lookupResult() after the caller ran
// pendingLookup() on another thread, and a SEND's page waits for
// sendResult() after the caller queued pendingPage() (the server commits the
// pages of several sessions together). While a step waits, waiting() says
// which, and feed() takes nothing: the caller holds the lines that follow, so
// commands are always acted on in their order and only in their turn.
//
// Texts arrive as UTF-8, or as Shift-JIS when they are not valid UTF-8, and
// are kept as Shift-JIS bytes from there on, as every other part of the
// program keeps them.

#include "queue/pagequeue.h"
#include "store/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The limits one client is held to, with their defaults.
struct SnppLimits {
    int lineLength = 512;      // bytes of one line, without its line end (RFC 1861's limit)
    int messageBytes = 2048;   // bytes of one message (MESSage, or all DATA lines together)
    int pagesPerSession = 100; // pages one connection may queue
    int pagersPerPage = 100;   // PAGEr commands before one SEND
    int errors = 10;           // 5xx answers before the conversation ends with 421
};

// A message that cannot go to a recipient, and the reply it gets.
struct SnppRefusal {
    int code = 550; // 550 the message itself, 554 the gateway's data or equipment
    QString reason;
};

class SnppBackend {
public:
    // LockedOut: too many failures of late; answered 421 without a check.
    enum class Login { Accepted, NoAccount, Refused, LockedOut };

    virtual ~SnppBackend() = default;
    // The recipients a pager ID names, or the reason it names none.
    virtual Result<QList<QueuedRecipient>> recipientsOf(const QByteArray& pagerId) = 0;
    // Why message (Shift-JIS) cannot be sent to recipient, or nothing.
    virtual std::optional<SnppRefusal> refusal(const QueuedRecipient& recipient,
                                               const QByteArray& message) = 0;
    // How many calls message takes to recipient, once it is not refused: a
    // long message is split into pieces as the desktop program splits it,
    // each piece a call of its own.
    virtual qsizetype calls(const QueuedRecipient& recipient, const QByteArray& message) {
        Q_UNUSED(recipient);
        Q_UNUSED(message);
        return 1;
    }
    // Why message cannot go to one of recipients: the first such recipient's
    // index and the reply, or nothing. The same as refusal() for each in
    // turn; a backend may share work between recipients of one pager type.
    virtual std::optional<std::pair<qsizetype, SnppRefusal>>
    firstRefusal(const QList<QueuedRecipient>& recipients, const QByteArray& message);
    // A look-up of pagerId too slow for the event loop (a large group), as
    // work that may run on any thread while the backend goes on being used:
    // it holds everything it reads. Empty: recipientsOf() answers at once.
    using Lookup = std::function<Result<QList<QueuedRecipient>>()>;
    virtual Lookup slowLookup(const QByteArray& pagerId) {
        (void)pagerId;
        return {};
    }
    // Durable once it returns a value.
    virtual Result<qint64> enqueue(const NewPage& page) = 0;
    // Several pages, each durable once its result is a value. A backend may
    // commit them together; the default queues them one by one.
    virtual QList<Result<qint64>> enqueueAll(const QList<NewPage>& pages);
    virtual QDateTime nowUtc() { return QDateTime::currentDateTimeUtc(); }
};

class SnppSession {
public:
    // client: "address:port", for the queue and the log.
    SnppSession(SnppBackend& backend, const SnppLimits& limits, QString client, bool requireLogin);

    // The greeting, the first line the client gets.
    static QByteArray greeting();

    // The reply lines to one line the client sent (no CR LF in line).
    // lineTooLong: the line was longer than the limit and was cut.
    QList<QByteArray> feed(const QByteArray& line, bool lineTooLong = false);

    // The reply lines when the server ends the conversation itself.
    static QByteArray idleTimeoutReply();
    static QByteArray unavailableReply();

    // Slow look-ups and SENDs are left to the caller (see above).
    void setDeferring(bool deferring) { m_deferring = deferring; }

    enum class Waiting { Nothing, Login, Lookup, Send };
    Waiting waiting() const;

    // A LOGIn waits for the account's answer: the name and password to check.
    bool loginPending() const { return m_pendingLogin.has_value(); }
    QByteArray pendingLoginName() const;
    QByteArray pendingLoginPassword() const;
    QList<QByteArray> loginResult(SnppBackend::Login answer);

    // A PAGEr waits for its look-up: the work to run, then its outcome.
    SnppBackend::Lookup pendingLookup() const;
    QList<QByteArray> lookupResult(const Result<QList<QueuedRecipient>>& found);

    // A SEND waits for its page to be queued: the page, then the queue's
    // answer (the page's id, or why it was not kept).
    const NewPage& pendingPage() const { return m_pendingSend.value(); }
    QList<QByteArray> sendResult(const Result<qint64>& id);

    // True after QUIT or a 421: write the replies, then close.
    bool closed() const { return m_closed; }
    bool inData() const { return m_inData; }
    int pagesQueued() const { return m_pagesQueued; }
    QString loginName() const { return m_loginName; }

    // What the last feed() (or *Result()) did, for the server's log; never a
    // password or a PIN. Notable: a page queued or refused at SEND, or a
    // login's outcome, which the log keeps even when it leaves out single
    // commands.
    QString lastEvent() const { return m_event; }
    // reply, one of the last feed()'s, as the log shows it: a PIN the client
    // gave is masked.
    QString loggedReply(const QByteArray& reply) const;
    // The last feed() or *Result() moved a page on (built it, queued it,
    // logged in): what keeps a connection from counting as idle. Help,
    // RESEt, settings that change nothing, level-3 and unknown commands and
    // every error do not.
    bool lastDidWork() const { return m_worked; }
    // The client's address without its port ("192.0.2.7", "2001:db8::1"):
    // whose share of the queue a page counts against.
    QString source() const;
    bool lastEventNotable() const { return m_notable; }

private:
    struct Page {
        QList<QueuedRecipient> recipients;
        QList<QByteArray> pagerIds;
        std::optional<QByteArray> message; // Shift-JIS
        QDateTime due;
        QByteArray callerId;
        QByteArray subject;
    };

    QList<QByteArray> command(const QByteArray& line);
    QList<QByteArray> dataLine(const QByteArray& line, bool lineTooLong);
    QList<QByteArray> pager(const QByteArray& argument);
    // key looked up for the PAGEr argument whole (key is whole, or its first
    // word when whole names nothing).
    QList<QByteArray> lookUp(const QByteArray& key, const QByteArray& whole);
    // The PAGEr argument whole as the log shows it: a PIN after a first word
    // that named the pager (key) is masked.
    static QByteArray loggedPagerId(const QByteArray& key, const QByteArray& whole);
    QList<QByteArray> lookedUp(const QByteArray& key, const QByteArray& whole,
                               Result<QList<QueuedRecipient>> found);
    void resetPage();
    QList<QByteArray> message(const QByteArray& argument);
    // MESS and the end of DATA: the text decoded and kept, or why not.
    QList<QByteArray> takeMessage(const QByteArray& raw);
    QList<QByteArray> data();
    QList<QByteArray> send();
    QList<QByteArray> sent(const Result<qint64>& id);
    QList<QByteArray> login(const QByteArray& argument);
    QList<QByteArray> holdUntil(const QByteArray& argument);
    QList<QByteArray> help() const;
    // A 5xx reply: counts an error, and past the limit adds the 421 and closes.
    QList<QByteArray> failure(const QByteArray& reply);
    QList<QByteArray> failure(int code, const QString& text);

    SnppBackend& m_backend;
    SnppLimits m_limits;
    QString m_client;
    bool m_requireLogin;
    Page m_page;
    QSet<QByteArray> m_recipientKeys; // of m_page.recipients, to page each once
    bool m_deferring = false;
    struct PendingLookup {
        QByteArray key;
        QByteArray whole;
        SnppBackend::Lookup work;
    };
    std::optional<PendingLookup> m_pendingLookup;
    std::optional<Error> m_wholeIdError; // why the whole PAGEr argument named nobody
    std::optional<NewPage> m_pendingSend;
    qsizetype m_pageCalls = 0; // of the page at SEND, once it is not refused
    bool m_pageSplit = false;  // some recipient takes it in more than one call
    bool m_notable = false;
    bool m_inData = false;
    QByteArray m_dataText; // the DATA lines so far, as they came
    bool m_dataTooLong = false;
    int m_errors = 0;
    int m_pagesQueued = 0;
    bool m_closed = false;
    bool m_loggedIn = false;
    QString m_loginName;
    struct PendingLogin {
        QByteArray name;
        QByteArray password;
    };
    std::optional<PendingLogin> m_pendingLogin;
    QString m_event;
    bool m_worked = false;
    // The last reply that holds a PIN, and how the log shows it.
    QByteArray m_secretReply;
    QString m_secretReplyShown;
};

// Splits what a connection receives into lines ended by LF (a CR before it
// is dropped). A line longer than the limit is cut at the limit and the rest
// up to its LF is thrown away, so memory stays bounded whatever arrives.
class SnppLineReader {
public:
    struct Line {
        QByteArray text;
        bool tooLong = false;
    };

    explicit SnppLineReader(int maxLength) : m_maxLength(maxLength) {}
    // The lines completed by bytes.
    QList<Line> append(const QByteArray& bytes);
    // Bytes of a line not yet ended.
    qsizetype pending() const { return m_partial.size(); }
    // At the end of the input: the line not ended by LF, if any.
    std::optional<Line> finish();

private:
    int m_maxLength;
    QByteArray m_partial;
    bool m_discarding = false;
};

// Text the client sent, as Shift-JIS: UTF-8 when it is valid UTF-8, else
// Shift-JIS as it is; the error names what cannot be held.
Result<QByteArray> snppText(const QByteArray& bytes);

// HOLDuntil's argument "YYMMDDHHMMSS [+/-GMT difference]" as UTC; without a
// difference the time is the gateway's local time. Nothing for a date or a
// difference that is not one.
std::optional<QDateTime> parseHoldUntil(const QByteArray& argument);
