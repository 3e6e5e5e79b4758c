#pragma once

// Protection of secrets kept in data files (the Next Service password of
// BELL.ZDF).
//
// A secret is sealed with libsodium's secret box (XSalsa20-Poly1305) under a
// per-user key, and stored as the marked text
//
//     "ZQ1:" + base64(nonce || box)
//
// with a fresh random nonce for every seal. Standard base64 never holds a tab,
// CR or LF, so the field stays one field of a data line. The rule for telling
// the two apart: a field that starts with "ZQ1:" is protected, anything else
// is a password as typed (a pager password is keyed in on a phone pad and
// cannot start with "ZQ1:"). A protected value is therefore never sealed a
// second time.
//
// The key (crypto_secretbox_KEYBYTES random bytes) lives in the file
// "secret.key" of configDir(). It is created on the first seal, with mode
// 0600 from the moment it exists, and refused when it is readable by anyone
// but its owner or has the wrong size.

#include "store/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

namespace secretbox {

inline constexpr char kMark[] = "ZQ1:";

// True when the field holds a protected value (starts with the mark).
bool isProtected(QByteArrayView field);

// The key file's path.
QString keyFilePath();

// A key in memory; wiped when it goes.
class Key {
public:
    Key();
    ~Key();
    Key(const Key& other);
    Key& operator=(const Key& other);
    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    static constexpr qsizetype size() { return 32; }

private:
    std::array<unsigned char, 32> m_bytes{};
};

// The existing key. NotFound when there is none; Invalid when the file is
// damaged (wrong size) or open to other users; Io when it cannot be read.
Result<Key> readKey();
// The existing key, or a new one created now.
Result<Key> readOrCreateKey();

// The marked text of a sealed secret.
QByteArray seal(const Key& key, const QByteArray& secret);
// The secret of a marked text. Invalid when the text is not a box sealed with
// this key (damaged data, or another key).
Result<QByteArray> open(const Key& key, QByteArrayView field);

} // namespace secretbox
