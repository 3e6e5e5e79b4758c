/*
 * Moves a settings editor's files between disk and the tables in state, and turns each failure
 * into a message box plus a false return, so callers need only decide whether to go on. The
 * helpers beside it build the message texts and close a dialog that could not load.
 */
#include "settings/editedfiles.h"

#include "store/appstate.h"
#include "widgets/messagebox.h"
#include "widgets/outcomeboxes.h"

#include <QDialog>
#include <QMetaObject>

bool reloadEditedFiles(AppState& state, const QList<DataFile>& files, const QString& whenUnreadable) {
    const ReloadOutcome loaded = reloadDataFiles(state.tables, state.programDir, files);
    ShowReloadBoxes(loaded);
    if (!loaded.ok())
        ShowMessage(BoxKind::Error, loaded.status.error().message + QStringLiteral("\r") + whenUnreadable);
    return loaded.ok();
}

bool saveEditedFiles(const AppState& state, const QList<DataFile>& files) {
    const Status saved = saveDataFiles(state.tables, state.programDir, files);
    if (!saved)
        ShowMessage(BoxKind::Error, saved.error().message);
    return saved.ok();
}

QString unreadableAtOpening(const QString& windowName) {
    return QString::fromUtf8("データファイルを読み込めないため、%1は開けません。").arg(windowName);
}

QString unreadableAfterCancel(const QString& windowName) {
    return QString::fromUtf8(
               "データファイルを読み込み直せませんでした。ファイルを確かめてから、%1を開き直してください。")
        .arg(windowName);
}

void closeOnceOpened(QDialog* dialog) {
    // Queued, so done() runs only when control is back in the event loop; called directly while
    // the dialog is still being opened, it would be overridden by the showing that follows. With
    // dialog as the context object, the call is dropped if the dialog is destroyed first.
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
}
