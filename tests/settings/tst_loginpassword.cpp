// The login password: the launcher's login check on consistent and tampered
// settings, the login dialog, the confirmation dialog and the setting
// dialog with its byte-counted limit, each written to the settings at once.

#include "settings/hslabel.h"
#include "settings/tfrmconfirmpassword.h"
#include "settings/tfrmloginpassword.h"
#include "settings/tfrmsetloginpassword.h"
#include "shell/startup.h"
#include "shell/tfrmmain.h"
#include "shell/windowhostimpl.h"
#include "store/appstate.h"
#include "store/settings.h"
#include "store/sjis.h"
#include "ptyport.h"
#include "boxrecorder.h"
#include "testsupport.h"
#include "widgets/windowhost.h"
#include "fakewindowhost.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The tests compare this text whole, so the \r between the two sentences counts as much as the
// words.
const QString kTampered = u8("レジストリ情報が改竄されています。\rZELQAを正常に起動出来ませんでした。");

// One test's private world: its own directories, settings, window host and box recorder. Tests
// change state.settings directly to pose a situation, and read the store back through stored() to
// see what was really written.
struct Fixture {
    Fixture() { state.programDir = dirs.programDir(); }

    // What the next start reads.
    Settings stored() const {
        // Loads into a fresh Settings instead of returning state.settings, so a dialog that
        // changed only the memory and forgot to save is caught.
        Settings settings;
        LoadSettings(settings);
        return settings;
    }
    // Everything the settings store holds on disk.
    QByteArray storedBytes() const {
        // Joins the bytes of every readable file below the config directory, hidden ones too,
        // without relying on a file name or format. An empty result would make any "does not
        // contain" check pass, so callers first check that something was found.
        QByteArray all;
        QDirIterator files(dirs.configDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
    // Puts a password in use both in memory and in the store. The flag and the digest go together,
    // since the login check refuses a pair that does not match. The password is given as Shift-JIS
    // bytes, so kana has to go through sj() first.
    void usePassword(const QByteArray& password) {
        state.settings.UsesLoginPassword = true;
        state.settings.UsesPassword = PasswordDigest(password);
        QVERIFY(SaveSettings(state.settings).ok());
    }

    TempDirs dirs;
    AppState state;
    // Built on state, so it has to stay declared after it; destruction in reverse order then ends
    // the host first.
    FakeWindowHost host{state};
    BoxRecorder boxes;
};

// Finds a control by type and object name. A missing one ends the whole test program through
// qFatal, so callers use the result without a null check.
template <class T> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own Fixture, so no test depends on the settings
// another one left.
class TestLoginPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartAsksNothing();
    void tamperedSettingsEndTheProgram_data();
    void tamperedSettingsEndTheProgram();
    void passwordInUseOpensTheLogin();
    void loginDialog();
    void loginIgnoresBytesAfterTheEighth();
    void wrongPasswordGivesTheKeyboardBack();
    void confirmDialog();
    void setDialogCountsBytes_data();
    void setDialogCountsBytes();
    void setDialogRefusals();
    void clearingThePassword();
    void launcherAsksAtFirstActivation_data();
    void launcherAsksAtFirstActivation();
    void shadowedBanner();
    void screenshots();
};

// With nothing stored, loading gives no warnings and the defaults already form a pair the check
// accepts: no password in use, with the digest of the empty password. The start goes on without a
// window or a box.
void TestLoginPassword::firstStartAsksNothing() {
    Fixture f;
    QStringList warnings = LoadSettings(f.state.settings);
    QVERIFY(warnings.isEmpty());
    QCOMPARE(f.state.settings.UsesLoginPassword, false);
    FakeWindowHost host{f.state};
    QVERIFY(RunLoginCheck(host, f.state.settings));
    QVERIFY(host.opened.isEmpty());
    QVERIFY(f.boxes.boxes().isEmpty());
}

// The consistent pairs are "not in use" with the digest of the empty password, and "in use" with a
// digest of 32 digits. Each row breaks one of these: the first has a digest of full length that
// belongs to another password, the others have 31, 33 or no digits.
void TestLoginPassword::tamperedSettingsEndTheProgram_data() {
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<QString>("digest");
    QTest::newRow("no password, digest of another") << false << PasswordDigest("secret");
    QTest::newRow("no password, 31 digits") << false << PasswordDigest({}).left(31);
    QTest::newRow("in use, 31 digits") << true << PasswordDigest("secret").left(31);
    QTest::newRow("in use, 33 digits") << true << PasswordDigest("secret") + QLatin1Char('0');
    QTest::newRow("in use, empty") << true << QString();
}

void TestLoginPassword::tamperedSettingsEndTheProgram() {
    QFETCH(bool, inUse);
    QFETCH(QString, digest);
    Fixture f;
    f.state.settings.UsesLoginPassword = inUse;
    f.state.settings.UsesPassword = digest;
    FakeWindowHost host{f.state};
    // Were the login opened, it would be accepted and the check would pass. The false result can
    // therefore come only from the check's own refusal.
    host.onOpen = [](WindowRole) { return int(QDialog::Accepted); };
    QVERIFY(!RunLoginCheck(host, f.state.settings));
    QCOMPARE(f.boxes.texts(), QStringList{kTampered});
    QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Error);
    QVERIFY(host.opened.isEmpty());
}

