// CFG files of any age and origin, in any encoding: any bytes. Whatever is accepted,
// saved again and read back, must give the same settings, and the saved file must be
// accepted.
#include "core/cfg_file.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Taking the size from the fuzzer keeps NUL bytes inside the input.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto first = vantrel::decodeCfg(bytes);
    const auto* settings = std::get_if<vantrel::CfgSettings>(&first);
    // A refusal is a valid outcome; only its error is then checked.
    if (!settings) {
        const auto& error = std::get<vantrel::CfgError>(first);
        using Kind = vantrel::CfgError::Kind;
        // These kinds concern one member and must name it; for other kinds the name may be empty.
        const bool namesMember = error.kind == Kind::MissingMember ||
                                 error.kind == Kind::NotWholeNumber ||
                                 error.kind == Kind::NotFiveTexts || error.kind == Kind::NotText;
        FUZZ_CHECK(!namesMember || !error.member.empty(),
                   "refusal of a member that does not name it");
        return 0;
    }
    const std::string saved = vantrel::encodeCfg(*settings);
    // The size test comes first because size() - 2 would wrap around on a shorter string.
    FUZZ_CHECK(saved.size() >= 2 && saved.compare(saved.size() - 2, 2, "\r\n") == 0,
               "saved line not ended by CR LF");
    const auto second = vantrel::decodeCfg(saved);
    const auto* again = std::get_if<vantrel::CfgSettings>(&second);
    // Aborts on a null pointer before the comparisons below dereference it.
    FUZZ_CHECK(again, "saved file refused");
    FUZZ_CHECK(again->compatibilityMode == settings->compatibilityMode,
               "compatibility mode changed");
    FUZZ_CHECK(again->formats == settings->formats, "formats changed");
    FUZZ_CHECK(again->arguments == settings->arguments, "argument lists changed");
    FUZZ_CHECK(again->noCard == settings->noCard, "no-card text changed");
    // Saving must settle after one round: text that decodes to equal settings but is written
    // differently the second time fails here.
    FUZZ_CHECK(vantrel::encodeCfg(*again) == saved, "second save differs from the first");
    return 0;
}
