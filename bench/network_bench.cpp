// Readers behind a serial device server: a read, a write with verify and a 20-block
// firmware upload, each against the simulated reader pacing its answers at 9600 baud,
// directly on its pseudo-terminal and through a real ser2net (raw and RFC 2217), the
// latter also through a forwarder that holds each chunk 50 ms or 200 ms each way.
//
// A network line costs its round trips and nothing more: for the 50 ms rows it prints
// time / (direct time + round trips × round-trip time), where the round trips are the
// waits for an answer that the operation made (replies, acknowledgements, the answers
// to the RFC 2217 negotiation and purges). Target: at most 1.10.
//
// The same inside TLS (ser2net's ssl gensio, certificates made by openssl): the 20-block
// upload through rfc2217+tls:// against rfc2217:// at 0 and 50 ms each way (target: at
// most 1.03), and the time an open takes on each kind of port, with and without TLS.
#include "common/delay_forwarder.h"
#include "common/device_server.h"
#include "common/tls_device_server.h"
#include "core/reader_settings.h"
#include "jobs/reader_job.h"
#include "link/firmware_image.h"
#include "link/network_port.h"
#include "link/tls_setup.h"
#include "link/transport_exchange.h"
#include "reader_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 262;

// Counts the waits that ended on their answer: each is one round trip of the line.
class CountingExchange : public vantrel::AsyncExchange
{
public:
    explicit CountingExchange(vantrel::TransportExchange& link) : link_(link) {}
    int roundTrips = 0;
    bool rfc2217 = false;

    QCoro::Task<bool> open(std::chrono::milliseconds extraPause) override
    {
        const bool opened = co_await link_.open(extraPause);
        if (opened && rfc2217)
            ++roundTrips; // the answer to the negotiation
        co_return opened;
    }
    const vantrel::PortOpenFailure& openFailure() const override { return link_.openFailure(); }
    QCoro::Task<vantrel::ExchangeReply> sendWait(std::string bytes, std::string expected,
                                                 std::chrono::milliseconds timeout) override
    {
        vantrel::ExchangeReply reply =
            co_await link_.sendWait(std::move(bytes), std::move(expected), timeout);
        count(reply, timeout);
        co_return reply;
    }
    QCoro::Task<vantrel::ExchangeReply> sendWaitUntil(std::string bytes, ReplyComplete isComplete,
                                                      std::chrono::milliseconds timeout) override
    {
        vantrel::ExchangeReply reply =
            co_await link_.sendWaitUntil(std::move(bytes), std::move(isComplete), timeout);
        count(reply, timeout);
        co_return reply;
    }
    std::string received() const override { return link_.received(); }
    QCoro::Task<> pause(std::chrono::milliseconds d) override { co_await link_.pause(d); }
    bool isOpen() const override { return link_.isOpen(); }
    bool allWritten() const override { return link_.allWritten(); }
    QCoro::Task<bool> reopen() override
    {
        const bool reopened = co_await link_.reopen();
        co_return reopened;
    }
    QCoro::Task<> purgeReadWrite() override
    {
        co_await link_.purgeReadWrite();
        if (rfc2217)
            ++roundTrips; // the server's answer to PURGE-DATA is awaited
    }
    void close() override { link_.close(); }
    std::string portName() const override { return link_.portName(); }
    std::chrono::milliseconds roundTrip() const override { return link_.roundTrip(); }
    std::optional<vantrel::LineLoss> lineLoss() const override { return link_.lineLoss(); }
    void stop() override { link_.stop(); }
    bool stopped() const override { return link_.stopped(); }

private:
    void count(const vantrel::ExchangeReply& reply, std::chrono::milliseconds timeout)
    {
        roundTrips += (!reply.timedOut && timeout.count() > 0) ? 1 : 0;
    }

    vantrel::TransportExchange& link_;
};

struct Figure
{
    bool ok = false;
    double ms = 0;
    int roundTrips = 0;
};

enum class Operation { Read, WriteVerify, Upload };

