#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/CUrlRecord.h"

// The records not yet written, with the storage of their texts: bounded, so
// that memory does not grow with the log. Its owner writes the records out
// and empties the list when it has no room for the next one.
class RecordList {
  public:
    RecordList() = default;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    ~RecordList() = default;

    // Whether a record whose texts take `textUnits` fits now. A record too
    // large for the whole text storage fits only into an empty list.
    bool HasRoom(std::size_t textUnits) const {
        if (records_.size() == kMostRecords) {
            return false;
        }
        return textUnits <= kTextUnits - textsUsed_ || records_.empty();
    }
    // Appends a record whose account label and action are as given, with
    // room for its quoted URL (`urlUnits`) and then its date text
    // (`dateUnits`), which the caller fills before anyone reads the record.
    char16_t* Append(std::size_t urlUnits, std::size_t dateUnits, std::u16string_view userName,
                     std::u16string_view action, const CategoryNameList& categories);

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const CUrlRecord& operator[](std::size_t index) const { return records_[index]; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }
    // Forgets every record and the texts they refer to; the storage stays
    // for the next ones.
    void clear();

    // A few MiB in all: some 16,000 records and their texts.
    static constexpr std::size_t kMostRecords = 16 * 1024;
    static constexpr std::size_t kTextUnits = 1024 * 1024;

  private:
    char16_t* TextRoom(std::size_t units);

    std::vector<CUrlRecord> records_;
    std::unique_ptr<char16_t[]> texts_;
    std::size_t textsUsed_ = 0;
    // The texts of a record larger than the whole storage.
    std::vector<std::u16string> largeTexts_;
};
