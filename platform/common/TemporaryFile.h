#pragma once

// The seam between the report file and the system: a new temporary file
// beside the report, positioned writes into it, then its move onto the report
// path or its removal. Each system implements these functions (the finish
// over FinishTemporaryFile.h); the core's tests replace them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// How a report's file ended.
enum class CommitResult {
    kPlaced,       // complete and synced, under its own name
    kNotWritten,   // a write, the trim or the sync failed; the path keeps what it held
    kCannotPlace,  // the move onto the path was refused; the path keeps what it held
};

// How a report's bytes travel to the disk.
enum class WritePath {
    // Past the page cache where the file system takes it, else as kBuffered.
    kDirectWherePossible,
    // Through the page cache, its writeback started as the file grows.
    kBuffered,
};

namespace detail {

// Paths as the system takes them: UTF-8 on POSIX, UTF-16 on Windows.
#if defined(_WIN32)
using SystemPath = std::wstring;
#else
using SystemPath = std::string;
#endif

// A descriptor on POSIX, a HANDLE on Windows; -1 is none on both.
inline constexpr std::intptr_t kNoHandle = -1;

// The largest alignment a direct file may ask for; larger ones are written
// through the page cache.
inline constexpr std::size_t kMostDirectAlignment = 64 * 1024;

constexpr bool UsableDirectAlignment(std::size_t alignment) {
    return alignment != 0 && alignment <= kMostDirectAlignment &&
           (alignment & (alignment - 1)) == 0;
}

// Everything a finish needs is made with the file, so that finishing it, on
// any path and out of memory too, allocates nothing.
struct TemporaryFile {
    std::intptr_t handle = kNoHandle;
    // A direct file: every write's offset, length and buffer address are
    // multiples of this (a power of two). 0: the file is written buffered.
    std::size_t directAlignment = 0;
    SystemPath path;    // the temporary file
    SystemPath target;  // the report path
    SystemPath folder;  // the folder of both, empty for the current one
};

// Makes a new, hidden file in the folder of `reportPath` and opens it for
// writing, direct where `how` asks and the file system takes it; false, with
// nothing made, when no report can be placed there. From now until the file
// is finished, an interrupting signal removes it.
bool CreateTemporaryFile(std::u16string_view reportPath, WritePath how, TemporaryFile& file);

// Writes all `size` bytes at `offset`, or false. A direct file's write must
// be aligned as it says; a file system that still refuses it turns the file
// into a buffered one (directAlignment 0) and the write is made that way.
bool WriteTemporaryFile(TemporaryFile& file, std::uint64_t offset, const void* bytes,
                        std::size_t size) noexcept;

// Closes the file. With `complete`, sets its length to `size` (a direct file's
// last block was written whole), syncs it and moves it onto the report path;
// without, or when any step fails, removes it. Leaves `file` without a handle.
CommitResult FinishTemporaryFile(TemporaryFile& file, std::uint64_t size, bool complete) noexcept;

}  // namespace detail
}  // namespace platform
