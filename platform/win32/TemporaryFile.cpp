#include "platform/common/TemporaryFile.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/common/FinishTemporaryFile.h"
#include "platform/win32/RemoveOnSignal.h"
#include "platform/win32/Wide.h"

#include <bcrypt.h>

namespace platform::detail {

namespace {

// "NAME.XXXXXX.tmp" with the hidden attribute: unseen by collectors that
// take "*.csv", recognisable, unique by its random part.
constexpr std::wstring_view kSuffix = L".tmp";
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kAddedUnits = 1 + kRandomChars + kSuffix.size();
// A name of at most 255 units, a path of at most MAX_PATH - 1 (the program
// passes no \\?\ paths).
constexpr std::size_t kMostNameUnits = 255;
constexpr std::size_t kMostPathUnits = MAX_PATH - 1;
constexpr int kAttempts = 100;

std::wstring RandomChars() {
    static constexpr wchar_t kAlphabet[] =
        L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomChars] = {};
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        static std::uint64_t counter = 0;
        std::uint64_t mix =
            GetTickCount64() ^ static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^ ++counter;
        for (unsigned char& byte : bytes) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::wstring chars;
    for (const unsigned char byte : bytes) {
        chars.push_back(kAlphabet[byte % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);
    }
    return chars;
}

// The report's name, cut (never inside a surrogate pair) so that the
// temporary name fits the limits where the report's own name does.
std::wstring_view FittingName(std::wstring_view folder, std::wstring_view name) {
    std::size_t room = kMostNameUnits - kAddedUnits;
    const std::size_t pathRoom = kMostPathUnits - kAddedUnits;
    if (folder.size() < pathRoom && pathRoom - folder.size() < room) {
        room = pathRoom - folder.size();
    }
    if (name.size() <= room) {
        return name;
    }
    std::size_t cut = room;
    if (cut > 0 && name[cut] >= 0xDC00 && name[cut] <= 0xDFFF) {
        --cut;
    }
    return name.substr(0, cut);
}

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE Handle(const TemporaryFile& file) {
    return reinterpret_cast<HANDLE>(file.handle);
}

// The sector size unbuffered writes must keep to (offsets, lengths and buffer
// addresses), or 0 when the volume does not tell. Where the file's storage
// information is not offered (Wine), the volume's bytes per sector.
std::size_t SectorSize(HANDLE handle, const std::wstring& path) {
    std::size_t sector = 0;
    FILE_STORAGE_INFO storage{};
    if (GetFileInformationByHandleEx(handle, FileStorageInfo, &storage, sizeof storage) != 0) {
        sector =
            std::max(storage.LogicalBytesPerSector, storage.PhysicalBytesPerSectorForPerformance);
    } else {
        wchar_t volume[MAX_PATH + 1] = {};
        DWORD sectorsPerCluster = 0;
        DWORD bytesPerSector = 0;
        DWORD freeClusters = 0;
        DWORD clusters = 0;
        if (GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1) != 0 &&
            GetDiskFreeSpaceW(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                              &clusters) != 0) {
            sector = bytesPerSector;
        }
    }
    return UsableDirectAlignment(sector) ? sector : 0;
}

// Opened without FILE_APPEND_DATA, which an unbuffered handle refuses to
// write with; DELETE and the sharing of deletion let the control handler
// remove the file.
HANDLE CreateNewFile(const std::wstring& path, bool direct) {
    const DWORD access = FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | DELETE | SYNCHRONIZE;
    const DWORD flags =
        FILE_ATTRIBUTE_HIDDEN | (direct ? FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH : 0);
    return CreateFileW(path.c_str(), access, FILE_SHARE_DELETE, nullptr, CREATE_NEW, flags,
                       nullptr);
}

struct FinishSteps {
    using Held = win32::InterruptsHeld;

