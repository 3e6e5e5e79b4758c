// The waiting and firing of timed calls: the due rule, the lags, one entry
// at a time, the done marks, stopping, and problems kept off boxes.

#include "calls/timecallwaiter.h"
#include "store/attemptlog.h"
#include "store/calltime.h"
#include "store/timecallfile.h"

#include "callfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace callfixture;

namespace {

// Drives a TimeCallWaiter over a pseudo-terminal, with a wall clock and random draws the tests set
// themselves. A typical test fills a list, arms the waiter, moves the wall clock, calls tick() by
// hand and then checks the pieces sent, the entry states and whether the host's timer is running.
// Actions meant to fall in the middle of a send are queued on the engine's clock, which runs them
// during its pauses. Arming comes before the tick, because it copies the entries and fixes their
// fire times.
QStringList strings(std::initializer_list<const char*> texts) {
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromLatin1(text));
    return result;
}

// Stands still at 9:00 on 5 January 2026 until a test assigns time, so nothing comes due by
// itself.
class FakeWallClock : public WallClock {
public:
    QDateTime now() const override { return time; }
    QDateTime time{QDate(2026, 1, 5), QTime(9, 0)};
};

// Draws what the test queued; without a queue the largest shift, forwards.
class FixedRandom : public RandomSource {
public:
    // Keeps the contract of a real source: a queued draw too large for the bound is lowered to
    // bound - 1. The bound must be at least 1, as the subtraction is unsigned.
    quint32 below(quint32 bound) override {
        bounds.append(bound);
        return draws.isEmpty() ? bound - 1 : qMin(draws.takeFirst(), bound - 1);
    }
    bool positive() override { return signs.isEmpty() ? true : signs.takeFirst(); }
    QList<quint32> draws;
    QList<bool> signs;
    // Every bound asked for, in order, so a test can see which entries drew at all and from what
    // range.
    QList<quint32> bounds;
};

// A host whose settings editors can be open.
class EditorHost : public FakeWindowHost {
public:
    using FakeWindowHost::FakeWindowHost;
    bool isWindowOpen(WindowRole role) const override { return openRoles.contains(role); }
    QList<WindowRole> openRoles;
};

// date, time, lag, user, message, reverse.
void addEntry(TimeCallList& list, const char* date, const char* time, const char* lag, const char* user,
              const QByteArray& message, const char* reverse = "0") {
    list.appendRow({date, time, lag, user, message, reverse});
}

struct WaiterFixture : Fixture {
    WaiterFixture() { waiter.setCaller(nullptr); }
    // A moment in January 2026, on the 5th unless a day is given.
    QDateTime at(int h, int m, int s = 0, int day = 5) {
        return QDateTime(QDate(2026, 1, day), QTime(h, m, s));
    }

    EditorHost editorHost{state, engine};
    FakeWallClock wall;
    FixedRandom random;
    TimeCallWaiter waiter{editorHost, wall, random};
};

} // namespace

