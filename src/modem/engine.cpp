#include "modem/engine.h"

#include "convert/converter.h"
#include "modem/answers.h"
#include "modem/dialstring.h"
#include "store/appstate.h"
#include "store/secretbox.h"
#include "store/sjis.h"
#include "store/tables.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Unwinds a call the modem refused (caught per recipient).
struct RefusedCall {
    QByteArray answer;
    transmittext::RefusedLine line;
};

// Unwinds a run at a check that found CancelRequested.
struct Stopped {};

// Unwinds a run at a port or send-log error.
struct Failed {
    TransmitOutcome::Failure kind;
    QString message;
};

class NullObserver : public TransmitObserver {
public:
    void showRecipient(const QByteArray&, const QByteArray&) override {}
    void showMessage(const QByteArray&) override {}
    void showAtCommand(const QByteArray&) override {}
    void clearAtCommand() override {}
    void showStatus(const QString&) override {}
    void showRemainSeconds(qint64) override {}
    void setButtons(bool, bool, bool) override {}
    void setCaption(const QString&) override {}
};

NullObserver g_nullObserver;

// One "*" per character, so the window shows how long the password is but
// not what it is.
QByteArray masked(const QByteArray& secret) {
    QByteArray stars;
    for (qsizetype i = 0; i < secret.size(); i += sjis::charLength(secret, i))
        stars.append('*');
    return stars;
}

// The code's pieces in order: "" is one empty piece, and separators at the
// ends or in a row give empty pieces too.
QList<QByteArray> piecesOf(const QByteArray& code) {
    return code.split('/');
}

QByteArray cell(const ColumnList& column, qsizetype row) {
    return row >= 0 && row < column.count() ? QByteArray(column.at(row)) : QByteArray();
}

} // namespace

namespace transmittext {
QString waiting() {
    return u8(" 待機中");
}
QString startCommand() {
    return u8(" 開始ＡＴコマンド送信中");
}
QString extensionWait() {
    return u8(" 内線発信用ウエイト設定中");
}
QString numberDial() {
    return u8(" ポケベル番号送信中");
}
QString waitSetting() {
    return u8(" ウエイト設定中");
}
QString messageDial() {
    return u8(" メッセージ送信中");
}
QString hangingUp() {
    return u8(" 切断処理中");
}
QString endCommand() {
    return u8(" 終了ＡＴコマンド送信中");
}
QString done() {
    return u8(" 送信完了");
}
QString captionSending() {
    return u8("メッセージ送信中");
}
QString captionDone() {
    return u8("メッセージ送信完了");
}
QString reasonError() {
    return u8("メッセージをこのポケベルの数字に変換できません");
}
QString reasonEmpty() {
    return u8("メッセージを変換すると送る数字がありません");
}
QString reasonPassword() {
    return u8(
        "Next "
        "Serviceのパスワードを読み出せません（鍵がないか壊れています。ポケベル設定で入力し直してください）");
}
QString reasonPasswordChars(const QString& pagerType) {
    return u8("ポケベル種類「%1」の Next Service パスワードに、ダイヤルできない文字があります"
              "（ポケベル設定で入力し直してください）")
        .arg(pagerType);
}
QString reasonRefused(const QByteArray& answer, RefusedLine line) {
    const QString text = QString::fromLatin1(answer.trimmed());
    switch (line) {
    case RefusedLine::StartCommand:
        return u8("モデムが開始ＡＴコマンドを拒否しました（応答「%1」）。モデムの設定を確かめてください")
            .arg(text);
    case RefusedLine::NumberDial:
        break;
    case RefusedLine::MessageDial:
        return u8("モデムがメッセージのダイヤルを拒否しました（応答「%1」）。ポケベルには届いていません")
            .arg(text);
    }
    return u8("モデムがダイヤルを拒否しました（応答「%1」）。電話線、ATX "
              "の設定、サービスの番号を確かめてください")
        .arg(text);
}
QString silentModem(const QString& device) {
    const QString where = device.isEmpty() ? QString() : u8("（%1）").arg(device);
    return u8("モデムが応答しません%1。開始ＡＴコマンドへのエコーも応答もありませんでした。\r"
              "モデムの電源とケーブル、ポートの設定を確かめてください。何も送信していません。")
        .arg(where);
}
QString unconfirmed() {
    return u8("送信しましたが、モデムからの応答がなく確認できません");
}
QString stoppedAfterDial() {
    return u8("メッセージのダイヤル後に中断したため、届いたかどうかわかりません");
}
QString finalStatus(const TransmitOutcome& outcome) {
    const qsizetype all = outcome.deliveries.size();
    const qsizetype notPaged = outcome.count(Delivery::State::NotPaged);
    const qsizetype unconfirmed = outcome.count(Delivery::State::Unconfirmed);
    if (notPaged == 0 && unconfirmed == 0)
        return done();
    if (notPaged == all)
        return all == 1 ? u8(" 送信しませんでした") : u8(" 送信しませんでした（%1 件すべて）").arg(all);
    if (notPaged == 0)
        return u8(" 送信しました（%1 件中 %2 件はモデムの確認なし）").arg(all).arg(unconfirmed);
    return u8(" 一部送信しませんでした（%1 件中 %2 件）").arg(all).arg(notPaged);
}
} // namespace transmittext