    // An unbuffered file's last sector was written whole: its end comes back
    // to the report's last byte.
    static bool SetSize(const TemporaryFile& file, std::uint64_t size) noexcept {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        return SetFileInformationByHandle(Handle(file), FileEndOfFileInfo, &end, sizeof end) != 0;
    }
    static bool Sync(const TemporaryFile& file) noexcept {
        return FlushFileBuffers(Handle(file)) != 0;
    }
    static bool Close(const TemporaryFile& file) noexcept { return CloseHandle(Handle(file)) != 0; }

    static CommitResult Move(const TemporaryFile& file) noexcept {
        // Complete now: the report shows like any other file once in its place.
        SetFileAttributesW(file.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A link or other reparse point at the report path is replaced, not followed.
        if (MoveFileExW(file.path.c_str(), file.target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return CommitResult::kPlaced;
        }
        const DWORD error = GetLastError();
        return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL
                   ? CommitResult::kNotWritten
                   : CommitResult::kCannotPlace;
    }

    static void Remove(const TemporaryFile& file) noexcept { DeleteFileW(file.path.c_str()); }
    static void Disarm() noexcept { win32::DisarmRemovalOnSignal(); }
    // MOVEFILE_WRITE_THROUGH has made the move durable already.
    static void Placed(const TemporaryFile&) noexcept {}
};

}  // namespace

bool CreateTemporaryFile(std::u16string_view reportPath, WritePath how, TemporaryFile& file) {
    TemporaryFile made;
    const std::optional<std::wstring> target = win32::ToCallText(reportPath);
    if (!target || target->empty() || IsDirectory(*target)) {
        return false;
    }
    made.target = *target;
    const std::size_t last = made.target.find_last_of(L"\\/:");
    made.folder = last == std::wstring::npos ? L"" : made.target.substr(0, last + 1);
    const std::wstring_view name = std::wstring_view(made.target).substr(made.folder.size());
    if (name.empty()) {
        return false;
    }
    const std::wstring stem = made.folder + std::wstring(FittingName(made.folder, name));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        made.path = stem + L"." + RandomChars() + std::wstring(kSuffix);
        win32::InterruptsHeld held;
        if (!win32::ArmRemovalOnSignal(made.path)) {
            return false;
        }
        // CREATE_NEW: a new file or nothing; what is at the report path is
        // never opened.
        const bool direct = how == WritePath::kDirectWherePossible;
        HANDLE handle = CreateNewFile(made.path, direct);
        if (handle != INVALID_HANDLE_VALUE && direct &&
            (made.directAlignment = SectorSize(handle, made.path)) == 0) {
            // A volume that does not tell its sectors is written buffered.
            CloseHandle(handle);
            DeleteFileW(made.path.c_str());
            handle = CreateNewFile(made.path, false);
        }
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            win32::DisarmRemovalOnSignal();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return false;
        }
        made.handle = reinterpret_cast<std::intptr_t>(handle);
        file = std::move(made);
        return true;
    }
    return false;
}

// A buffered file's writeback is the cache manager's: its lazy writer starts
// on dirty pages within a second and throttles a writer that outruns the disk.
// Windows has no call that starts the writeback of a range without waiting
// for it (FlushFileBuffers waits for the whole file), so nothing is added.
bool WriteTemporaryFile(TemporaryFile& file, std::uint64_t offset, const void* bytes,
                        std::size_t size) noexcept {
    const auto* next = static_cast<const unsigned char*>(bytes);
    std::size_t left = size;
    std::uint64_t at = offset;
    // Pieces that a DWORD counts and an unbuffered write still takes.
    constexpr std::size_t kMostPiece = std::size_t{1} << 30;
    while (left != 0) {
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD done = 0;
        if (WriteFile(Handle(file), next, static_cast<DWORD>(std::min(left, kMostPiece)), &done,
                      &position) == 0 ||
            done == 0) {
            return false;
        }
        next += done;
        left -= done;
        at += done;
    }
    return true;
}

CommitResult FinishTemporaryFile(TemporaryFile& file, std::uint64_t size, bool complete) noexcept {
    return FinishTemporaryFileWith<FinishSteps>(file, size, complete);
}

}  // namespace platform::detail
