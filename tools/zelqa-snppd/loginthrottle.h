#pragma once

// Slows down password guessing. Failed LOGIns are counted per client
// address and per account name (whether or not the account exists, so the
// counting tells nothing). After a failure the next check for that address
// or account waits a delay that doubles with each failure, up to a maximum;
// past a number of failures the address or account is locked out for a
// window, in which every LOGIn is answered 421 without looking at the
// password, the right one included. A record is forgotten once the lock-out
// window has passed since its last failure; a login accepted forgets the
// account's failures (not the address's, so an own account does not wipe a
// guesser's count).
//
// Reconnecting changes nothing: the records live here, not in the
// connection. Times come from a clock the owner hands in (milliseconds on
// a monotonic scale), so tests drive it.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

struct LoginLimits {
    qint64 firstDelayMs = 1000;        // after the first failure
    qint64 maxDelayMs = 30000;         // the doubling stops here
    int lockoutAfter = 10;             // failures that lock the address or account out
    qint64 lockoutMs = 15 * 60 * 1000; // how long; also how long a failure is remembered
};

class LoginThrottle {
public:
    using Clock = std::function<qint64()>;
    LoginThrottle(LoginLimits limits, Clock now);

    // Milliseconds before a login of account from address may be checked;
    // 0: at once.
    qint64 waitBefore(const QString& address, const QByteArray& account);
    // The address or the account is locked out just now.
    bool lockedOut(const QString& address, const QByteArray& account);
    void failed(const QString& address, const QByteArray& account);
    void accepted(const QByteArray& account);

    // The delay after failures failures in a row.
    qint64 delayAfter(int failures) const;

private:
    struct Record {
        int failures = 0;
        qint64 last = 0;
    };
    template <typename Key> Record current(QHash<Key, Record>& records, const Key& key, qint64 now);
    void prune(qint64 now);

    LoginLimits m_limits;
    Clock m_now;
    QHash<QString, Record> m_addresses;
    QHash<QByteArray, Record> m_accounts;
};
