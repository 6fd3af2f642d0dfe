#pragma once

// The finish of a temporary report, the same on every system, over the
// system's own steps. `Steps` gives:
//   Held                  a scope that holds back what would remove the file
//                         (signals, console events) between arming and disarming
//   SetSize(file, size)   the file's length exactly `size`
//   Sync(file)            the file's data to the disk, before it closes
//   Close(file)           the handle closed
//   Move(file)            the file onto the report path: kPlaced, kNotWritten
//                         (no room) or kCannotPlace (refused)
//   Remove(file)          the file gone
//   Disarm()              no removal on signal any more
//   Placed(file)          what follows a move (the folder's own sync)

#include <cstdint>

#include "platform/common/TemporaryFile.h"

namespace platform::detail {

template <typename Steps>
CommitResult FinishTemporaryFileWith(TemporaryFile& file, std::uint64_t size,
                                     bool complete) noexcept {
    if (file.handle == kNoHandle) {
        return CommitResult::kNotWritten;
    }
    bool written = complete && Steps::SetSize(file, size) && Steps::Sync(file);
    written = Steps::Close(file) && written;
    file.handle = kNoHandle;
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
