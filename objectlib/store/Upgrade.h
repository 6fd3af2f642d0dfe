#pragma once

#include <filesystem>
#include <string>

namespace kelo {

enum class UpgradeOutcome {
    kUpgraded,
    kAlreadyCurrent,
};

// Turns a datastore of an older version into the current one in a single
// write transaction: every visit is kept, with its order among visits of the
// same time, or nothing changes. Readers go on reading the old version until
// the commit. `error` says why on failure.
bool UpgradeDatastore(const std::filesystem::path& path, UpgradeOutcome& outcome,
                      std::string& error);

}  // namespace kelo
