#pragma once

// The size, place and opening rules every window of the program follows,
// the progress window included, and the font AT commands are shown in.
// Windows reach them through widgets/dialogs.h, so there is one rule for all.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

// Top-left corner that centres a frame of size frame in area (a frame larger
// than the area sticks out evenly on both sides).
QPoint centredIn(const QRect& area, QSize frame);

// Centres the window on the available area of its parent's screen, or of the
// primary screen for a window without a parent. The frame the window
// manager adds counts once the window has been shown, so windows call this
// from their showEvent as well.
void centreOnScreen(QWidget* window);

// Fixes a dialog's size to what its layout asks for and centres it. Call it
// once the controls are in place; a control that comes and goes keeps its
// room with QSizePolicy::setRetainSizeWhenHidden.
void fixSizeAndCentre(QWidget* dialog);

// Shows value in panel, a label that shows a value beside its caption: a
// status, a count, a converted code, an AT command. The caption stays the
// panel's accessible name, so a screen reader still finds the panel by it;
// the value becomes its accessible description, so the reader reads both,
// and a new value is announced (a description-changed event); a hidden
// panel takes its value when it is shown. A panel without a caption is
// named by its text, which Qt announces itself. Every text of a captioned
// panel goes through here: QLabel::setText alone leaves the reader on the
// value before.
void setPanelValue(QLabel* panel, const QString& value);

// Runs initialise each time window is opened, i.e. shown while it was hidden
// (show(), open(), exec()), before it appears on the screen. Never when it
// is merely activated again: a window manager activates a dialog each time a
// box it showed closes, and re-initialising then would throw away what the
// user was editing. Coming back from minimised is no opening either.
void onEachOpening(QWidget* window, std::function<void()> initialise);

// The font AT commands and modem lines are shown in. The program's Japanese
// fonts draw U+005C as a yen sign, so "\N2\J0" would read "¥N2¥J0": a
// Latin fixed-pitch family comes first ("DejaVu Sans Mono", then "Liberation
// Mono", "Noto Sans Mono", the system's monospace font), at the application
// font's size.
QFont commandFont();
