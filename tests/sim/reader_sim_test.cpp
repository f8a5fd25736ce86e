// The simulated reader, seen from the program's side of the line: plain POSIX on the
// path it publishes. Other tests rely on what is checked here, so the wire texts are
// written out again instead of being taken from the simulator.

#include "reader_sim.h"

#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using readersim::Faults;
using readersim::ReaderSim;

// Lets Faults be a column of a test data table. The macro has to stand outside every namespace and
// before the type is used with QTest.
Q_DECLARE_METATYPE(Faults)

namespace {

using Clock = std::chrono::steady_clock;

// The program's end of the line.
class Line
{
public:
    explicit Line(const std::string& path)
    {
        // O_NOCTTY keeps the line from becoming the test's controlling terminal. O_NONBLOCK lets a
        // read with nothing to fetch return at once, so that collect() can keep to its deadline.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) {
            // Without raw mode the terminal would hold input back until a newline, echo it and
            // turn CR into LF, while most replies here end in a bare CR.
            termios tio{};
            ::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~Line()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // The whole text must go out in one call; a short write counts as a failure and is not
    // continued.
    void write(const std::string& bytes)
    {
        QCOMPARE(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Collects arrivals until `expected` has come (or, with an empty text, for the whole
    // `timeout`); each read is one arrival. False when the line hung up.
    bool collect(const std::string& expected, std::chrono::milliseconds timeout = 2000ms)
    {
        const auto end = Clock::now() + timeout;
        // The search runs over all arrivals joined, so the expected text may be spread over
        // several reads. It also finds text left from an earlier call, unless the caller has
        // cleared the arrivals.
        while (expected.empty() || text().find(expected) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            // Running out of time gives true, just as finding the text does. Callers that need to
            // know which it was compare text() afterwards.
            if (left.count() <= 0)
                return true;
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            // Looked at before reading: once the hang-up shows, whatever is still waiting is left
            // unread.
            if (pfd.revents & (POLLHUP | POLLERR))
                return false;
            char buf[1024];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n < 0 && errno == EAGAIN)
                continue;
            if (n <= 0)
                return false;
            arrivals.emplace_back(buf, static_cast<std::size_t>(n));
            arrivalTimes.push_back(Clock::now());
        }
        return true;
    }

    // Forgets earlier arrivals before it writes, so the result holds only what came after this
    // call began. The result of collect() is dropped: on a time-out or hang-up the caller gets
    // whatever had come by then.
    std::string exchange(const std::string& command, const std::string& expected,
                         std::chrono::milliseconds timeout = 2000ms)
    {
        arrivals.clear();
        arrivalTimes.clear();
        write(command);
        collect(expected, timeout);
        return text();
    }

    std::string text() const
    {
        std::string all;
        for (const auto& a : arrivals)
            all += a;
        return all;
    }

    std::vector<std::string> arrivals;
    // Grows in step with arrivals in collect(): the time at one index belongs to the read at the
    // same index.
    std::vector<Clock::time_point> arrivalTimes;

private:
    int fd_ = -1;
};

bool pathExists(const std::string& path)
{
    // The struct keyword is needed because a function has the same name.
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// The doubled backslashes put a printable backslash and letter on the wire. Only the CR LF at the
// very end are control bytes, which is why tests can wait for them as the end of the listing.
const std::string kDefaultReply =
    "ZVERVR-SIM 1.0\tZWGD26\tZDIR0\t"
    "ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\t"
    "ZARGb0 b1 b2 b3 b4 b5 b6 b7\tZNOCNo Card\\r\\n\t"
    "ZFME\tZARE\tZFMM\tZARM\tZFMH\tZARH\tZFMI\tZARI\tZBOR01234567\r\n";

// Pieces sent `gap` apart from `sent` on: a loaded machine may read two of them at once,
// so what shows that they left one by one is that no read ends inside a piece and that
// the last one came no sooner than the gaps allow.
void expectPieces(const Line& line, const std::vector<std::string>& pieces, Clock::time_point sent,
                  std::chrono::milliseconds gap)
{
    std::string whole;
    // Offsets at which a read may end. For the pieces "ZNOC" and "0\r\n" they are 4 and 7: reads
    // of 4 and 3 bytes pass, so does one read of 7, but a first read of 5 fails.
    std::vector<std::size_t> ends;
    for (const auto& piece : pieces) {
        whole += piece;
        ends.push_back(whole.size());
    }
    QCOMPARE(line.text(), whole);
    std::size_t at = 0;
    for (const auto& arrival : line.arrivals) {
        at += arrival.size();
        QVERIFY2(std::find(ends.begin(), ends.end(), at) != ends.end(),
                 qPrintable(QStringLiteral("a read ends inside a piece, at byte %1").arg(at)));
    }
    QVERIFY(!line.arrivalTimes.empty());
    // Four pieces have three gaps between them, so at 30 ms the last may not come before 90 ms.
    // The caller has to take the start time before it triggers the sending, or the span measured
    // would be too short.
    QVERIFY(line.arrivalTimes.back() - sent >= gap * static_cast<int>(pieces.size() - 1));
}

const std::string kEnd = "\xC0";
// This ends in CR because the running firmware receives it, as it does the other commands. The
// greeting below ends at 0xC0, like the blocks sent to the boot loader.
const std::string kBoot = std::string("RPOG") + kEnd + "\r";
const std::string kGreeting = std::string("PROG") + kEnd;

} // namespace

class ReaderSimTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReaderSim> sim;
    std::unique_ptr<Line> line;

    void startWith(const Faults& faults = {})
    {
        sim = std::make_unique<ReaderSim>(faults);
        std::string error;
        if (!sim->start(&error))
            QSKIP(("no pseudo-terminal here: " + error).c_str());
        // The reader has to be started first, since this opens the path it publishes.
        line = std::make_unique<Line>(sim->portPath());
        QVERIFY(line->isOpen());
    }

    // Nothing is awaited after the boot command; the answer to the greeting shows that the switch
    // took place. It suits only faults that let the first greeting be answered.
    void enterBootLoader()
    {
        line->write(kBoot);
        QCOMPARE(line->exchange(kGreeting, "ASK106"), std::string("ASK106"));
    }

private slots:
    // QTest runs this after each test function and each data row, so none inherits a reader's
    // state. The program's end is closed before the reader goes.
    void cleanup()
    {
        line.reset();
        sim.reset();
    }

    void readAllListsEverySettingInOrder()
    {
        startWith();
        QCOMPARE(line->exchange("ZGET\r", "\r\n"), kDefaultReply);
    }

    void readAllOmitsKeysTakenAway()
    {
        startWith();
        // The new settings replace the whole set, so even the version drops out of the listing.
        // Known keys keep the reader's order, ZWGD before ZBOR, whatever order they are given in;
        // the unknown ZXTR comes last.
        sim->setSettings({{"ZBOR", "7654"}, {"ZWGD", "58"}, {"ZXTR", "x"}});
        QCOMPARE(line->exchange("ZGET\r", "\r\n"), std::string("ZWGD58\tZBOR7654\tZXTRx\r\n"));
    }

    void setCommandIsAcknowledgedAndStored_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("ack");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");

        QTest::newRow("wiegand echoes") << QByteArray("ZWGD37\r") << QByteArray("ZWGD37\r")
                                        << QByteArray("ZWGD") << QByteArray("37");
        QTest::newRow("compat echoes") << QByteArray("ZDIR1\r") << QByteArray("ZDIR1\r")
                                       << QByteArray("ZDIR") << QByteArray("1");
        // The value holds a printable backslash-r and backslash-n. Only the final, real CR ends
        // the command, and the value is kept with its escapes as typed.
        QTest::newRow("no-card has LF") << QByteArray("ZNOCNone\\r\\n\r") << QByteArray("ZNOC0\r\n")
                                        << QByteArray("ZNOC") << QByteArray("None\\r\\n");
        QTest::newRow("byte order") << QByteArray("ZBOR76543210\r") << QByteArray("ZBOR0\r")
                                    << QByteArray("ZBOR") << QByteArray("76543210");
        QTest::newRow("empty value") << QByteArray("ZARG\r") << QByteArray("ZARG0\r")
                                     << QByteArray("ZARG") << QByteArray("");
        QTest::newRow("high bytes kept")
            << QByteArray("ZFMT\xCA\xE0\xF0\xF2\xE0 %02X\r") << QByteArray("ZFMT0\r")
            << QByteArray("ZFMT") << QByteArray("\xCA\xE0\xF0\xF2\xE0 %02X");
        // Each key gets a value made from its own name, so a value filed under the wrong key would
        // show. For ZFME the command is "ZFMEv-ZFME\r", the acknowledgement "ZFME0\r" and the
        // value "v-ZFME".
        const char* families[] = {"ZFME", "ZARE", "ZFMM", "ZARM", "ZFMH", "ZARH", "ZFMI", "ZARI"};
        for (const char* key : families) {
            QTest::newRow(key) << (QByteArray(key) + "v-" + key + "\r") << (QByteArray(key) + "0\r")
                               << QByteArray(key) << (QByteArray("v-") + key);
        }
    }

    void setCommandIsAcknowledgedAndStored()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, ack);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        startWith();
        QCOMPARE(line->exchange(command.toStdString(), ack.toStdString()), ack.toStdString());
        QCOMPARE(sim->settings().at(key.toStdString()), value.toStdString());
        // Every row's value differs from the reader's default; it is stored only on "ZSAV".
        QVERIFY(sim->storedSettings().at(key.toStdString()) != value.toStdString());
        QCOMPARE(line->exchange("ZSAV\r", "ZSAV0\r"), std::string("ZSAV0\r"));
        // Compares the complete sets, not just the key under test: the store must take over
        // everything.
        QCOMPARE(sim->storedSettings(), sim->settings());
        // Commands are recorded with their closing CR, in order, and nothing else may have been
        // recorded.
        QCOMPARE(sim->commands(), (std::vector<std::string>{command.toStdString(), "ZSAV\r"}));
    }