class TestTimeCallWaiter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // Qt Test calls init() before each test function and each data row, so no entries, draws
        // or settings carry over.
        f.emplace();
        // One port on the pseudo-terminal: the waiter's host's.
        f->host.port.Close();
        // The path is copied into the resolver, which answers with the pseudo-terminal whatever
        // port number is asked for.
        f->editorHost.port.SetDeviceResolver([path = f->pty->path](int) { return path; });
        f->editorHost.port.Open();
    }
    void cleanup() {
        // The port is closed while the pseudo-terminal still exists; only then is the fixture
        // destroyed.
        f->editorHost.port.Close();
        f.reset();
    }

    void dueRule_data() {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("due");
        const auto t = [](int day, int h, int m, int s) {
            return QDateTime(QDate(2026, 1, day), QTime(h, m, s));
        };
        // The rule is inclusive at the full minute: one second before 10:00 is too early, 10:00:00
        // is due.
        QTest::newRow("10:00 at 9:59:59")
            << QByteArray("2026/1/5") << QByteArray("10:00") << t(5, 9, 59, 59) << false;
        QTest::newRow("10:00 at 10:00")
            << QByteArray("2026/1/5") << QByteArray("10:00") << t(5, 10, 0, 0) << true;
        // Catches a comparison of texts, where 9:59 sorts after 10:00, and one of minutes alone,
        // where 59 is more than 0.
        QTest::newRow("9:59 at 10:00")
            << QByteArray("2026/01/05") << QByteArray("9:59") << t(5, 10, 0, 0) << true;
        QTest::newRow("10:30 at 10:30:04")
            << QByteArray("2026/1/5") << QByteArray("10:30") << t(5, 10, 30, 4) << true;
        QTest::newRow("midnight at 23:59:59")
            << QByteArray("2026/1/6") << QByteArray("0:00") << t(5, 23, 59, 59) << false;
        QTest::newRow("midnight at 0:00")
            << QByteArray("2026/1/6") << QByteArray("0:0") << t(6, 0, 0, 0) << true;
        // The time of day has been reached but the date has not, so both must count.
        QTest::newRow("a day early") << QByteArray("2026/1/6") << QByteArray("9:00") << t(5, 9, 0, 0)
                                     << false;
    }
    void dueRule() {
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, time);
        QFETCH(QDateTime, now);
        QFETCH(bool, due);
        TimeCallList list;
        list.appendRow({date, time, "0", "3", "A", "0"});
        // Armed while the clock still reads 9:00; the row's own time is set afterwards, so the
        // decision falls to the tick.
        f->waiter.arm(list);
        f->wall.time = now;
        f->waiter.tick();
        QCOMPARE(f->pieces(), due ? QStringList{QStringLiteral("11")} : QStringList{});
        QCOMPARE(f->waiter.entries().CallDone.at(0), QByteArray(due ? "1" : "0"));
        // With a single entry, sending it finishes the list, so completion and the stopped timer
        // follow directly from the entry being due.
        QCOMPARE(f->waiter.isComplete(), due);
        QCOMPARE(f->editorHost.timerActive, !due);
        QVERIFY(f->boxes.boxes().isEmpty());
    }

    // Entries already past are all sent at the first tick, in list order,
    // each with its own reverse flag; waiting then completes.
    void pastEntriesInOrder() {
        TimeCallList list;
        addEntry(list, "2026/1/5", "8:00", "0", "3", "B");
        addEntry(list, "2026/1/5", "7:00", "0", "1", "AB", "1");
        addEntry(list, "2026/1/5", "8:30", "0", "1", "AB", "0");
        QSignalSpy completed(&f->waiter, &TimeCallWaiter::completed);
        f->waiter.arm(list);
        QVERIFY(f->editorHost.timerActive);
        f->wall.time = f->at(9, 0);
        f->waiter.tick();
        // B gives 22, the reversed AB gives 22 and 11, the plain AB gives 11 and 22. The 7:00
        // entry still goes second: list order counts, not time order.
        QCOMPARE(f->pieces(), strings({"22", "22", "11", "11", "22"}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f->waiter.entryState(i), TimeCallWaiter::EntryState::Sent);
            QCOMPARE(f->waiter.entries().CallDone.at(i), QByteArray("1"));
        }
        QCOMPARE(completed.count(), 1);
        QVERIFY(!f->waiter.isWaiting());
        QVERIFY(!f->editorHost.timerActive);
        // Nothing is sent twice.
        f->waiter.tick();
        // The count stays at the 5 pieces of the first tick.
        QCOMPARE(f->pieces().size(), 5);
    }

    void emptyListCompletesAtOnce() {
        QSignalSpy completed(&f->waiter, &TimeCallWaiter::completed);
        f->waiter.arm(TimeCallList());
        // With no entry to wait for, one tick must report completion exactly once and leave the
        // timer off.
        f->waiter.tick();
        QCOMPARE(completed.count(), 1);
        QVERIFY(f->waiter.isComplete());
        QVERIFY(!f->editorHost.timerActive);
    }

    void afterSendOptionClosesWindows() {
        f->state.settings.AfterWindowStatus = 2;
        f->state.settings.TimeAfter = true;
        QSignalSpy completed(&f->waiter, &TimeCallWaiter::completed);
        f->waiter.arm(TimeCallList());
        f->waiter.tick();
        // The first argument of completed carries the choice to close the windows, here asked for
        // by the two settings above.
        QCOMPARE(completed.at(0).at(0).toBool(), true);
    }

    // The timer is off for the whole send, and a tick arriving inside the
    // engine's pauses does not start a second send.
    void oneAtATime() {
        TimeCallList list;
        addEntry(list, "2026/1/5", "8:00", "0", "3", "A");
        addEntry(list, "2026/1/5", "8:00", "0", "3", "B");
        f->waiter.arm(list);
        f->wall.time = f->at(9, 0);
        // Both values start as the opposite of what is expected, so the test also fails if the
        // queued action never runs.
        bool timerDuringSend = true;
        int sendingDuringSend = -1;
        f->clock.at(1, [&] {
            timerDuringSend = f->editorHost.timerActive;
            sendingDuringSend = int(f->waiter.isSending());
            // A nested tick, made while the first entry is being sent. If it started a send, extra
            // pieces would show up in the list below.
            f->waiter.tick();
        });
        f->waiter.tick();
        QVERIFY(!timerDuringSend);
        QCOMPARE(sendingDuringSend, 1);
        QCOMPARE(f->pieces(), strings({"11", "22"}));
    }

    // "中断" during a send hangs up, stops that send and every later entry.
    void cancelDuringSend() {
        TimeCallList list;
        addEntry(list, "2026/1/5", "8:00", "0", "1", "AB");
        addEntry(list, "2026/1/5", "8:00", "0", "3", "A");
        f->waiter.arm(list);
        f->wall.time = f->at(9, 0);
        bool cancelled = false;
        // Cancel is called from inside a pause of the running send, and its result is kept to show
        // that it was accepted.
        f->clock.at(1, [&] { cancelled = f->waiter.cancel(); });
        f->waiter.tick();
        QVERIFY(cancelled);
        // AB would give two pieces. How many got out before the hang-up is left open, but the full
        // message must not have gone.
        QVERIFY(f->pieces().size() < 2);
        QVERIFY(f->lines().contains(QStringLiteral("ATH0\r")));
        QVERIFY(!f->waiter.isWaiting());
        QVERIFY(!f->waiter.isComplete());
        QVERIFY(!f->editorHost.timerActive);
        // The later entry was never tried, so it stays Waiting and is not marked NotSent.
        QCOMPARE(f->waiter.entryState(1), TimeCallWaiter::EntryState::Waiting);
        const qsizetype written = f->lines().size();
        f->wall.time = f->at(10, 0);
        f->waiter.tick();
        // Comparing the written lines, not just the pieces, shows that a tick an hour later does
        // not even touch the modem.
        QCOMPARE(f->lines().size(), written);
    }

    // "中断" after the message dial: the entry may have been paged, so it is
    // neither called again nor shown as not sent.
    void cancelAfterTheMessageDial() {
        TimeCallList list;
        addEntry(list, "2026/1/5", "8:00", "0", "3", "A");
        f->waiter.arm(list);
        f->wall.time = f->at(9, 0);
        // ATZ at 0, the number at 3000, ATS8=1 at 3000, the message at 4000.
        f->clock.at(4500, [&] { f->waiter.cancel(); });
        f->waiter.tick();
        QCOMPARE(f->pieces(), strings({"11"}));
        QCOMPARE(f->waiter.entryState(0), TimeCallWaiter::EntryState::Sent);
        QVERIFY2(f->waiter.problem(0).contains(QString::fromUtf8("届いたかどうか")),
                 qPrintable(f->waiter.problem(0)));
    }

    // Stopping from the tray menu lets the send in progress finish.
    void stopLetsSendFinish() {
        TimeCallList list;
        addEntry(list, "2026/1/5", "8:00", "0", "1", "AB");
        addEntry(list, "2026/1/5", "8:00", "0", "3", "A");
        f->waiter.arm(list);
        f->wall.time = f->at(9, 0);
        f->clock.at(1, [&] { f->waiter.stop(); });
        f->waiter.tick();
        // Unlike a cancel, stopping lets both pieces of the first entry go out; the second entry
        // is then left alone.
        QCOMPARE(f->pieces(), strings({"11", "22"}));
        QCOMPARE(f->waiter.entryState(0), TimeCallWaiter::EntryState::Sent);
        QCOMPARE(f->waiter.entryState(1), TimeCallWaiter::EntryState::Waiting);
        QVERIFY(!f->editorHost.timerActive);
    }

    // What cannot be sent is kept with its entry, never shown in a box, and
    // waiting goes on with the others.
    void problemsStayQuiet() {
        TimeCallList list;
        addEntry(list, "2026/13/5", "8:00", "0", "3", "A"); // month 13
        addEntry(list, "2026/1/5", "8:00", "0", "9", "A");  // no such user
        addEntry(list, "2026/1/5", "8:00", "0", "4", "A");  // pager type 7 is gone
        addEntry(list, "2026/1/5", "8:00", "0", "3", "AX"); // does not convert
        addEntry(list, "2026/1/5", "8:00", "0", "3", "B");
        f->waiter.arm(list);
        // The bad date is found while arming, before any tick: the entry is marked at once, its
        // problem quotes the date text and its fire time stays empty.
        QCOMPARE(f->waiter.entryState(0), TimeCallWaiter::EntryState::NotSent);
        QVERIFY(f->waiter.problem(0).contains(QStringLiteral("2026/13/5")));
        QVERIFY(f->waiter.entries().CallFireTime.at(0).isEmpty());
        f->wall.time = f->at(9, 0);
        f->waiter.tick();
        // The other three are due and fail when their turn comes. Each failure must leave a reason
        // behind and let the next entry be tried.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(f->waiter.entryState(i), TimeCallWaiter::EntryState::NotSent);
            QVERIFY2(!f->waiter.problem(i).isEmpty(), qPrintable(QString::number(i)));
        }
        QVERIFY(f->waiter.problem(1).contains(QString::fromUtf8("ユーザ")));
        QVERIFY(f->waiter.problem(2).contains(QString::fromUtf8("田中")));
        QCOMPARE(f->waiter.entryState(4), TimeCallWaiter::EntryState::Sent);
        QCOMPARE(f->pieces(), QStringList{QStringLiteral("22")});
        // An entry that could not be sent counts as finished; otherwise the waiter would keep
        // ticking forever over these four.
        QVERIFY(f->waiter.isComplete());
        QVERIFY2(f->boxes.boxes().isEmpty(), qPrintable(f->boxes.texts().join(u'|')));
    }

    // Each entry that fires gives a notice naming the list, the recipient and
    // the outcome, and so does one that cannot be sent; one not paged opens
    // the history on its attempt. Never a box.
    void noticesForFiredEntries() {
        TimeCallList list;
        addEntry(list, "2026/1/5", "8:00", "0", "3", "B");  // 佐藤: sent
        addEntry(list, "2026/1/5", "8:00", "0", "3", "AX"); // 佐藤: does not convert
        addEntry(list, "2026/1/5", "8:00", "0", "9", "A");  // no such user
        f->waiter.arm(list, QString::fromUtf8("朝の連絡"));
        QVERIFY(f->editorHost.notices.isEmpty());
        f->wall.time = f->at(9, 0);
        f->waiter.tick();
        const QList<FakeWindowHost::Notice>& notices = f->editorHost.notices;
        QCOMPARE(notices.size(), 3);
        for (const FakeWindowHost::Notice& notice : notices)
            QCOMPARE(notice.title, QString::fromUtf8("時刻呼出し「朝の連絡」"));
        QVERIFY2(notices.at(0).text.startsWith(QString::fromUtf8("佐藤 さん「B」: 送信しました。")),
                 qPrintable(notices.at(0).text));
        QVERIFY(notices.at(0).key.isEmpty());
        QVERIFY2(notices.at(1).text.startsWith(QString::fromUtf8("佐藤 さん「AX」: 送信できませんでした。")),
                 qPrintable(notices.at(1).text));
        QVERIFY2(notices.at(1).key.startsWith(QStringLiteral("attempt:")), qPrintable(notices.at(1).key));
        const HistoryRows rows = readAttemptHistory(f->state.programDir);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).key, notices.at(1).key);
        QVERIFY2(notices.at(2).text.contains(QString::fromUtf8("ユーザが見つかりません")),
                 qPrintable(notices.at(2).text));
        QVERIFY(notices.at(2).key.isEmpty()); // not the previous entry's attempt
        QVERIFY2(f->boxes.boxes().isEmpty(), qPrintable(f->boxes.texts().join(u'|')));
    }

    // A tick while a settings editor is open waits for the next one.
    void holdsOffWhileEditorOpen() {
        TimeCallList list;
        addEntry(list, "2026/1/5", "8:00", "0", "3", "A");
        f->waiter.arm(list);
        f->wall.time = f->at(9, 0);
        f->editorHost.openRoles = {WindowRole::SetDial};
        f->waiter.tick();
        QVERIFY(f->pieces().isEmpty());
        // The timer stays on, so the held-off entry gets another chance once the editor is closed.
        QVERIFY(f->editorHost.timerActive);
        f->editorHost.openRoles.clear();
        f->waiter.tick();
        QCOMPARE(f->pieces(), QStringList{QStringLiteral("11")});
    }

    // The draw is r millionths of a day either way, r below the choice's bound.
    void lagFromDraws() {
        TimeCallList list;
        addEntry(list, "2026/1/5", "10:00", "2", "3", "A");
        addEntry(list, "2026/1/5", "10:00", "6", "3", "A");
        addEntry(list, "2026/1/5", "10:00", "0", "3", "A");
        // The first entry takes draw 0 forwards, the second 41665 backwards. The queues are used
        // in list order.
        f->random.draws = {0, 41665};
        f->random.signs = {true, false};
        f->waiter.arm(list);
        // Two bounds for three entries: lag 0 takes no draw. 3472 millionths of a day is just
        // under 5 minutes, 41666 just under an hour.
        QCOMPARE(f->random.bounds, (QList<quint32>{3472, 41666}));
        const TimeCallList& armed = f->waiter.entries();
        QCOMPARE(armed.CallFireTime.at(0), QByteArray("2026/01/05 10:00:00"));
        // 41665 millionths of a day is 3599.856 s, kept as 3599 s.
        QCOMPARE(armed.CallFireTime.at(1), QByteArray("2026/01/05 09:00:01"));
        QCOMPARE(armed.CallFireTime.at(2), QByteArray("2026/01/05 10:00:00"));
    }

    void lagBoundsOverManyDraws_data() {
        QTest::addColumn<int>("lag");
        for (int lag = 1; lag < 7; ++lag)
            QTest::newRow(qPrintable(QString::number(lag))) << lag;
    }
    void lagBoundsOverManyDraws() {
        QFETCH(int, lag);
        MersenneRandom random;
        TimeCallWaiter waiter(f->editorHost, f->wall, random);
        TimeCallList list;
        for (int i = 0; i < 2000; ++i)
            addEntry(list, "2026/1/5", "10:00", QByteArray::number(lag).constData(), "3", "A");
        waiter.arm(list);
        const QDateTime send(QDate(2026, 1, 5), QTime(10, 0));
        const qint64 boundMs = qint64(kTimeLagChoices[lag].shiftBound) * 864 / 10;
        qint64 least = 0, most = 0;
        for (int i = 0; i < 2000; ++i) {
            const qint64 shift = send.msecsTo(calltime::parseFireTime(waiter.entries().CallFireTime.view(i)));
            least = qMin(least, shift);
            most = qMax(most, shift);
        }
        QVERIFY(most < boundMs && -least < boundMs);
        // Both ways, and most of the range: the draws are not stuck.
        QVERIFY(most > boundMs / 2 && -least > boundMs / 2);
    }

    // The armed entries are a copy: emptying the editor's list changes nothing.
    void armedListIsACopy() {
        // A reference to the list in the application state, so clear() below empties the very list
        // that was armed.
        TimeCallList& list = f->state.tables.timeCallList;
        addEntry(list, "2026/1/5", "8:00", "0", "3", "A");
        f->waiter.arm(list);
        list.clear();
        f->wall.time = f->at(9, 0);
        f->waiter.tick();
        QCOMPARE(f->pieces(), QStringList{QStringLiteral("11")});
    }

private:
    // Optional, so that init() can build a new fixture and cleanup() can destroy it around each
    // test.
    std::optional<WaiterFixture> f;
};

QTEST_MAIN(TestTimeCallWaiter)
#include "tst_timecallwaiter.moc"
