#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <utility>
#include <vector>

namespace kelo {

// The pages of answers, in chunks of one huge page: when an answer goes, its
// chunks are kept for the next one, so an export of many profiles reuses the
// same pages instead of taking fresh ones (which the system must clear) for
// each answer. It keeps what the largest answer used, and gives everything
// back when it goes.
class ChunkPool {
  public:
    static constexpr std::size_t kChunkBytes = 2 * 1024 * 1024;

    ChunkPool() = default;
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;
    ~ChunkPool();

    // A kept chunk, or a new one from the system (std::bad_alloc when none).
    void* Take();
    void Give(void* chunk) noexcept;

  private:
    std::mutex mutex_;
    std::vector<void*> kept_;
    std::size_t taken_ = 0;  // from the system, kept or in use
};

// One answer's memory, released as a whole when it goes: chunks of the pool,
// and a block of its own for a request larger than a quarter of a chunk.
class AnswerMemory final : public std::pmr::memory_resource {
  public:
    explicit AnswerMemory(std::shared_ptr<ChunkPool> pool) : pool_(std::move(pool)) {}
    AnswerMemory(const AnswerMemory&) = delete;
    AnswerMemory& operator=(const AnswerMemory&) = delete;
    ~AnswerMemory() override;

  private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::shared_ptr<ChunkPool> pool_;
    std::vector<void*> chunks_;
    // (block, alignment), bytes.
    std::vector<std::pair<std::pair<void*, std::size_t>, std::size_t>> ownBlocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace kelo
