#include "widgets/outcomeboxes.h"

#include "modem/comm.h"
#include "widgets/messagebox.h"

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

struct Box {
    BoxKind kind;
    QString text;
};

QList<Box> transmitBoxes(const TransmitOutcome& outcome) {
    QList<Box> boxes;
    switch (outcome.failure) {
    case TransmitOutcome::Failure::None:
        break;
    case TransmitOutcome::Failure::Busy:
        // Nothing was written: the run that is going on is the one to watch.
        return {{BoxKind::Warning, outcome.error}};
    case TransmitOutcome::Failure::Port:
    case TransmitOutcome::Failure::SendLog:
    case TransmitOutcome::Failure::Input:
    case TransmitOutcome::Failure::SilentModem:
        boxes.append({BoxKind::Error, outcome.error});
        break;
    }
    if (outcome.finished && !outcome.notPaged.isEmpty())
        boxes.append({BoxKind::Warning,
                      u8("次の呼出し先には送信しませんでした。\r\r") + notPagedText(outcome.notPaged)});
    return boxes;
}

} // namespace

void ShowConversionBox(ConvertFailure failure) {
    // The blanks that open each second line are part of the texts.
    if (failure == ConvertFailure::NoConversionTable)
        ShowMessage(
            BoxKind::Error,
            u8("選択されたポケベルまたは、ユーザ使用のポケベルには変換対応表が選択されていません。\r\r"
               "                  ｢ポケベル設定｣で変換対応表の設定を下さい。"));
    else if (failure == ConvertFailure::NoFixedPhraseTable)
        ShowMessage(BoxKind::Error,
                    u8("選択されたポケベルまたは、ユーザ使用のポケベルには定型文が選択されていません。\r\r"
                       "                 ｢ポケベル設定｣で定型文の設定を下さい。"));
}

void ShowMissingFileBox(const Error& missing) {
    ShowMessage(BoxKind::Error, missing.message);
}

void ShowPasswordWarningBox(const QString& warning) {
    if (!warning.isEmpty())
        ShowMessage(BoxKind::Warning, warning);
}

void ShowReloadBoxes(const ReloadOutcome& outcome) {
    for (const Error& missing : outcome.missing)
        ShowMissingFileBox(missing);
    ShowPasswordWarningBox(outcome.passwordWarning);
}

void ShowTransmitOutcome(const TransmitOutcome& outcome) {
    for (const Box& box : transmitBoxes(outcome))
        ShowMessage(box.kind, box.text);
}

QStringList transmitOutcomeTexts(const TransmitOutcome& outcome) {
    QStringList texts;
    for (const Box& box : transmitBoxes(outcome))
        texts.append(box.text);
    return texts;
}

void ShowPortError(const Error& error) {
    ShowMessage(BoxKind::Error, error.message);
}

void showPortErrorsOf(TComm& comm) {
    // The port as the context: the signal comes from the watch thread, and
    // the box is shown from the port's own thread, the user interface's.
    QObject::connect(&comm, &TComm::errorOccurred, &comm, [](const QString& message) {
        ShowPortError(Error{Error::Kind::Io, message});
    });
}
