#include "widgets/outcomeboxes.h"

#include "store/messagebox.h"

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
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
