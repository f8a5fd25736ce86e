#pragma once
// The ROM firmware file and how it is cut into boot-loader blocks.
//
// The file ends with a 4-byte little-endian count N, the size of the payload and of the
// count itself; the payload is the N − 4 bytes before it and anything in front of the
// last N bytes is never read. The payload goes out in 262-byte blocks, each acknowledged
// by the boot-loader. A short remainder goes out last, unacknowledged, as one read of up
// to 262 bytes that also takes the first min(4, 262 − R) bytes of the count field: the
// boot-loader expects those trailing bytes with it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr std::size_t kRomBlockSize = 262;
inline constexpr std::size_t kRomCountSize = 4;
// No reader's image comes near this; a larger file is no firmware (and is never held in
// memory whole).
inline constexpr std::uint64_t kMaxRomFileSize = 16u * 1024u * 1024u;

enum class RomProblem {
    None,
    CannotOpen,
    TooShort,        // fewer than 4 bytes: no count field
    CountTooSmall,   // N < 4
    CountBeyondFile, // N > file size
    EmptyPayload,    // N == 4: nothing to send
    TooLarge,        // larger than kMaxRomFileSize
};

struct RomBlock
{
    int number = 0;
    std::uint64_t offset = 0; // in the file
    std::size_t length = 0;   // bytes read from the file for this block
    bool acknowledged = true; // the boot-loader answers it with its acknowledgement
};

struct RomLayout
{
    std::uint64_t fileSize = 0;
    std::uint32_t count = 0; // N
    std::uint64_t payloadOffset = 0;
    std::uint64_t payloadSize = 0; // N − 4
    std::uint64_t wholeBlocks = 0; // C
    std::size_t remainder = 0;     // R

    // Whole blocks, then the remainder block when R is not 0.
    std::size_t blockCount() const;
    RomBlock block(std::size_t index) const;
    // The progress bar runs from 0 to the number of the last acknowledged block. A
    // payload shorter than one block goes out as one acknowledged short block, so the
    // maximum never drops below 0.
    int progressMaximum() const;
};

struct RomCheck
{
    RomProblem problem = RomProblem::None;
    RomLayout layout;
    bool ok() const { return problem == RomProblem::None; }
};

// From the file's size and its last (up to) four bytes.
RomCheck planRom(std::uint64_t fileSize, std::string_view tail);
// From a whole file held in memory; one over kMaxRomFileSize is refused as TooLarge.
RomCheck planRomImage(std::string_view file);

// The bytes of one block, taken from a whole file held in memory.
std::string blockBytes(std::string_view file, const RomBlock& block);

} // namespace vantrel
