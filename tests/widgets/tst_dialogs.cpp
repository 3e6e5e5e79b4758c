// The windows' small helpers: centring and a fixed size, re-initialising
// once per opening, the file-dialog
// seam, the list fills from a table column and from a history, and the
// value panels a screen reader reads.

#include "widgets/dialogs.h"

#include "store/columnlist.h"
#include "filedialogrecorder.h"
#include "screenreader.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QShowEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QStringList texts(const QComboBox* combo) {
    QStringList result;
    for (int i = 0; i < combo->count(); ++i)
        result.append(combo->itemText(i));
    return result;
}

QStringList texts(const QListWidget* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result.append(list->item(i)->text());
    return result;
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void centredIn_data();
    void centredIn();
    void fixSizeAndCentre();
    void onceForEachOpening();
    void openFileDialogSeam();
    void fillFromColumn_data();
    void fillFromColumn();
    void fillHistoryKeepsText();
    void panelValueReadable_data();
    void panelValueReadable();
    void panelValueAnnounced_data() { panelValueReadable_data(); }
    void panelValueAnnounced();
};

void TestDialogs::centredIn_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("even") << QRect(0, 0, 800, 600) << QSize(200, 100) << QPoint(300, 250);
    QTest::newRow("odd difference truncates") << QRect(0, 0, 801, 601) << QSize(200, 100) << QPoint(300, 250);
    // A panel at the top or left of the screen moves the available area.
    QTest::newRow("offset area") << QRect(60, 30, 800, 570) << QSize(200, 100) << QPoint(360, 265);
    QTest::newRow("larger than the area") << QRect(0, 0, 800, 600) << QSize(1000, 700) << QPoint(-100, -50);
}

void TestDialogs::centredIn() {
    QFETCH(QRect, area);
    QFETCH(QSize, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(::centredIn(area, frame), expected);
}

void TestDialogs::fixSizeAndCentre() {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QPushButton(u8("呼出し")));
    layout->addWidget(new QPushButton(u8("閉じる")));
    ::fixSizeAndCentre(&dialog);
    QCOMPARE(dialog.minimumSize(), dialog.sizeHint());
    QCOMPARE(dialog.maximumSize(), dialog.sizeHint());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(dialog.pos(), ::centredIn(area, dialog.frameGeometry().size()));
}

// Opened twice (modally, as the host does): two re-initialisations. A box
// the window shows, and the activation a window manager gives it back when
// the box closes, are none; nor is coming back from minimised.
void TestDialogs::onceForEachOpening() {
    QDialog dialog;
    QStringList steps;
    onEachOpening(&dialog, [&] {
        const QWindow* window = dialog.windowHandle();
        steps.append(window && window->isVisible() ? u8("on the screen") : u8("not yet shown"));
    });
    const auto openAndBox = [&] {
        QTimer::singleShot(0, &dialog, [&] {
            QMessageBox box(QMessageBox::Warning, u8("警告"), u8("入力してください。"), QMessageBox::Ok,
                            &dialog);
            QTimer::singleShot(0, &box, &QMessageBox::accept);
            box.exec();
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&dialog, &activate);
            QShowEvent restored;
            QSpontaneKeyEvent::setSpontaneous(&restored);
            qApp->notify(&dialog, &restored); // as the window system delivers it
            steps.append(u8("box closed"));
            dialog.reject();
        });
        dialog.exec();
    };
    openAndBox();
    openAndBox();
    // Each before the window appears, so it never shows stale contents.
    QCOMPARE(steps,
             (QStringList{u8("not yet shown"), u8("box closed"), u8("not yet shown"), u8("box closed")}));
}

void TestDialogs::openFileDialogSeam() {
    QWidget parent;
    FileDialogRecorder outer;
    outer.queueAnswer(u8("/usr/bin/xdg-open"));
    QCOMPARE(AskOpenFileName(&parent, u8("ファイルを開く"), u8("/usr/bin"), u8("すべて (*)")),
             u8("/usr/bin/xdg-open"));
    {
        // A nested recorder answers while it lives (nothing queued: cancelled)
        // and hands the seam back to the outer one.
        FileDialogRecorder inner;
        QCOMPARE(AskOpenFileName(nullptr, u8("参照"), QString(), QString()), QString());
        QCOMPARE(inner.requests().size(), 1);
    }
    outer.queueAnswer(u8("/tmp/x"));
    QCOMPARE(AskOpenFileName(nullptr, QString(), QString(), QString()), u8("/tmp/x"));
    QCOMPARE(outer.requests().size(), 2);
    const OpenFileRequest& first = outer.requests().first();
    QCOMPARE(first.parent, &parent);
    QCOMPARE(first.caption, u8("ファイルを開く"));
    QCOMPARE(first.directory, u8("/usr/bin"));
    QCOMPARE(first.filter, u8("すべて (*)"));
}

void TestDialogs::fillFromColumn_data() {
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("plain") << QString();
    QTest::newRow("with a placeholder line") << u8("【新規登録】");
}

