// ROM files come from a stick or a mail: any bytes. An accepted file must be cut into
// blocks that cover its payload exactly, once, in order; every block must come back
// unchanged from its SLIP frame; and whatever the frame reader accepts must be exactly
// what the frame writer would have written for it.
#include "core/rom_file.h"
#include "core/slip.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);

    if (const auto block = vantrel::slipUnframe(file))
        FUZZ_CHECK(vantrel::slipFrame(*block) == file,
                   "accepted frame is not the one written for its block");

    const vantrel::RomCheck check = vantrel::planRomImage(file);
    if (!check.ok())
        return 0;
    const vantrel::RomLayout& layout = check.layout;
    FUZZ_CHECK(layout.payloadOffset + layout.payloadSize + vantrel::kRomCountSize == file.size(),
               "payload and count do not end the file");
    std::uint64_t covered = 0;
    const std::uint64_t payloadEnd = layout.payloadOffset + layout.payloadSize;
    for (std::size_t i = 0; i < layout.blockCount(); ++i) {
        const vantrel::RomBlock block = layout.block(i);
        FUZZ_CHECK(block.offset == layout.payloadOffset + covered, "gap or overlap between blocks");
        FUZZ_CHECK(block.length > 0 && block.length <= vantrel::kRomBlockSize,
                   "block size out of range");
        FUZZ_CHECK(block.offset + block.length <= file.size(), "block reads beyond the file");
        const std::string bytes = vantrel::blockBytes(file, block);
        FUZZ_CHECK(bytes.size() == block.length, "block bytes shorter than the block");
        FUZZ_CHECK(file.substr(block.offset, block.length) == bytes, "block bytes not the file's");
        const std::string frame = vantrel::slipFrame(bytes);
        FUZZ_CHECK(frame.size() <= 2 * bytes.size() + 1, "frame longer than its bound");
        const auto back = vantrel::slipUnframe(frame);
        FUZZ_CHECK(back && *back == bytes, "block lost in its frame");
        covered += std::min<std::uint64_t>(block.length, payloadEnd - block.offset);
        FUZZ_CHECK(block.acknowledged == (i + 1 < layout.blockCount() || layout.remainder == 0 ||
                                          layout.wholeBlocks == 0),
                   "acknowledgement expected for the wrong block");
    }
    FUZZ_CHECK(covered == layout.payloadSize, "blocks do not cover the payload exactly");
    return 0;
}
