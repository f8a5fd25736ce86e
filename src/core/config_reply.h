#pragma once
// The reader's answer to "ZGET\r": TAB-separated fields, each beginning with its key,
// the whole ended by a CR. Parsed into the settings it reports, in the order they are
// to be applied to the window.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The keys a reply is tested against, in the order each field is tested.
enum class ConfigKey {
    ZVER,
    ZWGD,
    ZDIR,
    ZFMT,
    ZARG,
    ZNOC,
    ZFME,
    ZARE,
    ZFMM,
    ZARM,
    ZFMH,
    ZARH,
    ZFMI,
    ZARI,
    ZBOR
};
inline constexpr std::array<std::string_view, 15> kConfigKeyTexts = {
    "ZVER", "ZWGD", "ZDIR", "ZFMT", "ZARG", "ZNOC", "ZFME", "ZARE",
    "ZFMM", "ZARM", "ZFMH", "ZARH", "ZFMI", "ZARI", "ZBOR"};

inline constexpr std::size_t kMaxReplyValueChars = 256;

// One setting reported by the reader.
struct ReplySetting
{
    ConfigKey key;
    std::string value;          // the field from its fifth character, at most 256 characters
    int wiegandIndex = -1;      // ZWGD: the item index of its bit count
    bool compatibility = false; // ZDIR: on unless its fifth character is "0"
};

// The reply up to its first CR, cut at every TAB. The CR, and whatever came with it,
// frames the reply and belongs to no value. Empty fields are kept.
std::vector<std::string> SplitConfigReply(std::string_view reply);

// Every setting the reply reports, field by field and within a field in key order; a
// field counts for each key it contains anywhere. Left out: fields of no key, a ZWGD
// bit count that is no Wiegand type, ZWGD fields shorter than six characters and ZDIR
// fields shorter than five. A key reported twice appears twice; the later one wins.
std::vector<ReplySetting> ParseConfigReply(std::string_view reply);

} // namespace vantrel
