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
            frame += static_cast<char>(kSlipEsc);
            frame += static_cast<char>(kSlipEscEsc);
        } else {
            frame += c;
        }
    }
    frame += static_cast<char>(kSlipEnd);
    return frame;
}

} // namespace vantrel
