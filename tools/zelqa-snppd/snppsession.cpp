/*
 * Speaks the client's side of the protocol for one connection: SnppLineReader cuts bytes into
 * lines, and SnppSession answers each line while it builds up one page of recipients, message and
 * optional fields. feed() takes one line and leaves behind an event text and flags that describe
 * it. A LOGIn, and in deferring mode a slow lookup or a SEND, returns no reply: waiting() then
 * names the outside work, and its outcome must come back through loginResult(), lookupResult() or
 * sendResult() before another line is fed. Refusals mostly pass through failure(), which counts
 * them and ends the session at the limit.
 */
#include "snppsession.h"

#include "logtext.h"
#include "store/sjis.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <utility>

namespace {

QByteArray u8(const char* text) {
    return QByteArray(text);
}

// A reply whose text holds something of the client's or one of the
// program's Japanese reasons: sent as UTF-8, with no line break in it.
QByteArray reply(int code, const QString& text) {
    // The text may quote the client or an error message. A line break left in it would reach the
    // client as the start of a second reply and shift every later answer by one.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QByteArray::number(code) + ' ' + oneLine.toUtf8();
}

QString shown(const QByteArray& sjisText) {
    return sjis::toUnicode(sjisText);
}

// These verbs get their 500 without going through failure(), so a client that probes for them is
// not pushed towards the error limit. A verb missing from this list counts as an unknown command,
// which is an error.
bool isLevel3(const QByteArray& verb) {
    static const QList<QByteArray> level3 = {"2WAY", "PING", "EXPT", "NOQU", "ACKR",
                                             "RTYP", "MCRE", "MSTA", "KTAG"};
    return level3.contains(verb);
}

} // namespace

// ---- lines -----------------------------------------------------------------

QList<SnppLineReader::Line> SnppLineReader::append(const QByteArray& bytes) {
    // Bytes may arrive cut anywhere, so an unfinished line stays in m_partial until a later call
    // brings its LF; one call may return no line or several.
    QList<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        if (!m_discarding) {
            // Bounds what a client can make the reader store. With m_maxLength 4, "PAGE\r\n"
            // stores five bytes, loses the CR and is a valid line of four. "PAGES\n" also stores
            // five, has no CR to lose, and comes out as "PAGE" marked tooLong. From the sixth byte
            // on, bytes are thrown away until the LF.
            const qsizetype room = m_maxLength + 1 - m_partial.size(); // one more for a CR before the LF
            const qsizetype take = std::min(end - start, std::max<qsizetype>(room, 0));
            m_partial.append(bytes.constData() + start, take);
            if (take < end - start)
                m_discarding = true;
        }
        if (lf < 0)
            break;
        Line line;
        line.text = std::exchange(m_partial, QByteArray());
        if (line.text.endsWith('\r'))
            line.text.chop(1);
        line.tooLong = m_discarding || line.text.size() > m_maxLength;
        if (line.text.size() > m_maxLength)
            line.text.truncate(m_maxLength);
        // Cleared only after tooLong was taken from it; the next line starts afresh even when this
        // one overflowed.
        m_discarding = false;
        lines.append(line);
        start = lf + 1;
    }
    return lines;
}

// Called at the end of the input, so that a last line without an LF is still served. It supplies
// the missing LF itself, which leaves the reader empty. A line being discarded counts as present
// even though it gains no more bytes, and comes out marked tooLong.
std::optional<SnppLineReader::Line> SnppLineReader::finish() {
    if (m_partial.isEmpty() && !m_discarding)
        return std::nullopt;
    const QList<Line> last = append("\n");
    return last.value(0);
}

// ---- texts and times ---------------------------------------------------------

Result<QByteArray> snppText(const QByteArray& bytes) {
    // UTF-8 is tried first because its strict form seldom fits Shift-JIS text by chance: the bytes
    // 82 A0, a kana in Shift-JIS, cannot begin a UTF-8 character and fall through to the second
    // test. Stateless makes a sequence cut off at the end an error instead of being held for a
    // next call. Plain ASCII takes the UTF-8 path.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return sjis::fromUnicode(text);
    // Not UTF-8: taken as Shift-JIS, which must then hold only characters
    // of its own.
    if (sjis::toUnicode(bytes).contains(QChar::ReplacementCharacter))
        return Error{Error::Kind::Invalid,
                     QStringLiteral("文字コードが UTF-8 でも Shift-JIS でもありません。")};
    return bytes;
}

