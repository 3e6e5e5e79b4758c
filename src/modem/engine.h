#pragma once

// The transmission engine: sends messages to pagers through the modem.
//
// How a run works. For every message, and for every recipient in list order,
// the engine converts the message for the recipient's pager type, splits the
// code at its "/" separators and makes one call per piece: the start command,
// on an extension line the "ATS8=" wait, the dial of the pager number, "ATS8=1",
// the message digits dialled as a second number, "ATH0" and the end command,
// each line ended by "\r" and followed by a fixed pause. The pauses are the
// script's timing; the modem's answers are looked at as they come (below),
// and a refusal or a silent modem ends a pause early. Pieces after a
// recipient's first, and every message after the first, are preceded by the
// next-process wait. After each recipient a line goes to the send log.
//
// The waits come from the recipient's pager type ("UsesWaitKind" 0) or from
// the KindTable row its BellKind names (1); with another value the waits in
// force stay (those of the last recipient dialled; the values below before
// the first). A wait or BellKind that is not a whole number, or a BellKind
// that names no category, gives that wait the value a new pager type gets
// (extension 0, number 10, message 10, next process 30).
//
// Stopping. The progress window's "中断" and "ﾘﾄﾗｲ" and the call windows'
// "閉じる" set CancelRequested (and "ﾘﾄﾗｲ" RetryRequested). The wait in
// progress ends at once and writes "ATH0\r"; the engine stops at its next
// check, writes nothing more and logs nothing for the recipient in progress.
// The outcome's finished is then false for a retry (the caller runs it again
// with the same lists, from the start) and true otherwise. "＋" and "－" move
// WaitDeadline, the end of the wait in progress, by one second.
//
// What the engine adds to that script so that no call goes wrong silently:
// - A recipient whose conversion gives "ERROR" or an empty code is not
//   dialled: the status says why, no log line is written, and the outcome
//   lists it (the windows show one box listing all of them). The same
//   for a recipient whose number, converted digits, end characters or Next
//   Service password hold something a modem must not be sent inside a dial
//   (dialstring.h): a ";" there would end the dial and run the rest as a
//   command.
// - A recipient's pager-type values (flags, password, end characters, waits)
//   are copied when its turn starts, so a settings window that moves or
//   deletes pager types during a pause cannot make a later piece dial
//   another pager type's password.
// - A port or send-log error ends the run; the engine first tries to hang up
//   ("ATH0\r") so the modem is not left off-hook, then reports the error. A
//   send-log error comes after the page went out, so that recipient still
//   counts as paged (only its log line is missing).
// - The modem's answers (PortWriter::TakeAnswers) are looked at whenever a
//   pause wakes, shown, and kept per recipient. A refusal (answers.h) of the
//   start command or of either dial (the pager number's and the message's),
//   arriving before that line's pause ends, ends the call at once: "ATH0"
//   and the end command, with their pauses; the recipient's remaining pieces
//   are not called, no log line is written and it is listed as not paged
//   with the modem's answer. The run goes on with the next recipient.
// - A modem that stays silent through the start command's pause (not even
//   the echo of that command comes back) is not there: the run ends before
//   anything is dialled (Failure::SilentModem, naming the device), nothing
//   is logged, and the port is let go. Only a port with a receive side can
//   tell (PortWriter::BytesHeard).
// - Settings::StopOnModemRefusal off turns both rules off (the answers are
//   still shown); a page then sent without a byte from the modem during its
//   calls is Delivery::State::Unconfirmed, logged like any other.
// - A run stopped (or failed) after a message dial of the recipient in
//   progress went out leaves that recipient MaybePaged: its digits may have
//   reached the pager, so whoever retries must know it could page twice.
// - A second run started while one is running (from a call window during a
//   pause) is refused without writing anything.
//
// Everything runs on the user-interface thread. The engine reaches the modem
// through a PortWriter, waits on an EngineClock and reports progress to a
// TransmitObserver (the progress window, or the command-line tool's progress
// lines). The observer only ever sees the dial line with the Next Service
// password shown as "*". The engine shows nothing itself: a run ends with
// its TransmitOutcome, which the windows turn into boxes
// (widgets/outcomeboxes.h) and zelqa-page and the gateway into lines.

#include "convert/converter.h"
#include "modem/clock.h"
#include "modem/portwriter.h"
#include "store/result.h"
#include "store/sendlog.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct AppState;

// The state the engine shares with the progress window, the call windows and
// its own wait routine.
struct TransmitState {
    bool CancelRequested = false;
    bool RetryRequested = false;
    qint64 WaitDeadline = 0; // tick count (EngineClock) at which the wait in progress ends
};

