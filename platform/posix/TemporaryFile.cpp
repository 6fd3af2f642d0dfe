#include "platform/common/TemporaryFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/common/FinishTemporaryFile.h"
#include "platform/posix/RemoveOnSignal.h"
#include "platform/posix/SystemPath.h"

namespace platform::detail {

namespace {

// ".NAME.XXXXXX.tmp": hidden from listings and from collectors that take
// "*.csv", recognisable, unique by its random part.
constexpr std::string_view kPrefix = ".";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kAddedBytes = kPrefix.size() + 1 + kRandomChars + kSuffix.size();
constexpr std::size_t kMostNameBytes = NAME_MAX;
// As mkstemp: a name already taken is tried again with other random letters.
constexpr int kAttempts = 100;

std::string RandomChars() {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomChars] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): still distinct between attempts and runs.
        static std::uint64_t counter = 0;
        std::uint64_t mix = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^
                            static_cast<std::uint64_t>(std::time(nullptr)) ^ ++counter << 40;
        for (unsigned char& byte : bytes) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string chars;
    for (const unsigned char byte : bytes) {
        chars.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
    }
    return chars;
}

// The report's name, cut (at a character's start) so that the temporary name
// fits the system's limits where the report's own name does.
std::string_view FittingName(std::string_view folder, std::string_view name) {
    const std::size_t pathRoom = PATH_MAX - 1 - kAddedBytes;
    std::size_t room = kMostNameBytes - kAddedBytes;
    if (folder.size() < pathRoom && pathRoom - folder.size() < room) {
        room = pathRoom - folder.size();
    }
    if (name.size() <= room) {
        return name;
    }
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut);
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int Descriptor(const TemporaryFile& file) {
    return static_cast<int>(file.handle);
}

int SyncRetrying(int descriptor) {
    int result = 0;
    do {
        result = fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The folder's entry of the renamed file. As SQLite does, a folder that
// cannot be opened or synced is no failure: the report is complete under its
// name, and the old one is gone already.
void SyncFolder(const std::string& folder) {
    const int descriptor =
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        SyncRetrying(descriptor);
        close(descriptor);
    }
}

struct FinishSteps {
    using Held = posix::InterruptsHeld;

    static bool SetSize(const TemporaryFile& file, std::uint64_t size) noexcept {
        int result = 0;
        do {
            result = ftruncate(Descriptor(file), static_cast<off_t>(size));
        } while (result != 0 && errno == EINTR);
        return result == 0;
    }
    static bool Sync(const TemporaryFile& file) noexcept {
        return SyncRetrying(Descriptor(file)) == 0;
    }
    static bool Close(const TemporaryFile& file) noexcept { return close(Descriptor(file)) == 0; }

    // rename replaces a link, FIFO or file at the path; it never follows one.
    static CommitResult Move(const TemporaryFile& file) noexcept {
        if (rename(file.path.c_str(), file.target.c_str()) == 0) {
            return CommitResult::kPlaced;
        }
        const int error = errno;
        return error == ENOSPC || error == EDQUOT || error == EIO ? CommitResult::kNotWritten
                                                                  : CommitResult::kCannotPlace;
    }

    static void Remove(const TemporaryFile& file) noexcept { unlink(file.path.c_str()); }
    static void Disarm() noexcept { posix::DisarmRemovalOnSignal(); }
    static void Placed(const TemporaryFile& file) noexcept { SyncFolder(file.folder); }
};

#if defined(__linux__)

#if !defined(TMPFS_MAGIC)
constexpr long TMPFS_MAGIC = 0x01021994;
#endif
#if !defined(RAMFS_MAGIC)
constexpr long RAMFS_MAGIC = 0x858458f6;
#endif

// The logical block size of the device that holds `status`'s file (a
// partition's comes from its disk), or 0. It throws nothing: the file it is
// asked for exists already.
std::size_t LogicalBlockSize(const struct stat& status) noexcept {
    try {
        const std::string device = "/sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" +
                                   std::to_string(minor(status.st_dev));
        for (const char* queue : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
            std::size_t size = 0;
            if (std::ifstream(device + queue) >> size) {
                return size;
            }
        }
    } catch (...) {
        // No memory for the look-up: written buffered.
    }
    return 0;
}

// The alignment direct writes to the file need, with O_DIRECT set on it; 0
// where the file system writes through the page cache only.
std::size_t StartDirectWriting(int descriptor, const struct stat& status) noexcept {
    std::size_t alignment = 0;
#if defined(STATX_DIOALIGN)
    struct statx dio {};
    if (statx(descriptor, "", AT_EMPTY_PATH, STATX_DIOALIGN, &dio) == 0 &&
        (dio.stx_mask & STATX_DIOALIGN) != 0) {
        // The kernel tells; 0 means no direct I/O on this file system.
        if (dio.stx_dio_offset_align == 0) {
            return 0;
        }
        alignment = std::max<std::size_t>(dio.stx_dio_offset_align, dio.stx_dio_mem_align);
    } else
#endif
    {
        // An older kernel, or a file system that does not say (tmpfs and
        // ramfs keep their files in the page cache: nothing to go past).
        struct statfs system {};
        if (fstatfs(descriptor, &system) != 0 || system.f_type == TMPFS_MAGIC ||
            system.f_type == RAMFS_MAGIC) {
            return 0;
        }
        alignment = LogicalBlockSize(status);
    }
    if (!UsableDirectAlignment(alignment)) {
        return 0;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags == -1 || fcntl(descriptor, F_SETFL, flags | O_DIRECT) != 0) {
        return 0;
    }
    return alignment;
}

// A file system that took O_DIRECT yet refuses its writes: from now on the
// file is written through the page cache.
bool StopDirectWriting(TemporaryFile& file) noexcept {
    const int flags = fcntl(Descriptor(file), F_GETFL);
    if (flags == -1 || fcntl(Descriptor(file), F_SETFL, flags & ~O_DIRECT) != 0) {
        return false;
    }
    file.directAlignment = 0;
    return true;
}

// The disk's writeback of what was just written starts now, without waiting
// for it, so the final sync finds little left to write.
void StartWriteback(const TemporaryFile& file, std::uint64_t offset, std::size_t size) noexcept {
    sync_file_range(Descriptor(file), static_cast<off64_t>(offset), static_cast<off64_t>(size),
                    SYNC_FILE_RANGE_WRITE);
}

#else

std::size_t StartDirectWriting(int, const struct stat&) noexcept {
    return 0;
}
bool StopDirectWriting(TemporaryFile&) noexcept {
    return false;
}
void StartWriteback(const TemporaryFile&, std::uint64_t, std::size_t) noexcept {}

#endif

}  // namespace

