#include "widgets/windowbasics.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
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

namespace {

// What a screen reader reads of a captioned panel: its text without the
// padding some panels show before a value. Qt sends the change event even
// for an unchanged description, so an unchanged value is not announced
// again.
void describePanel(QLabel* panel) {
    const QString spoken = panel->text().trimmed();
    if (panel->accessibleDescription() != spoken)
        panel->setAccessibleDescription(spoken);
}

// Lives as the panel's child. A hidden panel is not read, so its value is
// described when it is shown instead of announced at each change: a clock
// in a hidden window would put an event on the accessibility bus every
// second.
class PanelDescriber : public QObject {
public:
    explicit PanelDescriber(QLabel* panel) : QObject(panel), m_panel(panel) {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_panel && event->type() == QEvent::Show)
            describePanel(m_panel);
        return false;
    }

private:
    QLabel* m_panel;
};

} // namespace

void setPanelValue(QLabel* panel, const QString& value) {
    panel->setText(value);
    if (panel->accessibleName().isEmpty())
        return;
    if (!panel->findChild<PanelDescriber*>(QString(), Qt::FindDirectChildrenOnly))
        new PanelDescriber(panel);
    if (panel->isVisible())
        describePanel(panel);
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
