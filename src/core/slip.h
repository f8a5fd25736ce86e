#pragma once
// SLIP byte stuffing (RFC 1055) as the boot-loader takes its blocks: END and ESC inside
// a block are escaped, one END closes the frame, and no END opens it.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::uint8_t kSlipEnd = 0xC0;
inline constexpr std::uint8_t kSlipEsc = 0xDB;
inline constexpr std::uint8_t kSlipEscEnd = 0xDC;
inline constexpr std::uint8_t kSlipEscEsc = 0xDD;

// The frame of one block: at most 2 × block size + 1 bytes.
std::string slipFrame(std::string_view block);

} // namespace vantrel