// Shift-JIS cells shown as text, each item knowing its row; the fill
// replaces what was there, leaves nothing chosen and tells nobody.
void TestDialogs::fillFromColumn() {
    QFETCH(QString, placeholder);
    const ColumnList column{sj("山田"), sj("ｽｽﾞｷ"), sj("表")}; // 表: second byte 0x5C
    QStringList expected{u8("山田"), u8("ｽｽﾞｷ"), u8("表")};
    QList<int> rows{0, 1, 2};
    if (!placeholder.isEmpty()) {
        expected.prepend(placeholder);
        rows.prepend(-1);
    }

    QComboBox combo;
    combo.addItems({u8("old 1"), u8("old 2")});
    combo.setCurrentIndex(1);
    QListWidget list;
    list.addItems({u8("old")});
    list.setCurrentRow(0);
    QSignalSpy comboChanged(&combo, &QComboBox::currentIndexChanged);
    QSignalSpy listChanged(&list, &QListWidget::currentRowChanged);

    fillCombo(&combo, column, placeholder);
    fillList(&list, column, placeholder);
    QCOMPARE(texts(&combo), expected);
    QCOMPARE(texts(&list), expected);
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(combo.itemData(i, kRowRole).toInt(), rows.at(i));
        QCOMPARE(list.item(i)->data(kRowRole).toInt(), rows.at(i));
    }
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(list.currentRow(), -1);
    QCOMPARE(comboChanged.size(), 0);
    QCOMPARE(listChanged.size(), 0);
    QCOMPARE(chosenRow(&combo), -1);
    QCOMPARE(chosenRow(&list), -1);

    // The row behind a choice, placeholder or not.
    const int last = int(expected.size()) - 1;
    combo.setCurrentIndex(last);
    list.setCurrentRow(last);
    QCOMPARE(chosenRow(&combo), 2);
    QCOMPARE(chosenRow(&list), 2);
    if (!placeholder.isEmpty()) {
        combo.setCurrentIndex(0);
        list.setCurrentRow(0);
        QCOMPARE(chosenRow(&combo), -1);
        QCOMPARE(chosenRow(&list), -1);
    }
}

void TestDialogs::fillHistoryKeepsText() {
    std::array<QByteArray, 10> history;
    history[0] = sj("至急");
    history[2] = "0312";
    history[9] = sj("表示");

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(u8("入力中"));
    fillHistory(&combo, history);
    QCOMPARE(texts(&combo), (QStringList{u8("至急"), u8("0312"), u8("表示")}));
    QCOMPARE(combo.itemData(0, kBytesRole).toByteArray(), sj("至急"));
    QCOMPARE(combo.itemData(2, kBytesRole).toByteArray(), sj("表示"));
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.currentText(), u8("入力中"));

    // Refilling after a call: the text stays, the list follows the history.
    history[1] = sj("入力中");
    fillHistory(&combo, QList<QByteArray>(history.begin(), history.end()));
    QCOMPARE(texts(&combo), (QStringList{u8("至急"), u8("入力中"), u8("0312"), u8("表示")}));
    QCOMPARE(combo.currentText(), u8("入力中"));
}

// Each row sets the values in turn on a panel with that caption (none: a
// panel named by its text), shown, or hidden until they are all set.
void TestDialogs::panelValueReadable_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("announced");
    QTest::newRow("status") << u8("変換状態") << QStringList{u8("ERROR")} << false << u8("変換状態")
                            << u8("ERROR") << 1;
    QTest::newRow("count") << u8("文字数") << QStringList{u8("OVER"), u8("12/8")} << false << u8("文字数")
                           << u8("12/8") << 2;
    QTest::newRow("padding not read") << u8("ATコマンド") << QStringList{u8(" ATDT0312;")} << false
                                      << u8("ATコマンド") << u8("ATDT0312;") << 1;
    QTest::newRow("cleared") << u8("変換済文字") << QStringList{u8("11/22"), QString()} << false
                             << u8("変換済文字") << QString() << 2;
    QTest::newRow("same value once") << u8("ウエイト") << QStringList{u8("5"), u8("5"), u8("4")} << false
                                     << u8("ウエイト") << u8("4") << 2;
    QTest::newRow("hidden until shown") << u8("現在の日時") << QStringList{u8("10:00:00"), u8("10:00:01")}
                                        << true << u8("現在の日時") << u8("10:00:01") << 1;
    QTest::newRow("no caption") << QString() << QStringList{u8("番号に使えない文字")} << false
                                << u8("番号に使えない文字") << QString() << 0;
}

namespace {

QList<const QObject*> g_descriptionChanges;

void recordDescriptionChange(QAccessibleEvent* event) {
    if (event->type() == QAccessible::DescriptionChanged)
        g_descriptionChanges.append(event->object());
}

// Sets the row's values on a new panel; announced is the number of
// description changes Qt handed on meanwhile.
struct PanelRow {
    PanelRow() {
        QFETCH(QString, caption);
        QFETCH(QStringList, values);
        QFETCH(bool, hidden);
        panel.setAccessibleName(caption);
        if (!hidden)
            panel.show();
        g_descriptionChanges.clear();
        const QAccessible::UpdateHandler previous =
            QAccessible::installUpdateHandler(recordDescriptionChange);
        for (const QString& value : values)
            setPanelValue(&panel, value);
        panel.show();
        QAccessible::installUpdateHandler(previous);
        shown = values.last();
    }
    QLabel panel;
    QString shown;
};

} // namespace

void TestDialogs::panelValueReadable() {
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, description);
    PanelRow row;
    QCOMPARE(row.panel.text(), row.shown);
    QCOMPARE(row.panel.accessibleName(), caption);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&row.panel);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), name);
    QCOMPARE(face->text(QAccessible::Description), description);
}

// Qt hands accessibility events on only while an accessibility bridge is
// active, which the offscreen platform never has. Run under a display with
// the accessibility bus (../shared/tools/a11y-session.sh running this test
// with QT_QPA_PLATFORM=xcb); skipped otherwise.
void TestDialogs::panelValueAnnounced() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("no accessibility bridge on the offscreen platform");
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
        QSKIP("no accessibility bus");
    QFETCH(int, announced);
    const PanelRow row;
    QCOMPARE(g_descriptionChanges.count(&row.panel), announced);
    QCOMPARE(g_descriptionChanges.size(), announced);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