// Reads YYMMDDHHMMSS with an optional offset and returns UTC. "261231235959 -0500" gives an offset
// of -18000 seconds and so 2027-01-01 04:59:59 UTC. Nothing is returned for a wrong form or for a
// date that does not exist, such as 260230.
std::optional<QDateTime> parseHoldUntil(const QByteArray& argument) {
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(?:\\s+([+-])(\\d{1,2})(\\d{2})?)?$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(argument.trimmed()));
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&](int i) { return m.captured(i).toInt(); };
    const QDate date(2000 + number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Without an offset the time is the gateway's own local time, not the client's.
    if (m.captured(7).isEmpty())
        return QDateTime(date, time, Qt::LocalTime).toUTC();
    // The pattern gives up a digit of the hours when it must: "+9" is 9 hours, "+900" is 9 hours
    // and 0 minutes, "+0930" is 9 hours and 30 minutes.
    const int hours = number(8);
    const int minutes = m.captured(9).isEmpty() ? 0 : number(9);
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    const int offset = (hours * 3600 + minutes * 60) * (m.captured(7) == QLatin1String("-") ? -1 : 1);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

// ---- the session -------------------------------------------------------------

SnppSession::SnppSession(SnppBackend& backend, const SnppLimits& limits, QString client, bool requireLogin)
    : m_backend(backend), m_limits(limits), m_client(std::move(client)), m_requireLogin(requireLogin) {}

QByteArray SnppSession::greeting() {
    return u8("220 SNPP (V3) Gateway Ready");
}

QByteArray SnppSession::idleTimeoutReply() {
    return u8("421 Timeout, Goodbye");
}

QByteArray SnppSession::unavailableReply() {
    return u8("421 Gateway Service Unavailable");
}

QByteArray SnppSession::pendingLoginName() const {
    return m_pendingLogin ? m_pendingLogin->name : QByteArray();
}

QByteArray SnppSession::pendingLoginPassword() const {
    return m_pendingLogin ? m_pendingLogin->password : QByteArray();
}

// At most one of the three is pending, because feed() takes no line while one is. The result
// methods clear theirs before they go on, so the caller should ask again after each call.
SnppSession::Waiting SnppSession::waiting() const {
    if (m_pendingLogin)
        return Waiting::Login;
    if (m_pendingLookup)
        return Waiting::Lookup;
    if (m_pendingSend)
        return Waiting::Send;
    return Waiting::Nothing;
}

// The event, the flags and the secret reply describe the latest call only, so the caller must read
// them before it feeds another line. A line fed while the session is closed or waiting is dropped
// without a reply; the caller has to hold it back itself.
QList<QByteArray> SnppSession::feed(const QByteArray& line, bool lineTooLong) {
    m_event.clear();
    m_notable = false;
    m_worked = false;
    m_secretReply.clear();
    if (m_closed || waiting() != Waiting::Nothing)
        return {};
    if (m_inData) {
        const QList<QByteArray> replies = dataLine(line, lineTooLong);
        // A line taken into the message is work; one thrown away past the
        // limit is not.
        m_worked = replies.isEmpty() ? !m_dataTooLong : replies.first().startsWith('2');
        return replies;
    }
    if (lineTooLong) {
        m_event = QStringLiteral("行が長すぎます");
        return failure(550, QStringLiteral("Error, Line Too Long (limit %1 bytes)").arg(m_limits.lineLength));
    }
    const QList<QByteArray> replies = command(line);
    static const QList<QByteArray> building = {"PAGE", "MESS", "DATA", "SEND", "HOLD", "CALL", "SUBJ"};
    const QByteArray verb = line.trimmed().left(4).toUpper();
    // Work is judged by the reply: 2xx, or the 354 that opens DATA. A PAGEr or SEND that was put
    // off has no reply yet and counts as no work here; lookupResult() and sendResult() decide it
    // later.
    m_worked = building.contains(verb) && !replies.isEmpty() &&
               (replies.first().startsWith('2') || replies.first().startsWith('3'));
    return replies;
}

// For the log only: the one reply that quotes a possible PIN is swapped for its masked twin, built
// in lookedUp(). Log replies through this method, not from the bytes sent to the client.
QString SnppSession::loggedReply(const QByteArray& reply) const {
    if (!m_secretReply.isEmpty() && reply == m_secretReply)
        return m_secretReplyShown;
    return QString::fromUtf8(reply);
}

QString SnppSession::source() const {
    QString host = m_client.left(m_client.lastIndexOf(QLatin1Char(':')));
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return host;
}

// The client still gets the answer to its own command first, then the 421. With a limit of 10, the
// tenth failure returns two lines and closes the session. Successful commands do not lower the
// count.
QList<QByteArray> SnppSession::failure(const QByteArray& line) {
    QList<QByteArray> lines{line};
    if (++m_errors >= m_limits.errors) {
        lines.append(u8("421 Too Many Errors, Goodbye"));
        m_closed = true;
    }
    return lines;
}

QList<QByteArray> SnppSession::failure(int code, const QString& text) {
    return failure(reply(code, text));
}

QList<QByteArray> SnppSession::command(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(' ');
    const QByteArray word = space < 0 ? trimmed : trimmed.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : trimmed.mid(space + 1).trimmed();
    // Only the first four letters of the first word matter, in any case: "PAGEr 100", "page 100"
    // and "PAGE 100" are the same command.
    const QByteArray verb = word.left(4).toUpper();
    m_event = QString::fromLatin1(verb);

    if (verb == "PAGE")
        return pager(argument);
    if (verb == "MESS")
        return message(argument);
    if (verb == "DATA")
        return data();
    if (verb == "RESE") {
        // Only the page is forgotten. The login, the error count and the number of pages queued
        // stay with the connection.
        resetPage();
        return {u8("250 RESET OK")};
    }
    if (verb == "SEND")
        return send();
    if (verb == "QUIT") {
        m_closed = true;
        return {u8("221 OK, Goodbye")};
    }
    if (verb == "HELP")
        return help();
    if (verb == "LOGI")
        return login(argument);
    if (verb == "LEVE") {
        bool ok = false;
        const int level = argument.toInt(&ok);
        if (!ok || level < 0 || level > 11)
            return failure(u8("550 Error, Invalid Service Level"));
        return {u8("250 OK, Alpha/Numeric Service Level Accepted")};
    }
    if (verb == "ALER") {
        if (argument != "0" && argument != "1")
            return failure(u8("550 Error, Invalid Alert Parameter"));
        return {u8("250 OK, Alert Override Accepted")};
    }
    if (verb == "COVE")
        // The one modem reaches one area; there is no other to choose.
        return failure(u8("550 Error, Invalid Alternate Region"));
    if (verb == "HOLD")
        return holdUntil(argument);
    if (verb == "CALL") {
        const Result<QByteArray> text = snppText(argument);
        if (!text || argument.isEmpty())
            return failure(u8("550 Error, Invalid Caller ID"));
        m_page.callerId = text.value();
        return {u8("250 Caller ID Accepted")};
    }
    if (verb == "SUBJ") {
        const Result<QByteArray> text = snppText(argument);
        if (!text)
            return failure(reply(550, QStringLiteral("Error, Invalid Subject: ") + text.error().message));
        m_page.subject = text.value();
        return {u8("250 Message Subject Accepted")};
    }
    if (isLevel3(verb)) {
        // A level-3 command we know but do not offer: the client learns it
        // from the reply and may go on with level 2.
        m_event = QStringLiteral("%1 (レベル3、未対応)").arg(QString::fromLatin1(verb));
        return {u8("500 Command Not Implemented, Try Again")};
    }
    m_event = QStringLiteral("知らないコマンド");
    return failure(u8("500 Command Not Implemented, Try Again"));
}

QList<QByteArray> SnppSession::pager(const QByteArray& argument) {
    if (m_requireLogin && !m_loggedIn)
        return failure(u8("550 Error, Login Required"));
    if (argument.isEmpty())
        return failure(u8("550 Error, Invalid Pager ID"));
    // Counts the PAGEr commands accepted for this page, not the people behind them: a group of
    // fifty is one entry.
    if (m_page.pagerIds.size() >= m_limits.pagersPerPage)
        return failure(u8("552 Maximum Entries Exceeded"));
    const Result<QByteArray> id = snppText(argument);
    if (!id)
        return failure(reply(550, QStringLiteral("Error, Invalid Pager ID: ") + id.error().message));
    m_wholeIdError.reset();
    return lookUp(id.value(), id.value());
}

QByteArray SnppSession::loggedPagerId(const QByteArray& key, const QByteArray& whole) {
    // What follows the first word of an ID that is not a name whole may be
    // a PIN: the log shows it as stars.
    if (key == whole)
        return whole;
    const qsizetype space = whole.indexOf(' ');
    return whole.left(space + 1) + logtext::masked(whole.mid(space + 1));
}

// In deferring mode the backend may hand back work to be run elsewhere; the empty list then means
// "no answer yet", with waiting() at Lookup. An empty Lookup means the key can be resolved here at
// once.
QList<QByteArray> SnppSession::lookUp(const QByteArray& key, const QByteArray& whole) {
    if (m_deferring)
        if (SnppBackend::Lookup work = m_backend.slowLookup(key)) {
            m_event = QStringLiteral("PAGE %1（展開中）").arg(shown(loggedPagerId(key, whole)));
            m_pendingLookup = PendingLookup{key, whole, std::move(work)};
            return {};
        }
    return lookedUp(key, whole, m_backend.recipientsOf(key));
}

SnppBackend::Lookup SnppSession::pendingLookup() const {
    return m_pendingLookup ? m_pendingLookup->work : SnppBackend::Lookup();
}

QList<QByteArray> SnppSession::lookupResult(const Result<QList<QueuedRecipient>>& found) {
    m_event.clear();
    m_notable = false;
    m_worked = false;
    m_secretReply.clear();
    if (!m_pendingLookup)
        return {};
    // The pending lookup is taken out before lookedUp() runs, because lookedUp() may put off a
    // second one for the first word of the ID. Clearing it afterwards would lose that one. The
    // replies are then empty again and the caller finds waiting() still at Lookup.
    const PendingLookup lookup = *std::exchange(m_pendingLookup, std::nullopt);
    const QList<QByteArray> replies = lookedUp(lookup.key, lookup.whole, found);
    // As feed() counts a PAGEr: work when it was accepted.
    m_worked = !replies.isEmpty() && replies.first().startsWith('2');
    return replies;
}

QList<QByteArray> SnppSession::lookedUp(const QByteArray& key, const QByteArray& whole,
                                        Result<QList<QueuedRecipient>> found) {
    // "PAGEr <Pager ID> [Password/PIN]": a name with spaces is looked up
    // whole first; the PIN itself is not checked, the gateway's pagers have
    // none.
    if (!found && key == whole && whole.contains(' ')) {
        // For "5551 1234" the whole text is tried first, then "5551". There is no third try, since
        // key and whole differ by then. The first error is kept in a member because the second
        // lookup may be put off too; if both fail, the client is told why the whole ID failed.
        m_wholeIdError = found.error();
        return lookUp(whole.left(whole.indexOf(' ')), whole);
    }
    if (!found && m_wholeIdError)
        found = *m_wholeIdError;
    m_wholeIdError.reset();
    const QByteArray logged = loggedPagerId(key, whole);
    m_event = QStringLiteral("PAGE %1").arg(shown(logged));
    if (!found) {
        const QString text = QStringLiteral("Error, Invalid Pager ID (%1): %2");
        // Both texts go into one arg() call, so a "%2" typed by the client is not taken for a
        // place marker. The reply quotes the ID in full, as it goes back to whoever typed it.
        QList<QByteArray> replies = failure(reply(550, text.arg(shown(whole), found.error().message)));
        if (logged != whole) {
            // Only the first line holds the ID; failure() may have added a 421 after it.
            // loggedReply() finds the secret by comparing the whole line.
            m_secretReply = replies.first();
            m_secretReplyShown =
                QString::fromUtf8(reply(550, text.arg(shown(logged), found.error().message)));
        }
        return replies;
    }
    // The masked form is stored, because sent() writes these IDs to the log.
    m_page.pagerIds.append(logged);
    // Someone named twice (by name and in a group) is paged once.
    for (const QueuedRecipient& recipient : found.value()) {
        QByteArray identity = recipient.name;
        // The zero bytes keep the fields apart: without them name "12" with number "3" and name
        // "1" with number "23" would give the same key, and one of the two would not be paged.
        identity.append('\0').append(recipient.number).append('\0').append(recipient.bellId);
        if (!m_recipientKeys.contains(identity)) {
            m_recipientKeys.insert(identity);
            m_page.recipients.append(recipient);
        }
    }
    return {u8("250 Pager ID Accepted")};
}

// The page and its keys must be cleared together. Keys left behind would make a recipient of the
// next page look like a duplicate and drop it from that page.
void SnppSession::resetPage() {
    m_page = Page();
    m_recipientKeys.clear();
}

QList<QByteArray> SnppSession::message(const QByteArray& argument) {
    if (m_page.message)
        return failure(u8("503 ERROR, Message Already Entered"));
    // The limit applies to the bytes as sent, before conversion. With a limit of 300, a text of
    // full-width kana may have 100 characters in UTF-8 (three bytes each) but 150 in Shift-JIS
    // (two each).
    if (argument.size() > m_limits.messageBytes)
        return failure(reply(
            550, QStringLiteral("Error, Message Too Long (limit %1 bytes)").arg(m_limits.messageBytes)));
    return takeMessage(argument);
}

// Shared by MESSage and the end of DATA. A refusal leaves the page's message unset and its
// recipients in place, so the client can send another text without RESEt.
QList<QByteArray> SnppSession::takeMessage(const QByteArray& raw) {
    const Result<QByteArray> text = snppText(raw);
    if (!text)
        return failure(reply(550, QStringLiteral("Error, Invalid Message: ") + text.error().message));
    if (text.value().isEmpty())
        return failure(u8("550 Error, Invalid Message (empty)"));
    m_page.message = text.value();
    return {u8("250 Message OK")};
}

QList<QByteArray> SnppSession::data() {
    if (m_page.message)
        return failure(u8("503 ERROR, Message Already Entered"));
    m_inData = true;
    m_dataText.clear();
    m_dataTooLong = false;
    return {u8("354 Begin Input; End with <CRLF>'.'<CRLF>")};
}

QList<QByteArray> SnppSession::dataLine(const QByteArray& line, bool lineTooLong) {
    if (line == ".") {
        m_inData = false;
        m_event = QStringLiteral("DATA の終わり");
        if (m_dataTooLong)
            return failure(reply(
                550, QStringLiteral("Error, Message Too Long (limit %1 bytes)").arg(m_limits.messageBytes)));
        return takeMessage(m_dataText);
    }
    // Nothing is answered until the "." line; a line cut short or a message
    // past its size spoils the message, which is then refused as a whole.
    if (lineTooLong)
        m_dataTooLong = true;
    if (m_dataTooLong)
        return {};
    // A line starting with "." was doubled by the client (dot-stuffing).
    const QByteArray text = line.startsWith('.') ? line.mid(1) : line;
    // Pager messages are one line: the lines are joined as they are, so a
    // client that wraps a long text gets it back whole.
    if (m_dataText.size() + text.size() > m_limits.messageBytes) {
        // Later lines are still swallowed until the "." line; leaving data mode here would run the
        // rest of the message as commands. The text so far is freed, since it can no longer be
        // used.
        m_dataTooLong = true;
        m_dataText.clear();
        return {};
    }
    m_dataText.append(text);
    return {};
}

QList<QByteArray> SnppSession::holdUntil(const QByteArray& argument) {
    const std::optional<QDateTime> due = parseHoldUntil(argument);
    if (!due)
        return failure(u8("550 Error, Invalid Delivery Date/Time"));
    m_page.due = *due;
    return {u8("250 Delayed Messaging Selected")};
}

// Unlike lookups and SEND, a login is put off in either mode: the password is not checked here,
// and the reply comes from loginResult(). The name ends at the first space and the rest is the
// password, which may hold spaces inside.
QList<QByteArray> SnppSession::login(const QByteArray& argument) {
    const qsizetype space = argument.indexOf(' ');
    const QByteArray name = space < 0 ? argument : argument.left(space);
    const QByteArray password = space < 0 ? QByteArray() : argument.mid(space + 1).trimmed();
    m_event = QStringLiteral("LOGI %1").arg(QString::fromUtf8(name));
    if (name.isEmpty())
        return failure(u8("550 Error, Invalid Login"));
    m_pendingLogin = PendingLogin{name, password};
    return {};
}

QList<QByteArray> SnppSession::loginResult(SnppBackend::Login answer) {
    m_event.clear();
    m_notable = true;
    m_worked = false;
    if (!m_pendingLogin)
        return {};
    const QByteArray name = std::exchange(m_pendingLogin, std::nullopt)->name;
    switch (answer) {
    case SnppBackend::Login::LockedOut:
        m_event = QStringLiteral("LOGI %1: 失敗が続いたので締め出し中です").arg(QString::fromUtf8(name));
        // A lockout closes the session at once, whatever the error count; an ordinary refusal goes
        // through failure() and may be tried again.
        m_closed = true;
        return {u8("421 Too Many Login Failures, Try Again Later")};
    case SnppBackend::Login::Accepted:
        m_worked = true;
        m_loggedIn = true;
        m_loginName = QString::fromUtf8(name);
        m_event = QStringLiteral("LOGI %1: 受け付けました").arg(m_loginName);
        return {u8("250 Login Accepted")};
    case SnppBackend::Login::NoAccount:
        // Common clients send a LOGIn every time, with the local user's name
        // and no password: without --require-login they page anonymously.
        if (!m_requireLogin) {
            // m_loggedIn and m_loginName are not set: the page's client field must not carry a
            // name that no account stands behind.
            m_worked = true;
            m_event = QStringLiteral("LOGI %1: アカウントがないので匿名で受け付けました")
                          .arg(QString::fromUtf8(name));
            return {u8("250 Login Accepted")};
        }
        break;
    case SnppBackend::Login::Refused:
        break;
    }
    m_event = QStringLiteral("LOGI %1: 拒否しました").arg(QString::fromUtf8(name));
    return failure(u8("550 Error, Invalid Login"));
}

QList<QByteArray> SnppSession::help() const {
    static const char* const lines[] = {
        "214 ZELQA SNPP gateway: RFC 1861 levels 1 and 2",
        "214 PAGEr <Pager ID>       user ID, user name or group name",
        "214 MESSage <message>      one line of text (UTF-8 or Shift-JIS)",
        "214 DATA                   several lines, ended by a line holding \".\"",
        "214 RESEt                  forget the page being built",
        "214 SEND                   queue the page",
        "214 LOGIn <name> [password]",
        "214 HOLDuntil YYMMDDHHMMSS [+/-GMT difference]",
        "214 CALLerid <caller ID>   SUBJect <subject>",
        "214 LEVEl <0-11>   ALERt <0|1>   COVErage (one area only)",
        "214 HELP   QUIT",
    };
    QList<QByteArray> result;
    for (const char* line : lines)
        result.append(u8(line));
    result.append(u8("250 End of Help Information"));
    return result;
}

QList<QByteArray> SnppSession::send() {
    if (m_page.recipients.isEmpty() || !m_page.message)
        return failure(u8("503 Error, Pager ID or Message Incomplete"));
    // Set after the check for completeness, so a SEND with nothing to send is not a notable event,
    // while one refused from here on is.
    m_notable = true;
    if (m_pagesQueued >= m_limits.pagesPerSession)
        return failure(reply(
            554,
            QStringLiteral("Error, failed (at most %1 pages per connection)").arg(m_limits.pagesPerSession)));
    // Every recipient must take the message before anything is queued: a
    // page is queued whole or not at all.
    if (const auto refused = m_backend.firstRefusal(m_page.recipients, *m_page.message)) {
        const QString name = shown(m_page.recipients.at(refused->first).name);
        m_event = QStringLiteral("SEND %1: %2").arg(name, refused->second.reason);
        return failure(reply(refused->second.code,
                             QStringLiteral("Error, failed (%1: %2)").arg(name, refused->second.reason)));
    }
    // A message longer than a pager type takes in one call is split into
    // calls, as the desktop program splits it; their number depends only on
    // the pager type.
    m_pageCalls = 0;
    // Both results are members because a put-off SEND is answered later, by sent(). Two recipients
    // of a type that needs 2 calls and one of a type that needs 1 make 5 calls with the split flag
    // set; the backend is asked once for each type.
    m_pageSplit = false;
    QHash<QByteArray, qsizetype> callsOfType;
    for (const QueuedRecipient& recipient : std::as_const(m_page.recipients)) {
        auto known = callsOfType.constFind(recipient.bellId);
        if (known == callsOfType.cend())
            known = callsOfType.insert(recipient.bellId, m_backend.calls(recipient, *m_page.message));
        m_pageCalls += *known;
        m_pageSplit = m_pageSplit || *known > 1;
    }
    NewPage page;
    page.recipients = m_page.recipients;
    page.message = *m_page.message;
    page.due = m_page.due;
    page.client = m_loginName.isEmpty() ? m_client : m_client + QLatin1Char(' ') + m_loginName;
    page.source = source();
    // Empty, never null: a field the client did not give is stored as "".
    page.callerId = m_page.callerId.isNull() ? QByteArray("") : m_page.callerId;
    page.subject = m_page.subject.isNull() ? QByteArray("") : m_page.subject;
    if (m_deferring) {
        m_event = QStringLiteral("SEND（キューへ）");
        // m_page stays as it is until sent(), which takes the IDs and the message for the log line
        // from it.
        m_pendingSend = std::move(page);
        return {};
    }
    return sent(m_backend.enqueue(page));
}

QList<QByteArray> SnppSession::sendResult(const Result<qint64>& id) {
    m_event.clear();
    m_notable = true;
    m_worked = false;
    m_secretReply.clear();
    if (!m_pendingSend)
        return {};
    m_pendingSend.reset();
    const QList<QByteArray> replies = sent(id);
    // As feed() counts a SEND: work when the page was queued.
    m_worked = !replies.isEmpty() && replies.first().startsWith('2');
    return replies;
}

QList<QByteArray> SnppSession::sent(const Result<qint64>& id) {
    if (!id) {
        // The page is kept after a failure, so the client may try SEND again without entering
        // everything anew.
        m_event = QStringLiteral("SEND: キューに入れられません: %1").arg(id.error().message);
        return failure(reply(554, QStringLiteral("Error, failed (%1)").arg(id.error().message)));
    }
    ++m_pagesQueued;
    QStringList ids;
    for (const QByteArray& pagerId : std::as_const(m_page.pagerIds))
        ids.append(shown(pagerId));
    // The ID and message go into the second arg() together, so a "%4" in the client's text stays
    // as typed. The event has to be built before resetPage(), which empties the fields it shows.
    m_event = QStringLiteral("SEND: キューの %1 番、宛先 %2、メッセージ %3%4")
                  .arg(id.value())
                  .arg(ids.join(QStringLiteral(", ")), shown(*m_page.message),
                       m_page.due.isValid() ? QStringLiteral("、送信予定 ") + m_page.due.toString(Qt::ISODate)
                                            : QString());
    resetPage();
    if (m_pageSplit)
        return {reply(250, QStringLiteral("Message Sent Successfully (%1 calls)").arg(m_pageCalls))};
    return {u8("250 Message Sent Successfully")};
}

// ---- the backend's defaults ----------------------------------------------------

std::optional<std::pair<qsizetype, SnppRefusal>>
SnppBackend::firstRefusal(const QList<QueuedRecipient>& recipients, const QByteArray& message) {
    // Stops at the first recipient that refuses. The index refers to the list passed in, and
    // send() uses it to name that recipient.
    for (qsizetype i = 0; i < recipients.size(); ++i)
        if (std::optional<SnppRefusal> refused = refusal(recipients.at(i), message))
            return std::make_pair(i, *std::move(refused));
    return std::nullopt;
}

// Gives one result for each page, in the order of the pages, so results are matched by position. A
// page that fails does not stop those after it.
QList<Result<qint64>> SnppBackend::enqueueAll(const QList<NewPage>& pages) {
    QList<Result<qint64>> ids;
    for (const NewPage& page : pages)
        ids.append(enqueue(page));
    return ids;
}
