#pragma once
// Secrets kept in files (a private key, its passphrase) are used, as ssh uses a key, only
// while no one but their owner may read them.

#include <optional>
#include <string>

namespace vantrel {

// The file's permission bits (0644 and the like) when its group or others may read or
// write it; nothing when it is its owner's alone, or cannot be looked at (the read that
// follows says why), or on a system without such bits.
std::optional<unsigned> modeOpenToOthers(const std::string& path);

} // namespace vantrel
