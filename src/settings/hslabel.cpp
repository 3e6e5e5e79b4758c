/*
 * Draws the caption twice, the shadow first and the text over it, and leaves the painting to
 * QLabel when the shadow is off or there is no text.
 */
#include "settings/hslabel.h"

#include <QPainter>

THSLabel::THSLabel(QWidget* parent) : QLabel(parent) {}

void THSLabel::setShadow(bool on) {
    m_shadow = on;
    // The shadow adds 2 pixels to both size hints, so the layout has to ask again.
    updateGeometry();
    update();
}

void THSLabel::setShadowColor(const QColor& color) {
    m_shadowColor = color;
    update();
}

void THSLabel::setShadowdown(bool down) {
    m_shadowDown = down;
    update();
}

// The shadow reaches one pixel past the caption: room for it, so it is never
// cut at the label's edge.
QSize THSLabel::sizeHint() const {
    return QLabel::sizeHint() + (m_shadow ? QSize(2, 2) : QSize());
}

QSize THSLabel::minimumSizeHint() const {
    return QLabel::minimumSizeHint() + (m_shadow ? QSize(2, 2) : QSize());
}

void THSLabel::paintEvent(QPaintEvent* event) {
    if (!m_shadow || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    // One pixel stays free on each side: contents 100 wide span 0 to 99, the text 1 to 98, the
    // shadow 2 to 99 or 0 to 97.
    const QRect area = contentsRect().adjusted(1, 1, -1, -1);
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QPoint offset = m_shadowDown ? QPoint(1, 1) : QPoint(-1, -1);
    painter.setPen(m_shadowColor);
    painter.drawText(area.translated(offset), flags, text());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, flags, text());
}
