/*
 * Checks that short secrets are sealed to text and opened again with a key kept in a file. The key
 * is made on first need and read back afterwards, and TempDirs comes first so that each test
 * starts without one. The failure cases expect an error result, not wrong plain text.
 */
#include "testsupport.h"

#include "store/secretbox.h"

#include <QFile>
#include <QTest>

#include <cstring>

#include <sys/stat.h>

class TestSecretBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sealAndOpen_data();
    void sealAndOpen();
    void keyIsMadeOnceAndPrivate();
    void openFailsWithAnotherKeyOrDamagedText();
};

// Secrets are bytes and not text, so a double-byte one and a single byte are tried beside digits.
void TestSecretBox::sealAndOpen_data() {
    QTest::addColumn<QByteArray>("secret");
    QTest::newRow("digits") << QByteArray("1234");
    QTest::newRow("keypad") << QByteArray("*12#");
    QTest::newRow("double-byte") << sj("暗証");
    QTest::newRow("one byte") << QByteArray("9");
}

void TestSecretBox::sealAndOpen() {
    QFETCH(QByteArray, secret);
    TempDirs dirs;
    const Result<secretbox::Key> key = secretbox::readOrCreateKey();
    QVERIFY(key.ok());
    const QByteArray sealed = secretbox::seal(key.value(), secret);
    QVERIFY(secretbox::isProtected(sealed));
    for (const char c : sealed) // stays one field of a data line
        QVERIFY(c != '\t' && c != '\r' && c != '\n');
    QVERIFY(secretbox::seal(key.value(), secret) != sealed); // a fresh nonce each time
    const Result<QByteArray> opened = secretbox::open(key.value(), sealed);
    QVERIFY(opened.ok());
    QCOMPARE(opened.value(), secret);
}

void TestSecretBox::keyIsMadeOnceAndPrivate() {
    TempDirs dirs;
    const Result<secretbox::Key> none = secretbox::readKey();
    QVERIFY(!none.ok());
    QCOMPARE(none.error().kind, Error::Kind::NotFound);
    QVERIFY(!QFile::exists(secretbox::keyFilePath())); // reading never creates one

    const Result<secretbox::Key> made = secretbox::readOrCreateKey();
    QVERIFY(made.ok());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(secretbox::keyFilePath()).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    // The file is exactly as long as the key: no header, encoding or line end.
    QCOMPARE(qint64(st.st_size), qint64(secretbox::Key::size()));

    const Result<secretbox::Key> again = secretbox::readOrCreateKey();
    QVERIFY(again.ok());
    // A second key would make all that was sealed with the first unreadable.
    QCOMPARE(std::memcmp(made.value().data(), again.value().data(), size_t(secretbox::Key::size())), 0);

    // Mode 0640: a key the group can read is refused, neither used nor replaced by a new one.
    QVERIFY(QFile::setPermissions(secretbox::keyFilePath(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const Result<secretbox::Key> open = secretbox::readOrCreateKey();
    QVERIFY(!open.ok());
    QCOMPARE(open.error().kind, Error::Kind::Invalid);
}

void TestSecretBox::openFailsWithAnotherKeyOrDamagedText() {
    TempDirs dirs;
    const Result<secretbox::Key> key = secretbox::readOrCreateKey();
    QVERIFY(key.ok());
    const QByteArray sealed = secretbox::seal(key.value(), "1234");
    secretbox::Key other;
    QVERIFY(!secretbox::open(other, sealed).ok());
    // Four characters make one base64 group, so what is left can still decode and has to be
    // refused for its content.
    QVERIFY(!secretbox::open(key.value(), sealed.chopped(4)).ok());
    QVERIFY(!secretbox::open(key.value(), QByteArray(secretbox::kMark) + "not base64!").ok());
    // The mark with nothing after it counts as damaged, not as an empty secret.
    QVERIFY(!secretbox::open(key.value(), QByteArray(secretbox::kMark)).ok());
}

QTEST_GUILESS_MAIN(TestSecretBox)
#include "tst_secretbox.moc"
