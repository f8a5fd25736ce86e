#pragma once
// What a command says of one reader: whether it succeeded, its line for people, and what
// it learned beyond that line: the firmware version
// before and after, the digest of the settings it holds at the end, the settings that
// differ, where a firmware upload stood, how long it all took. Members stay empty where
// the command does not know them.

#include "core/reader_settings.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::cli {

struct PortFacts
{
    std::optional<std::string> versionBefore; // UTF-8
    std::optional<std::string> versionAfter;  // UTF-8
    std::optional<std::string> settingsSha256;
    // One object per differing setting: "key", "setting", "held", "wanted", and for a
    // format or argument list the card lines either would give ("held_card_line", ...).
    std::optional<nlohmann::ordered_json> differences;
    // The firmware block the upload stood at (from 1) and the blocks the boot-loader
    // acknowledges.
    std::optional<int> block;
    std::optional<int> blocks;
    // A whole settings object (read --json's), for commands that print the settings.
    std::optional<nlohmann::ordered_json> settings;
    // A dry run's judgement of a door it could read: whether apply would change it.
    std::optional<bool> wouldChange;
    std::int64_t durationMs = -1;
};

struct PortResult
{
    PortResult() = default;
    PortResult(bool ok_, QString text_, PortFacts facts_ = {})
        : ok(ok_), text(std::move(text_)), facts(std::move(facts_))
    {
    }

    bool ok = false;
    QString text; // what happened, without the port's name
    PortFacts facts;
};

// SHA-256, in lower-case hexadecimal, of the settings as 'read --json' prints them
// without "version": equal digests, equal settings, whatever the firmware.
std::string settingsDigest(const ReaderSettings& settings);

// The reader's version text, UTF-8.
std::string versionText(const ReaderSettings& settings);

} // namespace vantrel::cli
