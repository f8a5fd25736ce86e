// The RFC 2217 negotiation against scripted server answers: what it sends, how each answer
// ends it, and the round trip it measures.

#include "link/com_port_negotiation.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

using vantrel::ComPortNegotiation;
using vantrel::PortOpenFailure;
using vantrel::telnet::Event;

namespace {

Event negotiation(unsigned char verb)
{
    Event event;
    event.kind = Event::Kind::Negotiation;
    event.verb = verb;
    event.option = 44;
    return event;
}

Event answer(unsigned char code, const std::string& value)
{
    Event event;
    event.kind = Event::Kind::Subnegotiation;
    event.option = 44;
    event.payload = std::string(1, char(code)) + value;
    return event;
}

} // namespace

Q_DECLARE_METATYPE(Event)

class ComPortNegotiationTest : public QObject
{
    Q_OBJECT
private slots:
    void sendsTheOpening()
    {
        QBuffer line;
        line.open(QIODevice::WriteOnly);
        ComPortNegotiation negotiating(line);
        negotiating.start();
        // The codec's own test holds its bytes; here, that they are all that is sent.
        QCOMPARE(line.data(), QByteArray::fromStdString(vantrel::telnet::comPortOpening()));
        negotiating.stop();
    }

    void serverAnswers_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("cause");
        QTest::addColumn<bool>("roundTripMeasured");
        QTest::newRow("agreed and answered the baud rate")
            << QList<Event>{negotiation(0xFD), answer(101, std::string("\0\0\x25\x80", 4))} << true
            << int(PortOpenFailure::Cause::None) << true;
        QTest::newRow("answered the baud rate without a DO")
            << QList<Event>{answer(101, std::string("\0\0\x25\x80", 4))} << true
            << int(PortOpenFailure::Cause::None) << true;
        QTest::newRow("refused the option")
            << QList<Event>{negotiation(0xFE)} << true
            << int(PortOpenFailure::Cause::NotRfc2217Server) << false;
        QTest::newRow("agreed, then refused")
            << QList<Event>{negotiation(0xFD), negotiation(0xFE)} << true
            << int(PortOpenFailure::Cause::NotRfc2217Server) << true;
        QTest::newRow("agreed, no answer yet") << QList<Event>{negotiation(0xFD)} << false
                                               << int(PortOpenFailure::Cause::None) << true;
        QTest::newRow("another option only") << QList<Event>{[] {
            Event echo = negotiation(0xFB);
            echo.option = 1;
            return echo;
        }()} << false << int(PortOpenFailure::Cause::None)
                                             << false;
    }
    void serverAnswers()
    {
        QFETCH(QList<Event>, events);
        QFETCH(bool, ended);
        QFETCH(int, cause);
        QFETCH(bool, roundTripMeasured);
        QBuffer line;
        line.open(QIODevice::WriteOnly);
        ComPortNegotiation negotiating(line);
        negotiating.start();
        negotiating.heardTelnet(std::vector<Event>(events.begin(), events.end()));
        QCOMPARE(negotiating.hasEnded(), ended);
        if (ended)
            QCOMPARE(int(negotiating.failure().cause), cause);
        QCOMPARE(negotiating.roundTrip().has_value(), roundTripMeasured);
        negotiating.stop();
    }

    // A server that agreed is given a second for its answer, and used all the same
    // without it.
    void agreementWithoutAnAnswerIsTaken()
    {
        QBuffer line;
        line.open(QIODevice::WriteOnly);
        ComPortNegotiation negotiating(line);
        QSignalSpy ended(&negotiating, &vantrel::OpenStage::ended);
        negotiating.start();
        negotiating.heardTelnet({negotiation(0xFD)});
        QVERIFY(ended.wait(5000));
        QVERIFY(negotiating.succeeded());
    }

    void aCloseEndsItForThePortToJudge()
    {
        QBuffer line;
        line.open(QIODevice::WriteOnly);
        ComPortNegotiation negotiating(line);
        negotiating.start();
        negotiating.heardClose(QString());
        QVERIFY(negotiating.succeeded());
        QVERIFY(negotiating.peerClosed());
    }
};

QTEST_GUILESS_MAIN(ComPortNegotiationTest)
#include "com_port_negotiation_test.moc"