    void unansweredCommands_data()
    {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");

        Faults none;
        Faults silentGet;
        silentGet.silentKeys = {"ZGET"};
        Faults silentNoc;
        silentNoc.silentKeys = {"ZNOC", "ZSAV"};
        Faults crOnly;
        crOnly.crOnlyNoCardAck = true;
        Faults wrongAck;
        wrongAck.ackOverride["ZWGD"] = "ZWGD0\r";
        Faults noise;
        // The length is given because the text contains a zero byte, at which a plain C string
        // would end after "~". The 9 in the last row has the same reason: 3 bytes of noise and 6
        // of acknowledgement.
        noise.bytesBeforeReply = std::string("~\x00\xFF", 3);

        QTest::newRow("unknown key") << none << QByteArray("ZXYZ1\r") << QByteArray();
        QTest::newRow("version is not settable") << none << QByteArray("ZVER2\r") << QByteArray();
        QTest::newRow("silent read") << silentGet << QByteArray("ZGET\r") << QByteArray();
        QTest::newRow("silent no-card") << silentNoc << QByteArray("ZNOCx\r") << QByteArray();
        QTest::newRow("silent store") << silentNoc << QByteArray("ZSAV\r") << QByteArray();
        QTest::newRow("silent key, others answer")
            << silentNoc << QByteArray("ZFMTx\r") << QByteArray("ZFMT0\r");
        QTest::newRow("no-card ack without LF")
            << crOnly << QByteArray("ZNOCx\r") << QByteArray("ZNOC0\r");
        QTest::newRow("wrong ack") << wrongAck << QByteArray("ZWGD58\r") << QByteArray("ZWGD0\r");
        QTest::newRow("noise before the ack")
            << noise << QByteArray("ZDIR1\r") << QByteArray("~\x00\xFFZDIR1\r", 9);
    }

