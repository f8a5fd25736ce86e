// vantrel-cli against simulated readers served by a real ser2net on loopback: the same
// read, write with verify and firmware update over "tcp://" and "rfc2217://" as over a
// serial port, through a delaying forwarder as well, and the English words for every
// way the server can refuse.
#include "cli/support/cli_process.h"
#include "common/bytes.h"
#include "common/delay_forwarder.h"
#include "common/device_server.h"
#include "common/device_server_routes.h"
#include "common/rom_builder.h"
#include "reader_sim.h"

#include <QTcpSocket>
#include <QtTest>

#include <memory>

using vantrel::testing::addRouteRows;
using vantrel::testing::CliRun;
using vantrel::testing::countField;
using vantrel::testing::DelayForwarder;
using vantrel::testing::DeviceServer;
using vantrel::testing::Route;
using vantrel::testing::routeTo;
using vantrel::testing::runCli;
using vantrel::testing::toBytes;

namespace {

// Runs the command-line program as a separate process against a simulated reader whose
// pseudo-terminal is served by a device server, then checks both what the program printed and what
// the reader received or stored. The reader has to start first, since the server is given its port
// path, and port names exist only once the server runs. Tests that look at the received traffic
// clear the reader's record just before the run in question.
constexpr int kBlock = 262;

// Members are destroyed in reverse order: the forwarder goes before the server it leads to, and
// the server before the reader whose port it holds.
struct Served
{
    readersim::ReaderSim sim;
    DeviceServer server;
    std::unique_ptr<DelayForwarder> forwarder;

    // The forwarder is kept in the struct, so that one made for a delayed route outlives this call
    // and still runs when the program connects.
    QString portName(Route route) { return routeTo(server, route, forwarder); }
};

// A macro and not a function, because QSKIP returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would go on without a reader.
#define START_SERVED(served)                                                                       \
    do {                                                                                           \
        std::string error_;                                                                        \
        if (!(served).sim.start(&error_))                                                          \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") +                              \
                             QString::fromStdString(error_)));                                     \
        START_DEVICE_SERVER((served).server, QString::fromStdString((served).sim.portPath()));     \
    } while (false)

} // namespace

class CliDeviceServerTest : public QObject
{
    Q_OBJECT
    vantrel::testing::RomFolder roms_;

    static void addRoutes() { addRouteRows(); }

private slots:
    void readsAndWritesWithVerify_data() { addRoutes(); }
    void readsAndWritesWithVerify()
    {
        QFETCH(Route, route);
        Served served;
        START_SERVED(served);
        const QString port = served.portName(route);
        const CliRun read = runCli({"read", port, "--json"});
        QVERIFY2(read.exitCode == 0, read.err.constData());
        QVERIFY(read.out.startsWith('{'));
        // The reader starts with 26, so the 58 written below is a real change and not a value that
        // was there already.
        QVERIFY(read.out.contains("\"wiegand\":26"));

        // Drops the commands of the read, so the check at the end sees only those of the write.
        served.sim.clearRecord();
        const CliRun write =
            runCli({"write", port, "--wiegand", "58", "--no-card", "Bye\\r\\n", "--verify"});
        QVERIFY2(write.exitCode == 0, write.err.constData());
        QCOMPARE(QString::fromUtf8(write.out).trimmed(),
                 port + QStringLiteral(": written, stored and verified"));
        // Asks the reader itself, so the program's word "verified" is not the only evidence.
        QCOMPARE(served.sim.storedSettings().at("ZWGD"), std::string("58"));
        QCOMPARE(served.sim.storedSettings().at("ZNOC"), std::string("Bye\\r\\n"));
        // The reader saw commands only, each ending in its CR, as on a serial port.
        for (const std::string& command : served.sim.commands())
            QVERIFY2(command.size() >= 5 && command[0] == 'Z' && command.back() == '\r',
                     command.c_str());
    }

