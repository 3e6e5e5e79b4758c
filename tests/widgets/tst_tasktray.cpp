// TTaskTray: identifiers and their registry, the property writers and their
// errors, what reaches the notification area, the tooltip limit, and the
// dispatch of tray notifications to calls and popup menus.

#include "widgets/popupmenu.h"
#include "widgets/ttasktray.h"
#include "store/sjis.h"
#include "faketrayarea.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <memory>

namespace {

// Paints a solid 32 by 32 picture. Two calls give icons with different cache keys even for the
// same colour, so a test that needs the same picture twice has to keep one icon and pass it again.
QIcon someIcon(Qt::GlobalColor colour = Qt::red) {
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Runs call and returns the message of the EInvalidOperation it raised, or
// an empty text when it raised none.
template <typename Call> QString raised(Call call) {
    // Other exception types pass through and fail the test. An EInvalidOperation with an empty
    // message would look the same as none at all.
    try {
        call();
    } catch (const EInvalidOperation& error) {
        return error.message();
    }
    return {};
}

} // namespace

// The identifier registry is shared by all TTaskTray instances, so the tests count on every tray
// of an earlier test being gone: they expect the first tray to get 1 and the second 2. A
// FakeTrayArea is not passed to anything; it takes the place of the real area while it exists and
// records the calls. It is declared before the trays, so that it is still there when their
// destructors remove a shown icon.
class TestTaskTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identifiersFollowTheLastEntry();
    void messageOnlyFromAnIconInTheArea();
    void identifierRules_data();
    void identifierRules();
    void changingTheIdentifierMovesTheShownIcon();
    void registeringNeedsAPicture();
    void propertiesReachTheShownIcon();
    void refusedIconStaysRegisteredButNotAdded();
    void desktopWithoutNotificationArea();
    void tooltipLimit_data();
    void tooltipLimit();
    void notifications_data();
    void notifications();
    void popupMenusAtTheCursor();
    void notificationsWhileOneIsHandledAreDropped();
    void activationReasons_data();
    void activationReasons();
};

// A new instance takes the identifier of the registry's last entry plus one, and counts on from
// there while the number is in use. An empty registry gives 1.
void TestTaskTray::identifiersFollowTheLastEntry() {
    QCOMPARE(TTaskTray::registeredIds(), QList<int>());
    auto first = std::make_unique<TTaskTray>();
    TTaskTray second;
    QCOMPARE(first->IconID(), 1);
    QCOMPARE(second.IconID(), 2);
    // Frees 1 and leaves only 2 in the registry. The next tray gets 2 + 1 = 3, so the gap at 1 is
    // not filled.
    first.reset();
    TTaskTray third;
    QCOMPARE(third.IconID(), 3);
    QCOMPARE(TTaskTray::registeredIds(), (QList<int>{2, 3}));

    // An identifier given by hand keeps its place in the registry, and a new
    // instance never takes one that is in use.
    second.SetIconID(4);
    // The 4 stands where the 2 was, so the last entry is still 3 and the next number is tried from
    // there, not from the highest identifier.
    QCOMPARE(TTaskTray::registeredIds(), (QList<int>{4, 3}));
    TTaskTray fourth; // 3 + 1 is taken
    QCOMPARE(fourth.IconID(), 5);
    QCOMPARE(TTaskTray::registeredIds(), (QList<int>{4, 3, 5}));
}

// The identifiers are set on the first of two trays, which hold 1 and 2. The result column is what
// the first tray holds afterwards: a refused identifier leaves it at 1.
void TestTaskTray::identifierRules_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("result");
    QTest::newRow("zero") << 0 << QString::fromUtf8("0以下は指定できません") << 1;
    QTest::newRow("negative") << -3 << QString::fromUtf8("0以下は指定できません") << 1;
    QTest::newRow("the other's") << 2 << QString::fromUtf8("同じアイコン識別子が有ります") << 1;
    // A tray's own identifier is no duplicate, so setting it again raises nothing.
    QTest::newRow("its own") << 1 << QString() << 1;
    QTest::newRow("free") << 10 << QString() << 10;
}

void TestTaskTray::identifierRules() {
    QFETCH(int, id);
    QFETCH(QString, error);
    QFETCH(int, result);
    FakeTrayArea area;
    TTaskTray a;
    TTaskTray b;
    QCOMPARE(raised([&] { a.SetIconID(id); }), error);
    QCOMPARE(a.IconID(), result);
    QCOMPARE(b.IconID(), 2);
    // The registry keeps creation order and is not sorted: the "free" row gives 10, 2.
    QCOMPARE(TTaskTray::registeredIds(), (QList<int>{result, 2}));
    QCOMPARE(area.calls.size(), 0); // never registered: nothing shown
}