// The job of each operation, as the commands run it: a read; every setting written (two
// of them changed), stored and read back; the firmware alone.
vantrel::jobs::ReaderJob jobFor(Operation operation, const vantrel::RomImage& rom)
{
    vantrel::jobs::ReaderJob job;
    switch (operation) {
    case Operation::Read:
        break;
    case Operation::WriteVerify:
        job.writeFor = [](const vantrel::ReaderSettings& held) {
            vantrel::ReaderSettings wanted = held;
            const int item = vantrel::WiegandIndexOf(wanted.wiegandBits).value_or(-1);
            wanted.wiegandBits =
                vantrel::WiegandBitCounts[std::size_t(item + 1) % vantrel::WiegandBitCounts.size()];
            wanted.noCard = "Bench\\r\\n";
            return vantrel::jobs::WriteChoice{wanted, std::nullopt};
        };
        job.readBack = true;
        break;
    case Operation::Upload:
        job.openPause = vantrel::kFirmwarePortNamePause;
        job.readFirst = false;
        job.readAfterFirmware = false;
        job.firmwareFor = [&rom](const std::optional<vantrel::ReaderSettings>&) { return &rom; };
        break;
    }
    return job;
}

Figure runOperation(Operation operation, const QString& port, const QString& romPath)
{
    Figure figure;
    vantrel::TransportExchange link(port);
    CountingExchange exchange(link);
    exchange.rfc2217 = port.startsWith(QLatin1String("rfc2217"));
    const vantrel::RomImage rom = vantrel::loadRomFile(romPath);
    QElapsedTimer clock;
    clock.start();
    const vantrel::jobs::ReaderJobOutcome outcome =
        QCoro::waitFor(vantrel::jobs::runReaderJob(exchange, jobFor(operation, rom)));
    link.close();
    figure.ok = outcome.ok();
    figure.ms = double(clock.nsecsElapsed()) / 1e6;
    figure.roundTrips = exchange.roundTrips;
    return figure;
}

