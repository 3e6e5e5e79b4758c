#pragma once

// Small helpers every window uses: a fixed size and a centred place, one
// re-initialisation per opening, the
// fixed-pitch font of the lists, the open-file dialog behind a seam tests
// answer, and filling lists from a table column or a history.
//
// Lists and combo boxes show Shift-JIS working data through sjis::toUnicode.
// Each item filled from a table column carries its row in kRowRole, so a
// window finds the row behind an item without counting a placeholder line
// in or out. Filling never emits a change signal and leaves nothing chosen:
// the windows' "chosen" handlers only run for the user's choices.

#include "widgets/windowbasics.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class ColumnList;
class QComboBox;
class QListWidget;
class QWidget;

// ---- size, place and opening ---------------------------------------------

// centredIn, centreOnScreen, fixSizeAndCentre, onEachOpening and
// commandFont (the Latin fixed-pitch font of AT commands, which draws a
// backslash where the Japanese fonts draw a yen sign) come from
// widgets/windowbasics.h, included here: the progress window keeps the
// same rule.

// ---- fixed-pitch font ----------------------------------------------------

// "ＭＳ ゴシック", then "IPAGothic", "Noto Sans Mono CJK JP" and the system's
// monospace font: one column per half-width character, two per full-width
// one. pointSize <= 0 keeps the application font's size.
QFont fixedPitchFont(int pointSize = 0);

// ---- value panels -----------------------------------------------------------

// setPanelValue, from widgets/windowbasics.h as well: the one way a window
// shows a status, count or code in a captioned panel, so a screen reader
// reads the value and hears it change.

// ---- open-file dialog -------------------------------------------------------

struct OpenFileRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString directory;
    QString filter;    // "ﾌﾟﾛｸﾞﾗﾑ (*.exe);;すべて (*)"
    bool save = false; // asks for a file to write (AskSaveFileName)
};

// The chosen file, or an empty text when the user cancelled.
using FileDialogPresenter = std::function<QString(const OpenFileRequest&)>;

// Asks for a file to open. Without a presenter installed:
// QFileDialog::getOpenFileName.
QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter);

// Asks for a file to write, through the same presenter (request.save is
// true). Without one: QFileDialog::getSaveFileName, which asks before a file
// is replaced.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter);

// Installs a presenter and returns the previous one (empty: the real dialog).
FileDialogPresenter setFileDialogPresenter(FileDialogPresenter presenter);

// ---- list fills -------------------------------------------------------------

// Item data role of the table row behind an item; -1 for a placeholder line.
inline constexpr int kRowRole = Qt::UserRole;
// Item data role of a history entry's own bytes.
inline constexpr int kBytesRole = Qt::UserRole + 1;

// Replaces the items with the column's cells in row order, after the
// placeholder line (e.g. "【新規登録】") when one is given.
void fillList(QListWidget* list, const ColumnList& column, const QString& placeholder = {});
void fillCombo(QComboBox* combo, const ColumnList& column, const QString& placeholder = {});

// Replaces an editable combo box's items with the non-empty history entries,
// entry 0 (the newest) first; each keeps its bytes in kBytesRole. The text
// being edited stays as it is.
void fillHistory(QComboBox* combo, const QList<QByteArray>& history);
void fillHistory(QComboBox* combo, const std::array<QByteArray, 10>& history);

// The table row behind the chosen item; -1 when nothing or the placeholder
// is chosen.
int chosenRow(const QComboBox* combo);
int chosenRow(const QListWidget* list);
