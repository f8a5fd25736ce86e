#pragma once
// The reader's answer to "ZGET\r": TAB-separated fields, each beginning with its key,
// the whole ended by a CR. Parsed into the settings it reports, in the order they are
// to be applied to the window.

#include <array>
#include <optional>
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
    int wiegandBits = -1;       // ZWGD: the bit count, its fifth and sixth characters
    bool compatibility = false; // ZDIR: on unless its fifth character is "0"
};

// The reply up to its first CR, cut at every TAB. The CR, and whatever came with it,
// frames the reply and belongs to no value. Empty fields are kept.
std::vector<std::string> SplitConfigReply(std::string_view reply);

// Every setting the reply reports, field by field. A field counts only for the key it
// begins with (after any CR, LF or NUL left over from the line before), so that a text of
// the technician's own that holds a key name is never read as a setting. Left out:
// fields of no key, a ZWGD field whose fifth and sixth characters are not two decimal
// digits, and ZDIR fields shorter than five characters. A bit count that names no type
// the tool offers is reported as it is. A key
// reported twice appears twice; the later one wins.
std::vector<ReplySetting> ParseConfigReply(std::string_view reply);

// The reader's answer among what arrived after "ZGET\r": the first line, ended by a CR,
// that carries at least one setting key. Card lines the reader sends on its own (cards
// shown to it meanwhile) carry none and are passed over. Nothing while no such line is
// complete.
std::optional<std::string_view> FindConfigReply(std::string_view received);

} // namespace vantrel
