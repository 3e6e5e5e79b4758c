// Built into the desktop program for the signal tests: once the program's
// start-up has opened the normal-call window (the settings say so), it
// chooses the first user and the first message and presses "呼出し", once,
// as a user at the keyboard would. Everything else is the program itself.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace {

QWidget* normalCallWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("TfrmNormalCall") && widget->isVisible())
            return widget;
    return nullptr;
}

void startDriver() {
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        QWidget* window = normalCallWindow();
        if (!window)
            return;
        auto* users = window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        auto* messages = window->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
        auto* call = window->findChild<QAbstractButton*>(QStringLiteral("CallBtn"));
        if (!users || !messages || !call)
            qFatal("the normal-call window has changed");
        poll->stop();
        users->setCurrentIndex(0);
        messages->setCurrentIndex(0);
        // The call runs inside the click; the poll is done by then.
        call->click();
        poll->deleteLater();
    });
    poll->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
