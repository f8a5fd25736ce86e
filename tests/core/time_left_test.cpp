// The time left of a firmware upload, from the pace of the blocks done so far.
#include "core/time_left.h"

#include <QtTest>

using namespace std::chrono_literals;

class TimeLeftTest : public QObject
{
    Q_OBJECT
private slots:
    void timeLeft_data()
    {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("seconds"); // -1: nothing to say
        QTest::newRow("nothing done yet") << 0 << 0 << 114 << -1;
        QTest::newRow("a quarter done in 7 s") << 7000 << 25 << 100 << 21;
        QTest::newRow("a part of a second rounds up") << 300 << 1 << 2 << 1;
        QTest::newRow("the last block still to go") << 30000 << 113 << 114 << 1;
        QTest::newRow("all done") << 31000 << 114 << 114 << -1;
        QTest::newRow("one block only, done") << 280 << 1 << 1 << -1;
        // 114 blocks at 9600 baud: about 0.28 s a block.
        QTest::newRow("wire pace") << 7000 << 25 << 114 << 25;
    }
    void timeLeft()
    {
        QFETCH(int, elapsedMs);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, seconds);
        const auto left = vantrel::timeLeft(std::chrono::milliseconds{elapsedMs}, done, total);
        if (seconds < 0) {
            QVERIFY(!left.has_value());
        } else {
            QVERIFY(left.has_value());
            QCOMPARE(left->count(), seconds);
        }
    }
};

QTEST_APPLESS_MAIN(TimeLeftTest)
#include "time_left_test.moc"
