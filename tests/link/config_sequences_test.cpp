// Reading and writing the configuration against a scripted far end: a writing must stop
// at the first setting the reader does not acknowledge and send nothing after it (above
// all no "ZSAV"), and must refuse what does not fit before it sends anything.
#include "link/config_sequences.h"
#include "support/fake_exchange.h"

#include <QtTest>

using vantrel::ReadConfiguration;
using vantrel::ReaderSettings;
using vantrel::WriteConfiguration;
using vantrel::WriteOutcome;
using vantrel::testing::FakeExchange;

namespace {

// The fifteen commands for the initial window and the reader's acknowledgement of each.
const std::vector<std::pair<std::string, std::string>> kInitialWrite = {
    {"ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\r", "ZFMT0\r"},
    {"ZARGb0 b1 b2 b3 b4 b5 b6 b7\r", "ZARG0\r"},
    {"ZFME\r", "ZFME0\r"},
    {"ZARE\r", "ZARE0\r"},
    {"ZFMM\r", "ZFMM0\r"},
    {"ZARM\r", "ZARM0\r"},
    {"ZFMH\r", "ZFMH0\r"},
    {"ZARH\r", "ZARH0\r"},
    {"ZFMI\r", "ZFMI0\r"},
    {"ZARI\r", "ZARI0\r"},
    {"ZNOCNo Card\\r\\n\r", "ZNOC0\r\n"},
    {"ZWGD26\r", "ZWGD26\r"},
    {"ZDIR0\r", "ZDIR0\r"},
    {"ZBOR01234567\r", "ZBOR0\r"},
    {"ZSAV\r", "ZSAV0\r"},
};

// Gives the bytes of the first `count` commands, the form in which the tests compare what was
// sent. `count` is not checked against the table, so it must not exceed kInitialWrite.size().
// commandsUpTo(6), for instance, ends with "ZARM\r".
std::vector<std::string> commandsUpTo(std::size_t count)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(kInitialWrite[i].first);
    return out;
}

} // namespace

// Every test makes its own FakeExchange, so no script or record carries over from one test or data
// row to the next. Qt Test runs each private slot as a test and pairs a slot with the one of the
// same name ending in _data.
class ConfigSequencesTest : public QObject
{
    Q_OBJECT
private slots:
    void fullWriteSendsFifteenCommandsAndPausesBeforeStoring()
    {
        FakeExchange fake;
        for (const auto& [command, ack] : kInitialWrite)
            fake.expect(command, ack);
        const WriteOutcome outcome = WriteConfiguration(fake, ReaderSettings{});
        QCOMPARE(int(outcome.result), int(WriteOutcome::Result::Written));
        QVERIFY(outcome.failedKey.empty());
        QCOMPARE(fake.sentBytes(), commandsUpTo(kInitialWrite.size()));
        QCOMPARE(fake.surprises(), std::vector<std::string>{});
        for (const auto& send : fake.sends())
            QCOMPARE(send.timeout, std::chrono::milliseconds{1000});
        const auto& events = fake.events();
        // The order matters here: the pause must stand directly before the last send, so a pause
        // anywhere earlier would not pass.
        QCOMPARE(events.at(events.size() - 2), std::string("pause 100"));
        QCOMPARE(events.back(), std::string("send ZSAV\r"));
        // Opening and closing the port are the caller's.
        QVERIFY(std::none_of(events.begin(), events.end(),
                             [](const std::string& e) { return e == "close" || e == "reopen"; }));
    }

