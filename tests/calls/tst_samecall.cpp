// The broadcast-call window driven like a user: groups and picked users,
// the empty-group warning, mode switching, the preview, and the call with
// its recipients in order, those that cannot be paged reported.
#include "calls/tfrmsamecall.h"

#include "store/datafiles.h"
#include "store/settings.h"
#include "callfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace callfixture;

namespace {

struct SameFixture : Fixture {
    SameFixture() {
        Tables& t = state.tables;
        // Users 5 to 10, so rows 2, 5 and 9 can be picked; all of pager type 2.
        for (int i = 5; i <= 10; ++i)
            t.user.appendRow(
                {QByteArray::number(i), "U" + QByteArray::number(i), "09" + QByteArray::number(i), "2"});
        addGroup("1", "G3", {"1", "3", "5"});
        addGroup("2", "EMPTY", {});
        // 4: 田中, whose pager type was deleted; 99 names no user; 2: 鈴木, no pager type.
        addGroup("3", "BROKEN", {"3", "99", "4", "2"});
        addGroup("4", "TABLELESS", {"3", "1"});
        window.show();
    }
    ~SameFixture() { host.detail.setParent(nullptr); }
    void addGroup(const char* id, const char* name, const ColumnList& members) {
        state.tables.group.appendRow({id, name});
        state.tables.group.GroupUser.last() = members;
    }
    QComboBox* mode() { return find<QComboBox>(&window, "ComboBox1"); }
    QListWidget* list() { return find<QListWidget>(&window, "ListBox1"); }
    QComboBox* bells() { return find<QComboBox>(&window, "ComboBox2"); }
    QComboBox* phrases() { return find<QComboBox>(&window, "ComboBox3"); }
    QComboBox* message() { return find<QComboBox>(&window, "ComboBox4"); }
    QCheckBox* reverse() { return find<QCheckBox>(&window, "CheckBox1"); }
    void typeMessage(const QString& text) { message()->lineEdit()->setText(text); }
    // A click on row, as the user makes it: in user mode it toggles the row.
    void clickRow(int row) {
        const QRect rect = list()->visualItemRect(list()->item(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QString count() { return text(&window, "CallCountPanel"); }
    QString code() { return text(&window, "ConvertPanel"); }
    QString sendCount() { return text(&window, "SendCountPanel"); }
    QString status() { return text(&window, "StatusLabel"); }
    // The pager numbers dialled, in order.
    QStringList dialled() const {
        QStringList result;
        for (const QString& line : lines())
            if (line.startsWith(QLatin1String("ATDT0")))
                result.append(line.mid(4, line.indexOf(QLatin1Char(';')) - 4));
        return result;
    }
    TfrmSameCall window{host};
};

} // namespace

class TestSameCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opening();
    void groupChoosesFirstMembersPagerType();
    void emptyGroupWarns();
    void modeSwitchKeepsMessage();
    void recipientWithoutPagerType_data();
    void recipientWithoutPagerType();
    void preview_data();
    void preview();
    void pickedUsersCalledInRowOrder();
    void typedOverHistorySentAsTyped();
    void groupCalledInMemberOrder();
    void membersThatNameNoRowAreLeftOut();
    void memberWhosePagerTypeCannotConvertIsReported();
    void tablelessPagerTypeBoxOncePerChoice();
    void ownOptionsAndNoSecondStart_data();
    void ownOptionsAndNoSecondStart();
    void closeHangsUp();
    void screenshot();
};

void TestSameCall::opening() {
    SameFixture f;
    QCOMPARE(f.window.windowTitle(), u8("同報呼出し"));
    QCOMPARE(items(f.mode()), (QStringList{u8("グループから選択"), u8("ユーザから複数選択")}));
    QCOMPARE(f.mode()->currentIndex(), 0);
    QCOMPARE(f.list()->count(), 4);
    QCOMPARE(f.list()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(f.bells()->count(), 4);
    QCOMPARE(f.bells()->currentIndex(), -1);
    QVERIFY(!enabled(&f.window, "CallBtn"));
    QVERIFY(!enabled(&f.window, "AddBtn"));
    QVERIFY(f.reverse()->isHidden());
    for (const char* name : {"ComboBox1", "ListBox1", "ComboBox2", "ComboBox3", "ComboBox4", "CheckBox1"})
        QVERIFY2(!find<QWidget>(&f.window, name)->accessibleName().isEmpty(), name);
}

void TestSameCall::groupChoosesFirstMembersPagerType() {
    SameFixture f;
    f.typeMessage(u8("A"));
    f.clickRow(0); // G3: 山田 (type 1) first
    QCOMPARE(f.count(), u8("3"));
    QCOMPARE(f.bells()->currentIndex(), 0);
    QCOMPARE(items(f.phrases()), (QStringList{u8("[12] ｵﾊﾖｳ"), u8("[34] ｵﾔｽﾐ")}));
    QCOMPARE(f.code(), u8("11"));
    QVERIFY(enabled(&f.window, "CallBtn"));
    // "<追加" adds the chosen phrase's text.
    click(&f.window, "AddBtn");
    QCOMPARE(f.message()->currentText(), u8("Aｵﾊﾖｳ"));
}

void TestSameCall::emptyGroupWarns() {
    SameFixture f;
    f.typeMessage(u8("A"));
    f.clickRow(1);
    QCOMPARE(f.boxes.texts(), QStringList{u8("グループにユーザが登録されていません。")});
    QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Warning);
    QVERIFY(f.list()->selectedItems().isEmpty());
    QCOMPARE(f.count(), QString());
    QVERIFY(!enabled(&f.window, "CallBtn"));
}

void TestSameCall::modeSwitchKeepsMessage() {
    SameFixture f;
    f.typeMessage(u8("A"));
    f.clickRow(0);
    QVERIFY(enabled(&f.window, "CallBtn"));
    f.mode()->setCurrentIndex(1);
    QCOMPARE(f.list()->count(), 10);
    QCOMPARE(f.list()->selectionMode(), QAbstractItemView::MultiSelection);
    QCOMPARE(f.count(), QString());
    QVERIFY(f.list()->selectedItems().isEmpty());
    QVERIFY(!enabled(&f.window, "CallBtn"));
    QCOMPARE(f.message()->currentText(), u8("A"));
    QCOMPARE(f.bells()->currentIndex(), 0);
    QCOMPARE(f.code(), u8("11"));
    // Each click toggles one row; the topmost picked user's pager type is chosen.
    f.clickRow(4);
    f.clickRow(0);
    QCOMPARE(f.count(), u8("2"));
    QCOMPARE(f.bells()->currentIndex(), 0);
    f.clickRow(0);
    QCOMPARE(f.count(), u8("1"));
    QCOMPARE(f.bells()->currentIndex(), 1);
    f.clickRow(4);
    QCOMPARE(f.count(), QString());
    QVERIFY(!enabled(&f.window, "CallBtn"));
    f.mode()->setCurrentIndex(0);
    QCOMPARE(f.list()->count(), 4);
    QCOMPARE(f.message()->currentText(), u8("A"));
}

// The pager-type box takes the first recipient's pager type, none when that
// user has none (or one that has been deleted): the preview says ERROR and
// "呼出し" stays off, before any call is tried.
void TestSameCall::recipientWithoutPagerType_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("row");
    QTest::newRow("user without pager type") << 1 << 1;
    QTest::newRow("user with a deleted pager type") << 1 << 3;
    QTest::newRow("group led by a user without pager type") << 0 << 4;
}

void TestSameCall::recipientWithoutPagerType() {
    QFETCH(int, mode);
    QFETCH(int, row);
    SameFixture f;
    f.addGroup("5", "NOTYPE", {"2", "1"});
    f.window.hide();
    f.window.show();
    f.typeMessage(u8("A"));
    f.mode()->setCurrentIndex(mode);
    f.clickRow(0); // 山田 (or G3, led by him), pager type 1
    QCOMPARE(f.bells()->currentIndex(), 0);
    QVERIFY(enabled(&f.window, "CallBtn"));
    if (mode == 1)
        f.clickRow(0); // off again: only the next one is picked
    f.clickRow(row);
    QCOMPARE(f.bells()->currentIndex(), -1);
    QCOMPARE(f.status(), u8("ERROR"));
    QVERIFY(isRed(&f.window, "StatusLabel"));
    QCOMPARE(f.sendCount(), QString());
    QCOMPARE(f.phrases()->count(), 0);
    QVERIFY(!enabled(&f.window, "CallBtn"));
    click(&f.window, "CallBtn");
    QVERIFY(f.boxes.texts().isEmpty());
    QVERIFY(f.port.writes.isEmpty());
}

void TestSameCall::preview_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("sendCount");
    QTest::addColumn<bool>("reverseShown");
    QTest::addColumn<bool>("callable");
    QTest::newRow("two pieces") << u8("AB") << u8("11/22") << u8("4/2") << u8("2") << true << true;
    QTest::newRow("one piece") << u8("A") << u8("11") << u8("2/2") << u8("1") << false << true;
    QTest::newRow("unconvertible") << u8("AX") << QString() << u8("ERROR") << QString() << false << false;
}

