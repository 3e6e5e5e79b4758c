#include "shell/helpviewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

// The pages live in this library's resources; a static library's resources
// are linked in only when something asks for them.
static void initHelpResources() {
    // The macro declares a function of the global namespace, so this call has to stay outside the
    // unnamed namespace below or it would not link.
    Q_INIT_RESOURCE(help);
}

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

const QString kHelpDir = QStringLiteral(":/help");
const QString kContentsFile = QStringLiteral("contents.html");

// The browser wants a "qrc:" URL where QFile and QDir take the ":/help" path; both name the same
// resource directory.
QUrl pageUrl(const QString& file) {
    return QUrl(QStringLiteral("qrc:/help/") + file);
}

// A page that can't be opened reads as empty text, so its topic is still listed, but without title
// or keywords.
QString readPage(const QString& file) {
    QFile page(kHelpDir + QLatin1Char('/') + file);
    if (!page.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(page.readAll());
}

QString firstMatch(const QString& text, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

std::vector<HelpTopic> loadTopics() {
    // The dot also matches line breaks, so a title may run over several lines; the lazy match
    // stops at the first closing tag.
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Matches only with name before content and with double quotes. A page whose tag is written
    // otherwise gets no keywords, and the index then finds it by title alone.
    static const QRegularExpression keywords(
        QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""));
    static const QRegularExpression contextFile(QStringLiteral("^context(\\d\\d)\\.html$"));

    initHelpResources();
    std::vector<HelpTopic> topics;
    const QStringList files = QDir(kHelpDir).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // The contents page has its own button and is no topic of the index.
        if (file == kContentsFile)
            continue;
        const QString text = readPage(file);
        HelpTopic topic;
        topic.file = file;
        topic.title = firstMatch(text, title);
        topic.keywords = firstMatch(text, keywords);
        // "context07.html" gives 7. A name with one digit or three doesn't match, and the topic
        // keeps its default number.
        const QRegularExpressionMatch number = contextFile.match(file);
        if (number.hasMatch())
            topic.context = number.captured(1).toInt();
        topics.push_back(topic);
    }
    // Context topics first, in number order; then the other pages by name.
    std::stable_sort(topics.begin(), topics.end(), [](const HelpTopic& a, const HelpTopic& b) {
        // Pages without a number sort as 1000, above the 99 that two digits can reach: 14, 0, 3
        // becomes 3, 14, 0. The stable sort keeps the name order among those without one.
        return (a.context == 0 ? 1000 : a.context) < (b.context == 0 ? 1000 : b.context);
    });
    return topics;
}

QPointer<THelpViewer>& viewerInstance() {
    static QPointer<THelpViewer> instance;
    return instance;
}

} // namespace

THelpViewer::THelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    initHelpResources();
    setObjectName(QStringLiteral("THelpViewer"));
    setWindowTitle(u8("ZELQA ヘルプ"));
    // Closing help while the launcher sits in the task tray must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_back = new QPushButton(u8("戻る(&B)"), this);
    m_back->setObjectName(QStringLiteral("BackBtn"));
    m_forward = new QPushButton(u8("進む(&F)"), this);
    m_forward->setObjectName(QStringLiteral("ForwardBtn"));
    m_contents = new QPushButton(u8("目次(&C)"), this);
    m_contents->setObjectName(QStringLiteral("ContentsBtn"));
    m_index = new QPushButton(u8("索引(&I)"), this);
    m_index->setObjectName(QStringLiteral("IndexBtn"));
    m_index->setCheckable(true);
    auto* closeButton = new QPushButton(u8("閉じる"), this);
    closeButton->setObjectName(QStringLiteral("CloseBtn"));
    // Both stay off until the browser reports history through backwardAvailable and
    // forwardAvailable, connected below.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addWidget(m_contents);
    buttons->addWidget(m_index);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("NoticeLabel"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(
        QStringLiteral("QLabel { background: #fff4c2; border: 1px solid #d9b84a; padding: 4px; }"));
    m_notice->hide();

    m_indexPane = new QWidget(this);
    m_indexPane->setObjectName(QStringLiteral("IndexPane"));
    auto* filterLabel = new QLabel(u8("キーワード(&K):"), m_indexPane);
    m_filter = new QLineEdit(m_indexPane);
    m_filter->setObjectName(QStringLiteral("FilterEdit"));
    m_filter->setAccessibleName(u8("キーワード"));
    m_filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(m_filter);
    m_indexList = new QListWidget(m_indexPane);
    m_indexList->setObjectName(QStringLiteral("IndexList"));
    m_indexList->setAccessibleName(u8("トピックの一覧"));
    for (const HelpTopic& topic : topics()) {
        auto* item = new QListWidgetItem(topic.title, m_indexList);
        // The file name is what openIndexItem loads; the keywords in the next role are what
        // applyFilter searches besides the visible title.
        item->setData(Qt::UserRole, topic.file);
        item->setData(Qt::UserRole + 1, topic.keywords);
    }
    auto* indexLayout = new QVBoxLayout(m_indexPane);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(filterLabel);
    indexLayout->addWidget(m_filter);
    indexLayout->addWidget(m_indexList, 1);
    m_indexPane->hide();

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setSearchPaths({kHelpDir});

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_indexPane);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Dragging the splitter can't squeeze the index pane away, so the index button's checked state
    // keeps telling whether the pane is shown.
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({220, 600});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_notice);
    layout->addWidget(splitter, 1);
    resize(860, 640);

    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &THelpViewer::sourceChanged);
    connect(m_contents, &QPushButton::clicked, this, &THelpViewer::showContents);
    // Bound to toggled rather than clicked, so that setChecked() in showFinder opens the pane as
    // well.
    connect(m_index, &QPushButton::toggled, this, &THelpViewer::setIndexVisible);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_filter, &QLineEdit::textChanged, this, &THelpViewer::applyFilter);
    connect(m_indexList, &QListWidget::itemClicked, this, &THelpViewer::openIndexItem);
    connect(m_indexList, &QListWidget::itemActivated, this, &THelpViewer::openIndexItem);
}