    // Row: the step whose acknowledgement goes wrong, what the reader answers there.
    void writeStopsAtFirstMissingAcknowledgement_data()
    {
        // Zero-based index into kInitialWrite. Row 4 therefore fails at "ZFMM", the fifth command.
        // Adding or moving a command in that table means renumbering these rows.
        QTest::addColumn<int>("failing");
        QTest::addColumn<QByteArray>("answer");
        // The step that failed, by its key; the window's and the command line's words for it
        // are checked with the front ends (tests/app/window_messages_test.cpp).
        QTest::addColumn<QString>("key");
        QTest::newRow("ZFMT silent") << 0 << QByteArray() << "ZFMT";
        QTest::newRow("ZARG silent") << 1 << QByteArray() << "ZARG";
        QTest::newRow("ZFMM silent") << 4 << QByteArray() << "ZFMM";
        QTest::newRow("ZARI silent") << 9 << QByteArray() << "ZARI";
        // The full acknowledgement of this step ends in CR LF, so the text without the LF must not
        // be accepted.
        QTest::newRow("ZNOC acknowledged with CR alone") << 10 << QByteArray("ZNOC0\r") << "ZNOC";
        // This acknowledgement repeats the value sent, "ZWGD26", and the trailing 0 that most
        // other steps answer with does not count.
        QTest::newRow("ZWGD answered ZWGD0") << 11 << QByteArray("ZWGD0\r") << "ZWGD";
        QTest::newRow("ZDIR silent") << 12 << QByteArray() << "ZDIR";
        QTest::newRow("ZBOR answered in lower case") << 13 << QByteArray("zbor0\r") << "ZBOR";
        QTest::newRow("ZSAV silent") << 14 << QByteArray() << "ZSAV";
    }
    void writeStopsAtFirstMissingAcknowledgement()
    {
        QFETCH(int, failing);
        QFETCH(QByteArray, answer);
        QFETCH(QString, key);
        FakeExchange fake;
        // The steps after the failing one are scripted with good answers too. A writer that
        // wrongly carried on would be acknowledged, and its extra commands would show up in
        // sentBytes().
        for (int i = 0; i < int(kInitialWrite.size()); ++i)
            fake.expect(kInitialWrite[i].first,
                        i == failing ? answer.toStdString() : kInitialWrite[i].second);
        const WriteOutcome outcome = WriteConfiguration(fake, ReaderSettings{});
        QCOMPARE(int(outcome.result), int(WriteOutcome::Result::NotAcknowledged));
        QCOMPARE(QString::fromStdString(outcome.failedKey), key);
        QCOMPARE(outcome.failedTimeout, std::chrono::milliseconds{1000});
        QVERIFY(!outcome.portLost);
        // Plus one because the failing command itself was sent. With failing == 4 that makes five
        // commands, the last being "ZFMM\r".
        QCOMPARE(fake.sentBytes(), commandsUpTo(std::size_t(failing) + 1));
        // Holds for the rows with a wrong answer as well: such an answer does not end the wait,
        // which runs to its time-out.
        QVERIFY(fake.sends().back().timedOut);
        const bool paused = std::find(fake.events().begin(), fake.events().end(),
                                      std::string("pause 100")) != fake.events().end();
        // The pause comes after the acknowledgement of "ZBOR" and before "ZSAV", so only a failure
        // at index 14 has got as far as pausing.
        QCOMPARE(paused, failing == 14);
    }

    // A port that goes away is named as such, not as a missing acknowledgement.
    void portLostDuringWriteSaysSo()
    {
        FakeExchange fake;
        for (const auto& [command, ack] : kInitialWrite)
            fake.expect(command, ack);
        // rfind with position 0 can match only at the start, so this tests for a prefix. The port
        // closes while "ZFMM" is waiting.
        fake.duringWait = [&fake](const FakeExchange::Send& send) {
            if (send.bytes.rfind("ZFMM", 0) == 0)
                fake.opened = false;
        };
        const WriteOutcome outcome = WriteConfiguration(fake, ReaderSettings{});
        QCOMPARE(int(outcome.result), int(WriteOutcome::Result::NotAcknowledged));
        QVERIFY(outcome.portLost);
        // The acknowledgement of "ZFMM" still counts although the port went during its wait. The
        // loss shows at the following step, which is the sixth and last command recorded.
        QCOMPARE(outcome.failedKey, std::string("ZARM"));
        QCOMPARE(fake.sentBytes(), commandsUpTo(6));
    }

