#pragma once
// --format FAMILY=TEXT and --args FAMILY=LIST: a format string or an argument list for one
// card family, given on the command line; the other families keep the reader's.

#include "core/reader_settings.h"

#include <QString>

#include <optional>

namespace vantrel::cli {

enum class FamilyValue { Format, Arguments };

// FAMILY=TEXT given to `option` ("--format") into its family's member of `patch`; the
// usage error that refuses it, if any: no "=", a family that is none, a text the code page
// cannot hold, one too long for a command, one holding a byte no command may carry.
std::optional<QString> readFamilyValue(const QString& given, const QString& option,
                                       FamilyValue which, SettingsPatch& patch);

} // namespace vantrel::cli
