#pragma once

// Clients that load a built zelqa-snppd: each sends pages of numbered
// messages to 山田 (user 1, a digits pager), so every page's message dial
// can be counted at the virtual modems.

#include "snppclient.h"

#include <QByteArray>
#include <QString>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

// Under ThreadSanitizer the gateway runs many times slower: fewer pages a
// client and longer pauses, the same checks.
#if defined(__SANITIZE_THREAD__)
#define ZELQA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELQA_TSAN 1
#endif
#endif
#ifdef ZELQA_TSAN
constexpr int kPagesPerClient = 2;
constexpr const char* kPauseDivisor = "20";
#else
constexpr int kPagesPerClient = 15;
constexpr const char* kPauseDivisor = "30";
#endif

// The message dial of a page to 山田 with message `text`.
inline QString messageDial(const QByteArray& text) {
    return QStringLiteral("ATDT") + QString::fromLatin1(text) + QStringLiteral(",#;");
}

// One client sends `pages` pages to user 1, messages first, first+1, ...;
// the page numbered `slowAt` (when given) goes to user 4 instead.
inline bool sendPages(quint16 port, int first, int pages, int slowAt = -1) {
    SnppClient client;
    if (!client.connectTo(port) || !client.readLine().startsWith("220"))
        return false;
    for (int i = 0; i < pages; ++i) {
        if (!client.command(i == slowAt ? "PAGE 4" : "PAGE 1").startsWith("250") ||
            !client.command("MESS " + QByteArray::number(first + i)).startsWith("250") ||
            client.command("SEND") != QByteArray("250 Message Sent Successfully"))
            return false;
    }
    return client.command("QUIT").startsWith("221");
}

// `clients` clients at once, each on a thread of its own, sending
// `perClient` (at most 100) pages; client c's messages start at
// base + 100 c. True when every page was answered 250.
inline bool sendFromClients(quint16 port, int clients, int perClient, int slowClient = -1, int slowAt = -1,
                            int base = 10000) {
    std::atomic<int> failed{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back(QThread::create([&, c] {
            if (!sendPages(port, base + c * 100, perClient, c == slowClient ? slowAt : -1))
                ++failed;
        }));
        threads.back()->start();
    }
    // The events of this thread go on meanwhile: the gateway's standard
    // error is read from them, and a full pipe would hold the gateway still.
    const bool ended = QTest::qWaitFor(
        [&] {
            return std::all_of(threads.begin(), threads.end(), [](const auto& t) { return t->isFinished(); });
        },
        120000);
    for (const auto& thread : threads)
        thread->wait();
    return ended && failed == 0;
}