    void overLongValueIsRefusedBeforeAnythingIsSent()
    {
        FakeExchange fake;
        ReaderSettings settings;
        // Index 3 is the argument sent with "ZARH", the key the refusal must name together with
        // the offending length.
        settings.table.arguments[3] = std::string(251, 'b');
        const WriteOutcome outcome = WriteConfiguration(fake, settings);
        QCOMPARE(int(outcome.result), int(WriteOutcome::Result::Refused));
        // QVERIFY leaves the test on failure, so the dereference below is reached only with a
        // value present.
        QVERIFY(outcome.refusal);
        QCOMPARE(*outcome.refusal,
                 (vantrel::WriteProblem{vantrel::WriteProblem::Kind::TooLong, "ZARH", 251}));
        QVERIFY(fake.events().empty());
    }

    void editsMadeDuringTheWaitDoNotMixIn()
    {
        FakeExchange fake;
        for (const auto& [command, ack] : kInitialWrite)
            fake.expect(command, ack);
        ReaderSettings window;
        // The settings object passed to the writer is altered while the first command waits. The
        // later commands must still carry the values from before the call; a writer reading the
        // object step by step would send "changed" with "ZNOC".
        fake.duringWait = [&window](const FakeExchange::Send&) {
            window.table.formats[1] = "typed meanwhile";
            window.noCard = "changed";
            window.wiegandBits = 58;
            window.byteOrder = "76543210";
        };
        const WriteOutcome outcome = WriteConfiguration(fake, window);
        QCOMPARE(int(outcome.result), int(WriteOutcome::Result::Written));
        QCOMPARE(fake.sentBytes(), commandsUpTo(kInitialWrite.size()));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reply"); // empty: the read fails
        QTest::addColumn<bool>("portLost");
        // The reply ends with its CR. The LF that follows in the first row is not part of it.
        const QByteArray lines("ZVER1\tZFMTa\r");
        QTest::newRow("reply with its CR") << QByteArray("ZVER1\tZFMTa\r\n") << lines << false;
        QTest::newRow("silence") << QByteArray() << QByteArray() << false;
        QTest::newRow("reply that never ends")
            << QByteArray("ZVER1\tZFMTa") << QByteArray() << false;
        // Cards shown to the reader meanwhile: their lines are no reply.
        QTest::newRow("card line before the reply") << QByteArray("11 22 33 44\r\nZVER1\tZFMTa\r")
                                                    << QByteArray("\nZVER1\tZFMTa\r") << false;
        // These lines end in CR too, so a CR alone must not complete the read.
        QTest::newRow("card lines only")
            << QByteArray("11 22\r\nNo Card\r\n") << QByteArray() << false;
        QTest::newRow("port lost during the wait") << QByteArray() << QByteArray() << true;
    }
    void read()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, reply);
        QFETCH(bool, portLost);
        FakeExchange fake;
        fake.expect("ZGET\r", answer.toStdString());
        if (portLost)
            fake.duringWait = [&fake](const FakeExchange::Send&) { fake.opened = false; };
        const auto outcome = ReadConfiguration(fake);
        // An empty expected reply stands for failure, so no row can expect a successful read of
        // nothing.
        QCOMPARE(outcome.ok, !reply.isEmpty());
        QCOMPARE(outcome.portLost, portLost);
        // The request goes out once, with no second try after silence.
        QCOMPARE(fake.sends().size(), std::size_t{1});
        QCOMPARE(fake.sends()[0].timeout, std::chrono::milliseconds{5000});
        if (outcome.ok)
            QCOMPARE(QByteArray::fromStdString(outcome.reply), reply);
        else
            QCOMPARE(outcome.timeout,
                     std::chrono::milliseconds{5000}); // worded with the front ends
    }
};

// Runs the tests without a GUI application. The moc include has to follow the class because
// Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(ConfigSequencesTest)
#include "config_sequences_test.moc"