QString reasonCode(DeliveryReason reason) {
    switch (reason) {
    case DeliveryReason::None:
        return QString();
    case DeliveryReason::Busy:
        return u8("busy");
    case DeliveryReason::NoCarrier:
        return u8("no-carrier");
    case DeliveryReason::NoDialtone:
        return u8("no-dialtone");
    case DeliveryReason::NoAnswer:
        return u8("no-answer");
    case DeliveryReason::ModemError:
        return u8("modem-error");
    case DeliveryReason::Unconvertible:
        return u8("unconvertible");
    case DeliveryReason::EmptyCode:
        return u8("empty-code");
    case DeliveryReason::DialRule:
        return u8("refused-dial-rule");
    case DeliveryReason::Password:
        return u8("password");
    case DeliveryReason::SilentModem:
        return u8("silent-modem");
    case DeliveryReason::PortError:
        return u8("port-error");
    case DeliveryReason::LogError:
        return u8("log-error");
    case DeliveryReason::Unconfirmed:
        return u8("unconfirmed");
    case DeliveryReason::StoppedAfterDial:
        return u8("stopped-after-dial");
    }
    return QString();
}

DeliveryReason reasonOfAnswer(const QByteArray& answer) {
    const QByteArray text = answer.trimmed().toUpper();
    if (text == "BUSY" || text == "7")
        return DeliveryReason::Busy;
    if (text == "NO CARRIER" || text == "3")
        return DeliveryReason::NoCarrier;
    if (text == "NO DIALTONE" || text == "6")
        return DeliveryReason::NoDialtone;
    if (text == "NO ANSWER" || text == "8")
        return DeliveryReason::NoAnswer;
    return DeliveryReason::ModemError;
}

bool TransmitOutcome::leftUnsent() const {
    return count(Delivery::State::NotReached) > 0;
}

bool TransmitOutcome::maybePaged() const {
    return count(Delivery::State::MaybePaged) > 0;
}

qsizetype TransmitOutcome::count(Delivery::State state) const {
    return std::count_if(deliveries.cbegin(), deliveries.cend(),
                         [state](const Delivery& d) { return d.state == state; });
}

// A recipient as its turn starts: the pager type's values are copied then,
// not read by row at every piece, because a settings window may move or
// delete rows during a pause.
struct TransmitEngine::Recipient {
    QByteArray name;
    QByteArray number;
    QByteArray bellName;
    QByteArray end;
    QByteArray password;
    bool anoCancel = false;
    bool passService = false;
    bool rusuBell = false;
    Waits waits;
};

TransmitEngine::TransmitEngine(AppState& state, PortWriter& port, EngineClock& clock)
    : m_state(state), m_port(port), m_clock(clock), m_observer(&g_nullObserver) {}

