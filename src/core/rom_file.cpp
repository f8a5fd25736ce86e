#include "core/rom_file.h"

#include <algorithm>

namespace vantrel {

std::size_t RomLayout::blockCount() const
{
    return static_cast<std::size_t>(wholeBlocks) + (remainder != 0 ? 1 : 0);
}

RomBlock RomLayout::block(std::size_t index) const
{
    RomBlock b;
    b.number = static_cast<int>(index);
    b.offset = payloadOffset + static_cast<std::uint64_t>(index) * kRomBlockSize;
    if (index < wholeBlocks) {
        b.length = kRomBlockSize;
        b.acknowledged = true;
    } else {
        // The read is not limited to the payload and runs into the count field.
        b.length = std::min<std::size_t>(kRomBlockSize, remainder + kRomCountSize);
        // After whole blocks the boot-loader takes the remainder without an answer; a
        // payload shorter than one block has nothing before it to end on, so that one
        // block is awaited like any other.
        b.acknowledged = wholeBlocks == 0;
    }
    return b;
}

int RomLayout::progressMaximum() const
{
    return wholeBlocks == 0 ? 0 : static_cast<int>(wholeBlocks - 1);
}

RomCheck planRom(std::uint64_t fileSize, std::string_view tail)
{
    RomCheck check;
    if (fileSize < kRomCountSize || tail.size() < kRomCountSize) {
        check.problem = RomProblem::TooShort;
        return check;
    }
    const auto* p =
        reinterpret_cast<const unsigned char*>(tail.data() + tail.size() - kRomCountSize);
    const std::uint32_t n =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    if (n < kRomCountSize) {
        check.problem = RomProblem::CountTooSmall;
        return check;
    }
    if (n > fileSize) {
        check.problem = RomProblem::CountBeyondFile;
        return check;
    }
    if (n == kRomCountSize) {
        check.problem = RomProblem::EmptyPayload;
        return check;
    }
    RomLayout& l = check.layout;
    l.fileSize = fileSize;
    l.count = n;
    l.payloadOffset = fileSize - n;
    l.payloadSize = n - kRomCountSize;
    l.wholeBlocks = l.payloadSize / kRomBlockSize;
    l.remainder = static_cast<std::size_t>(l.payloadSize % kRomBlockSize);
    return check;
}

RomCheck planRomImage(std::string_view file)
{
    if (file.size() > kMaxRomFileSize) {
        RomCheck check;
        check.problem = RomProblem::TooLarge;
        return check;
    }
    return planRom(file.size(), file.substr(file.size() - std::min(file.size(), kRomCountSize)));
}

std::string blockBytes(std::string_view file, const RomBlock& block)
{
    if (block.offset >= file.size())
        return {};
    return std::string(file.substr(static_cast<std::size_t>(block.offset), block.length));
}

} // namespace vantrel
