#pragma once
// How the command line words a refused ROM file, for flash and station alike.

#include "core/rom_file.h"

#include <QString>

namespace vantrel::cli {

// "not a ROM file: shorter than its 4-byte length", or empty for RomProblem::None.
QString romRefusalText(RomProblem problem);

} // namespace vantrel::cli