void TransmitEngine::setObserver(TransmitObserver* observer) {
    m_observer = observer ? observer : &g_nullObserver;
}

void TransmitEngine::requestCancel() {
    m_shared.CancelRequested = true;
    m_clock.wake();
}

void TransmitEngine::requestRetry() {
    m_shared.CancelRequested = true;
    m_shared.RetryRequested = true;
    m_clock.wake();
}

void TransmitEngine::moveWaitDeadline(qint64 deltaMs) {
    m_shared.WaitDeadline += deltaMs;
    m_clock.wake();
}

Status TransmitEngine::hangUp() {
    return m_port.WriteText(QByteArrayLiteral("ATH0\r"));
}

TransmitOutcome TransmitEngine::Transmit(const QList<QByteArray>& messages, const QList<QByteArray>& bellIds,
                                         const QList<QByteArray>& numbers, const QList<QByteArray>& names,
                                         bool reverse) {
    TransmitOutcome outcome;
    if (m_running) {
        outcome.failure = TransmitOutcome::Failure::Busy;
        outcome.error = u8("ほかの呼出しを送信中です。送信が終わってから呼び出してください。");
        return outcome;
    }
    if (bellIds.size() != numbers.size() || bellIds.size() != names.size()) {
        outcome.failure = TransmitOutcome::Failure::Input;
        outcome.error = u8("呼出し先の一覧が揃っていません（ポケベル種別 %1 件、番号 %2 件、名前 %3 件）。")
                            .arg(bellIds.size())
                            .arg(numbers.size())
                            .arg(names.size());
        return outcome;
    }
    m_running = true;

    m_observer->setCaption(transmittext::captionSending());
    m_observer->setButtons(true, true, false);
    m_shared.CancelRequested = false;
    m_shared.RetryRequested = false;
    try {
        runMessages(messages, bellIds, numbers, names, reverse, outcome);
        m_observer->setButtons(false, false, true);
        m_observer->clearAtCommand();
        m_observer->showStatus(transmittext::finalStatus(outcome));
        m_observer->setCaption(transmittext::captionDone());
    } catch (const Stopped&) {
        outcome.cancelled = true;
        outcome.finished = !m_shared.RetryRequested;
    } catch (const Failed& failed) {
        // Whatever failed, the modem must not stay off-hook; when the port
        // itself is gone this write fails too, and the first error is the
        // one to report.
        [[maybe_unused]] const Status hungUp = hangUp();
        if (failed.kind == TransmitOutcome::Failure::SilentModem)
            m_port.Release();
        outcome.failure = failed.kind;
        outcome.error = failed.message;
        // The run is over: the progress window must not keep offering "中断"
        // and "ﾘﾄﾗｲ" for it, and "閉じる" must close it.
        m_observer->setButtons(false, false, true);
        m_observer->showStatus(u8(" 送信を中止しました（エラー）"));
    }
    m_running = false;
    return outcome;
}

