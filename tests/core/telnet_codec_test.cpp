// An RFC 2217 device server speaks telnet: data bytes 0xFF travel doubled, and everything
// else the server sends (option negotiation, COM-PORT answers, modem-state notices) must
// be taken out of the reader's bytes, however the stream is split.
#include "core/telnet_codec.h"

#include <QtTest>

#include <string>
#include <vector>

using vantrel::telnet::Decoder;
using vantrel::telnet::Event;

namespace {

// The copy goes by size, so the zero bytes that many of these streams carry do not cut it short.
std::string bytes(const QByteArray& b)
{
    return b.toStdString();
}

struct Decoded
{
    std::string data;
    std::vector<Event> events;
};

// Fed in pieces of `piece` bytes (0: whole).
Decoded decode(const QByteArray& stream, int piece)
{
    // One decoder takes all the pieces, so a command cut between two of them must be carried over
    // inside it. The output is shared as well: the expected results hold only if feed appends to
    // both parts and clears neither.
    Decoder decoder;
    Decoded out;
    // An empty stream makes the step 0, but then the loop body is not entered. The last piece may
    // be shorter than the others, since mid() stops at the end.
    const int step = piece == 0 ? int(stream.size()) : piece;
    for (int at = 0; at < stream.size(); at += step)
        decoder.feed(bytes(stream.mid(at, step)), out.data, out.events);
    return out;
}

} // namespace

