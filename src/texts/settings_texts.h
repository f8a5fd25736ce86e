#pragma once
// The English words for settings and the conversation that reads and writes them: a
// setting's name, why settings cannot be written, a settings file refused, a command
// unanswered.

#include "core/config_commands.h"
#include "core/settings_differences.h"
#include "core/settings_file.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::texts {

// A setting's name for people, by its command key: "ZFMM" is "format Mifare".
std::string settingName(std::string_view key);
// Where a settings object keeps a text setting: "ZFMM" is "\"formats\" entry 2".
std::string settingMember(std::string_view key);
// "ZFMM (format Mifare)".
QString keyAndName(std::string_view key);
// "verify: the reader holds other values for ZNOC (no-card text), ...".
QString heldOtherValues(const std::vector<std::string>& keys);

// Why settings cannot be written: "ZNOC: no-card text is 260 bytes long; ...".
QString writeProblem(const WriteProblem& problem);
// A given value that holds a control character, which no reader command may carry:
// "format Mifare (\"formats\" entry 2) holds a control character (CR) ...", the setting
// named as a settings file names it when `namedBySetting`.
QString controlCharacterGiven(std::string_view key, char c, bool namedBySetting);
// A settings file that was refused, without the file's name.
QString settingsFileError(const SettingsFileError& error);

// How a card line shows what a reader holds beside what it should hold.
enum class CardLineForm {
    HereOnFile, // audit: "    Mifare card line: M:1A2B3C4D here, 1A2B3C4D on file"
    Arrow,      // apply: "    Mifare card line: M:1A2B3C4D -> 1A2B3C4D"
};
// The card lines of a group of differences, one per card family, also when its format
// and its arguments both differ.
QStringList cardLines(const std::vector<SettingDifference>& differences, CardLineForm form);
// " (this door's own)" after a difference whose wanted value is a site door's own, over its
// group's (`doorsOwn`); nothing after any other.
QString doorsOwnMark(bool doorsOwn);

// "no reply within 5000 ms", from the command's own time-out.
QString noReplyWithin(std::chrono::milliseconds timeout);
// "ZGET: no reply within 5000 ms": the reading went unanswered.
QString readNotAnswered();
// "ZNOC: no acknowledgement within 1000 ms".
QString notAcknowledged(std::string_view key, std::chrono::milliseconds timeout);

} // namespace vantrel::texts
