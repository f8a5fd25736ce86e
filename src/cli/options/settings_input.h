#pragma once
// --settings FILE for the commands that take whole settings files (station, audit): the
// file read once, at start, into the members it gives.

#include "core/reader_settings.h"

#include <QString>

#include <variant>

namespace vantrel::cli {

// The settings the file gives, or the message (naming the file) that refuses it.
std::variant<SettingsPatch, QString> readSettingsOption(const QString& fileName);

} // namespace vantrel::cli
