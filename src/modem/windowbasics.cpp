#include "modem/windowbasics.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QObject>
#include <QScreen>
#include <QWidget>

namespace {

QScreen* screenFor(const QWidget* window) {
    if (const QWidget* parent = window->parentWidget()) {
        if (QScreen* screen = parent->window()->screen())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

// Lives as the window's child, so it goes with the window.
class OpeningFilter : public QObject {
public:
    OpeningFilter(QWidget* window, std::function<void()> initialise)
        : QObject(window), m_window(window), m_initialise(std::move(initialise)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // show() sends its Show event itself before the window is mapped; the
        // window system's Show events (de-iconified, say) are spontaneous.
        if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous())
            m_initialise();
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_initialise;
};

} // namespace

QPoint centredIn(const QRect& area, QSize frame) {
    // Integer division truncates toward zero, so a frame one pixel narrower
    // than the area sits on the left rather than wandering with rounding.
    return {area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2};
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = screenFor(window);
    if (!screen)
        return;
    // For a window, pos() and move() include the frame the window manager
    // adds (none until it has been shown).
    window->move(centredIn(screen->availableGeometry(), window->frameGeometry().size()));
}

void fixSizeAndCentre(QWidget* dialog) {
    if (QLayout* layout = dialog->layout())
        layout->activate();
    dialog->setFixedSize(dialog->sizeHint());
    centreOnScreen(dialog);
}

void onEachOpening(QWidget* window, std::function<void()> initialise) {
    new OpeningFilter(window, std::move(initialise));
}

QFont commandFont() {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}
