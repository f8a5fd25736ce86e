// Slow and misnamed network ports against a real ser2net and a delaying forwarder: a
// boot-loader that answers its greetings late, a telnet port named tcp://, a raw port named
// rfc2217://, a name lookup that never ends, and a server that floods telnet commands.
#include "cli/support/cli_process.h"
#include "common/delay_forwarder.h"
#include "common/device_server.h"
#include "common/rom_builder.h"
#include "common/sanitizer.h"
#include "link/transport_exchange.h"
#include "reader_sim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using vantrel::testing::CliRun;
using vantrel::testing::countField;
using vantrel::testing::DelayForwarder;
using vantrel::testing::DeviceServer;
using vantrel::testing::runCli;

namespace {

constexpr int kBlock = 262;
constexpr int kBlocks = 12;

enum class Route { Direct, Raw, Rfc2217 };

struct Served
{
    readersim::ReaderSim sim;
    DeviceServer server;
    std::unique_ptr<DelayForwarder> forwarder;

    explicit Served(readersim::Faults faults = {}) : sim(std::move(faults)) {}

    QString portName(Route route, int delayMs)
    {
        if (route == Route::Direct)
            return QString::fromStdString(sim.portPath());
        const quint16 upstream = route == Route::Raw ? server.rawPort : server.rfc2217Port;
        forwarder = std::make_unique<DelayForwarder>(upstream, std::chrono::milliseconds{delayMs});
        return route == Route::Raw ? forwarder->rawName() : forwarder->rfc2217Name();
    }
};

#define START_SIM(served)                                                                          \
    do {                                                                                           \
        std::string error_;                                                                        \
        if (!(served).sim.start(&error_))                                                          \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") +                              \
                             QString::fromStdString(error_)));                                     \
    } while (false)

QByteArray toBytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// The process's resident memory at its peak so far, in KiB.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A server that answers a connection with telnet commands without end, on a thread of its
// own, as fast as the connection takes them.
class FloodingServer : public QThread
{
public:
    quint16 port() const { return port_; }
    qint64 sent() const { return sent_; }
    void finish() { done_ = true; }
    bool startListening()
    {
        start();
        while (!ready_ && isRunning())
            QThread::msleep(1);
        return port_ != 0;
    }

protected:
    void run() override
    {
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, 0))
            port_ = server.serverPort();
        ready_ = true;
        if (port_ == 0 || !server.waitForNewConnection(10000))
            return;
        std::unique_ptr<QTcpSocket> client(server.nextPendingConnection());
        // IAC NOP and IAC WILL ECHO, over and over: commands, never data.
        QByteArray chunk;
        for (int i = 0; i < 16 * 1024; ++i)
            chunk += i % 2 ? QByteArray("\xFF\xF1", 2) : QByteArray("\xFF\xFB\x01", 3);
        while (!done_ && client->state() == QAbstractSocket::ConnectedState) {
            if (client->bytesToWrite() < chunk.size()) {
                client->write(chunk);
                sent_ += chunk.size();
            }
            client->waitForBytesWritten(50);
            client->readAll();
        }
    }

private:
    std::atomic<quint16> port_{0};
    std::atomic<bool> ready_{false};
    std::atomic<bool> done_{false};
    std::atomic<qint64> sent_{0};
};

} // namespace

Q_DECLARE_METATYPE(Route)