// The area knows an icon by its identifier, so a shown icon cannot just be renamed: it is deleted
// under the old number and added under the new one.
void TestTaskTray::changingTheIdentifierMovesTheShownIcon() {
    FakeTrayArea area;
    TTaskTray tray;
    tray.SetIcon(someIcon());
    tray.SetRegistered(true);
    tray.SetIconID(4);
    QCOMPARE(area.ops(),
             (QStringList{QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("add")}));
    // The delete has to carry the old identifier, 1; with 4 it would name an icon the area does
    // not have yet.
    QCOMPARE(area.calls.at(1).id, 1);
    QCOMPARE(area.calls.at(2).id, 4);
    QVERIFY(tray.Registered());
    QVERIFY(tray.Added());
}

// The missing picture is found before anything changes: the tray stays unregistered and the area
// is not called. A refusal by the area itself, tested further down, leaves the tray registered.
void TestTaskTray::registeringNeedsAPicture() {
    FakeTrayArea area;
    TTaskTray tray;
    QCOMPARE(raised([&] { tray.SetRegistered(true); }), QString::fromUtf8("アイコンが指定されていません"));
    QVERIFY(!tray.Registered());
    QVERIFY(area.calls.isEmpty());

    // Clearing the picture takes the icon out of the tray.
    tray.SetIcon(someIcon());
    tray.SetRegistered(true);
    // An empty icon also resets Registered, not just Added, so the tray is back in its
    // unregistered state.
    tray.SetIcon(QIcon());
    QVERIFY(!tray.Registered());
    QVERIFY(!tray.Added());
    QCOMPARE(area.ops(), (QStringList{QStringLiteral("add"), QStringLiteral("delete")}));
}

void TestTaskTray::propertiesReachTheShownIcon() {
    FakeTrayArea area;
    {
        TTaskTray tray;
        // Nothing is shown before it is registered.
        tray.SetTipString(QStringLiteral("before"));
        tray.SetIcon(someIcon());
        QVERIFY(area.calls.isEmpty());

        // The add carries the tip that was set while nothing was shown.
        tray.SetRegistered(true);
        tray.SetRegistered(true); // no change: nothing
        tray.SetTipString(QStringLiteral("after"));
        tray.SetTipString(QStringLiteral("after")); // the same text: nothing
        // Kept in a variable so that the second SetIcon gets the very same icon; a fresh
        // someIcon(Qt::blue) would count as another picture.
        const QIcon other = someIcon(Qt::blue);
        tray.SetIcon(other);
        tray.SetIcon(other); // the same picture: nothing
        // Six writes after the icon was first set give three calls. The last modify comes from the
        // new picture and repeats the unchanged tip "after".
        QCOMPARE(area.calls,
                 (QList<FakeTrayArea::Call>{{QStringLiteral("add"), 1, QStringLiteral("before")},
                                            {QStringLiteral("modify"), 1, QStringLiteral("after")},
                                            {QStringLiteral("modify"), 1, QStringLiteral("after")}}));
        QVERIFY(tray.Added());

        tray.SetRegistered(false);
        QVERIFY(!tray.Added());
        // Shown once more so that the destructor has an icon to remove. The list is then cleared,
        // which leaves the destructor's delete as its one entry.
        tray.SetRegistered(true);
        area.calls.clear();
    }
    // Destroying a shown icon removes it.
    QCOMPARE(area.ops(), QStringList{QStringLiteral("delete")});
}

// Registered says what was asked for, Added what the area accepted. After a refusal the two
// differ, and that difference makes the next property change try again.
void TestTaskTray::refusedIconStaysRegisteredButNotAdded() {
    FakeTrayArea area;
    area.available = false;
    TTaskTray tray;
    tray.SetIcon(someIcon());
    QCOMPARE(raised([&] { tray.SetRegistered(true); }), QString::fromUtf8("タスクトレイに登録できません"));
    QVERIFY(tray.Registered());
    QVERIFY(!tray.Added());
    // Once the area takes it, the next change adds it.
    area.available = true;
    tray.SetTipString(QStringLiteral("tip"));
    QVERIFY(tray.Added());
    // The fake area records refused attempts too, so the first add is the one that failed. The tip
    // change leads to a second add and not a modify, as there is no icon to modify yet.
    QCOMPARE(area.ops(), (QStringList{QStringLiteral("add"), QStringLiteral("add")}));
}

