// The fake OS layer's files: the real disk through std::filesystem, or the
// in-memory files of PlatformState.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "platform/Files.h"
#include "tests/fakes/FakePlatform.h"

namespace {

using fake::Platform;

constexpr char16_t kSeparator = u'/';
constexpr std::size_t kMostNameUnits = 255;

bool IsMemoryDirectory(const std::u16string& key) {
    return key == u"/" || Platform().memoryDirectories.count(key) != 0;
}

std::u16string ParentOf(const std::u16string& key) {
    const std::size_t last = key.rfind(kSeparator);
    return last == 0 ? std::u16string(u"/") : key.substr(0, last);
}

// A report being written: on disk its two paths; in memory its key; and the
// bytes written, which become the file's when it is kept.
struct PendingFile {
    std::filesystem::path temporary;
    std::filesystem::path target;
    std::u16string key;
    std::string bytes;
};

// By handle, counted from 1.
std::map<std::intptr_t, std::unique_ptr<PendingFile>>& PendingFiles() {
    static std::map<std::intptr_t, std::unique_ptr<PendingFile>> files;
    return files;
}

bool WriteOnDisk(const std::filesystem::path& path, const std::string& bytes) noexcept {
    try {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return !out.fail();
    } catch (...) {
        return false;
    }
}

}  // namespace

namespace fake {

std::optional<std::u16string> MemoryPath(std::u16string_view path, bool* directoryOnly) {
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) {
        return std::nullopt;
    }
    std::u16string whole;
    if (path.front() != kSeparator) {
        whole = Platform().currentDirectory.value_or(u"/");
        whole += kSeparator;
    }
    whole += path;
    if (directoryOnly != nullptr) {
        *directoryOnly = path.back() == kSeparator;
    }
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (start <= whole.size()) {
        std::size_t end = whole.find(kSeparator, start);
        if (end == std::u16string::npos) {
            end = whole.size();
        }
        const std::u16string name = whole.substr(start, end - start);
        if (name.size() > kMostNameUnits) {
            return std::nullopt;
        }
        if (name == u"..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != u".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::u16string key;
    for (const std::u16string& name : names) {
        key += kSeparator;
        key += name;
    }
    return key.empty() ? std::u16string(u"/") : key;
}

}  // namespace fake

namespace platform {

bool PathExists(std::u16string_view path) {
    if (!Platform().inMemoryFiles) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::path(path), error);
    }
    bool directoryOnly = false;
    const auto key = fake::MemoryPath(path, &directoryOnly);
    if (!key) {
        return false;
    }
    return IsMemoryDirectory(*key) || (!directoryOnly && Platform().memoryFiles.count(*key) != 0);
}

bool MakeDirectory(std::u16string_view path) {
    const std::u16string spelt(path);
    if (Platform().uncreatableDirectories.count(spelt) != 0) {
        return false;
    }
    if (!Platform().inMemoryFiles) {
        std::error_code error;
        if (!std::filesystem::create_directory(std::filesystem::path(path), error)) {
            return false;
        }
    } else {
        const auto key = fake::MemoryPath(path);
        if (!key || IsMemoryDirectory(*key) || Platform().memoryFiles.count(*key) != 0 ||
            !IsMemoryDirectory(ParentOf(*key))) {
            return false;
        }
        Platform().memoryDirectories.insert(*key);
    }
    Platform().createdDirectories.push_back(spelt);
    return true;
}

namespace detail {

// The report goes to a temporary file beside it and takes its place when
// finished, as on the real systems: on disk ".NAME.fake.tmp" in the report's
// folder, which receives the bytes when it is kept; in memory bytes that become
// the file's when it is kept.
bool CreateTemporaryFile(std::u16string_view reportPath, WritePath how, TemporaryFile& file) {
    auto pending = std::make_unique<PendingFile>();
    if (!Platform().inMemoryFiles) {
        const std::filesystem::path report(reportPath);
        std::error_code error;
        if (reportPath.empty() || !report.has_filename() ||
            std::filesystem::is_directory(report, error)) {
            return false;
        }
        // Appended, not concatenated: GCC 12 at -O3 warns falsely on `u"." + name`.
        std::u16string hidden(u".");
        hidden += report.filename().u16string();
        hidden += u".fake.tmp";
        pending->temporary = report.parent_path() / hidden;
        pending->target = report;
        file.path = pending->temporary.native();
        file.target = report.native();
    } else {
        bool directoryOnly = false;
        const auto key = fake::MemoryPath(reportPath, &directoryOnly);
        if (!key || directoryOnly || IsMemoryDirectory(*key) ||
            !IsMemoryDirectory(ParentOf(*key))) {
            return false;
        }
        pending->key = *key;
    }
    static std::intptr_t lastHandle = 0;
    const std::intptr_t handle = ++lastHandle;
    const std::filesystem::path temporary = pending->temporary;
    try {
        PendingFiles().emplace(handle, std::move(pending));
        if (!temporary.empty() && !WriteOnDisk(temporary, {})) {
            PendingFiles().erase(handle);
            std::error_code error;
            std::filesystem::remove(temporary, error);
            return false;
        }
    } catch (...) {
        PendingFiles().erase(handle);
        std::error_code error;
        std::filesystem::remove(temporary, error);
        throw;
    }
    file.handle = handle;
    file.directAlignment = how == WritePath::kDirectWherePossible ? Platform().directAlignment : 0;
    ++Platform().openTemporaryFiles;
    return true;
}

bool WriteTemporaryFile(TemporaryFile& file, std::uint64_t offset, const void* bytes,
                        std::size_t size) noexcept {
    const auto found = PendingFiles().find(file.handle);
    if (found == PendingFiles().end()) {
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    const std::size_t alignment = file.directAlignment;
    try {
        Platform().fileWrites.push_back({offset, size, address, alignment});
        if (alignment != 0 &&
            (offset % alignment != 0 || size % alignment != 0 || address % alignment != 0)) {
            return false;
        }
        std::string& stored = found->second->bytes;
        if (stored.size() < offset + size) {
            stored.resize(static_cast<std::size_t>(offset + size));
        }
        std::memcpy(stored.data() + offset, bytes, size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

CommitResult FinishTemporaryFile(TemporaryFile& file, std::uint64_t size, bool complete) noexcept {
    const std::intptr_t handle = file.handle;
    file.handle = kNoHandle;
    const auto found = PendingFiles().find(handle);
    if (found == PendingFiles().end()) {
        return CommitResult::kNotWritten;
    }
    --Platform().openTemporaryFiles;
    PendingFile& pending = *found->second;
    const std::optional<CommitResult> failure = Platform().finishFailure;
    CommitResult result = failure.value_or(CommitResult::kNotWritten);
    const bool sized = size <= pending.bytes.size();
    if (sized) {
        pending.bytes.resize(static_cast<std::size_t>(size));
    }
    std::error_code error;
    if (pending.key.empty()) {
        if (sized && complete && !failure && WriteOnDisk(pending.temporary, pending.bytes)) {
            std::filesystem::rename(pending.temporary, pending.target, error);
            result = error ? CommitResult::kCannotPlace : CommitResult::kPlaced;
        }
        if (result != CommitResult::kPlaced) {
            std::filesystem::remove(pending.temporary, error);
        }
    } else if (sized && complete && !failure) {
        try {
            Platform().memoryFiles[pending.key] = std::move(pending.bytes);
            result = CommitResult::kPlaced;
        } catch (const std::bad_alloc&) {
            result = CommitResult::kNotWritten;
        }
    }
    PendingFiles().erase(found);
    return result;
}

}  // namespace detail

}  // namespace platform