bool CreateTemporaryFile(std::u16string_view reportPath, WritePath how, TemporaryFile& file) {
    TemporaryFile made;
    if (!posix::ToSystemPath(reportPath, made.target) || IsDirectory(made.target)) {
        return false;
    }
    const std::size_t slash = made.target.rfind('/');
    made.folder = slash == std::string::npos ? "" : made.target.substr(0, slash + 1);
    const std::string_view name = std::string_view(made.target).substr(made.folder.size());
    if (name.empty()) {
        return false;
    }
    const std::string stem =
        made.folder + std::string(kPrefix) + std::string(FittingName(made.folder, name));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        made.path = stem + "." + RandomChars() + std::string(kSuffix);
        posix::InterruptsHeld held;
        // O_EXCL: a new file or nothing; a link, FIFO or file there is never opened.
        const int descriptor =
            open(made.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        struct stat status {};
        if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
            !posix::ArmRemovalOnSignal(made.path.c_str())) {
            close(descriptor);
            unlink(made.path.c_str());
            posix::DisarmRemovalOnSignal();
            return false;
        }
        made.handle = descriptor;
        made.directAlignment =
            how == WritePath::kDirectWherePossible ? StartDirectWriting(descriptor, status) : 0;
        file = std::move(made);
        return true;
    }
    return false;
}

bool WriteTemporaryFile(TemporaryFile& file, std::uint64_t offset, const void* bytes,
                        std::size_t size) noexcept {
    const auto* next = static_cast<const unsigned char*>(bytes);
    std::size_t left = size;
    std::uint64_t at = offset;
    while (left != 0) {
        const ssize_t done = pwrite(Descriptor(file), next, left, static_cast<off_t>(at));
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Only the first refusal of a direct write: the same bytes again,
            // through the page cache.
            if (errno == EINVAL && file.directAlignment != 0 && left == size &&
                StopDirectWriting(file)) {
                continue;
            }
            return false;
        }
        if (done == 0) {
            return false;
        }
        next += done;
        left -= static_cast<std::size_t>(done);
        at += static_cast<std::uint64_t>(done);
    }
    if (file.directAlignment == 0) {
        StartWriteback(file, offset, size);
    }
    return true;
}

CommitResult FinishTemporaryFile(TemporaryFile& file, std::uint64_t size, bool complete) noexcept {
    return FinishTemporaryFileWith<FinishSteps>(file, size, complete);
}

}  // namespace platform::detail
