// The program's application object: exceptions raised by event handlers end
// at ZelqaApplication::notify (the message is shown in an error box and the
// program goes on), and the application font renders Japanese.

#include "shell/zelqaapplication.h"
#include "boxrecorder.h"
#include "testsupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRawFont>
#include <QTest>

#include <algorithm>
#include <stdexcept>

namespace {

// Like the serial port's errors: a std::exception with a Japanese message.
class PortError : public std::exception {
public:
    const char* what() const noexcept override { return "ポートが開けません。"; }
};

// Both numbers lie above QEvent::User, which stays free as the ordinary event that Thrower counts.
const QEvent::Type kThrowEvent = QEvent::Type(QEvent::User + 1);
const QEvent::Type kUnknownEvent = QEvent::Type(QEvent::User + 2);

// Gives the guard three cases by event type: a std::exception with a message, a thrown int that
// carries none, and an event handled normally.
class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() == kThrowEvent)
            throw PortError();
        if (e->type() == kUnknownEvent)
            throw 42;
        if (e->type() == QEvent::User) {
            ++handled;
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sentEvent();
    void postedEventsGoOn();
    void clickHandler();
    void japaneseFont();
    void qtsOwnTextsInJapanese_data();
    void qtsOwnTextsInJapanese();
};

void TestApplication::sentEvent() {
    BoxRecorder boxes;
    Thrower thrower;
    QEvent e(kThrowEvent);
    // The event counts as not handled when its handler throws. An exception that got past notify
    // would leave sendEvent before any result came back.
    QCOMPARE(QCoreApplication::sendEvent(&thrower, &e), false);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().at(0).kind, BoxKind::Error);
    QCOMPARE(boxes.boxes().at(0).text, QString::fromUtf8("ポートが開けません。"));
}

void TestApplication::postedEventsGoOn() {
    BoxRecorder boxes;
    Thrower thrower;
    // Posted events are made with new because the event queue takes ownership of them, unlike the
    // local event used with sendEvent.
    QCoreApplication::postEvent(&thrower, new QEvent(kThrowEvent));
    QCoreApplication::postEvent(&thrower, new QEvent(kUnknownEvent));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // One call delivers all three in the order posted, so the third arrives only if both throws
    // before it were caught.
    QCoreApplication::sendPostedEvents(&thrower);
    QCOMPARE(boxes.texts(), (QStringList{QString::fromUtf8("ポートが開けません。"),
                                         QString::fromUtf8("予期しないエラーが発生しました。")}));
    QCOMPARE(thrower.handled, 1);
}

void TestApplication::clickHandler() {
    BoxRecorder boxes;
    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    // Only the first click throws: the counter goes to 1 and the exception follows, while the
    // second click takes it to 2 and returns normally.
    connect(&button, &QPushButton::clicked, &button, [&] {
        if (++clicks == 1)
            throw std::runtime_error("ファイルに書き込めません。");
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("ファイルに書き込めません。")});
    // The window still works after the failed handler.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(boxes.boxes().size(), 1);
}

void TestApplication::japaneseFont() {
    const QFont before = QApplication::font();
    applyJapaneseFont(*qApp);
    const QFont font = QApplication::font();
    // Put back before the first check, since a skip or a failure returns at once and would leave
    // the changed font to later tests.
    QApplication::setFont(before);

    if (!QFontDatabase::families().contains(QStringLiteral("IPAPGothic")))
        QSKIP("the IPA Gothic fonts are not installed");
    QCOMPARE(font.families().first(), QStringLiteral("IPAPGothic"));
    // The default family stays behind it, and the size is the default one.
    QVERIFY(font.families().contains(before.family()));
    QCOMPARE(font.pointSizeF(), before.pointSizeF());
    // A QRawFont is a single physical font, so a substitute font cannot hide a missing glyph.
    const QRawFont raw = QRawFont::fromFont(font);
    for (const char* text : {"設", "ｷ", "ア", "A"})
        QVERIFY2(raw.supportsCharacter(QString::fromUtf8(text).at(0)), text);
}

void TestApplication::qtsOwnTextsInJapanese_data() {
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("file dialog") << QByteArray("QFileDialog") << QByteArray("Open");
    QTest::newRow("file dialog, folder") << QByteArray("QFileDialog") << QByteArray("Look in:");
    QTest::newRow("text field menu") << QByteArray("QLineEdit") << QByteArray("&Paste");
    QTest::newRow("dialog buttons") << QByteArray("QPlatformTheme") << QByteArray("Cancel");
}

// Qt's own dialogs and menus (the file dialog of 参照…, a text field's
// context menu) speak Japanese like the rest of the program, whatever the
// system's locale.
void TestApplication::qtsOwnTextsInJapanese() {
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    const bool loaded = installQtTranslations(*qApp);
    if (!QFile::exists(file))
        QSKIP(qPrintable(QStringLiteral("%1 is not installed (Debian: qt6-translations-l10n)").arg(file)));
    QVERIFY(loaded);
    const QString text = QCoreApplication::translate(context.constData(), source.constData());
    QVERIFY2(text != QString::fromLatin1(source), qPrintable(text));
    // Japanese: kana or kanji.
    QVERIFY2(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3040; }),
             qPrintable(text));
    // Once is enough: a second set-up adds no second translator.
    QVERIFY(installQtTranslations(*qApp));
    QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), text);
}

int main(int argc, char** argv) {
    // QTEST_MAIN would create a plain QApplication, whose notify has no such guard, so main is
    // written out.
    ZelqaApplication application(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
