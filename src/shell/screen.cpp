#include "shell/screen.h"

#include <QGuiApplication>
#include <QScreen>

QPoint centredTopLeft(QSize screen, QSize window) {
    // int division in C++ truncates toward zero, as the formula asks.
    return {(screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2};
}

QSize screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}
