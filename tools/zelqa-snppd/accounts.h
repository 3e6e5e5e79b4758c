#pragma once

// The gateway's accounts: "zelqa-snppd.accounts" in the data directory, one
// "name TAB hash" line each, the hash libsodium's crypto_pwhash_str (salted,
// memory-hard; the password itself is never stored). The file is written
// whole beside the old one and renamed over it, with mode 0600, so a reader
// never sees half of it and no other user of the machine can read it.

#include "store/result.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace accounts {

QString fileName(); // "zelqa-snppd.accounts"

enum class Check { Accepted, NoAccount, Refused };

// Whether password matches a stored hash (crypto_pwhash_str_verify).
using Verifier = std::function<bool(const QByteArray& hash, const QByteArray& password)>;
Verifier sodiumVerifier();

// Checks name and password against the file of dataDir. A missing file has
// no accounts; a file that cannot be read refuses every login, so a damaged
// file never lets a client in. Slow on purpose (the hash): not for the
// event loop's thread. A name with no account costs one hash all the same
// (against a hash made up for the purpose), so the time taken does not tell
// which accounts exist.
Check check(const QString& dataDir, const QByteArray& name, const QByteArray& password);
Check check(const QString& dataDir, const QByteArray& name, const QByteArray& password,
            const Verifier& verify);

// The accounts file can be read (or is missing: no accounts); the error
// names the file otherwise.
Status readable(const QString& dataDir);

// Adds name, or gives it the new password.
Status setPassword(const QString& dataDir, const QByteArray& name, const QByteArray& password);

// Why name cannot be an account name, or "".
QString nameFault(const QByteArray& name);

} // namespace accounts