// What a run shows. Texts are Shift-JIS bytes as handed to the engine; status
// texts and captions are the program's own.
class TransmitObserver {
public:
    virtual ~TransmitObserver() = default;
    // The recipient being called, and the message text (unconverted).
    virtual void showRecipient(const QByteArray& name, const QByteArray& number) = 0;
    virtual void showMessage(const QByteArray& message) = 0;
    // The line last written, without its "\r" and with the password masked
    // (an empty end command is an empty line), and the panel emptied at the
    // end of a run.
    virtual void showAtCommand(const QByteArray& line) = 0;
    virtual void clearAtCommand() = 0;
    virtual void showStatus(const QString& status) = 0;
    // Whole seconds left of the wait in progress.
    virtual void showRemainSeconds(qint64 seconds) = 0;
    virtual void setButtons(bool retryEnabled, bool cancelEnabled, bool closeEnabled) = 0;
    virtual void setCaption(const QString& caption) = 0;
    // An answer line of the modem, as it came.
    virtual void showAnswer(const QByteArray& answer) { Q_UNUSED(answer); }
};

// Why a recipient was not paged, or was paged with a reservation; each has a
// stable machine-readable code (reasonCode) for scripts and logs.
enum class DeliveryReason {
    None,
    Busy,             // the modem answered BUSY (7)
    NoCarrier,        // NO CARRIER (3)
    NoDialtone,       // NO DIALTONE (6)
    NoAnswer,         // NO ANSWER (8)
    ModemError,       // ERROR (4)
    Unconvertible,    // the message does not convert for the pager type
    EmptyCode,        // the conversion gives no digits
    DialRule,         // the number, digits, end characters or password cannot be dialled
    Password,         // the Next Service password cannot be opened
    SilentModem,      // nothing came back from the modem
    PortError,        // a write to the port failed
    LogError,         // paged, but the send-log line could not be written
    Unconfirmed,      // sent, but the modem never said a word
    StoppedAfterDial, // stopped after the message dial went out: may have been paged
};
// "busy", "no-carrier", "no-dialtone", "no-answer", "modem-error",
// "unconvertible", "empty-code", "refused-dial-rule", "password",
// "silent-modem", "port-error", "log-error", "unconfirmed",
// "stopped-after-dial"; "" for None.
QString reasonCode(DeliveryReason reason);
// The reason a refusing answer gives (ModemError for ERROR or 4...).
DeliveryReason reasonOfAnswer(const QByteArray& answer);

// A recipient the engine did not dial, and why.
struct NotPaged {
    QByteArray name;
    QByteArray number;
    QByteArray message;
    QString reason;
    DeliveryReason why = DeliveryReason::None;
};

// What became of one message to one recipient.
struct Delivery {
    enum class State {
        Paged,       // every piece was dialled and the modem refused none
        Unconfirmed, // every piece was dialled, but the modem never answered (rule off)
        MaybePaged,  // the run ended after a message dial went out: may have reached the pager
        NotPaged,    // not dialled, or refused, for the reason given (see NotPaged)
        NotReached,  // the run ended before this recipient's digits were dialled
    };
    qsizetype message = 0;   // index into the messages
    qsizetype recipient = 0; // index into the recipient lists
    State state = State::NotReached;
    QString reason; // why it was not paged (or why it is only maybe paged)
    DeliveryReason why = DeliveryReason::None;
    // A line went to the send log. False for a page when the log is off or
    // its write failed (TransmitOutcome::Failure::SendLog): the page went
    // out all the same.
    bool logged = false;
    // The modem's answer lines during this recipient's calls, in order.
    QList<QByteArray> answers;
};

struct TransmitOutcome {
    enum class Failure {
        None,
        Port,        // a write to the port failed
        SendLog,     // a page was sent, but its send-log line could not be written
        Input,       // the recipient lists do not match
        Busy,        // another run is in progress; nothing was written
        SilentModem, // nothing came back from the modem during a start command
    };

    // False when the user asked for a retry ("ﾘﾄﾗｲ"): the caller runs it again.
    bool finished = true;
    // The run stopped at a check ("中断", "ﾘﾄﾗｲ", a call window's "閉じる").
    bool cancelled = false;
    QList<NotPaged> notPaged;
    // One per message and recipient, message by message, in list order
    // (empty when the run was refused: Input, Busy).
    QList<Delivery> deliveries;
    Failure failure = Failure::None;
    QString error; // the text to show for a failure

    // True when some message was left unsent to some recipient because the
    // run ended early: a stop, a port error or a send-log error. A recipient
    // that may have been paged is not unsent.
    bool leftUnsent() const;
    // Some recipient may have been paged by a run that ended early.
    bool maybePaged() const;
    // Deliveries in the given state.
    qsizetype count(Delivery::State state) const;
};

class TransmitEngine {
public:
    // state provides the tables, the settings and ProgramDir; all three are
    // read at the moment they are used, so edits between runs count.
    TransmitEngine(AppState& state, PortWriter& port, EngineClock& clock);
    TransmitEngine(const TransmitEngine&) = delete;
    TransmitEngine& operator=(const TransmitEngine&) = delete;

    // nullptr: progress goes nowhere.
    void setObserver(TransmitObserver* observer);
    // The time stamps of the send log (tests hand in a fixed one).
    void setLogClock(LogClock clock) { m_logClock = std::move(clock); }
    // Called just before the line that dials a message goes out, with the
    // recipient's index and the piece's (0 = the first dialled), so a caller
    // can record durably that the pager may be reached from now on. False
    // stops the run there, as "中断" does: "ATH0" is written and that piece
    // is not dialled. Nothing by default.
    using BeforeMessageDial = std::function<bool(qsizetype recipient, qsizetype piece)>;
    void setBeforeMessageDial(BeforeMessageDial hook) { m_beforeMessageDial = std::move(hook); }

