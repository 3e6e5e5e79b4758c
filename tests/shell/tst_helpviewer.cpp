// The help viewer: every context number the program's windows use opens its
// own topic, the contents page and the index answer their commands, unknown
// numbers fall back to the contents with a note, and the pages themselves
// are sound (links that resolve, text that decoded cleanly).

#include "shell/helpviewer.h"
#include "shell/zelqaapplication.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStringDecoder>
#include <QTest>
#include <QTextBrowser>

namespace {

QString fileOf(const QUrl& url) {
    return QFileInfo(url.path()).fileName();
}

QStringList pageFiles() {
    THelpViewer::topics(); // links the pages' resources in
    // Sorted by name and limited to HTML, so the style sheet is not among them.
    return QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

// Returns nothing for a page that cannot be opened; pagesAreCleanText reports such a file as
// empty.
QByteArray pageBytes(const QString& file) {
    QFile page(QStringLiteral(":/help/") + file);
    if (!page.open(QIODevice::ReadOnly))
        return {};
    return page.readAll();
}

// The filter hides rows and does not remove them, so only the rows not hidden count as shown,
// while count() still gives all of them. A missing list gives no titles.
QStringList visibleIndexTitles(THelpViewer* viewer) {
    auto* list = viewer->findChild<QListWidget*>(QStringLiteral("IndexList"));
    QStringList titles;
    for (int row = 0; list && row < list->count(); ++row) {
        if (!list->item(row)->isHidden())
            titles << list->item(row)->text();
    }
    return titles;
}

} // namespace

class TestHelpViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void contextTopics_data();
    void contextTopics();
    void contents();
    void finderListsEveryTopic();
    void indexFilterAndOpen();
    void unknownContextFallsBack_data();
    void unknownContextFallsBack();
    void oneViewerWithHistory();
    void usableOverAModalWindow();
    void escapeCloses_data();
    void escapeCloses();
    void everyLinkResolves();
    void pagesAreCleanText();
    void screenshot();

private:
    // Set once in initTestCase. If that fails, Qt Test runs none of the other tests, so they use
    // it without a null check.
    THelpViewer* m_viewer = nullptr;
};