void TransmitEngine::runMessages(const QList<QByteArray>& messages, const QList<QByteArray>& bellIds,
                                 const QList<QByteArray>& numbers, const QList<QByteArray>& names,
                                 bool reverse, TransmitOutcome& outcome) {
    const Tables& tables = m_state.tables;
    const qsizetype recipients = bellIds.size();
    for (qsizetype m = 0; m < messages.size(); ++m)
        for (qsizetype r = 0; r < recipients; ++r) {
            Delivery delivery;
            delivery.message = m;
            delivery.recipient = r;
            outcome.deliveries.append(delivery);
        }

    for (qsizetype m = 0; m < messages.size(); ++m) {
        const QByteArray& message = messages.at(m);
        if (m > 0) {
            m_observer->showStatus(transmittext::waiting());
            WaitWithCountdown(m_waits.nextProcess * 1000);
        }
        for (qsizetype r = 0; r < recipients; ++r) {
            Delivery& delivery = outcome.deliveries[m * recipients + r];
            // A pager type without a table is one line of the not-paged
            // summary, not a box per recipient in the middle of a run.
            const Conversion conversion = ConvertMessageWithCount(tables, bellIds.at(r), message);
            const qsizetype bellRow = FindBellRow(tables.bell, bellIds.at(r));
            const BellTable& bell = tables.bell;
            Recipient recipient;
            recipient.name = names.at(r);
            recipient.number = numbers.at(r);
            recipient.bellName = cell(bell.BellName, bellRow);
            recipient.end = cell(bell.BellEnd, bellRow);
            recipient.password = cell(bell.BellPassWord, bellRow);
            recipient.anoCancel = cell(bell.BellAnoCancel, bellRow) == "1";
            recipient.passService = cell(bell.BellPassService, bellRow) == "1";
            recipient.rusuBell = cell(bell.BellRusuBell, bellRow) == "1";
            recipient.waits = waitsOf(bellIds.at(r));

            const Refusal refusal = whyNotDialled(recipient, conversion);
            if (refusal.refused()) {
                const QString& reason = refusal.text;
                m_observer->showRecipient(recipient.name, recipient.number);
                m_observer->showMessage(message);
                m_observer->showStatus(u8(" %1。送信しません。").arg(reason));
                outcome.notPaged.append({recipient.name, recipient.number, message, reason, refusal.why});
                delivery.state = Delivery::State::NotPaged;
                delivery.reason = reason;
                delivery.why = refusal.why;
                // A stop asked for during the wait before this recipient must
                // not be lost when no later recipient is dialled.
                check();
                continue;
            }

            // A recipient that is not dialled leaves the waits of the last
            // one dialled in force for the wait before the next message.
            m_waits = recipient.waits;
            QList<QByteArray> pieces = piecesOf(conversion.code);
            if (reverse)
                std::reverse(pieces.begin(), pieces.end());
            // Left over from before this recipient: shown, not kept as its own.
            takeAnswers();
            m_delivery = &delivery;
            m_secret = recipient.passService ? recipient.password : QByteArray();
            m_messageDialled = false;
            const std::optional<quint64> heardBefore = heard();
            const auto leave = qScopeGuard([this] {
                m_delivery = nullptr;
                m_secret.clear();
                m_messageDialled = false;
            });
            // A run that ends while digits of this recipient are out there
            // cannot say they did not arrive.
            const auto maybePaged = [this, &delivery] {
                if (!m_messageDialled)
                    return;
                delivery.state = Delivery::State::MaybePaged;
                delivery.why = DeliveryReason::StoppedAfterDial;
                delivery.reason = transmittext::stoppedAfterDial();
            };
            try {
                for (qsizetype j = 0; j < pieces.size(); ++j)
                    call(recipient, message, pieces.at(j), r, j);
            } catch (const RefusedCall& refused) {
                // The modem said the call cannot go through: hang up now, and
                // the page did not go out, whatever pieces went before.
                try {
                    step("ATH0", "ATH0", transmittext::hangingUp(), 1000, true);
                    const QByteArray& end = m_state.settings.EndAtCommand;
                    step(end, end, transmittext::endCommand(), 1000, false);
                } catch (...) {
                    maybePaged();
                    throw;
                }
                const QString reason = transmittext::reasonRefused(refused.answer, refused.line);
                const DeliveryReason why = reasonOfAnswer(refused.answer);
                m_observer->showStatus(u8(" %1。").arg(reason));
                outcome.notPaged.append({recipient.name, recipient.number, message, reason, why});
                delivery.state = Delivery::State::NotPaged;
                delivery.reason = reason;
                delivery.why = why;
                check();
                continue;
            } catch (...) {
                maybePaged();
                throw;
            }

            // Every piece has gone out: whatever happens to the log line, the
            // pager has been called. A modem that never said a word (only
            // possible with the refusal rule off) did not confirm it.
            if (heardBefore && heard() == heardBefore) {
                delivery.state = Delivery::State::Unconfirmed;
                delivery.why = DeliveryReason::Unconfirmed;
                delivery.reason = transmittext::unconfirmed();
            } else {
                delivery.state = Delivery::State::Paged;
            }
            if (m_state.settings.OutTransmission) {
                const Status logged = WriteSendLog(m_state.settings, m_state.programDir, message,
                                                   recipient.number, recipient.name, m_logClock);
                if (!logged) {
                    if (delivery.why == DeliveryReason::None) {
                        delivery.why = DeliveryReason::LogError;
                        delivery.reason =
                            u8("送信ログに記録できませんでした（%1）").arg(logged.error().message);
                    }
                    throw Failed{TransmitOutcome::Failure::SendLog,
                                 u8("%1 (%2) への送信は済みましたが、送信ログに記録できませんでした。\r%3")
                                     .arg(sjis::toUnicode(recipient.name), sjis::toUnicode(recipient.number),
                                          logged.error().message)};
                }
                delivery.logged = true;
            }
        }
    }
}