void THelpViewer::present(HelpCommand command, int context) {
    switch (command) {
    case HelpCommand::Context:
        showContext(context);
        break;
    case HelpCommand::Contents:
        showContents();
        break;
    case HelpCommand::Finder:
        showFinder();
        break;
    }
}

// For an unknown number the notice comes after showContents(), which clears the notice and loads
// the page that the new one is tied to.
void THelpViewer::showContext(int context) {
    const QUrl url = topicUrl(context);
    if (url.isEmpty()) {
        showContents();
        setNotice(u8("コンテキスト番号 %1 のトピックはありません。目次を表示しています。").arg(context));
        return;
    }
    m_browser->setSource(url);
    setNotice({});
    showOnTop();
}

void THelpViewer::showContents() {
    m_browser->setSource(contentsUrl());
    setNotice({});
    showOnTop();
}

void THelpViewer::showFinder() {
    // A page already being read stays; the contents page is loaded only into a viewer that has
    // shown nothing yet.
    if (m_browser->source().isEmpty())
        m_browser->setSource(contentsUrl());
    setNotice({});
    m_index->setChecked(true);
    showOnTop();
    // Focus goes to the filter once the pane and window are shown, with the old text selected so
    // that typing replaces it.
    m_filter->setFocus();
    m_filter->selectAll();
}

QUrl THelpViewer::currentSource() const {
    return m_browser->source();
}

QString THelpViewer::currentTitle() const {
    return m_browser->documentTitle();
}

bool THelpViewer::indexVisible() const {
    // isHidden() tells whether the pane itself was hidden, so the answer also holds while the
    // whole window is closed, when isVisible() would be false.
    return !m_indexPane->isHidden();
}

QString THelpViewer::notice() const {
    return m_notice->isHidden() ? QString() : m_notice->text();
}

const std::vector<HelpTopic>& THelpViewer::topics() {
    // Filled at the first call and kept until the program ends, so references to its topics stay
    // valid.
    static const std::vector<HelpTopic> all = loadTopics();
    return all;
}

QUrl THelpViewer::contentsUrl() {
    return pageUrl(kContentsFile);
}

QUrl THelpViewer::topicUrl(int context) {
    for (const HelpTopic& topic : topics()) {
        // Zero marks a page without a number, so asking for context 0 finds nothing and gives the
        // empty URL that showContext tests for.
        if (topic.context != 0 && topic.context == context)
            return pageUrl(topic.file);
    }
    return {};
}

void THelpViewer::keyPressEvent(QKeyEvent* event) {
    // Reaches here from every control of the viewer: none of them uses Escape.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Rows are hidden, not removed, so clearing the text brings the full list back. Blanks alone count
// as no filter.
void THelpViewer::applyFilter(const QString& text) {
    const QString wanted = text.trimmed();
    for (int row = 0; row < m_indexList->count(); ++row) {
        QListWidgetItem* item = m_indexList->item(row);
        const bool match = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive) ||
                           item->data(Qt::UserRole + 1).toString().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!match);
    }
}

void THelpViewer::openIndexItem(QListWidgetItem* item) {
    if (!item)
        return;
    m_browser->setSource(pageUrl(item->data(Qt::UserRole).toString()));
}

void THelpViewer::setIndexVisible(bool visible) {
    m_indexPane->setVisible(visible);
    // Keeps the button in step when the pane is switched by a direct call. The comparison ends the
    // round trip, as setChecked() emits toggled and comes back here.
    if (m_index->isChecked() != visible)
        m_index->setChecked(visible);
}

void THelpViewer::sourceChanged(const QUrl& source) {
    // Removes a notice once the reader moves on to another page; a signal for the page it was set
    // on leaves it standing.
    if (!m_notice->isHidden() && source != m_noticeFor)
        setNotice({});
}

void THelpViewer::setNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    // Takes the page from the browser, so callers load the page first. With the old page stored
    // here, the notice would be tied to the wrong one.
    m_noticeFor = text.isEmpty() ? QUrl() : m_browser->source();
}

void THelpViewer::showOnTop() {
    // A modal window blocks every window that is not its own, so the viewer
    // joins the modal window whose help button asked for it.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* wantedParent = (modal && modal != this) ? modal : nullptr;
    if (parentWidget() != wantedParent) {
        // setParent() hides the window and can lose its place, so the geometry is taken beforehand
        // and put back if the window was showing.
        const QRect frame = geometry();
        const bool wasVisible = isVisible();
        // From here on the parent owns the viewer and deletes it along with itself. The QPointer
        // in viewerInstance() then turns null, and the next request builds a new viewer.
        setParent(wantedParent, Qt::Window);
        if (wasVisible)
            setGeometry(frame);
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

THelpViewer* helpViewer() {
    QPointer<THelpViewer>& instance = viewerInstance();
    if (!instance) {
        instance = new THelpViewer;
        // The viewer may have no parent; it goes with the event loop, before
        // the application object it needs.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, instance.data(),
                         [] { delete viewerInstance().data(); });
    }
    return instance;
}

void installHelpPresenter() {
    // Fetches the viewer at each request instead of keeping a pointer, since the last one may have
    // been deleted with its parent.
    setHelpPresenter([](HelpCommand command, int context) { helpViewer()->present(command, context); });
}
