// zelqa-page queue, run as a user runs it, beside a gateway that holds the
// queue open: the listing, its JSON, cancelling, and a directory without a
// queue.

#include "queue/pagequeue.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

namespace {

// The clock given to the gateway's queue, fixed so that every expected time can be worked out:
// 3600 seconds later is 10:00 UTC, the due time the listing and the JSON must show for the held
// page.
const QDateTime kStart(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);

// exitCode stays at -1 unless the tool ended normally, and since the tests expect only 0, 1 or 2,
// a crash or a hang cannot pass for a result.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool to its end as a separate process and gathers both output streams. A tool that does
// not start, crashes or takes over 30 seconds leaves exitCode at -1; one still running is killed
// when the QProcess goes out of scope.
Run page(const QString& dir, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromUtf8(ZELQA_PAGE), QStringList{u8("--dir"), dir, u8("queue")} + arguments);
    Run run;
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// Each test row gets a fresh directory and queue from init(). m_gateway stays open in this process
// while page() starts the tool on the same directory, so a test can change the queue on one side
// and look at it from the other.
class TestQueueTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsEveryPage();
    void json();
    void cancel_data();
    void cancel();
    void noQueueListsNothing();
    void waitReasonIsListed();
    void purgeSent();

private:
    QString dir() const { return m_dirs->programDir(); }
    // Declared before m_gateway so that implicit destruction, which runs in reverse order, also
    // lets go of the queue before its directory.
    std::unique_ptr<TempDirs> m_dirs;
    std::unique_ptr<PageQueue> m_gateway;
    qint64 m_held = 0;    // waiting for its HOLD time, to two recipients
    qint64 m_failed = 0;  // given up on BUSY
    qint64 m_sending = 0; // in a call right now
};

// Queues three pages whose order the tests rely on: held, failed, sending are rows 0, 1 and 2 of
// the listing and of the JSON array.
void TestQueueTool::init() {
    m_dirs = std::make_unique<TempDirs>();
    auto opened = PageQueue::open(dir(), [] { return kStart; });
    QVERIFY(opened);
    m_gateway = std::move(opened).value();
    NewPage held;
    // The second recipient has no name, so the listing must show the bare number 0399 where the
    // first appears as name and number.
    held.recipients = {{sj("山田"), "0312345678", "1"}, {QByteArray(), "0399", "1"}};
    held.message = sj("至急");
    held.due = kStart.addSecs(3600);
    held.client = u8("192.0.2.7:5000");
    m_held = m_gateway->enqueue(held).value();
    NewPage other;
    other.recipients = {{sj("鈴木"), "0311112222", "1"}};
    other.message = "0120";
    m_failed = m_gateway->enqueue(other).value();
    // Claimed without a device name, unlike the third page, so that the JSON has a null device to
    // show. The claim is also what the listing counts as attempt 1.
    QVERIFY(m_gateway->markSending(m_failed));
    QVERIFY(m_gateway->markRecipient(m_failed, 0, false, u8("BUSY")));
    // The tab inside the reason is deliberate: the listing must turn it into a space, while the
    // JSON must keep it.
    QVERIFY(m_gateway->markRetry(m_failed, kStart, u8("鈴木 (0311112222): BUSY\tx"), true));
    m_sending = m_gateway->enqueue(other).value();
    QVERIFY(m_gateway->markSending(m_sending, u8("/dev/ttyACM1")));
}

// The queue is closed first, while the directory it lives in still exists.
void TestQueueTool::cleanup() {
    m_gateway.reset();
    m_dirs.reset();
}

void TestQueueTool::listsEveryPage() {
    const Run run = page(dir(), {});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The listing shows local time and the JSON shows UTC, so the expected text is converted with
    // this process's time zone, which the tool inherits.
    const QString due = kStart.addSecs(3600).toLocalTime().toString(u8("yyyy-MM-dd HH:mm:ss"));
    const QString at = kStart.toLocalTime().toString(u8("yyyy-MM-dd HH:mm:ss"));
    const QString host = QSysInfo::machineHostName();
    QCOMPARE(run.out.split(u8("\n")),
             (QStringList{
                 u8("%1\twaiting\t%2\t0\t\t\t山田 (0312345678), 0399\t").arg(m_held).arg(due),
                 // A tab in a reason would make another column.
                 u8("%1\tfailed\t%2\t1\t\t%3\t鈴木 (0311112222)\t鈴木 (0311112222): BUSY x")
                     .arg(m_failed)
                     .arg(at, host),
                 // The gateway is calling it on that device of that host: a
                 // listing leaves it as it is.
                 u8("%1\tsending\t%2\t1\t/dev/ttyACM1\t%3\t鈴木 (0311112222)\t").arg(m_sending).arg(at, host),
                 QString(),
             }));
}

