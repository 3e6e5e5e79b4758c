// The gateway's command parser under arbitrary bytes: the input is what a
// client sends, split into lines as the server splits them and fed to one
// session. The backend knows two pager IDs and refuses any message holding
// "X"; LOGIn is answered at once. The second bit of the first byte makes the
// session deferring, as the server runs it: "team" is then a slow look-up and
// each SEND waits for its queue answer, both handed back at once. Besides
// not crashing, every reply must be
// one line starting with a three-digit code, nothing may be answered after
// the conversation closed, and a page reaches the queue only whole.

#include "fuzzcheck.h"
#include "snppsession.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

class FuzzBackend : public SnppBackend {
public:
    Result<QList<QueuedRecipient>> recipientsOf(const QByteArray& pagerId) override {
        if (pagerId == "1" || pagerId == "team")
            return QList<QueuedRecipient>{{"a", "0312", "1"}, {"b", "0399", "2"}};
        return Error{Error::Kind::NotFound, QStringLiteral("unknown")};
    }
    Lookup slowLookup(const QByteArray& pagerId) override {
        if (pagerId != "team")
            return {};
        return [this, pagerId] { return recipientsOf(pagerId); };
    }
    std::optional<SnppRefusal> refusal(const QueuedRecipient&, const QByteArray& message) override {
        if (message.contains('X'))
            return SnppRefusal{550, QStringLiteral("no X")};
        return std::nullopt;
    }
    Result<qint64> enqueue(const NewPage& page) override {
        FUZZ_CHECK(!page.recipients.isEmpty() && !page.message.isEmpty() && !page.message.contains('X'));
        return ++m_pages;
    }

private:
    qint64 m_pages = 0;
};

void check(const QList<QByteArray>& replies) {
    for (const QByteArray& line : replies) {
        FUZZ_CHECK(line.size() >= 3 && !line.contains('\r') && !line.contains('\n'));
        for (int i = 0; i < 3; ++i)
            FUZZ_CHECK(line.at(i) >= '0' && line.at(i) <= '9');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBackend backend;
    SnppLimits limits;
    limits.lineLength = 64;
    limits.messageBytes = 128;
    limits.errors = 1000;
    // The first byte picks whether logins are required.
    const bool requireLogin = size > 0 && (data[0] & 1);
    SnppSession session(backend, limits, QStringLiteral("fuzz:1"), requireLogin);
    session.setDeferring(size > 0 && (data[0] & 2));
    SnppLineReader reader(limits.lineLength);
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    int answer = 0;
    for (const SnppLineReader::Line& line : reader.append(bytes)) {
        const bool closed = session.closed();
        const QList<QByteArray> replies = session.feed(line.text, line.tooLong);
        FUZZ_CHECK(!closed || replies.isEmpty());
        check(replies);
        if (session.loginPending())
            check(session.loginResult(static_cast<SnppBackend::Login>(answer++ % 3)));
        if (session.waiting() == SnppSession::Waiting::Lookup)
            check(session.lookupResult(session.pendingLookup()()));
        if (session.waiting() == SnppSession::Waiting::Send)
            check(session.sendResult(backend.enqueue(session.pendingPage())));
        // Nothing is left waiting: every step was answered above.
        FUZZ_CHECK(session.waiting() == SnppSession::Waiting::Nothing);
    }
    (void)parseHoldUntil(bytes.left(40));
    return 0;
}
