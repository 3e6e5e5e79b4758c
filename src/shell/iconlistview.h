#pragma once

// The large-icon lists of the launcher and of the icon choice dialog, and
// the pictures they show.
//
// TIconListView is a QListWidget in icon mode (captions not editable, items
// arranged automatically, captions not wrapped, 32 by 32 pictures, one item
// selected at most) that reports mouse presses after the list has applied
// its own selection rules, so a handler sees the item the press selected.
// The keyboard reaches what the mouse does: Enter, Return and Space on the
// current item ask for it to be opened, the Menu key and Shift+F10 for its
// popup menu; either first selects the current item, so the handlers see
// that one as the selected item.

#include <QIcon>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QString>

class TIconListView : public QListWidget {
    Q_OBJECT
public:
    explicit TIconListView(QWidget* parent = nullptr);

    // The row of the selected item, or -1.
    int selectedRow() const;

    // Makes every cell wide enough for the widest of captions under a picture.
    void setGridForCaptions(const QStringList& captions);
    // The size that shows columns x rows cells without scrolling.
    QSize sizeForItems(int columns, int rows) const;
    // Makes the list at least that size, and of that size by preference.
    void setVisibleItems(int columns, int rows);

    QSize sizeHint() const override;

Q_SIGNALS:
    // A button was pressed in the list (after the list's own handling).
    void mouseDown(Qt::MouseButton button, const QPoint& globalPos);
    // The list was double-clicked with the left button, on an item or not.
    void dblClick();
    // Enter, Return or Space with a current item.
    void openRequested();
    // The Menu key, Shift+F10 or the platform's keyboard menu request with a
    // current item; globalPos is the middle of that item.
    void menuRequested(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Selects the current item; false when there is none.
    bool selectCurrent();
    QPoint currentItemCentre() const;

    QSize m_preferredSize;
};

// Number of pictures in the launcher's image list.
inline constexpr int kImageCount = 19;

// The resource path of picture n of the image list (":/icons/icon07.svg").
QString imagePath(int index);

// An icon drawn from an SVG file at 32 by 32 (and at twice that for dense
// screens). A file that does not exist, or does not draw, gives a null icon.
QIcon iconFromSvg(const QString& path);

// The 19 pictures of the image list, in order. Pictures whose files are
// missing are null icons: a list item then shows its caption alone.
QList<QIcon> loadImageList();

// Makes the compiled-in pictures available (once is enough; repeating is harmless).
void initIconResources();