QString writeRom(const QTemporaryDir& dir)
{
    std::mt19937 random(20261214);
    QByteArray file;
    for (int i = 0; i < 20 * kBlock; ++i)
        file += char(random() & 0xFF);
    const quint32 n = quint32(file.size() + 4);
    for (int i = 0; i < 4; ++i)
        file += char((n >> (8 * i)) & 0xFF);
    const QString path = dir.filePath(QStringLiteral("bench.ROM"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    return path;
}

// The median time of `runs` opens of `port` (connect, TLS handshake, negotiation), each
// closed before the next.
double medianOpenMs(const QString& port, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        vantrel::NetworkPort transport;
        transport.setDeviceName(port);
        QElapsedTimer clock;
        clock.start();
        const bool opened = QCoro::waitFor(transport.openAsync());
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        transport.closeInBackground();
        if (!opened)
            return -1;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (vantrel::testing::DeviceServer::program().isEmpty()) {
        std::fprintf(stderr,
                     "ser2net is not installed (bash scripts/deps.sh --test installs it)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString rom = writeRom(dir);

    readersim::Faults faults;
    faults.paceAtWireTime = true;
    readersim::ReaderSim sim(faults);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    const QString pty = QString::fromStdString(sim.portPath());
    vantrel::testing::DeviceServer server;
    QString why;
    if (!server.start(pty, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    vantrel::testing::DelayForwarder delayed50(server.rfc2217Port, std::chrono::milliseconds{50});
    vantrel::testing::DelayForwarder delayed200(server.rfc2217Port, std::chrono::milliseconds{200});

    // The same reader inside TLS, the server's certificate checked against the test CA.
    vantrel::testing::TestCertificates certificates;
    if (!certificates.make(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    vantrel::testing::TlsDeviceServer tlsServer;
    if (!tlsServer.start(pty, certificates, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    vantrel::TlsCredentials credentials;
    credentials.caFile = certificates.path("ca.crt").toStdString();
    vantrel::setDefaultTlsCredentials(credentials);
    using TlsPort = vantrel::testing::TlsDeviceServer;
    vantrel::testing::DelayForwarder tlsDelayed50(tlsServer.port(TlsPort::TlsRfc2217),
                                                  std::chrono::milliseconds{50});
    vantrel::testing::DelayForwarder rawDelayed50(server.rawPort, std::chrono::milliseconds{50});
    vantrel::testing::DelayForwarder tlsRawDelayed50(tlsServer.port(TlsPort::TlsRaw),
                                                     std::chrono::milliseconds{50});
    const QString tlsDelayedName =
        QStringLiteral("rfc2217+tls://127.0.0.1:%1").arg(tlsDelayed50.port());

    struct Route
    {
        const char* name;
        QString port;
        double roundTripMs;
    };
    const Route routes[] = {
        {"direct (pty)", pty, 0},
        {"tcp", server.rawName(), 0},
        {"rfc2217", server.rfc2217Name(), 0},
        {"rfc2217 + 50 ms each way", delayed50.rfc2217Name(), 100},
        {"rfc2217 + 200 ms each way", delayed200.rfc2217Name(), 400},
        {"tls", tlsServer.name("tls://", TlsPort::TlsRaw), 0},
        {"rfc2217+tls", tlsServer.name("rfc2217+tls://", TlsPort::TlsRfc2217), 0},
        {"rfc2217+tls + 50 ms each way", tlsDelayedName, 100},
    };
    struct Op
    {
        const char* name;
        Operation operation;
    };
    const Op operations[] = {
        {"read", Operation::Read},
        {"write --verify", Operation::WriteVerify},
        {"20-block upload", Operation::Upload},
    };

    std::printf("%-26s %-16s %-6s %10s %12s\n", "transport", "operation", "result", "time ms",
                "round trips");
    double direct[3] = {0, 0, 0};
    std::map<std::string, double> uploadMs;
    for (const Route& route : routes) {
        for (int i = 0; i < 3; ++i) {
            // ser2net needs a moment after a connection ends before it takes the next one.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 200)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            sim.leaveBootLoader();
            const Figure f = runOperation(operations[i].operation, route.port, rom);
            std::printf("%-26s %-16s %-6s %10.0f %12d", route.name, operations[i].name,
                        f.ok ? "ok" : "FAILED", f.ms, f.roundTrips);
            if (route.roundTripMs == 0 && route.port == pty)
                direct[i] = f.ms;
            if (operations[i].operation == Operation::Upload && f.ok)
                uploadMs[route.name] = f.ms;
            if (route.roundTripMs == 100 && operations[i].operation != Operation::Read) {
                const double expected = direct[i] + f.roundTrips * route.roundTripMs;
                std::printf("   ratio %.3f (direct %.0f + %d x %.0f ms)", f.ms / expected,
                            direct[i], f.roundTrips, route.roundTripMs);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }

    std::printf("\n20-block upload inside TLS against without (target <= 1.03):\n");
    const std::pair<const char*, const char*> pairs[] = {
        {"rfc2217+tls", "rfc2217"},
        {"rfc2217+tls + 50 ms each way", "rfc2217 + 50 ms each way"},
    };
    for (const auto& [withTls, without] : pairs) {
        if (uploadMs.count(withTls) && uploadMs.count(without))
            std::printf("  %-30s %8.0f ms / %8.0f ms = %.3f\n", withTls, uploadMs[withTls],
                        uploadMs[without], uploadMs[withTls] / uploadMs[without]);
        else
            std::printf("  %-30s FAILED\n", withTls);
    }

    std::printf("\nOpening a port (median of 5; connect, TLS handshake, RFC 2217 negotiation):\n");
    struct Open
    {
        const char* name;
        QString port;
    };
    const Open opens[] = {
        {"tcp", server.rawName()},
        {"tls", tlsServer.name("tls://", TlsPort::TlsRaw)},
        {"rfc2217", server.rfc2217Name()},
        {"rfc2217+tls", tlsServer.name("rfc2217+tls://", TlsPort::TlsRfc2217)},
        {"tcp + 50 ms each way", rawDelayed50.rawName()},
        {"tls + 50 ms each way", QStringLiteral("tls://127.0.0.1:%1").arg(tlsRawDelayed50.port())},
        {"rfc2217 + 50 ms each way", delayed50.rfc2217Name()},
        {"rfc2217+tls + 50 ms each way", tlsDelayedName},
    };
    for (const Open& open : opens) {
        const double ms = medianOpenMs(open.port, 5);
        if (ms < 0)
            std::printf("  %-30s FAILED\n", open.name);
        else
            std::printf("  %-30s %8.1f ms\n", open.name, ms);
        std::fflush(stdout);
    }
    return 0;
}