void TestSameCall::preview() {
    QFETCH(QString, message);
    QFETCH(QString, code);
    QFETCH(QString, status);
    QFETCH(QString, sendCount);
    QFETCH(bool, reverseShown);
    QFETCH(bool, callable);
    SameFixture f;
    f.clickRow(0);
    f.typeMessage(message);
    QCOMPARE(f.code(), code);
    QCOMPARE(f.status(), status);
    QCOMPARE(isRed(&f.window, "StatusLabel"), status == u8("ERROR"));
    QCOMPARE(f.sendCount(), sendCount);
    QCOMPARE(!f.reverse()->isHidden(), reverseShown);
    QCOMPARE(enabled(&f.window, "CallBtn"), callable);
    QCOMPARE(unreadPanel(&f.window), QString());
    // An emptied message empties the status and the count, keeps the code and
    // disables the call.
    f.typeMessage(QString());
    QCOMPARE(f.status(), QString());
    QCOMPARE(f.sendCount(), QString());
    QCOMPARE(f.code(), code);
    QVERIFY(!enabled(&f.window, "CallBtn"));
}

void TestSameCall::pickedUsersCalledInRowOrder() {
    SameFixture f;
    f.state.settings.OutTransmission = true;
    f.mode()->setCurrentIndex(1);
    for (const int row : {5, 2, 9})
        f.clickRow(row);
    QCOMPARE(f.count(), u8("3"));
    QCOMPARE(f.bells()->currentIndex(), 1); // 佐藤, row 2, is the topmost
    f.typeMessage(u8("AB"));
    click(&f.window, "CallBtn");
    QCOMPARE(f.dialled(), (QStringList{u8("0789"), u8("096"), u8("0910")}));
    QCOMPARE(f.boxes.boxes().size(), 0);
    QCOMPARE(f.state.settings.MessageHistory.at(0), QByteArray("AB"));
    QCOMPARE(f.message()->currentText(), u8("AB"));
    const QByteArray log = f.sendLog();
    QVERIFY2(log.indexOf(sj("佐藤")) >= 0 && log.indexOf(sj("佐藤")) < log.indexOf("U6") &&
                 log.indexOf("U6") < log.indexOf("U10"),
             log.constData());
}

