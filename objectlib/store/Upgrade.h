#pragma once

#include <filesystem>
#include <string>

namespace kelo {

enum class UpgradeOutcome {
    kUpgraded,
    // Upgraded, but the file could not be compacted afterwards: `error` says
    // why. The datastore is of the current version and whole; only the older
    // version's space is not given back yet (CompactDatastore does it).
    kUpgradedNotCompacted,
    kAlreadyCurrent,
};

// Turns a datastore of an older version into the current one in a single
// write transaction: every visit is kept, with its order among visits of the
// same time, or nothing changes. Readers go on reading the old version until
// the commit. The file is then compacted, so it is no larger than a new
// datastore of the same visits. `error` says why on failure.
bool UpgradeDatastore(const std::filesystem::path& path, UpgradeOutcome& outcome,
                      std::string& error);

// Gives the free pages of a datastore (of any version this code reads) back
// to the file system, rewriting it whole: it needs free room about twice the
// file's size. A failure changes nothing; `error` says why.
bool CompactDatastore(const std::filesystem::path& path, std::string& error);

}  // namespace kelo
