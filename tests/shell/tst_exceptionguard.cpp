// Exceptions raised by event handlers end at ZelqaApplication::notify: the
// message is shown in an error box and the program goes on.

#include "shell/zelqaapplication.h"
#include "testsupport.h"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace {

// Like the serial port's errors: a std::exception with a Japanese message.
class PortError : public std::exception {
public:
    // The text is UTF-8 in a plain char string, and the box has to show it decoded as such.
    const char* what() const noexcept override { return "ポートが開けません。"; }
};

// Distinct from QEvent::User itself, which serves as the harmless event.
const QEvent::Type kThrowEvent = QEvent::Type(QEvent::User + 1);
const QEvent::Type kUnknownEvent = QEvent::Type(QEvent::User + 2);

// Throws or counts depending on the event type; anything else goes to QObject as usual.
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

// Covers the ways a handler gets called: directly by sendEvent, from the queue of posted events,
// and through a signal raised by a mouse click. After each throw the test has to be able to go on.
class TestExceptionGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sentEvent();
    void postedEventsGoOn();
    void clickHandler();
};

void TestExceptionGuard::sentEvent() {
    BoxRecorder boxes;
    Thrower thrower;
    QEvent e(kThrowEvent);
    // False means not handled: the exception ended the handler before it could return a result,
    // and notify supplies one instead.
    QCOMPARE(QCoreApplication::sendEvent(&thrower, &e), false);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().at(0).kind, BoxKind::Error);
    QCOMPARE(boxes.boxes().at(0).text, QString::fromUtf8("ポートが開けません。"));
}

void TestExceptionGuard::postedEventsGoOn() {
    BoxRecorder boxes;
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(kThrowEvent));
    QCoreApplication::postEvent(&thrower, new QEvent(kUnknownEvent));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // Delivers the queue for this receiver without an event loop. The first two events throw, and
    // neither may keep the third from arriving.
    QCoreApplication::sendPostedEvents(&thrower);
    // The int has no text of its own, so the second box shows a general message.
    QCOMPARE(boxes.texts(), (QStringList{QString::fromUtf8("ポートが開けません。"),
                                         QString::fromUtf8("予期しないエラーが発生しました。")}));
    QCOMPARE(thrower.handled, 1);
}

void TestExceptionGuard::clickHandler() {
    BoxRecorder boxes;
    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    // Throws on the first click only, so the second can show that button and connection still
    // work.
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
    // Still the one box from the first click; the second added none.
    QCOMPARE(boxes.boxes().size(), 1);
}

int main(int argc, char** argv) {
    // The guard lives in this class, so it has to be the application object of the test run.
    ZelqaApplication application(argc, argv);
    TestExceptionGuard test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_exceptionguard.moc"
