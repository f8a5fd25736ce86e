// Time to send a 64 KiB firmware image to the simulated boot-loader pacing its answers
// at the wire time of 9600 baud, beside the floor that the line and the fixed waits
// allow: every frame and acknowledgement at 960 bytes a second, the 15 ms the firmware
// gets to start its boot-loader, and the waits at the end of the transfer (2000 ms for
// an unanswered short last frame and 100 ms, or 100 ms, the close and 100 ms).
// The port is opened before the clock starts: its settling pauses are the same for
// every command and are not part of the upload.
#include "core/rom_file.h"
#include "core/slip.h"
#include "jobs/firmware_steps.h"
#include "link/firmware_image.h"
#include "link/transport_exchange.h"
#include "reader_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

constexpr double kWireBytesPerSecond = 960.0;

struct Figure
{
    double measuredMs = 0;
    double floorMs = 0;
    int result = -1;
    bool imageIntact = false;
};

Figure run(const QString& romPath, const QByteArray& file)
{
    Figure figure;
    readersim::Faults faults;
    faults.paceAtWireTime = true;
    readersim::ReaderSim sim(faults);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
        return figure;
    }
    vantrel::TransportExchange link(QString::fromStdString(sim.portPath()));
    if (!QCoro::waitFor(link.open(vantrel::kFirmwarePortNamePause))) {
        std::fprintf(stderr, "cannot open %s\n", sim.portPath().c_str());
        return figure;
    }

    const vantrel::RomImage loaded = vantrel::loadRomFile(romPath);
    QElapsedTimer clock;
    clock.start();
    vantrel::jobs::FirmwareFacts facts;
    figure.result = QCoro::waitFor([&]() -> QCoro::Task<int> {
        co_await vantrel::jobs::startBootLoader(link);
        const vantrel::UploadOutcome outcome =
            co_await vantrel::jobs::uploadFirmware(link, loaded, facts);
        co_return outcome.result;
    }());
    figure.measuredMs = double(clock.nsecsElapsed()) / 1e6;

    const auto check =
        vantrel::planRomImage(std::string_view(file.constData(), std::size_t(file.size())));
    const auto& layout = check.layout;
    double wireBytes = 6 + 5 + 6; // start command, greeting and its answer
    QByteArray expectedImage;
    bool unanswered = false;
    for (std::size_t i = 0; i < layout.blockCount(); ++i) {
        const auto block = layout.block(i);
        const std::string bytes = vantrel::blockBytes(
            std::string_view(file.constData(), std::size_t(file.size())), block);
        expectedImage += QByteArray::fromStdString(bytes);
        wireBytes += double(vantrel::slipFrame(bytes).size());
        if (block.acknowledged)
            wireBytes += 6;
        else
            unanswered = true;
    }
    const double endWaitsMs = unanswered ? 2000 + 100 : 100 + 100;
    figure.floorMs = wireBytes / kWireBytesPerSecond * 1000.0 + 15 + endWaitsMs;
    const auto image = sim.bootImage();
    figure.imageIntact = QByteArray(reinterpret_cast<const char*>(image.data()),
                                    qsizetype(image.size())) == expectedImage;
    return figure;
}

QByteArray romOf(int payload)
{
    std::mt19937 random(20261214);
    QByteArray file;
    for (int i = 0; i < payload; ++i)
        file += char(random() & 0xFF);
    const quint32 n = quint32(payload + 4);
    for (int i = 0; i < 4; ++i)
        file += char((n >> (8 * i)) & 0xFF);
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        int payload;
    };
    const Case cases[] = {
        {"64 KiB (250 blocks + 36 bytes, short last frame)", 65536},
        {"250 whole blocks (65500 bytes)", 250 * 262},
    };
    for (const Case& c : cases) {
        const QByteArray file = romOf(c.payload);
        const QString path = dir.filePath(QStringLiteral("bench.ROM"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            return 1;
        out.close();
        const Figure f = run(path, file);
        std::printf("%s: result %d, image %s, measured %.0f ms, floor %.0f ms, ratio %.3f\n",
                    c.name, f.result, f.imageIntact ? "intact" : "DIFFERS", f.measuredMs, f.floorMs,
                    f.floorMs > 0 ? f.measuredMs / f.floorMs : 0.0);
    }
    return 0;
}
