// A raw line's first bytes decide whether a telnet server speaks, however they are split:
// a lone IAC is held until the next byte shows what it is, and once the reader's bytes
// have come, later negotiation-like bytes are the reader's.

#include "link/raw_head.h"

#include <QtTest>

using vantrel::RawHead;
using Verdict = vantrel::RawHead::Verdict;

Q_DECLARE_METATYPE(Verdict)

class RawHeadTest : public QObject
{
    Q_OBJECT
private slots:
    void firstBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        QTest::addColumn<QList<Verdict>>("verdicts");
        QTest::addColumn<QByteArray>("passedOn");
        // IAC DO COM-PORT-OPTION, as ser2net opens a telnet port.
        const QByteArray negotiation = QByteArray::fromHex("fffd2c");
        QTest::newRow("the reader's reply")
            << QList<QByteArray>{"OK\r\n"} << QList<Verdict>{Verdict::Reader}
            << QByteArray("OK\r\n");
        QTest::newRow("telnet at once")
            << QList<QByteArray>{negotiation} << QList<Verdict>{Verdict::Telnet} << QByteArray();
        QTest::newRow("telnet split after its IAC")
            << QList<QByteArray>{negotiation.left(1), negotiation.mid(1)}
            << QList<Verdict>{Verdict::Held, Verdict::Telnet} << QByteArray();
        QTest::newRow("a lone 0xFF of the reader's, then more")
            << QList<QByteArray>{QByteArray("\xff", 1), QByteArray("\x01\x02", 2)}
            << QList<Verdict>{Verdict::Held, Verdict::Reader} << QByteArray("\xff\x01\x02", 3);
        QTest::newRow("negotiation after the reader spoke is the reader's")
            << QList<QByteArray>{"A", negotiation}
            << QList<Verdict>{Verdict::Reader, Verdict::Reader} << QByteArray("A") + negotiation;
    }
    void firstBytes()
    {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QList<Verdict>, verdicts);
        QFETCH(QByteArray, passedOn);
        RawHead head;
        QByteArray passed;
        for (qsizetype i = 0; i < arrivals.size(); ++i) {
            QByteArray bytes = arrivals.at(i);
            QCOMPARE(head.take(bytes), verdicts.at(i));
            if (verdicts.at(i) == Verdict::Reader)
                passed += bytes;
        }
        QCOMPARE(passed, passedOn);
    }

    void resetForgetsTheDecision()
    {
        RawHead head;
        QByteArray reply("OK");
        QCOMPARE(head.take(reply), Verdict::Reader);
        head.reset();
        QByteArray negotiation = QByteArray::fromHex("fffb2c");
        QCOMPARE(head.take(negotiation), Verdict::Telnet);
    }
};

QTEST_GUILESS_MAIN(RawHeadTest)
#include "raw_head_test.moc"
