#pragma once

// The widget side of ShowMessage: the question beep, then a modal
// QMessageBox of the box's kind with its caption and buttons.

#include "widgets/messagebox.h"

#include <memory>

class QMessageBox;
class QWidget;

// The box as it will be shown, not yet executed: icon of the kind, caption
// from boxCaption(), "OK" alone or "OK" and "ｷｬﾝｾﾙ", a "\r" in the text
// turned into a line break. Escape and closing the window press "ｷｬﾝｾﾙ" when
// there is one, "OK" otherwise.
std::unique_ptr<QMessageBox> buildMessageBox(BoxKind kind, const QString& text, BoxButtons buttons,
                                             QWidget* parent = nullptr);

// The answer a finished box stands for: OK only when "OK" was pressed;
// anything else (Cancel, Escape, closing the window) is Cancel on an OK/Cancel
// box. An OK-only box always answers OK.
BoxAnswer answerOf(const QMessageBox& box, BoxButtons buttons);

// Beeps, shows the box modally over the active window and returns the answer.
BoxAnswer presentMessageBox(BoxKind kind, const QString& text, BoxButtons buttons);

// Makes presentMessageBox the presenter of every box of the program.
void installWidgetBoxPresenter();
