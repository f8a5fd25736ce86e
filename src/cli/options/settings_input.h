#pragma once
// Settings given on the command line: a settings file (--settings FILE, "-" for standard
// input) read once, at start, for write, station and audit alike, and the check that no
// value given carries a byte no reader command may carry.

#include "core/reader_settings.h"

#include <QString>

#include <optional>
#include <variant>

namespace vantrel::cli {

// The settings the file gives, or the message (naming the file) that refuses it: a file
// that cannot be read, one larger than a settings file can be, one that is not UTF-8 JSON
// or a CFG file, a member no reader has, a value holding a control character.
std::variant<SettingsPatch, QString> readSettingsInput(const QString& fileName);

// The refusal of a value holding CR, LF, TAB or NUL, or nothing. `origin` starts the
// message ("FILE: ", "--no-card: the text"); `namedBySetting` adds the setting and its
// member in the file ("format Mifare (\"formats\" entry 2)").
std::optional<QString> controlByteRefusal(const SettingsPatch& patch, const QString& origin,
                                          bool namedBySetting);

} // namespace vantrel::cli
