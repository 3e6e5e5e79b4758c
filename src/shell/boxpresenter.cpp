/*
 * Turns a request for a box into a modal QMessageBox, and the button pressed back into a
 * BoxAnswer. Once installWidgetBoxPresenter() has registered presentMessageBox, that function
 * beeps, builds the box over the active window, waits in exec() and has answerOf read the result.
 * Building and reading meet only in the button roles: buildMessageBox gives "OK" the accept role,
 * and answerOf looks for that role, not for a label.
 */
#include "shell/boxpresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

QMessageBox::Icon iconOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Warning:
        return QMessageBox::Warning;
    case BoxKind::Error:
        return QMessageBox::Critical;
    case BoxKind::Information:
        return QMessageBox::Information;
    case BoxKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Asked before the new box is shown, so the box itself can't count. Hidden windows with the flag
// are passed over.
bool anyStayOnTopWindowVisible() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
}

} // namespace

std::unique_ptr<QMessageBox> buildMessageBox(BoxKind kind, const QString& text, BoxButtons buttons,
                                             QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(iconOf(kind));
    box->setWindowTitle(boxCaption(kind));
    // Messages quote file names and user data; never let them be read as markup.
    box->setTextFormat(Qt::PlainText);
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box->setText(shown);

    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    box->setDefaultButton(ok);
    if (buttons == BoxButtons::OkCancel) {
        QPushButton* cancel = box->addButton(QString::fromUtf8("ｷｬﾝｾﾙ"), QMessageBox::RejectRole);
        cancel->setObjectName(QStringLiteral("CancelButton"));
        box->setEscapeButton(cancel);
    } else {
        box->setEscapeButton(ok);
    }
    return box;
}

BoxAnswer answerOf(const QMessageBox& box, BoxButtons buttons) {
    if (buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    // Null as long as no button has been pressed, which then counts as Cancel. The cast is needed
    // because buttonRole() takes a non-const pointer; nothing is changed through it.
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked && box.buttonRole(const_cast<QAbstractButton*>(clicked)) == QMessageBox::AcceptRole)
        return BoxAnswer::Ok;
    return BoxAnswer::Cancel;
}

BoxAnswer presentMessageBox(BoxKind kind, const QString& text, BoxButtons buttons) {
    QApplication::beep();
    std::unique_ptr<QMessageBox> box = buildMessageBox(kind, text, buttons, QApplication::activeWindow());
    // A box raised while the always-on-top splash is up must not end up behind it.
    if (anyStayOnTopWindowVisible())
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The window flag has to be settled before this, since changing it on a visible window hides
    // that window.
    box->exec();
    return answerOf(*box, buttons);
}

void installWidgetBoxPresenter() {
    setBoxPresenter(&presentMessageBox);
}
