#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Files.h"

namespace platform {

namespace {

// Every direct alignment divides this, so the buffer suits any of them.
constexpr std::align_val_t kBufferAlignment{detail::kMostDirectAlignment};
static_assert(OutputFile::kChunkBytes % detail::kMostDirectAlignment == 0);

std::size_t RoundUp(std::size_t size, std::size_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

}  // namespace

void OutputFile::AlignedDelete::operator()(unsigned char* buffer) const {
    ::operator delete[](buffer, kBufferAlignment);
}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Open(std::u16string_view path, WritePath how) {
    Discard();
    failed_ = false;
    used_ = 0;
    written_ = 0;
    // Before the file: a buffer that cannot be had leaves nothing behind.
    if (!buffer_) {
        buffer_.reset(static_cast<unsigned char*>(::operator new[](kChunkBytes, kBufferAlignment)));
    }
    if (!detail::CreateTemporaryFile(path, how, temporary_)) {
        return false;
    }
    capacity_ = kChunkBytes;
    return true;
}

void OutputFile::WriteBeyondBuffer(const unsigned char* bytes, std::size_t size) {
    if (size == 0) {
        return;
    }
    if (capacity_ == 0) {
        failed_ = true;  // closed, or failed already: nothing more goes out
        return;
    }
    while (size != 0) {
        const std::size_t piece = std::min(size, capacity_ - used_);
        std::memcpy(buffer_.get() + used_, bytes, piece);
        used_ += piece;
        bytes += piece;
        size -= piece;
        if (used_ == capacity_) {
            WriteBuffer(used_);
            if (capacity_ == 0) {
                return;
            }
            used_ = 0;
        }
    }
}

void OutputFile::WriteBuffer(std::size_t size) {
    if (!detail::WriteTemporaryFile(temporary_, written_, buffer_.get(), size)) {
        Fail();
        return;
    }
    written_ += size;
}

void OutputFile::Fail() {
    failed_ = true;
    capacity_ = 0;
    used_ = 0;
}

CommitResult OutputFile::Commit() {
    if (!IsOpen()) {
        return CommitResult::kNotWritten;
    }
    const std::uint64_t size = written_ + used_;
    if (!failed_ && used_ != 0) {
        // A direct file's last block goes whole, its padding trimmed by the
        // finish.
        const std::size_t alignment = temporary_.directAlignment;
        const std::size_t whole = alignment != 0 ? RoundUp(used_, alignment) : used_;
        std::memset(buffer_.get() + used_, 0, whole - used_);
        WriteBuffer(whole);
    }
    capacity_ = 0;
    used_ = 0;
    return detail::FinishTemporaryFile(temporary_, size, !failed_);
}

void OutputFile::Discard() {
    capacity_ = 0;
    used_ = 0;
    if (IsOpen()) {
        detail::FinishTemporaryFile(temporary_, 0, false);
    }
}

}  // namespace platform
