#pragma once

// The finish of a temporary report, the same on every system, over the
// system's own steps. `Steps` gives:
//   Held                  a scope that holds back what would remove the file
//                         (signals, console events) between arming and disarming
//   Sync(stream)          the file's data to the disk, before the stream closes
//   Move(file)            the file onto the report path: kPlaced, kNotWritten
//                         (no room) or kCannotPlace (refused)
//   Remove(file)          the file gone
//   Disarm()              no removal on signal any more
//   Placed(file)          what follows a move (the folder's own sync)

#include <cstdio>

#include "platform/common/TemporaryFile.h"

namespace platform::detail {

template <typename Steps>
CommitResult FinishTemporaryFileWith(TemporaryFile& file, bool complete) noexcept {
    std::FILE* const stream = file.stream;
    file.stream = nullptr;
    if (stream == nullptr) {
        return CommitResult::kNotWritten;
    }
    bool written = complete && std::fflush(stream) == 0 && Steps::Sync(stream);
    written = std::fclose(stream) == 0 && written;
    const typename Steps::Held held;
    if (!written) {
        Steps::Remove(file);
        Steps::Disarm();
        return CommitResult::kNotWritten;
    }
    const CommitResult moved = Steps::Move(file);
    if (moved != CommitResult::kPlaced) {
        Steps::Remove(file);
        Steps::Disarm();
        return moved;
    }
    Steps::Disarm();
    Steps::Placed(file);
    return CommitResult::kPlaced;
}

}  // namespace platform::detail
