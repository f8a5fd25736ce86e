// The boot-loader, from the reader's side: it answers the greeting "PROG" 0xC0 with
// "ASK106", then takes the image as SLIP frames and acknowledges each block.
#include "reader_sim_impl.h"

#include <algorithm>

namespace readersim {

void ReaderSim::Impl::onFrame(const std::string& frame)
{
    commands.push_back(frame);
    const std::string body = frame.substr(0, frame.size() - 1);
    if (body == "RPOG") {
        // The firmware's hand-over command again: the boot-loader starts over, and
        // the CR that follows it is no frame.
        skipCrAfterBootCommand = true;
        greeted = false;
        greetings = 0;
        blocks = 0;
        ++bootEntries;
        return;
    }
    // A greeting repeated before any block (the tool gave up waiting and greets
    // again) is still a greeting, not a block.
    if (body == kGreeting && blocks == 0) {
        ++greetings;
        if (faults.progAnswerOn > 0 && greetings == faults.progAnswerOn) {
            greeted = true;
            image.clear();
            reply("PROG", kBootAck, frame.size(), -1);
        } else if (greeted && greetings > faults.progAnswerOn && faults.progAnswerOn > 0) {
            reply("PROG", kBootAck, frame.size(), -1);
        }
        return;
    }
    if (!greeted)
        return;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == kSlipEsc && i + 1 < body.size()) {
            const char next = body[++i];
            c = next == kSlipEscEnd ? kSlipEnd : next == kSlipEscEsc ? kSlipEsc : next;
        }
        image.push_back(static_cast<std::uint8_t>(c));
    }
    const int block = blocks++;
    if (block != faults.missingBlockAck)
        reply("BLOCK", kBootAck, frame.size(), block);
    if (block == faults.vanishAfterBlock)
        scheduleVanish();
}

std::optional<Clock::time_point> ReaderSim::Impl::restartDue() const
{
    if (!bootLoader || blocks == 0 || faults.restartAfterUpload.count() <= 0 || !outQueue.empty())
        return std::nullopt;
    // Quiet both ways: a paced acknowledgement still on its way is no quiet line.
    return std::max(lastReceived, lastDue) + faults.restartAfterUpload;
}

void ReaderSim::Impl::restartFirmware()
{
    bootLoader = false;
    skipCrAfterBootCommand = false;
    greeted = false;
    blocks = 0;
    pending.clear();
    if (!faults.versionAfterUpload.empty())
        store("ZVER", faults.versionAfterUpload);
}

} // namespace readersim
