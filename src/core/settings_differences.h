#pragma once
// Settings compared member by member, keyed by the command key: the values on either
// side as text and, for a format string or an argument list, the card line each
// would make the reader send for the test bytes.

#include "core/reader_settings.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vantrel {

struct SettingDifference // NOLINT(bugprone-exception-escape): its JSON members may throw as they
                         // move
{
    std::string key;    // "ZFMM"
    std::string held;   // as the reader holds it, shown as text (UTF-8)
    std::string wanted; // as the file or the options give it
    // For a format or an argument list: the card line either gives (UTF-8, escapes shown).
    std::string heldCardLine;
    std::string wantedCardLine;
    bool hasCardLines = false;
    int family = -1; // the card family of a format or argument list
    // The wanted value is a site door's own, over its group's.
    bool doorsOwn = false;
    // The same values for JSON: texts as 'read --json' gives them, the card lines as the
    // bytes they are (UTF-8).
    nlohmann::ordered_json heldJson;
    nlohmann::ordered_json wantedJson;
    std::string heldCardLineRaw;
    std::string wantedCardLineRaw;

    bool operator==(const SettingDifference&) const = default;
};

// Every setting, the version aside, that differs between what a reader holds and what is
// wanted, in the order of writing. `testData` is the test-data field's text.
std::vector<SettingDifference> settingDifferences(const ReaderSettings& held,
                                                  const ReaderSettings& wanted,
                                                  const std::string& testData);

// A byte string of the reader's code page as text in double quotes, with control bytes
// shown as \r, \n, \t or \xHH and a backslash or quote escaped (UTF-8).
std::string quotedText(std::string_view ansi);

} // namespace vantrel
