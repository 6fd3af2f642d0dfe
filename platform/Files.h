#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/common/TemporaryFile.h"

namespace platform {

// The separator of the program's own path logic: the backslash on Windows,
// the slash on POSIX.
#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
// Only Windows knows drive-relative paths such as C:r.csv.
inline constexpr bool kDriveRelativePaths = true;
#else
inline constexpr char16_t kPathSeparator = u'/';
inline constexpr bool kDriveRelativePaths = false;
#endif

// PathFileExistsW: true for an existing file or directory.
bool PathExists(std::u16string_view path);

// CreateDirectoryW with default security: creates one directory.
bool MakeDirectory(std::u16string_view path);

// A report file written whole or not at all. Open makes a new temporary file
// in the path's folder (never opening what is at the path: a link, a FIFO, the
// old report); writes are gathered in aligned buffers that go to the file in
// large chunks, past the page cache where the file system allows it, each
// written by a thread of its own while the next one fills, so the disk works
// while the program does; Commit writes the rest, syncs the file and moves it
// onto the path. Until
// then, and on every failure, the path keeps what it held; the temporary file
// is removed by a failure, by Discard, when the object goes, and when an
// interrupting signal (a console control event on Windows) ends the process.
class OutputFile {
  public:
    // The bytes gathered before they go to the file: a multiple of every
    // direct alignment, large enough that few calls reach the system.
    static constexpr std::size_t kChunkBytes = 4 * 1024 * 1024;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // False when no report can be placed at `path` (its folder is missing or
    // takes no new file, the path names a directory); nothing is made then.
    bool Open(std::u16string_view path, WritePath how = WritePath::kDirectWherePossible);
    bool IsOpen() const { return temporary_.handle != detail::kNoHandle; }
    // Whether the bytes go past the page cache.
    bool IsDirect() const { return temporary_.directAlignment != 0; }
    void Write(const void* bytes, std::size_t size) {
        // A report is millions of short values: those that fit are copied
        // here, inline.
        if (size <= capacity_ - used_) {
            if (size != 0) {  // memcpy may not be given a null pointer
                std::memcpy(buffer_ + used_, bytes, size);
                used_ += size;
            }
            return;
        }
        WriteBeyondBuffer(static_cast<const unsigned char*>(bytes), size);
    }
    CommitResult Commit();
    void Discard();

  private:
    struct AlignedDelete {
        void operator()(unsigned char* buffer) const;
    };

    void WriteBeyondBuffer(const unsigned char* bytes, std::size_t size);
    // The full buffer goes to the file, written by a thread while the other
    // one fills.
    void HandOver();
    // Waits for the chunk being written; a failed write fails the file.
    void AwaitWriter();
    void Fail();

    detail::TemporaryFile temporary_;
    std::unique_ptr<unsigned char[], AlignedDelete> buffers_[2];
    unsigned char* buffer_ = nullptr;  // the one being filled
    std::thread writer_;
    bool writerFailed_ = false;
    // 0 while closed or failed, so that every write takes the slow path.
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    // Bytes handed to the file, a multiple of the chunk.
    std::uint64_t written_ = 0;
    bool failed_ = false;
};

}  // namespace platform
