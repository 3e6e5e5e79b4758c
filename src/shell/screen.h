#pragma once

#include <QPoint>
#include <QSize>

// Top-left corner that centres a window on the screen: (screen - window) / 2
// on each axis, the division truncating toward zero (a window larger than
// the screen gets a negative corner).
QPoint centredTopLeft(QSize screen, QSize window);

// Size of the primary screen (the whole screen, task bar included).
QSize screenSize();