    void unansweredCommands()
    {
        QFETCH(Faults, faults);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        startWith(faults);
        // The reply is awaited as long as a loaded machine may need; then the line is
        // watched a while longer in every row: a wrong ack must not be followed by the
        // right one.
        line->exchange(command.toStdString(), reply.toStdString(),
                       reply.isEmpty() ? 300ms : 5000ms);
        // This adds to what exchange() gathered, so the comparison covers both spans. A row
        // without a reply is thus watched for 300 + 300 ms.
        line->collect("", 300ms);
        QCOMPARE(line->text(), reply.toStdString());
    }

    void repliesComeInPieces()
    {
        Faults faults;
        // The reply has 7 bytes, so it leaves as one piece of 4 and one of 3.
        faults.replyPieceSize = 4;
        faults.pieceGap = 30ms;
        startWith(faults);
        const auto sent = Clock::now();
        line->exchange("ZNOCx\r", "ZNOC0\r\n");
        expectPieces(*line, {"ZNOC", "0\r\n"}, sent, 30ms);
    }

    void slowReplyWaits()
    {
        Faults faults;
        faults.replyDelay = 300ms;
        startWith(faults);
        line->write("ZSAV\r");
        // The watch ends well inside the 300 ms delay. True means that the line is still up; the
        // text compared next shows that nothing came early.
        QVERIFY(line->collect("", 150ms));
        QCOMPARE(line->text(), std::string());
        line->collect("ZSAV0\r", 2000ms);
        QCOMPARE(line->text(), std::string("ZSAV0\r"));
    }

