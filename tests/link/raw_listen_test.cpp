// A raw line's listening ends at its bound when the server says nothing, and at once when
// a telnet server or a close is heard.

#include "link/raw_listen.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using vantrel::RawListen;

class RawListenTest : public QObject
{
    Q_OBJECT
private slots:
    void endsAtItsBoundInSilence()
    {
        RawListen listening(std::chrono::milliseconds{150});
        QSignalSpy ended(&listening, &vantrel::OpenStage::ended);
        QElapsedTimer clock;
        clock.start();
        listening.start();
        QVERIFY(ended.wait(5000));
        QVERIFY2(clock.elapsed() >= 150, "ended before its bound");
        QVERIFY(listening.succeeded());
    }

    void endsAtOnceOnWhatIsHeard_data()
    {
        QTest::addColumn<bool>("telnet");
        QTest::newRow("telnet heard") << true;
        QTest::newRow("close heard") << false;
    }
    void endsAtOnceOnWhatIsHeard()
    {
        QFETCH(bool, telnet);
        RawListen listening(std::chrono::hours{1});
        QSignalSpy ended(&listening, &vantrel::OpenStage::ended);
        listening.start();
        QVERIFY(!listening.hasEnded());
        if (telnet)
            listening.heardTelnetOnRaw();
        else
            listening.heardClose(QString());
        QCOMPARE(ended.count(), 1);
        // The port judges what was heard; the listening itself only ends.
        QVERIFY(listening.succeeded());
    }

    void stopEndsItStopped()
    {
        RawListen listening(std::chrono::hours{1});
        listening.start();
        listening.stop();
        QVERIFY(listening.hasEnded());
        QCOMPARE(listening.failure().cause, vantrel::PortOpenFailure::Cause::Stopped);
    }
};

QTEST_GUILESS_MAIN(RawListenTest)
#include "raw_listen_test.moc"
