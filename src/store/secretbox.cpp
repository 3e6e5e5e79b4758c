/*
 * Turns a secret into marked text and back under one key kept in a file. The Key comes from
 * readKey(), or from readOrCreateKey(), which calls readKey() first and makes a file only when
 * none exists. seal() and open() touch no file and work with the Key they are given. Both rely on
 * one layout, mark, then base64 of nonce and box, so a change to one must be matched in the other.
 */
#include "store/secretbox.h"

#include "store/paths.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

// seal() and open() pass key.data() without a length, so the size written as 32 in the header must
// match what libsodium reads.
static_assert(secretbox::Key::size() == crypto_secretbox_KEYBYTES);

namespace secretbox {

namespace {

// sizeof counts the terminating zero: 5 bytes for "ZQ1:", so 4 are skipped.
constexpr qsizetype kMarkSize = sizeof(kMark) - 1;

// sodium_init() gives 1 when the library is already initialised, hence >= 0. The static keeps the
// first outcome, a failure included.
bool initSodium() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

Error keyIoError(int errnum) {
    return {Error::Kind::Io, QString::fromUtf8("暗号鍵ファイル %1 を読み書きできませんでした。\r%2")
                                 .arg(shown(keyFilePath()), systemReason(errnum))};
}

// Closes the descriptor on every return path. It must not be copied, or both copies would close
// the same descriptor.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool isProtected(QByteArrayView field) {
    return field.startsWith(kMark);
}

QString keyFilePath() {
    return configDir() + QStringLiteral("/secret.key");
}

Key::Key() = default;

Key::~Key() {
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

// With the copy operations declared there is no move: moving a Key copies the bytes, and the
// source wipes its own array when destroyed.
Key::Key(const Key& other) = default;
Key& Key::operator=(const Key& other) = default;

Result<Key> readKey() {
    if (!initSodium())
        return Error{Error::Kind::Io, QString::fromUtf8("暗号ライブラリを初期化できませんでした。")};
    const QString path = keyFilePath();
    Fd file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            return Error{Error::Kind::NotFound,
                         QString::fromUtf8("暗号鍵ファイル %1 がありません。").arg(shown(path))};
        return keyIoError(errno);
    }
    // Asked of the open descriptor, not the path, so the checks hold for the very file read below
    // even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return keyIoError(errno);
    if (!S_ISREG(st.st_mode) || st.st_size != Key::size())
        return Error{Error::Kind::Invalid,
                     QString::fromUtf8("暗号鍵ファイル %1 が壊れています。").arg(shown(path))};
    // Any group or other bit refuses the file: 0640 & 077 is 040, while 0600 gives 0.
    if (st.st_mode & 077)
        return Error{Error::Kind::Invalid,
                     QString::fromUtf8("暗号鍵ファイル %1 は他のユーザーも読める状態のため使用しません。\r"
                                       "権限を所有者だけの読み書き (0600) にしてください。")
                         .arg(shown(path))};
    Key key;
    qsizetype got = 0;
    // read() may deliver fewer bytes than asked, so it goes on from got; 0 here means the file
    // shrank after the size check.
    while (got < Key::size()) {
        const ssize_t n = ::read(file.fd, key.data() + got, size_t(Key::size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return keyIoError(errno);
        if (n == 0)
            return Error{Error::Kind::Invalid,
                         QString::fromUtf8("暗号鍵ファイル %1 が壊れています。").arg(shown(path))};
        got += n;
    }
    return key;
}

Result<Key> readOrCreateKey() {
    Result<Key> existing = readKey();
    // A damaged or unreadable key file is returned as an error, not replaced: a new key could not
    // open what the old one sealed.
    if (existing.ok() || existing.error().kind != Error::Kind::NotFound)
        return existing;

    // Write the new key under a temporary name and link it into place, so
    // nobody ever reads a half-written key; O_EXCL with 0600 keeps it private
    // from the moment it exists.
    const QByteArray target = QFile::encodeName(keyFilePath());
    const QByteArray temp = target + ".new" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    Key key;
    randombytes_buf(key.data(), size_t(Key::size()));
    {
        Fd file{::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.fd < 0)
            return keyIoError(errno);
        const auto fail = [&](int err) {
            ::unlink(temp.constData());
            return keyIoError(err);
        };
        // The umask can take bits away from the mode given to open(); this sets exactly 0600.
        if (::fchmod(file.fd, 0600) != 0)
            return fail(errno);
        if (::write(file.fd, key.data(), size_t(Key::size())) != Key::size())
            return fail(errno ? errno : EIO);
        // The bytes must reach the disk before the final name exists, or a crash could leave an
        // incomplete key under it.
        if (::fsync(file.fd) != 0)
            return fail(errno);
    }
    // Unlike rename(), link() fails with EEXIST instead of replacing a key already there. errno is
    // saved because unlink() may change it.
    const int linked = ::link(temp.constData(), target.constData());
    const int linkErr = errno;
    ::unlink(temp.constData());
    if (linked != 0) {
        if (linkErr == EEXIST) // another instance was quicker: use its key
            return readKey();
        return keyIoError(linkErr);
    }
    return key;
}

QByteArray seal(const Key& key, const QByteArray& secret) {
    initSodium();
    // An 8-byte secret takes 24 + 16 + 8 = 48 bytes, which is 64 in base64 and 68 with the mark.
    QByteArray raw(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(),
                   Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(raw.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(secret.constData()),
                          static_cast<unsigned long long>(secret.size()), nonce, key.data());
    return QByteArray(kMark) + raw.toBase64();
}

Result<QByteArray> open(const Key& key, QByteArrayView field) {
    initSodium();
    // Built only on failure: a BELL.ZDF of many rows opens one field per row.
    const auto damaged = [] {
        return Error{
            Error::Kind::Invalid,
            QString::fromUtf8("保護されたデータを開けませんでした (鍵が違うか、データが壊れています)。")};
    };
    if (!isProtected(field))
        return damaged();
    // Decoded straight from the field, without copying it first (the raw
    // view lives only for this call).
    const QByteArrayView base64 = field.sliced(kMarkSize);
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(base64.data(), base64.size()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Without the minimum of 40 bytes the unsigned subtractions below would wrap around. Exactly
    // 40 is a sealed empty secret.
    if (!decoded ||
        decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return damaged();
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const size_t boxSize = size_t(decoded.decoded.size()) - crypto_secretbox_NONCEBYTES;
    QByteArray secret(qsizetype(boxSize - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // The authentication tag is checked here, so a wrong key or a single changed byte gives an
    // error, not garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(boxSize), nonce, key.data()) != 0)
        return damaged();
    return secret;
}

} // namespace secretbox