// Why recipient must not be dialled with code, or an empty text. Everything
// that ends up between "ATDT" and ";" is checked here, before the first
// line of the recipient's first call, so a recipient is never left half
// called because of its own data.
TransmitEngine::Refusal TransmitEngine::whyNotDialled(const Recipient& recipient,
                                                      const Conversion& conversion) const {
    using R = DeliveryReason;
    const QByteArray& code = conversion.code;
    if (const auto fault = dialstring::checkNumber(recipient.number))
        return {fault->reason, R::DialRule};
    if (conversion.failure != ConvertFailure::None)
        return {conversionReason(conversion, sjis::toUnicode(recipient.bellName)), R::Unconvertible};
    if (code == "ERROR")
        return {transmittext::reasonError(), R::Unconvertible};
    if (code.isEmpty())
        return {transmittext::reasonEmpty(), R::EmptyCode};
    // A password kept in its protected form (its key is missing or damaged)
    // must never be dialled as if it were the password.
    if (recipient.passService && secretbox::isProtected(recipient.password))
        return {transmittext::reasonPassword(), R::Password};

    const QString pagerType = sjis::toUnicode(recipient.bellName);
    if (recipient.passService && dialstring::firstBadChar(recipient.password) >= 0)
        return {transmittext::reasonPasswordChars(pagerType), R::DialRule};
    QByteArray digits = code;
    digits.replace('/', QByteArray());
    if (const auto fault = dialstring::checkPart(digits, u8("ポケベル種類「%1」の変換結果").arg(pagerType)))
        return {fault->reason, R::DialRule};
    if (const auto fault =
            dialstring::checkPart(recipient.end, u8("ポケベル種類「%1」の終了文字").arg(pagerType)))
        return {fault->reason, R::DialRule};
    if (m_state.settings.UsesExtension) {
        if (const auto fault = dialstring::checkPart(m_state.settings.ExtensionNumber, u8("外線発信番号")))
            return {fault->reason, R::DialRule};
    }
    return {};
}

TransmitEngine::Waits TransmitEngine::waitsOf(const QByteArray& bellId) const {
    const Tables& tables = m_state.tables;
    const int kind = m_state.settings.UsesWaitKind;
    if (kind != 0 && kind != 1)
        return m_waits;

    const qsizetype bellRow = FindBellRow(tables.bell, bellId);
    const ColumnList* columns[4] = {};
    qsizetype row = -1;
    if (bellRow >= 0 && kind == 0) {
        columns[0] = &tables.bell.BellExtensionWait;
        columns[1] = &tables.bell.BellTelWait;
        columns[2] = &tables.bell.BellMessageWait;
        columns[3] = &tables.bell.BellNextProcessWait;
        row = bellRow;
    } else if (bellRow >= 0) {
        bool isNumber = false;
        const qint64 kindRow = wholeNumber(tables.bell.BellKind.at(bellRow), -1, &isNumber);
        if (isNumber && kindRow >= 0 && kindRow < tables.kind.rowCount()) {
            columns[0] = &tables.kind.KindExtensionWait;
            columns[1] = &tables.kind.KindTelWait;
            columns[2] = &tables.kind.KindMessageWait;
            columns[3] = &tables.kind.KindNextProcessWait;
            row = kindRow;
        }
    }
    const Waits defaults;
    const qint64 fallbacks[4] = {defaults.extension, defaults.tel, defaults.message, defaults.nextProcess};
    qint64 values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = columns[i] ? wholeNumber(cell(*columns[i], row), fallbacks[i]) : fallbacks[i];
    return Waits{values[0], values[1], values[2], values[3]};
}

