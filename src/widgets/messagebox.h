#pragma once

// Every message box of the program goes through ShowMessage, and only the
// window layer calls it: the libraries below (store, convert, modem, queue)
// return what happened and the windows decide what to show, mostly through
// widgets/outcomeboxes.h. The presenter that really shows a box (with the
// question beep first) is installed by the program's entry; tests install
// one that records the boxes and answers them, so no test ever waits on a
// modal box. Without a presenter the box is written to standard error and
// answered OK.

#include <QString>

#include <functional>

enum class BoxKind { Warning, Error, Information, Confirmation };
enum class BoxButtons { Ok, OkCancel };
enum class BoxAnswer { Ok, Cancel };

// "警告", "ｴﾗｰ", "情報", "確認".
QString boxCaption(BoxKind kind);

// kind, text (a "\r" in it is a line break), buttons -> the user's answer.
using BoxPresenter = std::function<BoxAnswer(BoxKind, const QString&, BoxButtons)>;

BoxAnswer ShowMessage(BoxKind kind, const QString& text, BoxButtons buttons = BoxButtons::Ok);

// Installs a presenter and returns the previous one.
BoxPresenter setBoxPresenter(BoxPresenter presenter);