void TestQueueTool::json() {
    const Run run = page(dir(), {u8("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonArray pages = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(pages.size(), 3);
    const QJsonObject held = pages.at(0).toObject();
    QCOMPARE(held.value(u8("id")).toInteger(), m_held);
    QCOMPARE(held.value(u8("state")).toString(), u8("waiting"));
    QCOMPARE(held.value(u8("due")).toString(), u8("2026-12-20T10:00:00Z"));
    QCOMPARE(held.value(u8("heldUntil")).toString(), u8("2026-12-20T10:00:00Z"));
    QCOMPARE(held.value(u8("message")).toString(), u8("至急"));
    QCOMPARE(held.value(u8("client")).toString(), u8("192.0.2.7:5000"));
    const QJsonArray to = held.value(u8("recipients")).toArray();
    QCOMPARE(to.size(), 2);
    QCOMPARE(to.at(0).toObject().value(u8("name")).toString(), u8("山田"));
    QCOMPARE(to.at(1).toObject().value(u8("number")).toString(), u8("0399"));
    // The default of true makes a missing or non-boolean "paged" fail here instead of passing as
    // false.
    QCOMPARE(to.at(1).toObject().value(u8("paged")).toBool(true), false);

    const QJsonObject failed = pages.at(1).toObject();
    QCOMPARE(failed.value(u8("state")).toString(), u8("failed"));
    QCOMPARE(failed.value(u8("attempts")).toInt(), 1);
    QCOMPARE(failed.value(u8("lastAnswer")).toString(), u8("鈴木 (0311112222): BUSY\tx"));
    // isNull() is false for a key that is absent, so this demands that the key be present with an
    // explicit null.
    QVERIFY(failed.value(u8("heldUntil")).isNull());
    QCOMPARE(failed.value(u8("recipients")).toArray().at(0).toObject().value(u8("lastAnswer")).toString(),
             u8("BUSY"));
    QVERIFY(failed.value(u8("device")).isNull()); // claimed with no device name
    QCOMPARE(pages.at(2).toObject().value(u8("state")).toString(), u8("sending"));
    QCOMPARE(pages.at(2).toObject().value(u8("device")).toString(), u8("/dev/ttyACM1"));
    QCOMPARE(pages.at(2).toObject().value(u8("host")).toString(), QSysInfo::machineHostName());
    QVERIFY(held.value(u8("host")).isNull()); // never claimed
}

// The exit codes fall into three groups: 0 for a cancelled page, 1 for a page that exists but is
// no longer waiting, 2 for an unknown id or an argument that is no valid id.
void TestQueueTool::cancel_data() {
    QTest::addColumn<QString>("which"); // held, failed, sending, missing, or the argument itself
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // a part of standard error
    QTest::newRow("waiting") << u8("held") << 0 << QString();
    QTest::newRow("failed already") << u8("failed") << 1 << u8("送信失敗");
    QTest::newRow("in a call") << u8("sending") << 1 << u8("送信中");
    QTest::newRow("no such page") << u8("missing") << 2 << u8("ありません");
    QTest::newRow("not a number") << u8("abc") << 2 << u8("--cancel");
    QTest::newRow("zero") << u8("0") << 2 << u8("--cancel");
}

void TestQueueTool::cancel() {
    QFETCH(QString, which);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    // Rows carry words because Qt Test calls cancel_data() before init(), when the ids do not
    // exist yet. A word not found here, such as "abc" or "0", is passed to the tool as it stands.
    const std::map<QString, qint64> ids = {
        {u8("held"), m_held}, {u8("failed"), m_failed}, {u8("sending"), m_sending}, {u8("missing"), 999}};
    const auto known = ids.find(which);
    const QString argument = known != ids.end() ? QString::number(known->second) : which;
    const QList<QueuedPage> before = m_gateway->list().value();

    const Run run = page(dir(), {u8("--cancel"), argument});
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    const QList<QueuedPage> after = m_gateway->list().value();
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        // Only the held page may change, and only in the row that succeeds; in the others every
        // state must equal the one read before the run.
        const bool cancelled = exitCode == 0 && after.at(i).id == m_held;
        QCOMPARE(after.at(i).state, cancelled ? PageState::Cancelled : before.at(i).state);
    }
    if (exitCode == 0) {
        QVERIFY(page(dir(), {}).out.startsWith(u8("%1\tcancelled\t").arg(m_held)));
        // Once cancelled it stays so.
        QCOMPARE(page(dir(), {u8("--cancel"), argument}).exitCode, 1);
    }
}

void TestQueueTool::noQueueListsNothing() {
    TempDirs empty;
    const Run list = page(empty.programDir(), {});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out, QString());
    const Run json = page(empty.programDir(), {u8("--json")});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.out, u8("[]\n"));
    QCOMPARE(page(empty.programDir(), {u8("--cancel"), u8("1")}).exitCode, 2);
    // Neither listing nor a refused cancel may create a queue file as a side effect.
    QVERIFY(QDir(empty.programDir()).entryList(QDir::Files).isEmpty());
}