// No FakeTrayArea here, so trayArea() is the one built on Qt. The test has to run on a platform
// without a system tray, such as offscreen; elsewhere its first check fails.
void TestTaskTray::desktopWithoutNotificationArea() {
    // Qt's own area: the offscreen platform has no system tray.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(!trayArea().isAvailable());
    TTaskTray tray;
    tray.SetIcon(someIcon());
    QCOMPARE(raised([&] { tray.SetRegistered(true); }), QString::fromUtf8("タスクトレイに登録できません"));
    QVERIFY(!tray.Added());
}

// The limit is 63 bytes counted in Shift-JIS, not in characters, and a character is kept whole or
// dropped whole.
void TestTaskTray::tooltipLimit_data() {
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("shown");
    const QString ascii63(63, QLatin1Char('a'));
    const QString kanji31 = QString::fromUtf8("漢").repeated(31); // 62 bytes
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("63 bytes") << ascii63 << ascii63;
    QTest::newRow("64 bytes") << ascii63 + QLatin1Char('b') << ascii63;
    QTest::newRow("double-byte to 63") << kanji31 + QLatin1Char('x') << kanji31 + QLatin1Char('x');
    // 31 kanji take 62 bytes and one more would make 64. Half a character cannot be kept, so the
    // result stays at 62 bytes, one below the limit.
    QTest::newRow("double-byte across the limit") << kanji31 + QString::fromUtf8("字") << kanji31;
    // Half-width kana take one byte each in Shift-JIS, so 63 of the 70 fit, where only 31
    // full-width characters would.
    QTest::newRow("single-byte kana count one")
        << QString::fromUtf8("ｱ").repeated(70) << QString::fromUtf8("ｱ").repeated(63);
    QTest::newRow("program's tip") << QStringLiteral("ZELQA [Pagewick for Windows95]")
                                   << QStringLiteral("ZELQA [Pagewick for Windows95]");
    // Cut text keeps its own characters, not the code page's spelling of them.
    QTest::newRow("yen sign across the limit") << QString(62, QLatin1Char('a')) + QString::fromUtf8("¥¥")
                                               << QString(62, QLatin1Char('a')) + QString::fromUtf8("¥");
    // 61 + 2 = 63 bytes with the wave dash, so it just fits and the "b" after it is dropped.
    QTest::newRow("wave dash before the limit") << QString(61, QLatin1Char('a')) + QString::fromUtf8("〜b")
                                                << QString(61, QLatin1Char('a')) + QString::fromUtf8("〜");
    // A character Shift-JIS has no code for counts two bytes.
    QTest::newRow("outside Shift-JIS")
        << QString(61, QLatin1Char('a')) + QString::fromUtf8("😀") + QLatin1Char('z')
        << QString(61, QLatin1Char('a')) + QString::fromUtf8("😀");
}

void TestTaskTray::tooltipLimit() {
    QFETCH(QString, tip);
    QFETCH(QString, shown);
    QCOMPARE(trayTipText(tip), shown);
    // The byte count is checked only where the conversion yields a value; for other texts the
    // comparison above has to do.
    if (const Result<QByteArray> bytes = sjis::fromUnicode(shown))
        QVERIFY(bytes.value().size() <= kTrayTipMaxBytes);
    // The component keeps the text it was given; the area gets the cut one.
    FakeTrayArea area;
    TTaskTray tray;
    tray.SetIcon(someIcon());
    // Set before registering, so that the first recorded call, the add, already carries the cut
    // tip.
    tray.SetTipString(tip);
    tray.SetRegistered(true);
    QCOMPARE(tray.TipString(), tip);
    QCOMPARE(area.calls.at(0).tip, shown);
}

// The expected text is the handler's name, the button and the button set, as Qt's values: left 1,
// right 2, middle 4. A press and a release both name their own button in the set, a move has an
// empty set (0), and a double-click passes no set. An empty text means that no handler runs.
void TestTaskTray::notifications_data() {
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("call");
    QTest::newRow("move") << int(TrayMouseMove) << QStringLiteral("move 0");
    QTest::newRow("left down") << int(TrayLeftButtonDown) << QStringLiteral("down 1 1");
    QTest::newRow("left up") << int(TrayLeftButtonUp) << QStringLiteral("up 1 1");
    QTest::newRow("left double") << int(TrayLeftButtonDblClk) << QStringLiteral("dbl 1");
    QTest::newRow("right down") << int(TrayRightButtonDown) << QStringLiteral("down 2 2");
    QTest::newRow("right up") << int(TrayRightButtonUp) << QStringLiteral("up 2 2");
    QTest::newRow("right double") << int(TrayRightButtonDblClk) << QStringLiteral("dbl 2");
    QTest::newRow("middle down") << int(TrayMiddleButtonDown) << QStringLiteral("down 4 4");
    QTest::newRow("middle up") << int(TrayMiddleButtonUp) << QStringLiteral("up 4 4");
    QTest::newRow("middle double") << 0x209 << QString();
    QTest::newRow("other") << 0x100 << QString();
}