class NetworkFaultsTest : public QObject
{
    Q_OBJECT
    vantrel::testing::RomFolder roms_;

private slots:
    // The boot-loader answers every greeting late, on a direct line and behind a forwarder
    // that adds its delay each way, with and without a block it never acknowledges. Each
    // row has one outcome: the greeting counted as answered (then the image loads with each
    // block acknowledged once, the next frame sent only after that acknowledgement arrived,
    // or fails naming the block never acknowledged), or the answers found late (nothing
    // sent, the reader told to be flashed again). Never "loaded" with a block
    // unacknowledged. Here each path and each of the three words once on the real thing;
    // every path with every delay runs in tests/jobs/slow_line_upload_test.cpp.
    void lateGreetingAnswers_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<int>("pathDelay");
        QTest::addColumn<int>("answerDelay");
        QTest::addColumn<int>("missingBlock");
        QTest::addColumn<bool>("answered");
        // The greeting is listened for six times 50 ms plus the round trip rfc2217://
        // measures (raw TCP measures none): an answer inside that is taken, one after it is
        // late. A direct line's late answer comes at 600 ms, well after its six attempts
        // (at 300 ms it came as the sixth one ended, either way from run to run).
        QTest::newRow("direct, answered 70 ms late, block 11 unacknowledged")
            << Route::Direct << 0 << 70 << 10 << true;
        QTest::newRow("direct, answered 600 ms late") << Route::Direct << 0 << 600 << -1 << false;
        QTest::newRow("tcp 200 ms, answered 70 ms late") << Route::Raw << 200 << 70 << -1 << false;
        QTest::newRow("rfc2217 50 ms, answered 70 ms late")
            << Route::Rfc2217 << 50 << 70 << -1 << true;
        // The answer comes after its greeting's wait, during a later purge of the server.
        QTest::newRow("rfc2217 50 ms, answered 300 ms late")
            << Route::Rfc2217 << 50 << 300 << -1 << true;
    }
    void lateGreetingAnswers()
    {
        QFETCH(Route, route);
        QFETCH(int, pathDelay);
        QFETCH(int, answerDelay);
        QFETCH(int, missingBlock);
        QFETCH(bool, answered);
        readersim::Faults faults;
        faults.replyDelay = std::chrono::milliseconds{answerDelay};
        faults.missingBlockAck = missingBlock;
        Served served(faults);
        START_SIM(served);
        if (route != Route::Direct)
            START_DEVICE_SERVER(served.server, QString::fromStdString(served.sim.portPath()));
        const QByteArray body = vantrel::testing::patternedPayload(kBlocks * kBlock, 7, 3, 256);
        const QByteArray count = countField(quint32(body.size() + 4));
        const QString rom = roms_.write(body + count);
        const QString port = served.portName(route, pathDelay);

        QElapsedTimer took;
        took.start();
        const CliRun run = runCli({"flash", port, rom});
        const QString said = QString::fromUtf8(run.out + run.err);
        // Which way the run went, for the table in the notes.
        const QList<QByteArray> errLines = run.err.trimmed().split('\n');
        qInfo("exit %d in %lld ms: %s", run.exitCode, qint64(took.elapsed()),
              (run.exitCode == 0 ? run.out.trimmed() : errLines.last()).constData());

        // The boot-loader's log: when it answered, no frame had arrived beyond the one it
        // answered (for a greeting: none at all).
        int acknowledged = 0;
        for (const readersim::Acknowledgement& ack : served.sim.acknowledgements()) {
            QVERIFY2(
                ack.blocksReceived == ack.block + 1,
                qPrintable(QStringLiteral("answer to %1 left with %2 frame(s) in: %3")
                               .arg(ack.block < 0 ? QStringLiteral("a greeting")
                                                  : QStringLiteral("block %1").arg(ack.block + 1))
                               .arg(ack.blocksReceived)
                               .arg(said)));
            if (ack.block >= 0) {
                QCOMPARE(ack.block, acknowledged);
                ++acknowledged;
            }
        }
        if (!answered) {
            QVERIFY2(run.exitCode == 1, qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral(
                         "PROG: the boot-loader answered, but later than the 6 attempts of 50 ms "
                         "allowed; the reader waits in its boot-loader: flash again "
                         "(rfc2217:// measures the real round trip)")),
                     qPrintable(said));
            QCOMPARE(served.sim.blocksReceived(), 0);
            return;
        }
        if (missingBlock < 0) {
            QVERIFY2(run.exitCode == 0, qPrintable(said));
            QCOMPARE(QString::fromUtf8(run.out).trimmed(),
                     port + QStringLiteral(": firmware loaded (%1 blocks)").arg(kBlocks));
            QCOMPARE(acknowledged, kBlocks);
            // A whole number of blocks: the image is the payload, without the count field.
            QCOMPARE(toBytes(served.sim.bootImage()), body);
            return;
        }
        QVERIFY2(run.exitCode == 1, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral(": block %1 of %2: no ASK106 within 2000 ms")
                                   .arg(missingBlock + 1)
                                   .arg(kBlocks)),
                 qPrintable(said));
        QCOMPARE(acknowledged, missingBlock);
    }

    // A telnet port named tcp:// behind 200 ms of delay: its negotiation arrives amid the
    // first exchange; the port is refused with the open's message and nothing more is sent.
    void telnetPortNamedRawBehindDelay_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("read") << QStringList{"read"};
        QTest::newRow("write") << QStringList{"write", "--no-card",
                                              QString::fromUtf8("Нет карты яЯ\\r\\n")};
        QTest::newRow("flash") << QStringList{"flash"};
    }
    void telnetPortNamedRawBehindDelay()
    {
        QFETCH(QStringList, command);
        Served served;
        START_SIM(served);
        START_DEVICE_SERVER(served.server, QString::fromStdString(served.sim.portPath()));
        DelayForwarder forwarder(served.server.rfc2217Port, std::chrono::milliseconds{200});
        const QString name = forwarder.rawName();
        QStringList arguments{command.front(), name};
        arguments += command.mid(1);
        if (command.front() == QLatin1String("flash"))
            arguments << roms_.write(vantrel::testing::patternedPayload(kBlock, 3, 1, 256) +
                                     countField(kBlock + 4));
        const auto storedBefore = served.sim.storedSettings();
        const CliRun run = runCli(arguments);
        const QString said = QString::fromUtf8(run.err);
        QVERIFY2(run.exitCode == 1 || run.exitCode == 2, qPrintable(said));
        QVERIFY2(run.out.isEmpty(), run.out.constData());
        QVERIFY2(said.contains(
                     QStringLiteral(
                         "a telnet (RFC 2217) port, not raw TCP: name it rfc2217://127.0.0.1:%1")
                         .arg(forwarder.port())),
                 qPrintable(said));
        // Only what left before the server's negotiation came back: the first command, or
        // the boot-loader's start and its greetings; never a setting nor a block.
        QByteArray received = QByteArray::fromStdString(served.sim.receivedBytes());
        if (command.front() == QLatin1String("flash")) {
            QVERIFY2(received.isEmpty() || received.startsWith(QByteArray("RPOG\xC0\r")),
                     received.toHex(' ').constData());
            received.remove(0, 6);
            QVERIFY2(received.replace(QByteArray("PROG\xC0"), QByteArray()).isEmpty(),
                     received.toHex(' ').constData());
        } else {
            QVERIFY2(received.isEmpty() || received == "ZGET\r", received.toHex(' ').constData());
        }
        QCOMPARE(served.sim.storedSettings(), storedBefore);
    }

    // A raw port named rfc2217:// behind 200 ms of delay: the server never agrees to the
    // COM-PORT-OPTION and the port is refused before any of the reader's bytes.
    void rawPortNamedRfc2217BehindDelay_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("read") << "read";
        QTest::newRow("flash") << "flash";
    }
    void rawPortNamedRfc2217BehindDelay()
    {
        QFETCH(QString, command);
        Served served;
        START_SIM(served);
        START_DEVICE_SERVER(served.server, QString::fromStdString(served.sim.portPath()));
        DelayForwarder forwarder(served.server.rawPort, std::chrono::milliseconds{200});
        const QString name = forwarder.rfc2217Name();
        QStringList arguments{command, name};
        if (command == QLatin1String("flash"))
            arguments << roms_.write(vantrel::testing::patternedPayload(kBlock, 3, 1, 256) +
                                     countField(kBlock + 4));
        const CliRun run = runCli(arguments);
        const QString said = QString::fromUtf8(run.err).trimmed();
        QVERIFY2(run.exitCode == 1 || run.exitCode == 2, qPrintable(said));
        QCOMPARE(said, name + QStringLiteral(
                                  ": cannot open the port: 127.0.0.1:%1: the server does not speak "
                                  "RFC 2217 (name it tcp://)")
                                  .arg(forwarder.port()));
        // The reader saw the telnet opening only: no command and no frame of its own.
        QVERIFY(served.sim.commands().empty());
        const QByteArray received = QByteArray::fromStdString(served.sim.receivedBytes());
        QVERIFY2(received.startsWith(QByteArray("\xFF\xFB\x2C", 3)) && !received.contains('\r') &&
                     !received.contains("PROG"),
                 received.toHex(' ').constData());
    }

    // A name lookup that never finishes (a resolver of its own that drops every query, in a
    // network namespace of its own): the run says so and ends within the connect time.
    void nameLookupThatNeverFinishes()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            QSKIP("unshare or socat is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile resolv(dir.filePath(QStringLiteral("resolv.conf")));
        QVERIFY(resolv.open(QIODevice::WriteOnly));
        resolv.write("nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
        resolv.close();
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {"-n", "-m", "true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("unshare -n -m is not permitted here");
        const QString script =
            QStringLiteral("mount --bind \"$1\" /etc/resolv.conf || exit 97\n"
                           "ip link set lo up 2>/dev/null\n"
                           "socat -u UDP4-RECV:53,bind=127.0.0.1 /dev/null &\n"
                           "sleep 0.2\n"
                           "start=$(date +%s%N)\n"
                           "\"$2\" read tcp://reader-7.site.example:4001\n"
                           "code=$?\n"
                           "echo \"took $(( ($(date +%s%N) - start) / 1000000 ))\" >&2\n"
                           "kill $! 2>/dev/null\n"
                           "exit $code\n");
        QProcess run;
        run.start(QStringLiteral("unshare"), {"-n", "-m", "sh", "-c", script, "sh",
                                              resolv.fileName(), vantrel::testing::cliPath()});
        QVERIFY(run.waitForFinished(60000));
        const QString err = QString::fromUtf8(run.readAllStandardError());
        if (run.exitCode() == 97)
            QSKIP(qPrintable("no private /etc/resolv.conf: " + err));
        QCOMPARE(run.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral(
                     "tcp://reader-7.site.example:4001: cannot open the port: "
                     "reader-7.site.example:4001: the name lookup did not finish within 3 s")),
                 qPrintable(err));
        const QRegularExpressionMatch took =
            QRegularExpression(QStringLiteral("took (\\d+)")).match(err);
        QVERIFY2(took.hasMatch(), qPrintable(err));
        // The connect time-out and the program's own start, never the resolver's own 10 s.
        QVERIFY2(took.captured(1).toInt() < 6000, qPrintable(err));
    }

    // A server that floods telnet commands without end: what the link holds stays bounded
    // while it listens (the check view does so for hours).
    void telnetFloodKeepsMemoryBounded()
    {
        if (vantrel::testing::underAddressSanitizer)
            QSKIP("the address sanitizer keeps freed memory in its quarantine: the peak measures "
                  "the sanitizer, not the decoder; the plain build measures it");
        FloodingServer server;
        QVERIFY(server.startListening());
        vantrel::TransportExchange link(
            QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port()));
        // The flood comes instead of an agreement: the open may be refused; the server
        // floods the connection either way, and an open link listens to it.
        const qint64 before = peakResidentKiB();
        const bool opened = QCoro::waitFor(link.open(std::chrono::milliseconds{0}));
        if (opened)
            QCoro::waitFor(link.sendWait({}, "never", std::chrono::milliseconds{3000}));
        const qint64 sent = server.sent();
        server.finish();
        link.close();
        server.wait();
        const qint64 after = peakResidentKiB();
        QVERIFY2(sent > qint64(4) * 1024 * 1024,
                 qPrintable(QStringLiteral("the server sent only %1 bytes").arg(sent)));
        QVERIFY2(after - before < qint64(32) * 1024,
                 qPrintable(QStringLiteral("%1 KiB more at the peak after %2 MB of telnet commands")
                                .arg(after - before)
                                .arg(sent / 1000000)));
    }
};

QTEST_MAIN(NetworkFaultsTest)
#include "cli_network_faults_test.moc"
