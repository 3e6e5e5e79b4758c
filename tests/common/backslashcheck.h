#pragma once

// Whether a font shows U+005C as a backslash. Japanese fonts draw a yen sign
// at that code; the glyph differs from one font to the next, so what is
// checked is its shape: a backslash's stroke runs from the top left down to
// the bottom right, while a yen sign stands upright about its middle.

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

inline bool drawsBackslash(const QFont& font) {
    QFont big = font;
    big.setPixelSize(64);
    QImage image(128, 128, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(big);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("\\"));
    painter.end();

    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] < 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    if (top < 0 || bottom - top < 8)
        return false;
    // The ink's horizontal centre in the upper and in the lower third.
    const auto centre = [&](int from, int to) {
        double sum = 0, weight = 0;
        for (int y = from; y < to; ++y) {
            const uchar* row = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                const double ink = 255 - row[x];
                sum += ink * x;
                weight += ink;
            }
        }
        return weight > 0 ? sum / weight : 0.0;
    };
    const int third = (bottom - top + 1) / 3;
    const double upper = centre(top, top + third);
    const double lower = centre(bottom + 1 - third, bottom + 1);
    return lower - upper > (bottom - top) / 6.0;
}

// The program's Japanese font as the application font while it lives, the
// one that draws its yen sign at U+005C; drawsYenSign() is false where no
// such font is installed (the test then has nothing to show).
class JapaneseUiFont {
public:
    JapaneseUiFont() : m_before(QApplication::font()) {
        QApplication::setFont(QFont(QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")}));
    }
    ~JapaneseUiFont() { QApplication::setFont(m_before); }
    JapaneseUiFont(const JapaneseUiFont&) = delete;
    JapaneseUiFont& operator=(const JapaneseUiFont&) = delete;
    bool drawsYenSign() const { return !drawsBackslash(QApplication::font()); }

private:
    QFont m_before;
};
