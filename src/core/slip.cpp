/*
 * Stuffs a block into one SLIP frame and takes it out again, refusing a frame at its first fault.
 * The block C0 DB 01 becomes DB DC DB DD 01 C0.
 */
#include "core/slip.h"

namespace vantrel {

std::string slipFrame(std::string_view block)
{
    std::string frame;
    frame.reserve(block.size() * 2 + 1);
    for (const char c : block) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == kSlipEnd) {
            frame += static_cast<char>(kSlipEsc);
            frame += static_cast<char>(kSlipEscEnd);
        } else if (byte == kSlipEsc) {
            // ESC must be escaped as well: a block holding DB DC would otherwise come back as C0.
            frame += static_cast<char>(kSlipEsc);
            frame += static_cast<char>(kSlipEscEsc);
        } else {
            frame += c;
        }
    }
    frame += static_cast<char>(kSlipEnd);
    return frame;
}

std::optional<std::string> slipUnframe(std::string_view frame)
{
    if (frame.empty() || static_cast<std::uint8_t>(frame.back()) != kSlipEnd)
        return std::nullopt;
    frame.remove_suffix(1);
    std::string block;
    block.reserve(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(frame[i]);
        // The closing END is already off, so one found here means frames run together or damage.
        if (byte == kSlipEnd)
            return std::nullopt;
        if (byte != kSlipEsc) {
            block += frame[i];
            continue;
        }
        // Steps onto the byte after ESC; an ESC that ends the frame has none.
        if (++i == frame.size())
            return std::nullopt;
        const auto escaped = static_cast<std::uint8_t>(frame[i]);
        if (escaped == kSlipEscEnd)
            block += static_cast<char>(kSlipEnd);
        else if (escaped == kSlipEscEsc)
            block += static_cast<char>(kSlipEsc);
        else
            return std::nullopt;
    }
    return block;
}

} // namespace vantrel