void TestTaskTray::notifications() {
    QFETCH(int, message);
    QFETCH(QString, call);
    TTaskTray other;
    TTaskTray tray; // 2
    QStringList calls;
    // Read before the notifications are sent, since the handlers are expected to get the cursor's
    // position. The pointer must not move during the test.
    const QPoint cursor = QCursor::pos();
    QList<QPoint> positions;
    tray.SetOnMouseMove([&](TTaskTray* sender, Qt::MouseButtons shift, int x, int y) {
        QCOMPARE(sender, &tray);
        calls.append(QStringLiteral("move %1").arg(shift.toInt()));
        positions.append(QPoint(x, y));
    });
    tray.SetOnMouseDown([&](TTaskTray* sender, Qt::MouseButton button, Qt::MouseButtons shift, int x, int y) {
        QCOMPARE(sender, &tray);
        calls.append(QStringLiteral("down %1 %2").arg(int(button)).arg(shift.toInt()));
        positions.append(QPoint(x, y));
    });
    tray.SetOnMouseUp([&](TTaskTray*, Qt::MouseButton button, Qt::MouseButtons shift, int x, int y) {
        calls.append(QStringLiteral("up %1 %2").arg(int(button)).arg(shift.toInt()));
        positions.append(QPoint(x, y));
    });
    tray.SetOnDblClick(
        [&](TTaskTray*, Qt::MouseButton button) { calls.append(QStringLiteral("dbl %1").arg(int(button))); });
    bool otherCalled = false;
    other.SetOnMouseDown(
        [&](TTaskTray*, Qt::MouseButton, Qt::MouseButtons, int, int) { otherCalled = true; });

    // The literal 2 is the second tray created here; it relies on the registry being empty at the
    // start.
    HandleTrayNotification(2, message);
    HandleTrayNotification(3, message); // no such icon
    // Comparing the whole list also shows that one notification leads to one call: a double-click,
    // for example, does not report a press as well.
    QCOMPARE(calls, call.isEmpty() ? QStringList() : QStringList{call});
    // For double-clicks and ignored messages the list is empty and nothing is compared, as the
    // double-click handler gets no position.
    for (const QPoint& position : positions)
        QCOMPARE(position, cursor);
    QVERIFY(!otherCalled);
}

void TestTaskTray::popupMenusAtTheCursor() {
    QList<QPair<QMenu*, QPoint>> shown;
    // Records the menus instead of opening them; a real popup would block the test until it was
    // closed. The presenter is global, so the previous one is put back at the end.
    const MenuPresenter previous = setMenuPresenter([&](QMenu* menu, const QPoint& pos) {
        shown.append({menu, pos});
    });
    TTaskTray tray;
    // On the heap because the test deletes it while the tray still refers to it.
    auto* left = new QMenu;
    QMenu right;
    tray.SetPopupMenuL(left);
    tray.SetPopupMenuR(&right);
    QStringList order;
    tray.SetOnMouseDown([&](TTaskTray*, Qt::MouseButton, Qt::MouseButtons, int, int) {
        order.append(QStringLiteral("event, menus shown %1").arg(shown.size()));
    });

    // Four notifications, two menus: the left and right presses open theirs, while the middle
    // press and the left release open none.
    HandleTrayNotification(tray.IconID(), TrayLeftButtonDown);
    HandleTrayNotification(tray.IconID(), TrayRightButtonDown);
    HandleTrayNotification(tray.IconID(), TrayMiddleButtonDown);
    HandleTrayNotification(tray.IconID(), TrayLeftButtonUp);
    const QPoint cursor = QCursor::pos();
    QCOMPARE(shown, (QList<QPair<QMenu*, QPoint>>{{left, cursor}, {&right, cursor}}));
    // The event comes before the menu.
    QCOMPARE(order.first(), QStringLiteral("event, menus shown 0"));

    // A menu that is destroyed is forgotten.
    delete left;
    QCOMPARE(tray.PopupMenuL(), nullptr);
    HandleTrayNotification(tray.IconID(), TrayLeftButtonDown);
    // Still two: the press after the deletion opened nothing.
    QCOMPARE(shown.size(), 2);
    setMenuPresenter(previous);
}