void TransmitEngine::call(const Recipient& recipient, const QByteArray& message, const QByteArray& piece,
                          qsizetype recipientIndex, qsizetype pieceIndex) {
    const Settings& settings = m_state.settings;
    const bool firstPiece = pieceIndex == 0;

    // A
    m_observer->showRecipient(recipient.name, recipient.number);
    m_observer->showMessage(message);

    // B
    if (!firstPiece) {
        m_observer->showStatus(transmittext::waiting());
        WaitWithCountdown(recipient.waits.nextProcess * 1000);
    }

    // C
    QByteArray start = settings.StartAtCommand;
    if (settings.UsesExtension)
        start += "X3";
    const std::optional<quint64> heardBefore = heard();
    m_watchRefusal = true;
    step(start, start, transmittext::startCommand(), 3000, true);
    if (!m_refusal.isEmpty())
        throw RefusedCall{m_refusal, transmittext::RefusedLine::StartCommand};
    // Not even the echo: there is no modem on this port, and dialling into
    // nothing would report pages that never went out.
    if (settings.StopOnModemRefusal && heardBefore && heard() == heardBefore)
        throw Failed{TransmitOutcome::Failure::SilentModem, transmittext::silentModem(m_port.DeviceName())};

    // D
    if (settings.UsesExtension) {
        const QByteArray line = "ATS8=" + QByteArray::number(recipient.waits.extension);
        step(line, line, transmittext::extensionWait(), 1000, true);
    }

    // E
    QByteArray dial = settings.UsesCommLine == 1 ? QByteArrayLiteral("ATDP") : QByteArrayLiteral("ATDT");
    if (settings.UsesExtension)
        dial += settings.ExtensionNumber + ",";
    dial += recipient.number;
    dial += settings.SendINS64WaitCommand ? QByteArrayLiteral("#;") : QByteArrayLiteral(";");
    m_watchRefusal = true;
    step(dial, dial, transmittext::numberDial(), recipient.waits.tel * 1000, true);
    if (!m_refusal.isEmpty())
        throw RefusedCall{m_refusal, transmittext::RefusedLine::NumberDial};

    // F
    step("ATS8=1", "ATS8=1", transmittext::waitSetting(), 1000, true);

    // G: the prefixes, each put in front of what is there already. The line
    // shown carries the password masked, built alongside so that digits of the
    // code that happen to equal the password stay visible.
    QByteArray digits = piece;
    QByteArray shownDigits = piece;
    if (recipient.rusuBell) {
        digits.prepend("1,");
        shownDigits.prepend("1,");
    }
    if (recipient.passService) {
        digits.prepend(recipient.password + ",");
        shownDigits.prepend(masked(recipient.password) + ",");
    }
    if (recipient.anoCancel) {
        digits.prepend("*,");
        shownDigits.prepend("*,");
    }

    // H: the message is always tone-dialled.
    const QByteArray& end = recipient.end;
    // Once this line is out, the digits may be on their way to the pager:
    // the caller may want that on record first.
    if (m_beforeMessageDial && !m_beforeMessageDial(recipientIndex, pieceIndex)) {
        m_shared.CancelRequested = true;
        write(QByteArrayLiteral("ATH0\r"));
        throw Stopped{};
    }
    m_watchRefusal = true;
    step("ATDT" + digits + "," + end + ";", "ATDT" + shownDigits + "," + end + ";",
         transmittext::messageDial(), recipient.waits.message * 1000, true, &m_messageDialled);
    if (!m_refusal.isEmpty())
        throw RefusedCall{m_refusal, transmittext::RefusedLine::MessageDial};

    // I
    step("ATH0", "ATH0", transmittext::hangingUp(), 1000, true);

    // J
    step(settings.EndAtCommand, settings.EndAtCommand, transmittext::endCommand(), 1000, false);
}