void TestLoginPassword::passwordInUseOpensTheLogin() {
    Fixture f;
    f.usePassword("pass");
    FakeWindowHost host{f.state};
    // The fake host answers for the user. A rejected login has to make the check fail and an
    // accepted one has to make it pass, in both cases without a box, as the stored pair is
    // consistent.
    host.onOpen = [](WindowRole) { return int(QDialog::Rejected); };
    QVERIFY(!RunLoginCheck(host, f.state.settings));
    QCOMPARE(host.opened, QList<WindowRole>{WindowRole::LoginPassword});
    host.onOpen = [](WindowRole) { return int(QDialog::Accepted); };
    QVERIFY(RunLoginCheck(host, f.state.settings));
    QVERIFY(f.boxes.boxes().isEmpty());
}

// One window goes through the empty field, a wrong try, a right try and a second opening, so the
// steps depend on their order.
void TestLoginPassword::loginDialog() {
    Fixture f;
    f.usePassword("pass");
    TfrmLoginPassword window{f.host};
    window.show();
    auto* edit = child<QLineEdit>(window, "Edit1");
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->accessibleName(), u8("Input Your Login PassWord"));

    // Enter in the empty field does nothing at all.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(window.isVisible());
    QVERIFY(f.boxes.boxes().isEmpty());

    // A wrong password: the box, the text stays for another try.
    QTest::keyClicks(edit, QStringLiteral("pas"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(f.boxes.texts(), QStringList{u8("パスワードが違います.")});
    QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Error);
    QVERIFY(window.isVisible());
    QCOMPARE(edit->text(), QStringLiteral("pas"));

    // Adds to the "pas" still in the field, making "pass". Had the dialog cleared the field after
    // the wrong try, this would be a lone "s" and be refused.
    QTest::keyClick(edit, Qt::Key_S);
    // Key_Enter is the keypad key, Key_Return the main one used above; both have to submit.
    QTest::keyClick(edit, Qt::Key_Enter);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));

    // Opened again: the field is empty, and 終了 rejects.
    window.show();
    // The same window object is shown again, so the password accepted before must be cleared on
    // showing.
    QVERIFY(edit->text().isEmpty());
    child<QPushButton>(window, "ExitBtn")->click();
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

