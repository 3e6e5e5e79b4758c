#pragma once

// The help viewer: ZELQA's help topics are HTML pages compiled into the
// program (resources/help, prefix ":/help"), one page per context number
// ("context02.html" ... "context21.html"), a contents page and a few pages of
// their own. ShowHelp (widgets/help.h) reaches the viewer through the presenter
// installHelpPresenter() installs; there is one viewer window for the whole
// run, created on first use and shown non-modally; "閉じる" and Escape close
// it.
//
// A help button of a modal window must give a usable viewer, and a modal
// window blocks every window that is not its own: the viewer therefore
// becomes a window of the active modal window while that one runs.

#include "widgets/help.h"

#include <QUrl>
#include <QWidget>

#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextBrowser;

// One help page other than the contents page, as the topic index lists it.
struct HelpTopic {
    QString file;     // file name under :/help, e.g. "context05.html"
    QString title;    // the page's <title>
    QString keywords; // the page's keywords, searched by the index filter
    int context = 0;  // the context number, 0 for a page without one
};

class THelpViewer : public QWidget {
public:
    explicit THelpViewer(QWidget* parent = nullptr);

    // The presenter's work: a context topic, the contents page or the index.
    void present(HelpCommand command, int context);
    void showContext(int context);
    void showContents();
    void showFinder();

    QUrl currentSource() const;
    QString currentTitle() const;
    bool indexVisible() const;
    QString notice() const; // the note above the page; empty when none is shown

    // Every help page but the contents page, by file name (so the context
    // topics come first, in number order).
    static const std::vector<HelpTopic>& topics();
    static QUrl contentsUrl();
    // The page of a context number; an empty URL when there is none.
    static QUrl topicUrl(int context);

protected:
    // Escape closes the viewer, as it closes the program's dialogs.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyFilter(const QString& text);
    void openIndexItem(QListWidgetItem* item);
    void setIndexVisible(bool visible);
    void sourceChanged(const QUrl& source);
    void setNotice(const QString& text);
    void showOnTop();

    QTextBrowser* m_browser = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_contents = nullptr;
    QPushButton* m_index = nullptr;
    QWidget* m_indexPane = nullptr;
    QLineEdit* m_filter = nullptr;
    QListWidget* m_indexList = nullptr;
    QLabel* m_notice = nullptr;
    QUrl m_noticeFor; // the page the note belongs to; leaving it drops the note
};

// The one viewer, created on first use.
THelpViewer* helpViewer();

// Makes ShowHelp present its requests in the viewer.
void installHelpPresenter();