void TransmitEngine::step(const QByteArray& line, const QByteArray& shown, const QString& status,
                          qint64 pauseMs, bool check, bool* written) {
    // What came before this line answers the one before it.
    const bool watch = m_watchRefusal && m_state.settings.StopOnModemRefusal;
    m_watchRefusal = false;
    takeAnswers();
    m_refusal.clear();
    m_watchRefusal = watch;
    const auto unwatch = qScopeGuard([this] { m_watchRefusal = false; });
    write(line + '\r');
    if (written)
        *written = true;
    m_observer->showAtCommand(shown);
    m_observer->showStatus(status);
    // A pause that ends at a check also ends when the port is lost; the end
    // command's does not, as a stop there does not undo the page either.
    m_checkLine = check;
    const auto uncheck = qScopeGuard([this] { m_checkLine = true; });
    WaitWithCountdown(pauseMs);
    if (check)
        this->check();
}

void TransmitEngine::write(const QByteArray& bytes) {
    const Status written = m_port.WriteText(bytes);
    if (!written)
        throw Failed{TransmitOutcome::Failure::Port, written.error().message};
}

void TransmitEngine::takeAnswers() {
    for (QByteArray answer : m_port.TakeAnswers()) {
        // An echo that was not recognised as one would show the password.
        if (!m_secret.isEmpty())
            answer.replace(m_secret, masked(m_secret));
        m_observer->showAnswer(answer);
        if (m_delivery)
            m_delivery->answers.append(answer);
        if (m_watchRefusal && m_refusal.isEmpty() && isRefusal(answer))
            m_refusal = answer;
    }
}

std::optional<quint64> TransmitEngine::heard() {
    return m_port.BytesHeard();
}

void TransmitEngine::check() {
    if (m_shared.CancelRequested)
        throw Stopped{};
}

void TransmitEngine::WaitWithCountdown(qint64 ms) {
    m_shared.WaitDeadline = m_clock.tickCount() + ms;
    qint64 shown = ms / 1000;
    // A wait of ms milliseconds ends when the tick count reaches its
    // deadline, so a wait of 0 does not sleep at all.
    while (!m_shared.CancelRequested) {
        // Sleep until the countdown would change or the wait would end; a
        // button wakes the clock earlier. While shown > 0, the whole seconds
        // left fall below shown once fewer than shown * 1000 ms are left.
        const qint64 deadline = m_shared.WaitDeadline;
        m_clock.sleepUntil(shown > 0 ? deadline - shown * 1000 + 1 : deadline);

        const qint64 left = (m_shared.WaitDeadline - m_clock.tickCount()) / 1000;
        if (m_shared.CancelRequested)
            break;
        takeAnswers();
        if (!m_refusal.isEmpty())
            return; // the call ends at once: no reason to sit out the pause
        // An unplugged modem is told within a second, not at the next line.
        if (m_checkLine) {
            if (const Status line = m_port.CheckLine(); !line)
                throw Failed{TransmitOutcome::Failure::Port, line.error().message};
        }
        if (left != shown) {
            m_observer->showRemainSeconds(left);
            shown = left;
        }
        if (m_clock.tickCount() >= m_shared.WaitDeadline)
            break;
    }
    if (m_shared.CancelRequested)
        write(QByteArrayLiteral("ATH0\r"));
}

QString notPagedText(const QList<NotPaged>& notPaged) {
    QStringList lines;
    for (const NotPaged& entry : notPaged)
        lines.append(u8("%1 (%2)「%3」: %4")
                         .arg(sjis::toUnicode(entry.name), sjis::toUnicode(entry.number),
                              sjis::toUnicode(entry.message), entry.reason));
    return lines.join(QLatin1Char('\r'));
}
