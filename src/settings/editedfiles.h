#pragma once

// The data files a settings editor edits in place: reloaded at each opening
// and by Cancel, written by OK (see datasets.h). The editors differ only in
// their files and their name in the messages.

#include "store/datasets.h"

#include <QList>
#include <QString>

class QDialog;
struct AppState;

// Reloads files into the tables of state. A file that cannot be read is
// shown with what it means for the window (whenUnreadable); returns whether
// every file could be read.
bool reloadEditedFiles(AppState& state, const QList<DataFile>& files, const QString& whenUnreadable);
// Writes files from the tables; a failure is shown and false returned, so the
// window stays open with everything the user entered.
bool saveEditedFiles(const AppState& state, const QList<DataFile>& files);
// The texts for whenUnreadable, at opening and after Cancel, naming the
// window ("ポケベル設定").
QString unreadableAtOpening(const QString& windowName);
QString unreadableAfterCancel(const QString& windowName);
// Closes dialog once its opening has finished, without a second reload: a
// window whose files cannot be read never opens over empty tables.
void closeOnceOpened(QDialog* dialog);
