#pragma once
// The settings a technician hands the command line in a file: either a JSON object of
// settings (what `read --json` prints, any member left out) or a CFG file saved by the
// window.
//
// A file is a CFG file only when it holds the CFG file's own members "q7_emulation",
// "formats" and "arguments" and none of the members that only a settings object has
// ("wiegand", "byte_order", "version"). There a missing "no_card" means an empty text and
// a text without a byte-order mark is in the code page, as the window saves it. Anything
// else is a settings object: UTF-8, every member one of its own, and a member left out
// keeps the reader's value.
//
// What a reader reported, printed as JSON, reads back to the same settings: a Wiegand bit
// count the tool does not offer, a byte order with cleared positions, text bytes the code
// page leaves undefined. Values that no command may carry (CR, LF, TAB, NUL) are read as
// they are; writing refuses them.

#include "core/reader_settings.h"

#include <string>
#include <string_view>
#include <variant>

namespace vantrel {

struct SettingsFileError
{
    std::string message; // English, without the file's name
};

std::variant<SettingsPatch, SettingsFileError> ReadSettingsFile(std::string_view fileBytes);

} // namespace vantrel