void TestHelpViewer::initTestCase() {
    installHelpPresenter();
    // The presenter has to be installed before this first request, and the viewer is fetched after
    // it.
    ShowHelp(HelpCommand::Contents);
    m_viewer = helpViewer();
    QVERIFY(m_viewer);
    QCOMPARE(m_viewer->windowTitle(), QString::fromUtf8("ZELQA ヘルプ"));
    QVERIFY(m_viewer->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser")));
}

void TestHelpViewer::init() {
    m_viewer->hide();
}

void TestHelpViewer::contextTopics_data() {
    QTest::addColumn<int>("context");
    // The valid context numbers run from 2 to 21; unknownContextFallsBack tests the numbers on
    // both sides.
    for (int context = 2; context <= 21; ++context)
        QTest::addRow("context %d", context) << context;
}

void TestHelpViewer::contextTopics() {
    QFETCH(int, context);
    ShowHelpContext(context);
    QVERIFY(m_viewer->isVisible());
    // The number is padded to two digits: 5 gives context05.html and 12 gives context12.html.
    QCOMPARE(fileOf(m_viewer->currentSource()),
             QStringLiteral("context%1.html").arg(context, 2, 10, QLatin1Char('0')));
    QVERIFY(m_viewer->currentSource() != THelpViewer::contentsUrl());
    const QString title = m_viewer->currentTitle();
    QVERIFY(!title.trimmed().isEmpty());
    // A note would mean the viewer fell back to the contents page.
    QVERIFY(m_viewer->notice().isEmpty());
    // The page really loaded: its text holds its own title as the heading.
    const QString text = m_viewer->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"))->toPlainText();
    QVERIFY2(text.contains(title), qPrintable(title));
    // Guards against a page that has a heading and hardly any text.
    QVERIFY(text.size() > 400);
}

void TestHelpViewer::contents() {
    // Opens another page first, so that arriving at the contents is a real change.
    ShowHelpContext(5);
    ShowHelp(HelpCommand::Contents);
    QVERIFY(m_viewer->isVisible());
    QCOMPARE(m_viewer->currentSource(), THelpViewer::contentsUrl());
    QCOMPARE(m_viewer->currentTitle(), QString::fromUtf8("ZELQA ヘルプ 目次"));
    QVERIFY(m_viewer->notice().isEmpty());

    // The contents page leads to every other page.
    const QString contents = QString::fromUtf8(pageBytes(QStringLiteral("contents.html")));
    // Looks for the exact link text in the page's source, so a topic left out of the contents is
    // reported by its file name.
    for (const HelpTopic& topic : THelpViewer::topics())
        QVERIFY2(contents.contains(QStringLiteral("href=\"%1\"").arg(topic.file)), qPrintable(topic.file));
}

void TestHelpViewer::finderListsEveryTopic() {
    auto* filter = m_viewer->findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
    QVERIFY(filter);
    // The filter field is shared with the other tests, and text left in it would hide rows from
    // the count.
    filter->clear();
    ShowHelp(HelpCommand::Finder);
    QVERIFY(m_viewer->isVisible());
    QVERIFY(m_viewer->indexVisible());

    const QStringList titles = visibleIndexTitles(m_viewer);
    const std::vector<HelpTopic>& topics = THelpViewer::topics();
    // Ties the topic table to the files: a page without a topic, or a topic without a page, breaks
    // the count.
    QCOMPARE(qsizetype(topics.size()), pageFiles().size() - 1); // all pages but the contents
    QCOMPARE(titles.size(), qsizetype(topics.size()));
    QSet<int> contexts;
    for (const HelpTopic& topic : topics) {
        QVERIFY2(!topic.title.isEmpty(), qPrintable(topic.file));
        QVERIFY(titles.contains(topic.title));
        // A context of 0 marks a topic without a number. It appears in the index, but
        // ShowHelpContext(0) leads to the contents.
        if (topic.context != 0)
            contexts.insert(topic.context);
    }
    for (int context = 2; context <= 21; ++context)
        QVERIFY(contexts.contains(context));
    // Titles are what the index shows, so no two pages may share one.
    QCOMPARE(QSet<QString>(titles.begin(), titles.end()).size(), titles.size());
}

void TestHelpViewer::indexFilterAndOpen() {
    ShowHelp(HelpCommand::Finder);
    auto* filter = m_viewer->findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
    auto* list = m_viewer->findChild<QListWidget*>(QStringLiteral("IndexList"));

    // By title...
    filter->setText(QString::fromUtf8("同報"));
    const QStringList byTitle = visibleIndexTitles(m_viewer);
    QVERIFY(byTitle.contains(QString::fromUtf8("同報呼出し")));
    QVERIFY(!byTitle.contains(QString::fromUtf8("通常呼出し")));
    // ...and by keyword: the serial port's error leads to the pages about it.
    filter->setText(QStringLiteral("dialout"));
    const QStringList byKeyword = visibleIndexTitles(m_viewer);
    QVERIFY(byKeyword.contains(QString::fromUtf8("モデムにつながらないとき")));
    // The keyword must narrow the list; count() includes the hidden rows and so stands for the
    // whole index.
    QVERIFY(byKeyword.size() < list->count());
    filter->setText(QStringLiteral("zzz-no-such-topic"));
    QVERIFY(visibleIndexTitles(m_viewer).isEmpty());
    filter->clear();
    QCOMPARE(visibleIndexTitles(m_viewer).size(), list->count());

    // Choosing a title opens its page.
    const QList<QListWidgetItem*> found =
        list->findItems(QString::fromUtf8("モデム設定：ウエイト制御"), Qt::MatchExactly);
    // Titles are unique, so an exact match finds one item.
    QCOMPARE(found.size(), 1);
    // The signal is emitted directly, because whether a single or a double click activates an item
    // depends on the platform.
    Q_EMIT list->itemActivated(found.first());
    QCOMPARE(m_viewer->currentSource(), THelpViewer::topicUrl(19));
}

void TestHelpViewer::unknownContextFallsBack_data() {
    QTest::addColumn<int>("context");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    // The values 1 and 22 are the nearest ones outside the valid range.
    QTest::newRow("22") << 22;
    QTest::newRow("999") << 999;
    QTest::newRow("negative") << -3;
}

void TestHelpViewer::unknownContextFallsBack() {
    QFETCH(int, context);
    // Starts from a real topic, so the contents page seen afterwards must come from the fallback.
    ShowHelpContext(7);
    ShowHelpContext(context);
    QVERIFY(m_viewer->isVisible());
    QCOMPARE(m_viewer->currentSource(), THelpViewer::contentsUrl());
    QVERIFY(!m_viewer->currentTitle().isEmpty());
    const QString note = m_viewer->notice();
    // The note names the number asked for, so for -3 it has to contain "-3".
    QVERIFY2(note.contains(QString::number(context)), qPrintable(note));
    QVERIFY(note.contains(QString::fromUtf8("目次")));

    // The note belongs to that request: the next topic drops it.
    ShowHelpContext(8);
    QVERIFY(m_viewer->notice().isEmpty());
}

void TestHelpViewer::oneViewerWithHistory() {
    // Two topics make a history: Back leads from 3 to 2, and Forward to 3 again.
    ShowHelpContext(2);
    ShowHelpContext(3);
    QCOMPARE(helpViewer(), m_viewer);
    // A second help window, or a viewer that is no longer a top-level window, would change this
    // count.
    QCOMPARE(QApplication::topLevelWidgets().count(m_viewer), 1);
    auto* back = m_viewer->findChild<QPushButton*>(QStringLiteral("BackBtn"));
    auto* forward = m_viewer->findChild<QPushButton*>(QStringLiteral("ForwardBtn"));
    QVERIFY(back->isEnabled());
    back->click();
    QCOMPARE(m_viewer->currentSource(), THelpViewer::topicUrl(2));
    QVERIFY(forward->isEnabled());
    forward->click();
    QCOMPARE(m_viewer->currentSource(), THelpViewer::topicUrl(3));
    m_viewer->findChild<QPushButton*>(QStringLiteral("ContentsBtn"))->click();
    QCOMPARE(m_viewer->currentSource(), THelpViewer::contentsUrl());
    // Help never keeps the program alive nor ends it on its own.
    QVERIFY(!m_viewer->testAttribute(Qt::WA_QuitOnClose));
}

void TestHelpViewer::usableOverAModalWindow() {
    // A help button of a modal window: the viewer must not be blocked by it.
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // Waits until Qt treats the dialog as the active modal window, since the request below has to
    // find it.
    QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
    ShowHelpContext(9);
    // An application-modal window blocks the other windows but not its own children, so the viewer
    // becomes a child of the dialog for as long as it is needed there.
    QCOMPARE(m_viewer->parentWidget(), &dialog);
    // Despite the parent it stays a separate window and is not embedded in the dialog.
    QVERIFY(m_viewer->isWindow());
    QVERIFY(m_viewer->isVisible());
    QCOMPARE(m_viewer->currentSource(), THelpViewer::topicUrl(9));
    dialog.hide();
    // Back with no modal window, it is a window of its own again.
    ShowHelpContext(10);
    // The dialog is a local object and a widget deletes its children, so the viewer must have left
    // it before this test returns.
    QCOMPARE(m_viewer->parentWidget(), nullptr);
    QVERIFY(m_viewer->isVisible());
}

void TestHelpViewer::escapeCloses_data() {
    QTest::addColumn<QString>("focus"); // the control holding the focus
    QTest::addColumn<bool>("overModal");
    QTest::newRow("page") << QStringLiteral("HelpBrowser") << false;
    QTest::newRow("keyword field") << QStringLiteral("FilterEdit") << false;
    QTest::newRow("topic list") << QStringLiteral("IndexList") << false;
    QTest::newRow("button") << QStringLiteral("ContentsBtn") << false;
    QTest::newRow("page, over a modal window") << QStringLiteral("HelpBrowser") << true;
}

// Escape closes the viewer, as it closes every other window of the program,
// wherever the focus is; a modal window the viewer came over stays open.
void TestHelpViewer::escapeCloses() {
    QFETCH(QString, focus);
    QFETCH(bool, overModal);
    QDialog dialog;
    if (overModal) {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
    }
    ShowHelp(HelpCommand::Finder);
    QVERIFY(m_viewer->isVisible());
    auto* control = m_viewer->findChild<QWidget*>(focus);
    QVERIFY(control);
    control->setFocus();
    // Only Escape: other keys leave it open.
    QTest::keyClick(control, Qt::Key_Down);
    QVERIFY(m_viewer->isVisible());
    QTest::keyClick(control, Qt::Key_Escape);
    QVERIFY(!m_viewer->isVisible());
    QCOMPARE(dialog.isVisible(), overModal);
    // The viewer leaves the dialog before the dialog goes.
    dialog.hide();
    ShowHelp(HelpCommand::Contents);
    QCOMPARE(m_viewer->parentWidget(), nullptr);
}

void TestHelpViewer::everyLinkResolves() {
    static const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    const QStringList files = pageFiles();
    // Twenty context pages and the contents make 21; pages without a context number come on top.
    QVERIFY(files.size() >= 21);
    int links = 0;
    for (const QString& file : files) {
        const QString text = QString::fromUtf8(pageBytes(file));
        auto matches = reference.globalMatch(text);
        while (matches.hasNext()) {
            const QString href = matches.next().captured(1);
            ++links;
            // Resolves the link as a browser would: "context05.html" in contents.html becomes
            // qrc:/help/context05.html, and a bare "#name" stays on the same page.
            const QUrl target = QUrl(QStringLiteral("qrc:/help/") + file).resolved(QUrl(href));
            const QString where = file + QStringLiteral(" -> ") + href;
            // Help has to work from the built-in resources alone, so a link to the web or to a
            // local file fails here.
            QVERIFY2(target.scheme() == QStringLiteral("qrc"), qPrintable(where));
            // QFile knows resources by a leading colon, so the path /help/context05.html becomes
            // :/help/context05.html.
            const QString path = QLatin1Char(':') + target.path();
            QVERIFY2(QFile::exists(path), qPrintable(where));
            if (target.hasFragment()) {
                const QString page = QString::fromUtf8(pageBytes(QFileInfo(path).fileName()));
                const QString anchor = target.fragment();
                // The target may be marked in either way, by a name or by an id.
                QVERIFY2(page.contains(QStringLiteral("name=\"%1\"").arg(anchor)) ||
                             page.contains(QStringLiteral("id=\"%1\"").arg(anchor)),
                         qPrintable(where));
            }
        }
    }
    // Without this the test would pass even if the pattern matched nothing.
    QVERIFY(links > 100);
}

void TestHelpViewer::pagesAreCleanText() {
    QStringList files = pageFiles();
    // pageFiles() lists only HTML, so the style sheet is added by hand for the checks on its
    // bytes.
    files << QStringLiteral("help.css");
    for (const QString& file : files) {
        const QByteArray bytes = pageBytes(file);
        QVERIFY2(!bytes.isEmpty(), qPrintable(file));
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        // Reports byte sequences that are not valid UTF-8.
        QVERIFY2(!decoder.hasError(), qPrintable(file));
        // Finds characters lost earlier: a replacement character saved in the file is itself valid
        // UTF-8, so the decoder does not object to it.
        QVERIFY2(!text.contains(QChar::ReplacementCharacter), qPrintable(file));
        if (file.endsWith(QStringLiteral(".html"))) {
            QVERIFY2(text.contains(QStringLiteral("<meta charset=\"utf-8\">")), qPrintable(file));
            // A page shows its captions without the accelerator's "&": "ﾍﾙﾌﾟ(H)".
            QVERIFY2(!text.contains(QStringLiteral("(&amp;")) && !text.contains(QStringLiteral("(&H)")),
                     qPrintable(file));
            // An ampersand is written as an entity: a bare one is malformed HTML.
            static const QRegularExpression bareAmpersand(QStringLiteral("&(?![a-z]+;|#[0-9]+;)"));
            // "&amp;" and "&#38;" pass, while the "&" in "A & B" is found. Hexadecimal forms such
            // as "&#x26;" count as bare too.
            QVERIFY2(!bareAmpersand.match(text).hasMatch(), qPrintable(file));
        }
    }
}

// Pictures of a topic and of the index for a look by eye, when
// ZELQA_SCREENSHOT_DIR is set (under Xvfb). Skipped otherwise.
void TestHelpViewer::screenshot() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    applyJapaneseFont(*qApp);
    m_viewer->setFont(QApplication::font());
    m_viewer->findChild<QPushButton*>(QStringLiteral("IndexBtn"))->setChecked(false);
    ShowHelpContext(5);
    // Runs the event loop for a moment, so the page is laid out and painted before the picture is
    // taken.
    QTest::qWait(200);
    QVERIFY(m_viewer->grab().save(out + QStringLiteral("/help-topic.png")));
    ShowHelpContext(8);
    QTest::qWait(200);
    QVERIFY(m_viewer->grab().save(out + QStringLiteral("/help-topic-modem.png")));
    ShowHelpContext(21); // the messages and what to do, at the end of the page
    auto* browser = m_viewer->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    QTest::qWait(100);
    // The scroll range is known only after layout, hence the wait before reading its maximum.
    browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
    QTest::qWait(200);
    QVERIFY(m_viewer->grab().save(out + QStringLiteral("/help-messages.png")));
    // No topic has this number, so the picture shows the contents page with its note.
    ShowHelpContext(42);
    QTest::qWait(200);
    QVERIFY(m_viewer->grab().save(out + QStringLiteral("/help-fallback.png")));
    ShowHelp(HelpCommand::Finder);
    // Typed after the index is opened, so the picture shows a filtered list.
    m_viewer->findChild<QLineEdit*>(QStringLiteral("FilterEdit"))->setText(QString::fromUtf8("呼出し"));
    QTest::qWait(200);
    QVERIFY(m_viewer->grab().save(out + QStringLiteral("/help-index.png")));
}

QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"