    // One run over messages x recipients. bellIds, numbers and names are the
    // parallel recipient lists (entry r of each describes recipient r).
    TransmitOutcome Transmit(const QList<QByteArray>& messages, const QList<QByteArray>& bellIds,
                             const QList<QByteArray>& numbers, const QList<QByteArray>& names, bool reverse);
    bool isRunning() const { return m_running; }

    TransmitState& state() { return m_shared; }
    const TransmitState& state() const { return m_shared; }
    // The buttons' actions; each also wakes the wait in progress.
    void requestCancel();                  // "中断", a call window's "閉じる"
    void requestRetry();                   // "ﾘﾄﾗｲ"
    void moveWaitDeadline(qint64 deltaMs); // "＋" +1000, "－" -1000
    // Writes "ATH0\r" ("閉じる" of the progress window and the call windows).
    Status hangUp();

    PortWriter& port() { return m_port; }
    EngineClock& clock() { return m_clock; }

private:
    struct Waits {
        qint64 extension = 0;
        qint64 tel = 10;
        qint64 message = 10;
        qint64 nextProcess = 30;
    };
    struct Recipient;
    struct Refused;

    void runMessages(const QList<QByteArray>& messages, const QList<QByteArray>& bellIds,
                     const QList<QByteArray>& numbers, const QList<QByteArray>& names, bool reverse,
                     TransmitOutcome& outcome);
    Waits waitsOf(const QByteArray& bellId) const;
    struct Refusal {
        QString text;
        DeliveryReason why = DeliveryReason::None;
        bool refused() const { return why != DeliveryReason::None; }
    };
    Refusal whyNotDialled(const Recipient& recipient, const Conversion& conversion) const;
    std::optional<quint64> heard();
    void call(const Recipient& recipient, const QByteArray& message, const QByteArray& piece,
              qsizetype recipientIndex, qsizetype pieceIndex);
    // Writes line, shows it and pauses; *written is set once the line is out.
    void step(const QByteArray& line, const QByteArray& shown, const QString& status, qint64 pauseMs,
              bool check, bool* written = nullptr);
    void write(const QByteArray& bytes);
    void check();
    void takeAnswers();
    void WaitWithCountdown(qint64 ms);

    AppState& m_state;
    PortWriter& m_port;
    EngineClock& m_clock;
    TransmitObserver* m_observer;
    LogClock m_logClock;
    BeforeMessageDial m_beforeMessageDial;
    TransmitState m_shared;
    Waits m_waits; // the waits in force: those of the last recipient dialled
    bool m_running = false;
    // Where the answers go and whether a refusal now ends the call.
    Delivery* m_delivery = nullptr;
    bool m_watchRefusal = false;
    QByteArray m_refusal;          // the refusing answer, empty while none came
    QByteArray m_secret;           // the password of the call in progress, kept from the answers shown
    bool m_checkLine = true;       // the wait in progress ends when the port is lost
    bool m_messageDialled = false; // a message dial of the recipient in progress went out
};

// "山田 (0312)「至急」: メッセージを変換できません" lines, one per recipient not
// paged, joined by "\r": the body of the windows' not-paged box and of
// zelqa-page's report.
QString notPagedText(const QList<NotPaged>& notPaged);

// The status texts, captions and reasons of a run.
namespace transmittext {
QString waiting();       // " 待機中"
QString startCommand();  // " 開始ＡＴコマンド送信中"
QString extensionWait(); // " 内線発信用ウエイト設定中"
QString numberDial();    // " ポケベル番号送信中"
QString waitSetting();   // " ウエイト設定中"
QString messageDial();   // " メッセージ送信中"
QString hangingUp();     // " 切断処理中"
QString endCommand();    // " 終了ＡＴコマンド送信中"
QString done();          // " 送信完了"
// The status at the end of a run that went through: " 送信完了" when every
// recipient was paged, otherwise how many were not (or were not confirmed).
QString finalStatus(const TransmitOutcome& outcome);
QString captionSending(); // "メッセージ送信中"
QString captionDone();    // "メッセージ送信完了"
QString reasonError();    // the message does not convert for the pager type
QString reasonEmpty();    // the conversion gives no digits
QString reasonPassword(); // the Next Service password is stored but cannot be opened
// A Next Service password that holds something a modem must not dial; the
// character itself is not named, as the password is kept from the screen.
QString reasonPasswordChars(const QString& pagerType);
// The modem refused a line of the call with answer.
enum class RefusedLine { StartCommand, NumberDial, MessageDial };
QString reasonRefused(const QByteArray& answer, RefusedLine line);
// The modem did not answer at all on device (may be empty).
QString silentModem(const QString& device);
QString unconfirmed();      // sent, the modem said nothing
QString stoppedAfterDial(); // stopped after the message dial
} // namespace transmittext
