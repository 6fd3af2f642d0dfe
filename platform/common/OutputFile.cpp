#include <cstdio>

#include "platform/Files.h"

namespace platform {

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Open(std::u16string_view path) {
    Discard();
    failed_ = false;
    if (!detail::CreateTemporaryFile(path, temporary_)) {
        return false;
    }
    // Writers hand over large blocks of their own: a buffer of the stream's
    // would only copy every byte once more.
    std::setvbuf(temporary_.stream, nullptr, _IONBF, 0);
    return true;
}

void OutputFile::Write(const void* bytes, std::size_t size) {
    if (temporary_.stream == nullptr) {
        failed_ = true;
        return;
    }
    if (size != 0 && std::fwrite(bytes, 1, size, temporary_.stream) != size) {
        failed_ = true;
    }
}

CommitResult OutputFile::Commit() {
    if (temporary_.stream == nullptr) {
        return CommitResult::kNotWritten;
    }
    const CommitResult result = detail::FinishTemporaryFile(temporary_, !failed_);
    return failed_ ? CommitResult::kNotWritten : result;
}

void OutputFile::Discard() {
    if (temporary_.stream != nullptr) {
        detail::FinishTemporaryFile(temporary_, false);
    }
}

}  // namespace platform
