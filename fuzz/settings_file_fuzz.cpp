// Settings files for `write --settings`, of any origin: any bytes. Whatever the reader of
// settings files takes is applied over a reader's settings; the write that follows never
// sends a byte that ends or splits a command before its own CR, and the JSON printed for
// the result (what `read --json` would print) reads back to the same settings.
#include "core/config_commands.h"
#include "core/reader_settings.h"
#include "core/settings_file.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = vantrel::ReadSettingsFile(bytes);
    const auto* patch = std::get_if<vantrel::SettingsPatch>(&read);
    if (!patch) {
        const auto& error = std::get<vantrel::SettingsFileError>(read);
        using Kind = vantrel::SettingsFileError::Kind;
        const bool wholeFile = error.kind == Kind::TooLarge || error.kind == Kind::NotJsonObject ||
                               error.kind == Kind::NotJson || error.kind == Kind::NotUtf8;
        // JSON allows a member named "" (`{"": 1}`): an unknown member may be that one.
        const bool emptyNameInFile =
            error.kind == Kind::UnknownMember && bytes.find("\"\"") != std::string_view::npos;
        FUZZ_CHECK(wholeFile || !error.member.empty() || emptyNameInFile,
                   "refusal of a member that does not name it");
        return 0;
    }

    vantrel::ReaderSettings held;
    held.version = "VR-7 2.1";
    const vantrel::ReaderSettings settings = patch->appliedTo(held);

    if (!vantrel::FindWriteProblem(settings)) {
        constexpr std::string_view kCommandBreakers("\r\n\t\0", 4);
        for (const auto& command : vantrel::SettingCommands(settings)) {
            FUZZ_CHECK(!command.bytes.empty() && command.bytes.back() == '\r',
                       "set command not ended by CR");
            FUZZ_CHECK(command.bytes.find_first_of(kCommandBreakers) == command.bytes.size() - 1,
                       "set command holds CR, LF, TAB or NUL before its end");
        }
    }

    const std::string printed = vantrel::ToJson(settings).dump();
    const auto again = vantrel::ReadSettingsFile(printed);
    const auto* back = std::get_if<vantrel::SettingsPatch>(&again);
    FUZZ_CHECK(back, "the JSON printed for the settings is refused");
    // The version is the reader's own and never read from a file.
    FUZZ_CHECK(back->appliedTo(held) == settings,
               "the JSON printed for the settings reads back otherwise");
    return 0;
}
