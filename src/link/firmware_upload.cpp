#include "link/firmware_upload.h"

#include "core/slip.h"

#include <QByteArray>

#include <algorithm>
#include <string_view>

namespace vantrel {

namespace {

constexpr std::string_view kStartBootLoader{"RPOG\xC0\r", 6};
constexpr std::string_view kGreeting{"PROG\xC0", 5};
constexpr std::string_view kAcknowledgement{"ASK106"};

std::size_t occurrences(std::string_view text, std::string_view what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// A greeting that timed out may still be answered late, and the answer that ended the
// greeting phase may belong to an earlier greeting. Such answers are awaited and dropped
// here, so that every "ASK106" that follows belongs to its block.
void drainOwedGreetingAnswers(Exchange& link, int greetingsSent, std::chrono::milliseconds window)
{
    std::size_t owed = std::size_t(greetingsSent - 1);
    const std::size_t alreadyIn = occurrences(link.received(), kAcknowledgement);
    owed -= std::min(owed, alreadyIn > 0 ? alreadyIn - 1 : 0);
    while (owed > 0) {
        if (link.sendWait({}, kAcknowledgement, window))
            return; // a quiet window: nothing more is on its way
        owed -= std::min(owed, occurrences(link.received(), kAcknowledgement));
    }
}

} // namespace

RomFileReader::RomFileReader(const QString& path) : file_(path) {}

RomCheck RomFileReader::open()
{
    // Unbuffered: every block is read from the file as it is then, so a file cut off
    // meanwhile shows as a short read instead of hiding behind a read-ahead buffer.
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        RomCheck refused;
        refused.problem = RomProblem::CannotOpen;
        return refused;
    }
    const qint64 size = file_.size();
    QByteArray tail;
    if (size >= qint64(kRomCountSize) && file_.seek(size - qint64(kRomCountSize)))
        tail = file_.read(qint64(kRomCountSize));
    RomCheck check = planRom(static_cast<std::uint64_t>(size),
                             std::string_view(tail.constData(), static_cast<std::size_t>(tail.size())));
    if (!check.ok())
        file_.close();
    return check;
}

std::string RomFileReader::read(const RomBlock& block)
{
    if (!file_.isOpen() || !file_.seek(static_cast<qint64>(block.offset)))
        return {};
    const QByteArray bytes = file_.read(static_cast<qint64>(block.length));
    return bytes.toStdString();
}

void RomFileReader::close()
{
    file_.close();
}

RomCheck checkRomFile(const QString& path)
{
    RomFileReader reader(path);
    RomCheck check = reader.open();
    reader.close();
    return check;
}

void startBootLoader(Exchange& link)
{
    link.sendWait(kStartBootLoader, {}, std::chrono::milliseconds{0});
    link.pause(kBootLoaderStartPause);
}

UploadOutcome uploadFirmware(Exchange& link, const QString& romPath, const UploadProgress& progress)
{
    UploadOutcome outcome;
    // Every way out closes the file and the port: a port left open would keep the reader
    // waiting in its boot-loader with nothing to follow.
    RomFileReader rom(romPath);
    auto stop = [&](int result) {
        rom.close();
        link.close();
        outcome.result = result;
        return outcome;
    };

    // The file was checked before the reader was told to start its boot-loader; it is
    // checked again, since it may have gone bad since.
    const RomCheck check = rom.open();
    if (!check.ok()) {
        outcome.romProblem = check.problem;
        return stop(kUploadRomRefused);
    }
    const RomLayout& layout = check.layout;

    // The boot-loader needs a moment to start after the running firmware hands over, so
    // it is greeted on a freshly opened port several times. A USB adapter often refuses
    // a reopen right after a close; such an attempt counts as one of the greetings.
    bool greeted = false;
    bool everOpened = false;
    int greetingsSent = 0;
    std::chrono::milliseconds greetingTimeout = kBootGreetingTimeout;
    for (int attempt = 0; attempt < kBootGreetingAttempts && !greeted; ++attempt) {
        if (!link.reopen())
            continue;
        everOpened = true;
        link.purgeReadWrite();
        if (progress.setMaximum)
            progress.setMaximum(layout.progressMaximum());
        // On a line with a round trip the answer cannot come sooner than that.
        greetingTimeout = kBootGreetingTimeout + link.roundTrip();
        ++greetingsSent;
        greeted = !link.sendWait(kGreeting, kAcknowledgement, greetingTimeout);
    }
    if (!greeted)
        return stop(everOpened ? kUploadNoBootLoader : kUploadPortNotOpened);
    drainOwedGreetingAnswers(link, greetingsSent, greetingTimeout);

    for (std::size_t i = 0; i < layout.blockCount(); ++i) {
        const RomBlock block = layout.block(i);
        const std::string bytes = rom.read(block);
        if (bytes.size() != block.length) {
            // A file cut off or a stick pulled during the upload: nothing more is sent.
            outcome.romProblem = RomProblem::ReadFailed;
            outcome.failedBlock = block.number;
            return stop(kUploadRomRefused);
        }
        const std::string frame = slipFrame(bytes);
        if (!link.isOpen()) {
            outcome.failedBlock = block.number;
            outcome.portLost = true;
            return stop(kUploadBlockNotAcknowledged);
        }
        if (!block.acknowledged) {
            // The boot-loader does not answer the trailing short block; give it the
            // whole block time to take it. It arrived only if it left whole and the port
            // was still there when the time was up.
            link.sendWait(frame, {}, kBlockTimeout);
            if (!link.isOpen() || !link.allWritten()) {
                outcome.failedBlock = block.number;
                outcome.portLost = true;
                return stop(kUploadBlockNotAcknowledged);
            }
            rom.close();
            link.pause(kUploadEndPause);
            link.close();
            outcome.result = kUploadDone;
            return outcome;
        }
        if (link.sendWait(frame, kAcknowledgement, kBlockTimeout)) {
            outcome.portLost = !link.isOpen();
            outcome.failedBlock = block.number;
            return stop(kUploadBlockNotAcknowledged);
        }
        outcome.lastAcknowledgedBlock = block.number;
        if (progress.setPosition)
            progress.setPosition(block.number);
    }

    link.pause(kUploadEndPause);
    rom.close();
    link.close();
    link.pause(kUploadEndPause);
    outcome.result = kUploadDone;
    return outcome;
}

QString uploadOutcomeMessage(const UploadOutcome& outcome, const QString& portName,
                             const QString& romPath)
{
    switch (outcome.result) {
    case kUploadDone:
        return QString::fromUtf8("Прошивка загружена.");
    case kUploadPortNotOpened:
        return QStringLiteral("ERROR opening ") + portName;
    case kUploadRomRefused:
        return QString::fromStdString(romProblemMessage(outcome.romProblem, romPath.toStdString()));
    case kUploadNoBootLoader:
        return QString::fromUtf8("Загрузчик не отвечает.");
    case kUploadBlockNotAcknowledged:
        if (outcome.portLost)
            return QString::fromUtf8("Связь с устройством потеряна на блоке %1.").arg(outcome.failedBlock);
        return QString::fromUtf8("Блок %1 не подтверждён.").arg(outcome.failedBlock);
    }
    return {};
}

} // namespace vantrel
