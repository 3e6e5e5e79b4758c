/*
 * Slows down and then locks out repeated failed logins, counting failures separately by address
 * and by account. waitBefore() and lockedOut() only answer questions; the caller must act on them
 * and report each outcome through failed() or accepted().
 */
#include "loginthrottle.h"

#include <algorithm>
#include <utility>

namespace {

// Records kept before the forgotten ones are swept out: bounds memory under
// a flood of names or addresses.
constexpr qsizetype kSweepAbove = 4096;

} // namespace

LoginThrottle::LoginThrottle(LoginLimits limits, Clock now) : m_limits(limits), m_now(std::move(now)) {}

qint64 LoginThrottle::delayAfter(int failures) const {
    if (failures <= 0 || m_limits.firstDelayMs <= 0)
        return 0;
    qint64 delay = m_limits.firstDelayMs;
    // With a first delay of 1000 and a maximum of 30000, failures 1, 2 and 5 give 1000, 2000 and
    // 16000, and the sixth is cut from 32000 to 30000. Stopping at the maximum also keeps a huge
    // failure count from overflowing.
    for (int i = 1; i < failures && delay < m_limits.maxDelayMs; ++i)
        delay *= 2;
    return std::min(delay, std::max(m_limits.maxDelayMs, m_limits.firstDelayMs));
}

template <typename Key>
LoginThrottle::Record LoginThrottle::current(QHash<Key, Record>& records, const Key& key, qint64 now) {
    const auto found = records.find(key);
    if (found == records.end())
        return {};
    // Age runs from the last failure, so each new one restarts the full lockoutMs.
    if (now - found->last >= m_limits.lockoutMs) {
        records.erase(found);
        return {};
    }
    return *found;
}

qint64 LoginThrottle::waitBefore(const QString& address, const QByteArray& account) {
    const qint64 now = m_now();
    qint64 wait = 0;
    for (const Record& r : {current(m_addresses, address, now), current(m_accounts, account, now)})
        if (r.failures > 0)
            wait = std::max(wait, r.last + delayAfter(r.failures) - now);
    return wait;
}

bool LoginThrottle::lockedOut(const QString& address, const QByteArray& account) {
    const qint64 now = m_now();
    return current(m_addresses, address, now).failures >= m_limits.lockoutAfter ||
           current(m_accounts, account, now).failures >= m_limits.lockoutAfter;
}

void LoginThrottle::failed(const QString& address, const QByteArray& account) {
    const qint64 now = m_now();
    prune(now);
    Record a = current(m_addresses, address, now);
    m_addresses.insert(address, Record{a.failures + 1, now});
    Record n = current(m_accounts, account, now);
    m_accounts.insert(account, Record{n.failures + 1, now});
}

void LoginThrottle::accepted(const QByteArray& account) {
    // The address keeps its failures, so a login to one account does not clear those made on
    // others.
    m_accounts.remove(account);
}

void LoginThrottle::prune(qint64 now) {
    if (m_addresses.size() + m_accounts.size() < kSweepAbove)
        return;
    const auto sweep = [&](auto& records) {
        // Same test as in current(), so sweeping changes no answer.
        for (auto it = records.begin(); it != records.end();)
            it = now - it->last >= m_limits.lockoutMs ? records.erase(it) : std::next(it);
    };
    sweep(m_addresses);
    sweep(m_accounts);
}