// The message goes out as typed, over history entries that start the same
// or differ only in case.
void TestSameCall::typedOverHistorySentAsTyped() {
    SameFixture f;
    fillLookalikeHistories(f.state.settings);
    f.window.hide();
    f.window.show();
    f.mode()->setCurrentIndex(1);
    f.clickRow(2); // 佐藤, pager type 2
    typeKeys(f.message(), u8("AB"));
    QCOMPARE(f.message()->currentText(), u8("AB"));
    click(&f.window, "CallBtn");
    QCOMPARE(f.dialled(), QStringList{u8("0789")});
    QCOMPARE(f.pieces(), QStringList{u8("1122")});
    QCOMPARE(f.state.settings.MessageHistory[0], QByteArray("AB"));
}

void TestSameCall::groupCalledInMemberOrder() {
    SameFixture f;
    f.typeMessage(u8("A"));
    f.clickRow(0); // 山田 0312, 佐藤 0789, U5 095
    click(&f.window, "CallBtn");
    QCOMPARE(f.dialled(), (QStringList{u8("0312"), u8("0789"), u8("095")}));
    QVERIFY(enabled(&f.window, "CallBtn"));
    QVERIFY(f.window.isVisible());
}

void TestSameCall::membersThatNameNoRowAreLeftOut() {
    SameFixture f;
    f.clickRow(2); // BROKEN: 佐藤, user 99, 田中 (deleted type), 鈴木 (no type)
    QCOMPARE(f.count(), u8("4"));
    f.typeMessage(u8("A"));
    click(&f.window, "CallBtn");
    QCOMPARE(f.boxes.texts(), QStringList{u8("次の呼出し先には送信しません。\r\r"
                                             "ユーザID 99: ユーザに登録されていません\r"
                                             "田中 (0111): ポケベル種類が登録されていません\r"
                                             "鈴木 (0456): ポケベル種類が登録されていません")});
    QCOMPARE(f.dialled(), QStringList{u8("0789")});
}

