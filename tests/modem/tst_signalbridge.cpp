// StopSignals: each stop signal reaches the event loop instead of ending the
// process, SIGPIPE is ignored, and the previous dispositions come back when
// the bridge goes.

#include "modem/signalbridge.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

void (*handlerOf(int signalNumber))(int) {
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

} // namespace

class TestSignalBridge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stopSignalReachesTheLoop_data();
    void stopSignalReachesTheLoop();
    void pipeSignalIsIgnored();
    void onlyOneBridgeAtATime();
};

void TestSignalBridge::stopSignalReachesTheLoop_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGQUIT") << SIGQUIT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestSignalBridge::stopSignalReachesTheLoop() {
    QFETCH(int, signalNumber);
    const auto before = handlerOf(signalNumber);
    {
        StopSignals stop;
        QVERIFY2(stop.isActive(), qPrintable(stop.errorString()));
        QVERIFY(!StopSignals::received());
        QSignalSpy spy(&stop, &StopSignals::stopRequested);

        // Delivered to this thread at once; without the bridge it would end
        // the test run here.
        ::raise(signalNumber);
        QVERIFY(StopSignals::received());
        QCOMPARE(StopSignals::lastSignal(), signalNumber);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), signalNumber);
    }
    QVERIFY(handlerOf(signalNumber) == before);
}

void TestSignalBridge::pipeSignalIsIgnored() {
    const auto before = handlerOf(SIGPIPE);
    {
        StopSignals stop;
        QVERIFY(stop.isActive());
        QSignalSpy spy(&stop, &StopSignals::stopRequested);
        ::raise(SIGPIPE);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        QVERIFY(!StopSignals::received());
    }
    QVERIFY(handlerOf(SIGPIPE) == before);
}

void TestSignalBridge::onlyOneBridgeAtATime() {
    StopSignals first;
    QVERIFY(first.isActive());
    {
        StopSignals second;
        QVERIFY(!second.isActive());
        QVERIFY(!second.errorString().isEmpty());
    }
    // The refused one took nothing of the first with it.
    QSignalSpy spy(&first, &StopSignals::stopRequested);
    ::raise(SIGTERM);
    QVERIFY(spy.wait(5000));
}

QTEST_GUILESS_MAIN(TestSignalBridge)
#include "tst_signalbridge.moc"
