/*
 * Keeps account names and password hashes in one text file and checks logins against it. check()
 * and setPassword() both go through readEntries(), which parses the whole file afresh at each
 * call, so no account is held in memory and a changed password counts from the next check.
 * setPassword() alters the parsed list and writes all of it back through QSaveFile. libsodium has
 * to be initialised before anything is hashed, which is what initSodium() is for.
 */
#include "accounts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

#include <optional>

namespace {

QString pathOf(const QString& dataDir) {
    return QDir(dataDir).filePath(accounts::fileName());
}

struct Entry {
    QByteArray name;
    QByteArray hash;
};

// Every entry, or nothing when the file is there but cannot be read.
std::optional<QList<Entry>> readEntries(const QString& dataDir, QString* error = nullptr) {
    QFile file(pathOf(dataDir));
    if (!file.exists())
        return QList<Entry>{};
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 を読めません: %2").arg(file.fileName(), file.errorString());
        return std::nullopt;
    }
    QList<Entry> entries;
    // The first tab splits the line. One with no tab, or with nothing before it, is skipped, which
    // also covers the empty piece after the final newline. trimmed() takes off the carriage return
    // of a CRLF ending, which would otherwise become part of the hash. setPassword() writes back
    // only what is kept here.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            entries.append(Entry{line.left(tab), line.mid(tab + 1).trimmed()});
    }
    return entries;
}

bool initSodium() {
    // sodium_init() gives 0 the first time and 1 when already initialised, so only a negative
    // result is a failure. The static keeps the answer, failure included, for the life of the
    // process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Made once with the parameters of a real account, so checking against it
// costs what checking a real password costs.
QByteArray dummyHash() {
    static const QByteArray hash = [] {
        if (!initSodium())
            return QByteArray();
        char made[crypto_pwhash_STRBYTES];
        unsigned char random[16];
        randombytes_buf(random, sizeof random);
        if (crypto_pwhash_str(made, reinterpret_cast<const char*>(random), sizeof random,
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            return QByteArray();
        return QByteArray(made);
    }();
    return hash;
}

} // namespace

namespace accounts {

QString fileName() {
    return QStringLiteral("zelqa-snppd.accounts");
}

QString nameFault(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 64)
        return QStringLiteral("アカウント名は 1～64 バイトにしてください。");
    // Tab and newline are in the refused range, and they are the separators of the accounts file:
    // a name holding either would break its own line. The cast matters where char is signed: UTF-8
    // bytes from 0x80 up would be negative there and be refused as control characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return QStringLiteral("アカウント名に空白や制御文字は使えません。");
    return QString();
}

Verifier sodiumVerifier() {
    return [](const QByteArray& hash, const QByteArray& password) {
        const QByteArray terminated = hash; // NUL-terminated copy for libsodium
        return crypto_pwhash_str_verify(terminated.constData(), password.constData(),
                                        static_cast<unsigned long long>(password.size())) == 0;
    };
}

Check check(const QString& dataDir, const QByteArray& name, const QByteArray& password) {
    if (!initSodium())
        return Check::Refused;
    return check(dataDir, name, password, sodiumVerifier());
}

Check check(const QString& dataDir, const QByteArray& name, const QByteArray& password,
            const Verifier& verify) {
    const std::optional<QList<Entry>> entries = readEntries(dataDir);
    if (!entries)
        return Check::Refused;
    for (const Entry& entry : *entries)
        if (entry.name == name)
            return verify(entry.hash, password) ? Check::Accepted : Check::Refused;
    [[maybe_unused]] const bool matched = verify(dummyHash(), password);
    return Check::NoAccount;
}

Status readable(const QString& dataDir) {
    QString error;
    if (!readEntries(dataDir, &error))
        return Error{Error::Kind::Io, error};
    return {};
}

Status setPassword(const QString& dataDir, const QByteArray& name, const QByteArray& password) {
    if (const QString fault = nameFault(name); !fault.isEmpty())
        return Error{Error::Kind::Invalid, fault};
    if (password.isEmpty())
        return Error{Error::Kind::Invalid, QStringLiteral("パスワードが空です。")};
    if (!initSodium())
        return Error{Error::Kind::Io, QStringLiteral("libsodium を初期化できません。")};
    QString error;
    // Read before anything is written: a missing file gives an empty list, so the first account
    // creates it, but an unreadable one must stop here, or the save below would leave this account
    // as the only one.
    std::optional<QList<Entry>> entries = readEntries(dataDir, &error);
    if (!entries)
        return Error{Error::Kind::Io, error};
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.constData(), static_cast<unsigned long long>(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return Error{Error::Kind::Io, QStringLiteral("パスワードのハッシュを作れません（メモリ不足）。")};
    bool replaced = false;
    for (Entry& entry : *entries)
        if (entry.name == name) {
            entry.hash = QByteArray(hash);
            replaced = true;
        }
    if (!replaced)
        entries->append(Entry{name, QByteArray(hash)});

    QSaveFile file(pathOf(dataDir));
    if (!file.open(QIODevice::WriteOnly))
        return Error{Error::Kind::Io,
                     QStringLiteral("%1 に書けません: %2").arg(file.fileName(), file.errorString())};
    // Before any hash is written, so the hashes are never readable by others.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const Entry& entry : std::as_const(*entries))
        file.write(entry.name + '\t' + entry.hash + '\n');
    // commit() also fails when an earlier write() did, so the loop above needs no check of its
    // own; the old file then stays in place.
    if (!file.commit())
        return Error{Error::Kind::Io,
                     QStringLiteral("%1 に書けません: %2").arg(file.fileName(), file.errorString())};
    return {};
}

} // namespace accounts