void TestSameCall::memberWhosePagerTypeCannotConvertIsReported() {
    SameFixture f;
    // 佐藤 converts with type 2; 山田's type 1 has BellNumMax 2, but X converts for neither.
    f.state.tables.conv.ConvOrg.first().append("99");
    f.state.tables.conv.ConvDst.first().append("X");
    // ...and type 1 loses its conversion table, so 山田 cannot be paged.
    f.state.tables.bell.BellConv.set(0, "9");
    f.bells(); // the preview is for the first member, 佐藤 (type 2)
    f.clickRow(3);
    f.typeMessage(u8("AX"));
    QCOMPARE(f.code(), u8("1199"));
    click(&f.window, "CallBtn");
    QCOMPARE(f.dialled(), QStringList{u8("0789")});
    QCOMPARE(f.boxes.texts(),
             QStringList{u8("次の呼出し先には送信しませんでした。\r\r"
                            "山田 (0312)「AX」: ポケベル種類「ﾃｽﾄ」に変換対応表が選択されていません")});
}

void TestSameCall::tablelessPagerTypeBoxOncePerChoice() {
    SameFixture f;
    f.typeMessage(u8("A"));
    f.state.tables.user.UserBell.set(0, "4"); // 山田 now has ﾃｰﾌﾞﾙﾅｼ
    f.clickRow(0);
    QCOMPARE(f.bells()->currentIndex(), 3);
    QCOMPARE(f.boxes.boxes().size(), 1);
    QVERIFY(f.boxes.texts().first().contains(u8("変換対応表が選択されていません")));
    QVERIFY(!enabled(&f.window, "CallBtn"));
}

void TestSameCall::ownOptionsAndNoSecondStart_data() {
    QTest::addColumn<bool>("own");
    QTest::newRow("this call's flags set") << true;
    QTest::newRow("only the normal call's set") << false;
}

// The progress-window and after-send options are read for this call mode's
// own flags, and "呼出し" is disabled while the run goes on.
void TestSameCall::ownOptionsAndNoSecondStart() {
    QFETCH(bool, own);
    SameFixture f;
    Settings& s = f.state.settings;
    s.DetailStatus = 2;
    s.AfterWindowStatus = 2;
    s.SameDetail = s.SameAfter = own;
    s.NormalDetail = s.NormalAfter = !own;
    f.typeMessage(u8("A"));
    f.clickRow(0);
    bool detailShown = !own;
    bool callableDuringRun = true;
    f.clock.at(1000, [&] {
        detailShown = f.host.detail.isVisible();
        callableDuringRun = enabled(&f.window, "CallBtn");
    });
    click(&f.window, "CallBtn");
    QCOMPARE(detailShown, own);
    QVERIFY(!callableDuringRun);
    QCOMPARE(f.window.isVisible(), !own);
}

// "閉じる" during a run hangs up, stops the run and closes the window.
void TestSameCall::closeHangsUp() {
    SameFixture f;
    f.typeMessage(u8("A"));
    f.clickRow(0);
    f.clock.at(1000, [&] { click(&f.window, "Button2"); });
    click(&f.window, "CallBtn");
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.lines().last(), u8("ATH0\r"));
    QVERIFY(f.pieces().isEmpty());
}

// For a look under a real display server (xvfb-run with QT_QPA_PLATFORM=xcb)
// with ZELQA_SCREENSHOT_DIR set: the shipped data, a group chosen, a message
// of two pieces; then the user mode with three users picked.
void TestSameCall::screenshot() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    SameFixture f;
    f.window.hide();
    Tables& t = f.state.tables;
    t.clear();
    const QString data = shippedDataDir() + QLatin1Char('/');
    QVERIFY(LoadBellFile(t.bell, data).ok());
    QVERIFY(LoadConvFile(t.conv, data).ok());
    QVERIFY(LoadFixFile(t.fix, data).ok());
    QVERIFY(LoadUserFile(t.user, data).ok());
    QVERIFY(LoadGroupFile(t.group, data).ok());
    f.state.settings.MessageHistory[0] = sj("至急連絡下さい");
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    if (f.list()->count() > 0)
        f.clickRow(0);
    f.typeMessage(u8("ﾎﾝｼﾞﾂﾉｶｲｷﾞﾊ15ｼﾞｶﾗ3ｶｲﾉﾀﾞｲｶｲｷﾞｼﾂﾆﾍﾝｺｳﾆﾅﾘﾏｼﾀ"));
    QCOMPARE(controlOutside(&f.window), QString());
    QVERIFY(f.window.grab().save(out + QStringLiteral("/samecall.png")));
    f.mode()->setCurrentIndex(1);
    for (int row = 0; row < std::min(3, f.list()->count()); ++row)
        f.clickRow(row);
    QCOMPARE(controlOutside(&f.window), QString());
    QVERIFY(f.window.grab().save(out + QStringLiteral("/samecall-users.png")));
}

QTEST_MAIN(TestSameCall)
#include "tst_samecall.moc"
