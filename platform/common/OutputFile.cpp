#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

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
    for (auto& buffer : buffers_) {
        if (!buffer) {
            buffer.reset(
                static_cast<unsigned char*>(::operator new[](kChunkBytes, kBufferAlignment)));
        }
    }
    buffer_ = buffers_[0].get();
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
        std::memcpy(buffer_ + used_, bytes, piece);
        used_ += piece;
        bytes += piece;
        size -= piece;
        if (used_ == capacity_) {
            HandOver();
            if (capacity_ == 0) {
                return;
            }
        }
    }
}

void OutputFile::HandOver() {
    AwaitWriter();
    if (failed_) {
        return;
    }
    unsigned char* const full = buffer_;
    const std::uint64_t offset = written_;
    written_ += kChunkBytes;
    buffer_ = full == buffers_[0].get() ? buffers_[1].get() : buffers_[0].get();
    used_ = 0;
    const auto write = [this, full, offset] {
        writerFailed_ = !detail::WriteTemporaryFile(temporary_, offset, full, kChunkBytes);
    };
    try {
        writer_ = std::thread(write);
    } catch (const std::system_error&) {
        write();  // no thread to be had: written now
    }
}

void OutputFile::AwaitWriter() {
    if (writer_.joinable()) {
        writer_.join();
    }
    if (writerFailed_) {
        writerFailed_ = false;
        Fail();
    }
}

void OutputFile::Fail() {
    failed_ = true;
    capacity_ = 0;
    used_ = 0;
}

CommitResult OutputFile::Commit() {
    AwaitWriter();
    if (!IsOpen()) {
        return CommitResult::kNotWritten;
    }
    const std::uint64_t size = written_ + used_;
    if (!failed_ && used_ != 0) {
        // A direct file's last block goes whole, its padding trimmed by the
        // finish.
        const std::size_t alignment = temporary_.directAlignment;
        const std::size_t whole = alignment != 0 ? RoundUp(used_, alignment) : used_;
        std::memset(buffer_ + used_, 0, whole - used_);
        if (!detail::WriteTemporaryFile(temporary_, written_, buffer_, whole)) {
            Fail();
        }
    }
    capacity_ = 0;
    used_ = 0;
    return detail::FinishTemporaryFile(temporary_, size, !failed_);
}

void OutputFile::Discard() {
    // No thread writes into a file that goes.
    AwaitWriter();
    capacity_ = 0;
    used_ = 0;
    if (IsOpen()) {
        detail::FinishTemporaryFile(temporary_, 0, false);
    }
}

}  // namespace platform