    // An image holding SLIP's END and ESC, telnet's IAC and a whole SET-BAUDRATE command
    // arrives whole on both kinds of port: two full blocks and the closing short one.
    void flashesATrickyImage_data() { addRoutes(); }
    void flashesATrickyImage()
    {
        QFETCH(Route, route);
        Served served;
        START_SERVED(served);
        // 2 * 262 + 30 = 554 bytes; with the four of the count field 558, which makes two full
        // blocks and a closing one of 34.
        QByteArray body = vantrel::testing::patternedPayload(2 * kBlock + 30, 5, 1, 256);
        // Ten bytes replace ten, so the length stays. They begin at offset 259 and straddle the
        // block border at 262: three bytes end the first block and seven open the second.
        body.replace(kBlock - 3, 10, QByteArray::fromHex("FFFA2C0100004B00FFF0"));
        body.replace(20, 3, QByteArray::fromHex("FFC0DB"));
        // The count includes its own four bytes, here 558.
        const QByteArray count = countField(quint32(body.size() + 4));
        const QString rom = roms_.write(body + count);
        const QString port = served.portName(route);
        const CliRun run = runCli({"flash", port, rom});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(QString::fromUtf8(run.out).trimmed(),
                 port + QStringLiteral(": firmware loaded (3 blocks)"));
        // The expected image includes the count field, which travels in the short last block.
        QCOMPARE(toBytes(served.sim.bootImage()), body + count);
    }

    void openFailures_data()
    {
        // The kind picks the set-up in the test; {name} and {port} in the line are filled in
        // there, since the port numbers are known only at run time.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("second client, tcp") << "busy raw"
                                            << "{name}: cannot open the port: 127.0.0.1:{port}: in "
                                               "use by another client of the device server "
                                               "(it said \"Port already in use\")";
        QTest::newRow("second client, rfc2217")
            << "busy rfc2217"
            << "{name}: cannot open the port: 127.0.0.1:{port}: in use by another client of the "
               "device server "
               "(it said \"Port already in use\")";
        QTest::newRow("nothing listens")
            << "refused"
            << "{name}: cannot open the port: 127.0.0.1:{port}: connection refused";
        QTest::newRow("telnet port named as tcp")
            << "telnet"
            << "{name}: cannot open the port: 127.0.0.1:{port}: a telnet (RFC 2217) port, not raw "
               "TCP: "
               "name it rfc2217://127.0.0.1:{port}";
    }
    void openFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        Served served;
        START_SERVED(served);
        QTcpSocket firstClient;
        quint16 port = 0;
        QString name;
        if (kind.startsWith(QLatin1String("busy"))) {
            const bool raw = kind == QLatin1String("busy raw");
            port = raw ? served.server.rawPort : served.server.rfc2217Port;
            firstClient.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(firstClient.waitForConnected(5000));
            // These bytes hold no telnet command, so they pass as plain data on the rfc2217 port
            // as well.
            firstClient.write("ZGET\r");
            // A finished connect does not yet show that the server has taken the client on. Once
            // the reader has its bytes, the port is surely in use and the second client must be
            // refused.
            QTRY_VERIFY_WITH_TIMEOUT(!served.sim.receivedBytes().empty(), 10000);
            name = (raw ? served.server.rawName() : served.server.rfc2217Name());
        } else if (kind == QLatin1String("refused")) {
            // Nothing listens on this port, so the server started above plays no part in this row.
            port = vantrel::testing::freeLoopbackPort();
            name = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        } else {
            port = served.server.rfc2217Port;
            name = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        }
        // Forgets what the first client sent, so that the last check counts only bytes from the
        // run below.
        served.sim.clearRecord();
        const CliRun run = runCli({"read", name});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err).trimmed(),
                 QString(line)
                     .replace(QLatin1String("{name}"), name)
                     .replace(QLatin1String("{port}"), QString::number(port)));
        // The refusal has to come before anything reaches the reader, even in the rows where the
        // server is up and its port could be connected to.
        QCOMPARE(QByteArray::fromStdString(served.sim.receivedBytes()), QByteArray());
    }

    // Readers behind a server and on a serial port in one command, each on its own link.
    void manyPortsAtOnce()
    {
        Served first;
        START_SERVED(first);
        readersim::ReaderSim local;
        std::string error;
        // Fails instead of skipping: a pseudo-terminal was to be had a moment ago for the first
        // reader.
        QVERIFY(local.start(&error));
        const QString ports[] = {first.server.rfc2217Name(),
                                 QString::fromStdString(local.portPath())};
        const CliRun run = runCli({"write", ports[0], ports[1], "--wiegand", "34"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // The lines follow the order of the ports on the command line, whichever reader finishes
        // first.
        QCOMPARE(QString::fromUtf8(run.out), ports[0] + QStringLiteral(": written and stored\n") +
                                                 ports[1] +
                                                 QStringLiteral(": written and stored\n"));
        QCOMPARE(first.sim.storedSettings().at("ZWGD"), std::string("34"));
        QCOMPARE(local.storedSettings().at("ZWGD"), std::string("34"));
    }
};

QTEST_MAIN(CliDeviceServerTest)
#include "cli_device_server_test.moc"
