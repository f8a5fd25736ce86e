#pragma once
// SLIP byte stuffing (RFC 1055) as the boot-loader takes its blocks: END and ESC inside
// a block are escaped, one END closes the frame, and no END opens it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::uint8_t kSlipEnd = 0xC0;
inline constexpr std::uint8_t kSlipEsc = 0xDB;
inline constexpr std::uint8_t kSlipEscEnd = 0xDC;
inline constexpr std::uint8_t kSlipEscEsc = 0xDD;

// The frame of one block: at most 2 × block size + 1 bytes.
std::string slipFrame(std::string_view block);

// The block carried by one whole frame, as slipFrame writes it: nothing after its one
// END, and every ESC followed by ESC_END or ESC_ESC. Anything else is no frame of ours
// (a line cut short, noise on the wire) and gives nothing, so that a damaged frame is
// never mistaken for a shorter block.
std::optional<std::string> slipUnframe(std::string_view frame);

} // namespace vantrel
