#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "objectlib/AnswerMemory.h"

namespace kelo {

// One visit as read: 32 bytes, its URL (UTF-8) and categories stored together
// in the snapshot's memory, the categories 4-aligned after the URL's bytes.
struct VisitRow {
    std::int64_t timeMs;
    const char* texts;
    std::uint32_t urlBytes;
    std::uint32_t categoryCount;
    bool allowed;
};

// The rows of an answer in fixed blocks from the snapshot's memory: it grows
// without leaving outgrown copies behind, as a vector there would, and an
// empty answer takes no block at all.
class RowList {
  public:
    explicit RowList(std::pmr::memory_resource* memory) : memory_(memory) {}

    std::size_t size() const { return size_; }
    VisitRow& operator[](std::size_t index) {
        return blocks_[index / kBlockRows][index % kBlockRows];
    }
    const VisitRow& operator[](std::size_t index) const {
        return blocks_[index / kBlockRows][index % kBlockRows];
    }
    void push_back(const VisitRow& row) {
        if (size_ == blocks_.size() * kBlockRows) {
            blocks_.push_back(static_cast<VisitRow*>(
                memory_->allocate(kBlockRows * sizeof(VisitRow), alignof(VisitRow))));
        }
        (*this)[size_++] = row;
    }
    // Keeps the first `count` rows (no more than there are).
    void Shrink(std::size_t count) { size_ = count < size_ ? count : size_; }

  private:
    static constexpr std::size_t kBlockRows = 4096;

    std::pmr::memory_resource* memory_;
    std::vector<VisitRow*> blocks_;
    std::size_t size_ = 0;
};

struct SnapshotUser {
    std::u16string sid;
    std::size_t firstRow;
    std::size_t rowCount;
};

// The answer to one query, read in one transaction and never changed
// afterwards: the result tree's lists and visit maps read from it and make
// their values only when asked. Shared by every object of that tree.
class Snapshot {
  public:
    explicit Snapshot(std::shared_ptr<ChunkPool> pool) : memory(std::move(pool)) {}
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // The rows, URL texts and categories, the bulk of an answer, in chunks
    // that the next answer reuses, all given back at once. First, so it goes
    // last.
    AnswerMemory memory;
    std::vector<SnapshotUser> users;
    RowList rows{&memory};

    // Copies a visit's URL and categories into the snapshot's memory for `row`;
    // false when there are more categories than a row counts.
    bool StoreTexts(std::string_view url, std::span<const std::int32_t> categories, VisitRow& row);

    static std::string_view Url(const VisitRow& row) { return {row.texts, row.urlBytes}; }
    static std::span<const std::int32_t> Categories(const VisitRow& row) {
        if (row.categoryCount == 0) {
            return {};
        }
        return {reinterpret_cast<const std::int32_t*>(row.texts + CategoryOffset(row.urlBytes)),
                row.categoryCount};
    }

  private:
    static std::size_t CategoryOffset(std::size_t urlBytes) {
        return (urlBytes + alignof(std::int32_t) - 1) & ~(alignof(std::int32_t) - 1);
    }
};

using SharedSnapshot = std::shared_ptr<const Snapshot>;

}  // namespace kelo
