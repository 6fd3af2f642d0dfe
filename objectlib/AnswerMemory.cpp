#include "objectlib/AnswerMemory.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/Memory.h"

#if defined(KELO_TEST_HOOKS)
#include "objectlib/Diagnostics.h"
#endif

namespace kelo {
namespace {

#if defined(KELO_TEST_HOOKS)
std::atomic<long> chunksFromSystem{0};
#endif

// What every system's bulk memory gives at least; larger alignments get a
// block of their own.
constexpr std::size_t kChunkAlignment = 4096;

}  // namespace

ChunkPool::~ChunkPool() {
    for (void* chunk : kept_) {
        platform::BulkMemory()->deallocate(chunk, kChunkBytes, kChunkAlignment);
    }
}

void* ChunkPool::Take() {
    {
        const std::lock_guard lock(mutex_);
        if (!kept_.empty()) {
            void* chunk = kept_.back();
            kept_.pop_back();
            return chunk;
        }
        // Room to give it back without allocating.
        kept_.reserve(taken_ + 1);
    }
    void* chunk = platform::BulkMemory()->allocate(kChunkBytes, kChunkAlignment);
    {
        const std::lock_guard lock(mutex_);
        ++taken_;
    }
#if defined(KELO_TEST_HOOKS)
    chunksFromSystem.fetch_add(1, std::memory_order_relaxed);
#endif
    return chunk;
}

void ChunkPool::Give(void* chunk) noexcept {
    const std::lock_guard lock(mutex_);
    if (kept_.size() < kept_.capacity()) {
        kept_.push_back(chunk);
    } else {
        platform::BulkMemory()->deallocate(chunk, kChunkBytes, kChunkAlignment);
    }
}

AnswerMemory::~AnswerMemory() {
    for (void* chunk : chunks_) {
        pool_->Give(chunk);
    }
    for (const auto& [block, bytes] : ownBlocks_) {
        platform::BulkMemory()->deallocate(block.first, bytes, block.second);
    }
}

void* AnswerMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t padding =
        (alignment - reinterpret_cast<std::uintptr_t>(next_) % alignment) % alignment;
    if (next_ != nullptr && padding <= left_ && bytes <= left_ - padding) {
        void* block = next_ + padding;
        next_ += padding + bytes;
        left_ -= padding + bytes;
        return block;
    }
    if (bytes > ChunkPool::kChunkBytes / 4 || alignment > kChunkAlignment) {
        ownBlocks_.reserve(ownBlocks_.size() + 1);
        void* block = platform::BulkMemory()->allocate(bytes, alignment);
        ownBlocks_.emplace_back(std::make_pair(block, alignment), bytes);
        return block;
    }
    chunks_.reserve(chunks_.size() + 1);
    void* chunk = pool_->Take();
    chunks_.push_back(chunk);
    // A chunk starts on a page: every smaller alignment holds.
    next_ = static_cast<char*>(chunk) + bytes;
    left_ = ChunkPool::kChunkBytes - bytes;
    return chunk;
}

}  // namespace kelo

#if defined(KELO_TEST_HOOKS)
long NSVumoUtil::AnswerChunksFromSystem() {
    return kelo::chunksFromSystem.load(std::memory_order_relaxed);
}
#endif
