#pragma once

// A label that can draw its caption with a one-pixel shadow: first in
// ShadowColor, one pixel below and to the right (Shadowdown on) or above and
// to the left (off), then in the font colour at its own place. The login
// dialog's banner uses it with both on.

#include <QColor>
#include <QLabel>

class THSLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool Shadow READ shadow WRITE setShadow)
    Q_PROPERTY(QColor ShadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(bool Shadowdown READ shadowDown WRITE setShadowdown)
public:
    explicit THSLabel(QWidget* parent = nullptr);

    bool shadow() const { return m_shadow; }
    void setShadow(bool on);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);
    bool shadowDown() const { return m_shadowDown; }
    void setShadowdown(bool down);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_shadow = false;
    QColor m_shadowColor = Qt::white;
    bool m_shadowDown = true;
};