// Past its due time and held by another program: the reason is listed in
// place of the last answer.
void TestQueueTool::waitReasonIsListed() {
    const QString reason = u8("モデムをデスクトップの ZELQA（PID 4242）が使用中です。");
    // The hold runs to 11:00 UTC, an hour past the page's due time of 10:00, yet the due column
    // must still say 10:00.
    QVERIFY(m_gateway->markHeld(kStart.addSecs(7200), reason));
    const Run run = page(dir(), {});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QString due = kStart.addSecs(3600).toLocalTime().toString(u8("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(run.out.split(u8("\n")).first(),
             u8("%1\twaiting\t%2\t0\t\t\t山田 (0312345678), 0399\t%3").arg(m_held).arg(due, reason));
    const QJsonArray pages = QJsonDocument::fromJson(page(dir(), {u8("--json")}).out.toUtf8()).array();
    QCOMPARE(pages.at(0).toObject().value(u8("waitReason")).toString(), reason);
    QVERIFY(pages.at(1).toObject().value(u8("waitReason")).isNull()); // failed: nothing holds it
}

// Uses a queue of its own on real time, because the tool is given no clock and kStart would not
// give the pages a known age.
void TestQueueTool::purgeSent() {
    TempDirs dirs;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime at = now.addDays(-40);
    // The clock captures "at" by reference, so assigning to it later moves the queue's time
    // forward.
    auto opened = PageQueue::open(dirs.programDir(), [&at] { return at; });
    QVERIFY(opened);
    PageQueue& q = *opened.value();
    NewPage one;
    one.recipients = {{sj("鈴木"), "0311112222", "1"}};
    one.message = "0120";
    QList<qint64> ids;
    for (int i = 0; i < 4; ++i)
        ids.append(q.enqueue(one).value());
    QVERIFY(q.markSending(ids.at(0)));
    QVERIFY(q.markSent(ids.at(0), QString()));
    QVERIFY(q.cancel(ids.at(1)));
    // ids.at(2) still waits, queued 40 days ago.
    at = now.addDays(-1);
    // Queued 40 days ago but sent yesterday: the first purge must keep it, so the age counts from
    // sending, not from queueing.
    QVERIFY(q.markSending(ids.at(3)));
    QVERIFY(q.markSent(ids.at(3), QString()));

    const Run purged = page(dirs.programDir(), {u8("--purge-sent")});
    QVERIFY2(purged.exitCode == 0, qPrintable(purged.err));
    QVERIFY2(purged.out.contains(u8("2 件")), qPrintable(purged.out));
    QList<qint64> left;
    const QList<QueuedPage> listed = q.list().value();
    for (const QueuedPage& p : listed)
        left.append(p.id);
    // The page sent and the one cancelled 40 days ago are gone; the waiting one stays despite
    // being just as old.
    QCOMPARE(left, (QList<qint64>{ids.at(2), ids.at(3)}));

    // Keeping zero days also removes yesterday's page, which leaves only the waiting one.
    const Run all = page(dirs.programDir(), {u8("--purge-sent"), u8("--keep-sent"), u8("0")});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    QCOMPARE(q.list().value().size(), 1);
    // --keep-sent without --purge-sent, and --purge-sent together with --cancel, are usage errors.
    QCOMPARE(page(dirs.programDir(), {u8("--keep-sent"), u8("3")}).exitCode, 2);
    QCOMPARE(page(dirs.programDir(), {u8("--purge-sent"), u8("--cancel"), u8("3")}).exitCode, 2);
}

QTEST_GUILESS_MAIN(TestQueueTool)
#include "tst_queuetool.moc"
