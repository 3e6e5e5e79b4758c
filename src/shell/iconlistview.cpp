/*
 * Lays out an icon list on a grid, turns its input into signals and draws the SVG pictures it
 * shows. The grid cell is the unit of every size: setGridForCaptions() has to run before
 * sizeForItems() or setVisibleItems(), which multiply it. The mouse handlers let QListWidget act
 * first and then signal, while the keyboard paths go through selectCurrent() before they signal.
 * loadImageList() registers the compiled-in resources, then renders each picture with
 * iconFromSvg().
 */
#include "shell/iconlistview.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QSvgRenderer>

#include <algorithm>

namespace {

// Shared by the delegate and setGridForCaptions(), which must agree: a cell without this height
// would leave the lowered item too little room.
constexpr int kTopMargin = 8;

// Items sit at the top edge of their grid cells: each item is drawn a little
// lower, so the first row does not touch the frame.
class PaddedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, kTopMargin);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Only the top edge of the copy moves, so the item stays inside its cell; sizeHint() has
        // added the same height to make up for it.
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(0, kTopMargin, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
};

} // namespace

TIconListView::TIconListView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setWordWrap(false);
    setIconSize(QSize(32, 32));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not own its delegate; the parent given here is what deletes it.
    setItemDelegate(new PaddedDelegate(this));
}

int TIconListView::selectedRow() const {
    const QList<QListWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : row(items.first());
}

// Measured with the current font, so a font change needs a new call. The width starts from the
// picture's, which covers an empty caption list. A widest caption of 70 pixels in a font 15 high
// gives cells of 94 by 77 (32 + 15 + 8 + 22).
void TIconListView::setGridForCaptions(const QStringList& captions) {
    const QFontMetrics metrics(font());
    int width = iconSize().width();
    for (const QString& caption : captions)
        width = std::max(width, metrics.horizontalAdvance(caption));
    setSpacing(0);
    setGridSize(QSize(width + 24, iconSize().height() + metrics.height() + kTopMargin + 22));
}

QSize TIconListView::sizeForItems(int columns, int rows) const {
    const int frame = 2 * frameWidth();
    // The icon layout keeps room for a vertical scroll bar even when none is shown.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QSize(columns * gridSize().width() + frame + scrollBar + 4,
                 rows * gridSize().height() + frame + 8);
}

// The size is worked out once and kept; after a change of the grid this has to be called again.
void TIconListView::setVisibleItems(int columns, int rows) {
    m_preferredSize = sizeForItems(columns, rows);
    setMinimumSize(m_preferredSize);
    updateGeometry();
}

QSize TIconListView::sizeHint() const {
    return m_preferredSize.isValid() ? m_preferredSize : QListWidget::sizeHint();
}

void TIconListView::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    Q_EMIT mouseDown(event->button(), event->globalPosition().toPoint());
}

void TIconListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT dblClick();
}

void TIconListView::keyPressEvent(QKeyEvent* event) {
    // Enter and Return open with any modifier, which matters for the keypad's Enter because it
    // carries one of its own. Space and F10 are matched exactly, so Ctrl+Space stays with the
    // list.
    const int key = event->key();
    const bool open = key == Qt::Key_Return || key == Qt::Key_Enter ||
                      (key == Qt::Key_Space && event->modifiers() == Qt::NoModifier);
    const bool menu = key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!open && !menu) {
        QListWidget::keyPressEvent(event);
        return;
    }
    // Taken here either way: Enter would otherwise go on to a dialog's
    // default button.
    event->accept();
    if (!selectCurrent())
        return;
    if (open)
        Q_EMIT openRequested();
    else
        Q_EMIT menuRequested(currentItemCentre());
}

void TIconListView::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse's menu comes with the press (mouseDown); this is the
    // platform's own keyboard request, where there is one.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        QListWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    if (selectCurrent())
        Q_EMIT menuRequested(currentItemCentre());
}

bool TIconListView::selectCurrent() {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return false;
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    return true;
}

QPoint TIconListView::currentItemCentre() const {
    // visualRect() is in viewport coordinates; mapping from the list itself would be off by its
    // frame.
    return viewport()->mapToGlobal(visualRect(currentIndex()).center());
}

QString imagePath(int index) {
    return QStringLiteral(":/icons/icon%1.svg").arg(index, 2, 10, QLatin1Char('0'));
}

QIcon iconFromSvg(const QString& path) {
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (const int side : {32, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // Painting must have ended before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QList<QIcon> loadImageList() {
    initIconResources();
    QList<QIcon> images;
    images.reserve(kImageCount);
    // A null icon is appended too, so an index in the list stays equal to the picture number.
    for (int i = 0; i < kImageCount; ++i)
        images.append(iconFromSvg(imagePath(i)));
    return images;
}

// Resource initialisers live in the global namespace.
void initIconResources() {
    // Resources in a static library are not registered by themselves; without this call the
    // ":/icons" paths may not exist.
    Q_INIT_RESOURCE(icons);
}