class TelnetCodecTest : public QObject
{
    Q_OBJECT
private slots:
    void escapesEveryIac_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("plain") << QByteArray("ZGET\r") << QByteArray("ZGET\r");
        QTest::newRow("one FF") << QByteArray("\x01\xFF\x02") << QByteArray("\x01\xFF\xFF\x02");
        // The lengths are given because the literals contain zero bytes, at which the constructor
        // without a length would stop. Ten bytes with two 0xFF among them become twelve.
        QTest::newRow("a baud-rate command inside an image")
            << QByteArray("\xFF\xFA\x2C\x01\x00\x00\x4B\x00\xFF\xF0", 10)
            << QByteArray("\xFF\xFF\xFA\x2C\x01\x00\x00\x4B\x00\xFF\xFF\xF0", 12);
        // Each 0xFF is doubled on its own; a pair in the data is not taken for one that is escaped
        // already.
        QTest::newRow("FF FF") << QByteArray("\xFF\xFF") << QByteArray("\xFF\xFF\xFF\xFF");
    }
    void escapesEveryIac()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, sent);
        QCOMPARE(QByteArray::fromStdString(vantrel::telnet::escapeData(bytes(data))), sent);
    }

    // What ser2net was seen to accept: WILL COM-PORT-OPTION, then 9600 8N1, no flow control.
    void opensWithTheReadersLine()
    {
        // The first three bytes are WILL for option 0x2c. Each fffa2c...fff0 after them holds a
        // command byte and its value: 01 with 00002580, which is 9600 with the high byte first, 02
        // with 8 data bits, 03 with 01 for no parity, 04 with one stop bit and 05 with 01 for no
        // flow control. The order of the commands is compared too.
        const QByteArray expected = QByteArray::fromHex("fffb2c"
                                                        "fffa2c0100002580fff0"
                                                        "fffa2c0208fff0"
                                                        "fffa2c0301fff0"
                                                        "fffa2c0401fff0"
                                                        "fffa2c0501fff0");
        QCOMPARE(QByteArray::fromStdString(vantrel::telnet::comPortOpening()), expected);
        // The command number is decimal here, so 12 shows as 0c in the expected bytes, followed by
        // the one value byte.
        QCOMPARE(
            QByteArray::fromStdString(vantrel::telnet::comPortCommand(12, std::string(1, '\x03'))),
            QByteArray::fromHex("fffa2c0c03fff0"));
        // A value byte 0xFF is doubled inside a subnegotiation as well.
        QCOMPARE(QByteArray::fromStdString(
                     vantrel::telnet::comPortCommand(1, std::string("\x00\x00\x00\xFF", 4))),
                 QByteArray::fromHex("fffa2c01000000fffffff0"));
    }

    void takesCommandsOut_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("events");
        // ser2net's greeting on an RFC 2217 port, then its answers, then a reply.
        const QByteArray greeting =
            QByteArray::fromHex("fffb03fffd03fffb01fffe01fffd00fffb00fffd2c");
        const QByteArray answers =
            QByteArray::fromHex("fffa2c6b00fff0fffa2c6500002580fff0fffa2c6608fff0");
        // The ten events are the seven three-byte negotiations of the greeting and the three
        // subnegotiations of the answers. The answers arrive between "ZSAV" and "0\r", so the
        // reply must come out joined.
        QTest::newRow("server greeting and answers around a reply")
            << greeting + "ZSAV" + answers + "0\r" << QByteArray("ZSAV0\r") << 10;
        // A doubled 0xFF is data and counts as no event. The expected literal is split because
        // "\xFFB" would be read as a single escape.
        QTest::newRow("IAC IAC is one data byte") << QByteArray::fromHex("41ffff42")
                                                  << QByteArray("A\xFF"
                                                                "B")
                                                  << 0;
        // The command leaves no byte in the data but is still reported as an event.
        QTest::newRow("a command byte (NOP) is dropped")
            << QByteArray::fromHex("41fff142") << QByteArray("AB") << 1;
        // The ffff within the subnegotiation must not end it; only the fff0 does. Were it ended
        // early, the bytes after it would leak in between A and B.
        QTest::newRow("IAC IAC inside a subnegotiation stays in it")
            << QByteArray::fromHex("41fffa2c65ffff0000fff042") << QByteArray("AB") << 1;
        // This is the reverse of the image row in escapesEveryIac_data: the same twelve bytes come
        // back as the original ten, with no event.
        QTest::newRow("image bytes that look like a command, doubled")
            << QByteArray::fromHex("ffffFA2C0100004B00ffffF0")
            << QByteArray::fromHex("FFFA2C0100004B00FFF0") << 0;
    }
    void takesCommandsOut()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, data);
        QFETCH(int, events);
        // Split at every possible place: the result never depends on the arrivals.
        for (int piece : {0, 1, 2, 3, 5, 7}) {
            // Each piece size starts with a fresh decoder. Pieces of one byte part every 0xFF from
            // the byte that gives it its meaning.
            const Decoded out = decode(stream, piece);
            QCOMPARE(QByteArray::fromStdString(out.data), data);
            QCOMPARE(int(out.events.size()), events);
        }
    }

    void readsTheServersAnswers()
    {
        // Fed byte by byte, so both events are put together across many feeds. The option, 0x2c or
        // 44, is reported apart from the payload, which starts at the command byte 65 and leaves
        // out the closing fff0.
        const Decoded out = decode(QByteArray::fromHex("fffa2c6500002580fff0fffd2c"), 1);
        QCOMPARE(int(out.events.size()), 2);
        QCOMPARE(out.events[0].kind, Event::Kind::Subnegotiation);
        QCOMPARE(int(out.events[0].option), 44);
        QCOMPARE(QByteArray::fromStdString(out.events[0].payload),
                 QByteArray::fromHex("6500002580"));
        QCOMPARE(out.events[1].kind, Event::Kind::Negotiation);
        QCOMPARE(int(out.events[1].verb), 0xFD);
        QCOMPARE(int(out.events[1].option), 44);
    }

    // A subnegotiation beyond 256 bytes is dropped whole, and the data after it flows on.
    void dropsLongSubnegotiations_data()
    {
        // The length counts all bytes between fffa and fff0, the option byte included: 256 means
        // the option and 255 more. The filler is 0x2C, so no doubled 0xFF blurs the count.
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        QTest::newRow("256 bytes") << 256 << true;
        QTest::newRow("257 bytes") << 257 << false;
        QTest::newRow("100 000 bytes") << 100000 << false;
    }
    void dropsLongSubnegotiations()
    {
        QFETCH(int, length);
        QFETCH(bool, kept);
        const QByteArray stream = "A" + QByteArray::fromHex("fffa") + QByteArray(length, '\x2C') +
                                  QByteArray::fromHex("fff0") + "B";
        // The decoder is held here instead of going through decode(), because its count of drops
        // is read after the feed.
        Decoder decoder;
        std::string data;
        std::vector<Event> events;
        decoder.feed(bytes(stream), data, events);
        QCOMPARE(QByteArray::fromStdString(data), QByteArray("AB"));
        QCOMPARE(events.size(), std::size_t(kept ? 1 : 0));
        QCOMPARE(decoder.droppedSubnegotiations(), std::size_t(kept ? 0 : 1));
    }

    // A server that sends commands without end: one feed reports a bounded number of them
    // and counts the rest, and the data among them still flows.
    void boundsTheCommandsOfAFlood()
    {
        // Two kinds of command take turns, a three-byte negotiation for even i and a two-byte
        // command for odd i, so the bound must cover both.
        QByteArray flood;
        for (int i = 0; i < 200000; ++i)
            flood += QByteArray::fromHex(i % 2 ? "fff1" : "fffb01");
        flood += "X" + QByteArray::fromHex("fffa2c6500002580fff0");
        Decoder decoder;
        std::string data;
        std::vector<Event> events;
        decoder.feed(bytes(flood), data, events);
        QCOMPARE(QByteArray::fromStdString(data), QByteArray("X"));
        QCOMPARE(events.size(), vantrel::telnet::kMaxEventsPerFeed);
        // The 200 000 commands of the loop and the subnegotiation after the X make 200 001.
        // Reported and dropped together must add up to that, so none goes missing uncounted.
        QCOMPARE(decoder.droppedEvents(), std::size_t(200001) - vantrel::telnet::kMaxEventsPerFeed);
        // The next feed reports again.
        events.clear();
        // The same decoder is used again: the bound applies to each feed, so a full one must not
        // silence the next. The events were cleared first, as feed adds to what is there.
        decoder.feed(bytes(QByteArray::fromHex("fffd2c")), data, events);
        QCOMPARE(events.size(), std::size_t(1));
    }

    void recognisesATelnetPeer_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<bool>("telnet");
        QTest::newRow("ser2net's WILL SGA") << QByteArray::fromHex("fffb03fffd03") << true;
        QTest::newRow("DO") << QByteArray::fromHex("fffd2c") << true;
        QTest::newRow("a card line") << QByteArray("01 02 03\r\n") << false;
        // One 0xFF does not decide it, since the next byte may make it a negotiation or, as in the
        // row below, something else.
        QTest::newRow("IAC alone so far") << QByteArray::fromHex("ff") << false;
        QTest::newRow("a data FF") << QByteArray::fromHex("ff41") << false;
    }
    void recognisesATelnetPeer()
    {
        QFETCH(QByteArray, first);
        QFETCH(bool, telnet);
        QCOMPARE(vantrel::telnet::opensWithNegotiation(bytes(first)), telnet);
    }
};

// No application object is made; the tests call plain functions and need no event loop.
QTEST_APPLESS_MAIN(TelnetCodecTest)
#include "telnet_codec_test.moc"