    void repliesFollowOneAnother()
    {
        // Replies queued at once leave in the order the commands came, pieces and all.
        Faults faults;
        faults.replyPieceSize = 3;
        faults.pieceGap = 5ms;
        startWith(faults);
        // All three commands go out in one write. With pieces of 3 bytes the first reply alone
        // takes three pieces (3, 3 and 1), so a reply cutting in between them would spoil the
        // joined text.
        line->write("ZWGD34\rZDIR1\rZSAV\r");
        line->collect("ZSAV0\r");
        QCOMPARE(line->text(), std::string("ZWGD34\rZDIR1\rZSAV0\r"));
    }

    void cardLinesAreSentOnTheirOwn()
    {
        startWith();
        const auto sent = Clock::now();
        // Ten bytes in pieces of 3 make 3, 3, 3 and 1, so the CR and the LF travel in different
        // pieces.
        sim->send("3A 00 11\r\n", 3, 30ms);
        line->collect("\r\n");
        expectPieces(*line, {"3A ", "00 ", "11\r", "\n"}, sent, 30ms);
    }

    void closingThePortKeepsTheReader()
    {
        startWith();
        // Closes the old end first. The assignment below would otherwise open the new one while
        // the old was still open, and the port would never be without a user.
        line.reset();
        line = std::make_unique<Line>(sim->portPath());
        QVERIFY(line->isOpen());
        QCOMPARE(line->exchange("ZSAV\r", "ZSAV0\r"), std::string("ZSAV0\r"));
    }

    void bootLoaderGreeting_data()
    {
        QTest::addColumn<int>("answerOn");
        QTest::addColumn<QList<bool>>("answered");
        // The number tells which greeting is the first to be answered; those after it are answered
        // too, as this row checks with a second one. Zero means that none is.
        QTest::newRow("first") << 1 << QList<bool>{true, true};
        QTest::newRow("third") << 3 << QList<bool>{false, false, true};
        QTest::newRow("never") << 0 << QList<bool>{false, false, false, false, false, false};
    }

    void bootLoaderGreeting()
    {
        QFETCH(int, answerOn);
        QFETCH(QList<bool>, answered);
        Faults faults;
        faults.progAnswerOn = answerOn;
        startWith(faults);
        // The running firmware does not know the greeting.
        QCOMPARE(line->exchange(kGreeting, "", 150ms), std::string());
        QVERIFY(!sim->inBootLoader());
        line->write(kBoot);
        for (int i = 0; i < answered.size(); ++i) {
            // An answer is awaited as long as a loaded machine may need; silence is watched
            // for a while.
            const std::string reply =
                line->exchange(kGreeting, "ASK106", answered[i] ? 5000ms : 150ms);
            QCOMPARE(reply, std::string(answered[i] ? "ASK106" : ""));
        }
        // Holds for the row without answers as well: the boot command alone makes the switch, and
        // repeated greetings do not count as further entries.
        QVERIFY(sim->inBootLoader());
        QCOMPARE(sim->bootLoaderEntries(), 1);
        // Index 0 is the greeting sent while the firmware was still running: it was recorded
        // although it got no answer.
        QCOMPARE(sim->commands().at(1), kBoot);
    }

    void framesAreUnstuffedIntoTheImage_data()
    {
        QTest::addColumn<QByteArrayList>("frames");
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("plain") << QByteArrayList{"abc\xC0", "de\xC0"} << QByteArray("abcde");
        // Inside a frame DB DC stands for C0 and DB DD for DB. So 01 DB DC 02 DB DD 03 becomes 01
        // C0 02 DB 03, and the bare C0 at the end closes the frame without entering the image.
        QTest::newRow("stuffed") << QByteArrayList{"\x01\xDB\xDC\x02\xDB\xDD\x03\xC0"}
                                 << QByteArray("\x01\xC0\x02\xDB\x03");
        // Each pair lies whole within its own frame. The C0 that the second one yields is data and
        // must not be taken for a frame end.
        QTest::newRow("escape pair across frames")
            << QByteArrayList{"\xDB\xDD\xC0", "\xDB\xDC\xC0"} << QByteArray("\xDB\xC0");
        // Once in the boot loader, the same bytes as the greeting are stored like any other block.
        QTest::newRow("greeting text inside a block")
            << QByteArrayList{"x\xC0", "PROG\xC0"} << QByteArray("xPROG");
    }