// The mark for a notification in progress is shared by all instances and has to be cleared when a
// handler throws as well; otherwise one failed handler would leave every tray icon dead.
void TestTaskTray::notificationsWhileOneIsHandledAreDropped() {
    TTaskTray a;
    TTaskTray b;
    int aDown = 0;
    int bDown = 0;
    a.SetOnMouseDown([&](TTaskTray*, Qt::MouseButton, Qt::MouseButtons, int, int) {
        ++aDown;
        // Arriving while the first is handled (a menu open): dropped, for
        // every instance.
        HandleTrayNotification(a.IconID(), TrayLeftButtonDown);
        // Goes to another tray, which shows that the block is not kept per instance.
        HandleTrayNotification(b.IconID(), TrayLeftButtonDown);
        throw EInvalidOperation(QStringLiteral("handler failed"));
    });
    b.SetOnMouseDown([&](TTaskTray*, Qt::MouseButton, Qt::MouseButtons, int, int) { ++bDown; });
    // The handler's exception reaches the caller of HandleTrayNotification; it is not swallowed on
    // the way.
    QCOMPARE(raised([&] { HandleTrayNotification(a.IconID(), TrayLeftButtonDown); }),
             QStringLiteral("handler failed"));
    // A nested notification that got through would call this same handler again, without end.
    QCOMPARE(aDown, 1);
    QCOMPARE(bDown, 0);
    // However the handler ended, the next notification is taken again.
    HandleTrayNotification(b.IconID(), TrayLeftButtonDown);
    QCOMPARE(bDown, 1);
}

// Qt reports a finished activation, not single button messages, so each reason stands for one
// message: a press, or the left double-click. An unknown reason gives 0.
void TestTaskTray::activationReasons_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("message");
    QTest::newRow("left press") << int(QSystemTrayIcon::Trigger) << int(TrayLeftButtonDown);
    QTest::newRow("right press") << int(QSystemTrayIcon::Context) << int(TrayRightButtonDown);
    QTest::newRow("middle press") << int(QSystemTrayIcon::MiddleClick) << int(TrayMiddleButtonDown);
    QTest::newRow("double-click") << int(QSystemTrayIcon::DoubleClick) << int(TrayLeftButtonDblClk);
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << 0;
}

void TestTaskTray::activationReasons() {
    QFETCH(int, reason);
    QFETCH(int, message);
    QCOMPARE(trayMessageOf(static_cast<QSystemTrayIcon::ActivationReason>(reason)), message);
}

// A notice goes out as the icon's message only while the icon is in the
// area; a click on it runs the handler of the last message shown.
void TestTaskTray::messageOnlyFromAnIconInTheArea() {
    FakeTrayArea area;
    TTaskTray tray;
    tray.SetIcon(someIcon());
    int clicked = 0;
    // Refused because the icon is not registered yet. Its handler must not be kept for a later
    // click, which the count of 0 further down confirms.
    QVERIFY(!tray.ShowMessage(QStringLiteral("t"), QStringLiteral("x"), [&] { ++clicked; }));
    tray.SetRegistered(true);
    QString opened;
    QVERIFY(
        tray.ShowMessage(QStringLiteral("t1"), QStringLiteral("x1"), [&] { opened = QStringLiteral("1"); }));
    QVERIFY(
        tray.ShowMessage(QStringLiteral("t2"), QStringLiteral("x2"), [&] { opened = QStringLiteral("2"); }));
    QCOMPARE(area.messages, (QStringList{QStringLiteral("t1|x1"), QStringLiteral("t2|x2")}));
    // A click does not say which message it belongs to, so the handler of "t2" has replaced that
    // of "t1".
    tray.MessageClicked();
    QCOMPARE(opened, QStringLiteral("2"));
    QCOMPARE(clicked, 0);
    tray.SetRegistered(false);
    // The handler may be left out. The message count stays at 2, so a refused notice does not
    // reach the area.
    QVERIFY(!tray.ShowMessage(QStringLiteral("t3"), QStringLiteral("x3")));
    QCOMPARE(area.messages.size(), 2);
}

// Creates the application object that the pixmaps, menus and cursor position need, then runs the
// test slots in the order of their declaration.
QTEST_MAIN(TestTaskTray)
#include "tst_tasktray.moc"