// Where nothing activates windows (no window manager), a box that closes
// leaves no window active: after "パスワードが違います." the login dialog takes
// the keyboard back itself, so the next try can be typed at once.
void TestLoginPassword::wrongPasswordGivesTheKeyboardBack() {
    Fixture f;
    f.usePassword("pass");
    TfrmLoginPassword window{f.host};
    window.show();
    // Activation arrives through the event loop, so the test waits for it. The dialog must hold it
    // first, or there would be nothing for the box to take away.
    QTRY_VERIFY(window.isActiveWindow());
    auto* edit = child<QLineEdit>(window, "Edit1");
    // Proves that the box really took the activation. Without that, the dialog would simply have
    // stayed active and the last checks would show nothing.
    bool boxWasActive = false;
    // Replaces the fixture's recorder for this one box and keeps the previous presenter, which
    // setBoxPresenter returns. The box is destroyed when the lambda returns, and that is the
    // moment the test is about.
    const BoxPresenter recorder = setBoxPresenter([&](BoxKind, const QString&, BoxButtons) -> BoxAnswer {
        // A window of its own that takes the activation and goes away.
        QWidget box;
        box.show();
        box.activateWindow();
        boxWasActive = QTest::qWaitFor([&] { return box.isActiveWindow(); });
        return BoxAnswer::Ok;
    });
    QTest::keyClicks(edit, QStringLiteral("pas"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Put back before the next check, because a failing QVERIFY leaves the test at once and the
    // presenter would go on holding references to its locals.
    setBoxPresenter(recorder);
    QVERIFY(boxWasActive);
    QTRY_VERIFY(window.isActiveWindow());
    // An active window is not enough: the focus has to be in the password field, or the next try
    // could not be typed at once.
    QCOMPARE(QApplication::focusWidget(), edit);
}

void TestLoginPassword::loginIgnoresBytesAfterTheEighth() {
    Fixture f;
    f.usePassword("abcdefgh");
    TfrmLoginPassword window{f.host};
    window.show();
    auto* edit = child<QLineEdit>(window, "Edit1");
    // Eleven characters typed against a stored password of exactly eight. The login is accepted,
    // so XYZ has no effect on the result.
    QTest::keyClicks(edit, QStringLiteral("abcdefghXYZ"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(f.boxes.boxes().isEmpty());
}

void TestLoginPassword::confirmDialog() {
    Fixture f;
    // The digest is taken over the Shift-JIS bytes, so the dialog has to convert the typed text
    // the same way for ひみつ to match.
    f.usePassword(sj("ひみつ"));
    TfrmConfirmPassword window{f.host};
    window.show();
    auto* edit = child<QLineEdit>(window, "Edit1");
    QCOMPARE(edit->accessibleName(), u8("Login Password:"));
    edit->setText(u8("ひみ"));
    child<QPushButton>(window, "OKBtn")->click();
    QCOMPARE(f.boxes.texts(), QStringList{u8("パスワードが間違っています")});
    QVERIFY(window.isVisible());
    // A character Shift-JIS cannot hold is simply a wrong password.
    edit->setText(u8("😀"));
    child<QPushButton>(window, "OKBtn")->click();
    // The second refusal adds one more box to the first, and the window stays usable for the right
    // password after both.
    QCOMPARE(f.boxes.boxes().size(), 2);
    edit->setText(u8("ひみつ"));
    child<QPushButton>(window, "OKBtn")->click();
    QCOMPARE(window.result(), int(QDialog::Accepted));

    window.show();
    QVERIFY(edit->text().isEmpty());
    child<QPushButton>(window, "CancelBtn")->click();
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

// The limit is eight bytes in Shift-JIS, where kana and kanji take two bytes and half-width kana
// one. ぱすﾜｰﾄﾞ is 2 x 2 + 4 = 8 and is taken; ぱすわﾜｰﾄﾞ is 3 x 2 + 4 = 10 and is refused, though it
// has only seven characters. In the last row the voicing marks are characters of their own, which
// gives seven bytes.
void TestLoginPassword::setDialogCountsBytes_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("taken");
    QTest::newRow("8 single bytes") << u8("abcdefgh") << true;
    QTest::newRow("9 single bytes") << u8("abcdefghi") << false;
    QTest::newRow("4 double-byte") << u8("ぱすわど") << true;
    QTest::newRow("5 double-byte") << u8("ぱすわーど") << false;
    QTest::newRow("2 double-byte and 4 half-width kana") << u8("ぱすﾜｰﾄﾞ") << true;
    QTest::newRow("3 double-byte and 4 half-width kana") << u8("ぱすわﾜｰﾄﾞ") << false;
    QTest::newRow("half-width kana count one") << u8("ﾊﾟｽﾜｰﾄﾞ") << true;
}

void TestLoginPassword::setDialogCountsBytes() {
    QFETCH(QString, password);
    QFETCH(bool, taken);
    Fixture f;
    TfrmSetLoginPassword window{f.host};
    window.show();
    // Both fields get the same text, so the length alone decides the outcome.
    child<QLineEdit>(window, "Edit1")->setText(password);
    child<QLineEdit>(window, "Edit2")->setText(password);
    child<QPushButton>(window, "OKBtn")->click();
    // Read back right after the click, which shows that OK itself writes the password and does not
    // leave it to a later save.
    const Settings stored = f.stored();
    if (taken) {
        QVERIFY(f.boxes.boxes().isEmpty());
        QCOMPARE(window.result(), int(QDialog::Accepted));
        // Every row converts to Shift-JIS, so value() has a result here.
        const QString digest = PasswordDigest(sjis::fromUnicode(password).value());
        QCOMPARE(f.state.settings.UsesPassword, digest);
        QCOMPARE(stored.UsesPassword, digest);
        QVERIFY(stored.UsesLoginPassword);
        // Never kept in clear.
        QVERIFY(!f.storedBytes().isEmpty());
        QVERIFY(!f.storedBytes().contains(password.toUtf8()));
    } else {
        QCOMPARE(f.boxes.texts(), QStringList{u8("パスワードが８文字を超えています。")});
        QCOMPARE(f.boxes.boxes().first().kind, BoxKind::Warning);
        QVERIFY(window.isVisible());
        QVERIFY(!stored.UsesLoginPassword);
        // The refused password left the store as on a first start: not in use, with the digest of
        // the empty password.
        QCOMPARE(stored.UsesPassword, PasswordDigest({}));
    }
}

// One window goes through a mismatch, a declined question and a character that cannot be
// converted. None of them may close it or write anything, which the last line checks for all of
// them together.
void TestLoginPassword::setDialogRefusals() {
    Fixture f;
    TfrmSetLoginPassword window{f.host};
    window.show();
    auto* first = child<QLineEdit>(window, "Edit1");
    auto* second = child<QLineEdit>(window, "Edit2");
    QCOMPARE(first->accessibleName(), u8("Login Password:"));
    QCOMPARE(second->accessibleName(), u8("Input Again:"));
    QCOMPARE(second->echoMode(), QLineEdit::Password);

    // The second field is still empty, so "abc" against nothing is a mismatch and not a request to
    // clear the password.
    first->setText(QStringLiteral("abc"));
    child<QPushButton>(window, "OKBtn")->click();
    QCOMPARE(f.boxes.texts(), QStringList{u8("パスワードが一致しません")});

    // Both empty, and the question answered ｷｬﾝｾﾙ: nothing happens.
    f.boxes.clear();
    first->clear();
    // Queued before the click, because the box is shown and answered while click() is still
    // running.
    f.boxes.queueAnswer(BoxAnswer::Cancel);
    child<QPushButton>(window, "OKBtn")->click();
    QCOMPARE(f.boxes.texts(), QStringList{u8("パスワードを未使用にしてよろしいですか？")});
    QCOMPARE(f.boxes.boxes().first().buttons, BoxButtons::OkCancel);
    QVERIFY(window.isVisible());

    // A character the digest cannot take in.
    f.boxes.clear();
    first->setText(u8("a😀"));
    second->setText(u8("a😀"));
    child<QPushButton>(window, "OKBtn")->click();
    // Only the number of boxes is checked, so the wording of this refusal is left open.
    QCOMPARE(f.boxes.boxes().size(), 1);
    QVERIFY(window.isVisible());
    QVERIFY(!f.state.settings.UsesLoginPassword);

    child<QPushButton>(window, "CancelBtn")->click();
    QCOMPARE(window.result(), int(QDialog::Rejected));
    // Compares the whole of the stored settings with the defaults, so a stray write to any
    // compared field would show, not just one to the password.
    QCOMPARE(f.stored(), Settings());
}

// OK with both fields untouched, thus empty, asks to stop using the password. No answer is queued,
// so the recorder's own answer has to count as consent for the dialog to close as accepted.
void TestLoginPassword::clearingThePassword() {
    Fixture f;
    f.usePassword("pass");
    TfrmSetLoginPassword window{f.host};
    window.show();
    child<QPushButton>(window, "OKBtn")->click();
    QCOMPARE(window.result(), int(QDialog::Accepted));
    Settings next = f.stored();
    QVERIFY(!next.UsesLoginPassword);
    // Clearing the flag alone would not do: with the old digest left behind, the next start would
    // take the settings for tampered.
    QCOMPARE(next.UsesPassword, PasswordDigest({}));
    // The next start passes the check and shows no login.
    FakeWindowHost host{f.state};
    QVERIFY(RunLoginCheck(host, next));
    QVERIFY(host.opened.isEmpty());
}

// Covers the ways through the first activation: no login needed, the right password, the login
// left by 終了, and an inconsistent pair. The tampered row is marked as not in use but carries the
// digest of "pass", so it ends without asking.
void TestLoginPassword::launcherAsksAtFirstActivation_data() {
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QString>("typed"); // empty: 終了
    QTest::addColumn<bool>("runs");
    QTest::newRow("no password") << false << PasswordDigest({}) << QString() << true;
    QTest::newRow("typed") << true << PasswordDigest("pass") << u8("pass") << true;
    QTest::newRow("abandoned") << true << PasswordDigest("pass") << QString() << false;
    QTest::newRow("tampered") << false << PasswordDigest("pass") << QString() << false;
}

void TestLoginPassword::launcherAsksAtFirstActivation() {
    QFETCH(bool, inUse);
    QFETCH(QString, digest);
    QFETCH(QString, typed);
    QFETCH(bool, runs);
    Fixture f;
    PtyPort port(true);
    f.state.settings.UsesLoginPassword = inUse;
    f.state.settings.UsesPassword = digest;
    // Takes over only the window creation and the login check from the program's hooks; the others
    // stay as StartupHooks has them by default.
    StartupHooks hooks;
    hooks.createWindows = programHooks(f.state).createWindows;
    hooks.loginCheck = programHooks(f.state).loginCheck;
    Startup startup(f.state, f.dirs.programDir(), {.openWindow = 0, .hideSplash = true}, hooks);
    QVERIFY(startup.run().ok());
    // Drops what the start itself may have shown, so the boxes checked below come from the
    // activation.
    f.boxes.clear();
    QDialog* login = startup.host()->window(WindowRole::LoginPassword);
    QVERIFY(login);
    bool asked = false;
    // Set before the activation, because the handler does not return while the login is open; the
    // timer fires inside the dialog's event loop and plays the user. With login as its context,
    // the timer dies with that window.
    QTimer::singleShot(0, login, [&] {
        asked = login->isVisible();
        if (typed.isEmpty()) {
            child<QPushButton>(*login, "ExitBtn")->click();
            return;
        }
        auto* edit = child<QLineEdit>(*login, "Edit1");
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    startup.launcher()->activationHandler();
    QCOMPARE(asked, inUse);
    QCOMPARE(startup.launcher()->isVisible(), runs);
    // The box is expected only in the tampered row: "no password" is not in use either but runs,
    // and "abandoned" ends without the box because its settings are consistent.
    QCOMPARE(f.boxes.texts().contains(kTampered), !inUse && !runs);
    // The next activation does not ask again.
    asked = false;
    startup.launcher()->activationHandler();
    QVERIFY(!login->isVisible());
}

void TestLoginPassword::shadowedBanner() {
    Fixture f;
    TfrmLoginPassword window{f.host};
    auto* banner = child<THSLabel>(window, "HSLabel1");
    QVERIFY(banner->shadow());
    QVERIFY(banner->shadowDown());
    QCOMPARE(banner->shadowColor(), QColor(Qt::white));
    // The white shadow is drawn: on a black background some pixels are white.
    QPalette dark = banner->palette();
    // The background has to be filled with black, or white pixels could come from it instead of
    // from the shadow.
    dark.setColor(QPalette::Window, Qt::black);
    banner->setPalette(dark);
    banner->setAutoFillBackground(true);
    window.show();
    const QImage image = banner->grab().toImage();
    bool white = false;
    // Both loop conditions test the flag, so the first white pixel ends the whole search.
    for (int y = 0; y < image.height() && !white; ++y)
        for (int x = 0; x < image.width() && !white; ++x)
            white = image.pixelColor(x, y) == QColor(Qt::white);
    QVERIFY(white);
}

// Runs only on request, since it writes pictures instead of checking their content. The directory
// must exist already, because saving does not create it. Each window is waited for until it is
// exposed, so that it is grabbed as laid out on screen.
void TestLoginPassword::screenshots() {
    const QString out = qEnvironmentVariable("ZELQA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ZELQA_SCREENSHOT_DIR is not set");
    Fixture f;
    TfrmLoginPassword login{f.host};
    login.show();
    // Some text is typed so that the picture shows how the field masks it.
    QTest::keyClicks(child<QLineEdit>(login, "Edit1"), QStringLiteral("abc"));
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QVERIFY(login.grab().save(out + u8("/loginpassword.png")));
    TfrmSetLoginPassword set{f.host};
    set.show();
    QVERIFY(QTest::qWaitForWindowExposed(&set));
    QVERIFY(set.grab().save(out + u8("/setloginpassword.png")));
    TfrmConfirmPassword confirm{f.host};
    confirm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&confirm));
    QVERIFY(confirm.grab().save(out + u8("/confirmpassword.png")));
}

// Supplies main() with a QApplication, which the widgets need. As the test class is declared in a
// .cpp file, its moc output has to be included below.
QTEST_MAIN(TestLoginPassword)
#include "tst_loginpassword.moc"