    void framesAreUnstuffedIntoTheImage()
    {
        QFETCH(QByteArrayList, frames);
        QFETCH(QByteArray, image);
        startWith();
        enterBootLoader();
        // Each frame waits for its acknowledgement before the next one is sent, as the blocks are
        // acknowledged one by one.
        for (const QByteArray& frame : frames)
            QCOMPARE(line->exchange(frame.toStdString(), "ASK106"), std::string("ASK106"));
        const auto got = sim->bootImage();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(got.data()), qsizetype(got.size())),
                 image);
        // The greeting that opened the boot loader is not counted as a block.
        QCOMPARE(sim->blocksReceived(), int(frames.size()));
        // The record keeps the frame as it was on the wire, still stuffed and with its closing C0.
        QCOMPARE(sim->commands().back(), frames.back().toStdString());
    }

    void missingBlockAcknowledgement()
    {
        Faults faults;
        // Blocks are counted from zero: "a" is block 0, "b" is block 1 and stays unanswered, and
        // "c" is answered again.
        faults.missingBlockAck = 1;
        startWith(faults);
        enterBootLoader();
        QCOMPARE(line->exchange("a\xC0", "ASK106"), std::string("ASK106"));
        QCOMPARE(line->exchange("b\xC0", "", 300ms), std::string());
        QCOMPARE(line->exchange("c\xC0", "ASK106"), std::string("ASK106"));
    }

    void wireTimePacing()
    {
        Faults faults;
        faults.paceAtWireTime = true;
        startWith(faults);
        line->write(kBoot);
        const std::string block(262, 'x');
        // Taken after the boot command is written, so its own bytes are left out of the sum below.
        // The 280 bytes need about 291.7 ms; the check is only a lower bound, so a slow machine
        // cannot make it fail.
        const auto t0 = Clock::now();
        line->exchange(kGreeting, "ASK106");
        line->exchange(block + kEnd, "ASK106");
        // (5 + 6) + (263 + 6) bytes at 960 bytes a second.
        QVERIFY(Clock::now() - t0 >= 290ms);
    }

    void vanishAndReappear()
    {
        startWith();
        const std::string path = sim->portPath();
        sim->vanish();
        QVERIFY(!pathExists(path));
        // The old descriptor does not come back with the reader, which is why a new Line is opened
        // on the same path further down.
        QVERIFY(!line->collect("ZSAV0\r", 5000ms)); // the line hangs up
        QVERIFY(sim->reappear());
        QCOMPARE(sim->portPath(), path);
        line = std::make_unique<Line>(path);
        QVERIFY(line->isOpen());
        QCOMPARE(line->exchange("ZSAV\r", "ZSAV0\r"), std::string("ZSAV0\r"));
    }

    // The reader takes the command and is gone before it answers.
    void vanishOnKey()
    {
        Faults faults;
        faults.vanishOnKey = "ZNOC";
        startWith(faults);
        const std::string path = sim->portPath();
        QCOMPARE(line->exchange("ZFMTx\r", "ZFMT0\r"), std::string("ZFMT0\r"));
        // Needed because write() and collect() are called directly here: the "ZFMT0\r" from the
        // exchange above would otherwise still be in text().
        line->arrivals.clear();
        line->write("ZNOCx\r");
        // "never" is a text that does not come, so the wait ends by hang-up or by time. Only the
        // hang-up gives false, which makes this a check that the line really went.
        QVERIFY(!line->collect("never", 5000ms)); // the line hangs up
        QCOMPARE(line->text(), std::string());
        QVERIFY(!pathExists(path));
        QCOMPARE(sim->commands().back(), std::string("ZNOCx\r"));
    }

    void vanishAfterBlock()
    {
        Faults faults;
        // Counted from zero like the missing acknowledgement: the line goes after the first block,
        // and the acknowledgement of that block still arrives before it.
        faults.vanishAfterBlock = 0;
        startWith(faults);
        enterBootLoader();
        const std::string path = sim->portPath();
        QCOMPARE(line->exchange("a\xC0", "ASK106"), std::string("ASK106"));
        QVERIFY(!line->collect("never", 5000ms)); // the line hangs up
        QVERIFY(!pathExists(path));
    }
};

QTEST_APPLESS_MAIN(ReaderSimTest)
#include "reader_sim_test.moc"
