#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// At most the first five category names of a visit, the only ones the report
// shows, so a visit with a huge list costs no more than one with five. Each
// name refers to a text that outlives the list (the category table's own).
class CategoryNameList {
  public:
    static constexpr std::size_t kMost = 5;

    // Keeps `name` while fewer than five are held.
    void Add(std::u16string_view name) {
        if (count_ < kMost) {
            texts_[count_] = name.data();
            units_[count_] = static_cast<std::uint32_t>(name.size());
            ++count_;
        }
    }
    bool Full() const { return count_ == kMost; }
    std::size_t size() const { return count_; }
    std::u16string_view operator[](std::size_t index) const {
        return {texts_[index], units_[index]};
    }

    // The same texts (not only equal ones) in the same order.
    bool operator==(const CategoryNameList&) const = default;
    std::size_t Hash() const {
        std::size_t hash = count_;
        for (std::size_t i = 0; i < count_; ++i) {
            hash = hash * 31 + reinterpret_cast<std::uintptr_t>(texts_[i]) + units_[i];
        }
        return hash;
    }

  private:
    // Pointers and sizes apart: 64 bytes where five views take 80.
    std::array<const char16_t*, kMost> texts_{};
    std::array<std::uint32_t, kMost> units_{};
    std::uint8_t count_ = 0;
};

// A record's category names: a list stored once and shared by every record
// whose visit has the same names, or none.
class RecordCategories {
  public:
    RecordCategories() = default;
    explicit RecordCategories(const CategoryNameList* list) : list_(list) {}

    std::size_t size() const { return list_ != nullptr ? list_->size() : 0; }
    std::u16string_view operator[](std::size_t index) const { return (*list_)[index]; }

  private:
    const CategoryNameList* list_ = nullptr;
};

// The texts records share, by index: one account label per user, one
// category name list per distinct list.
struct RecordTables {
    std::vector<std::u16string_view> userLabels;
    std::vector<const CategoryNameList*> categoryLists;
};

// One visit as the report shows it, in 24 bytes (a million visits are 24 MB
// beside their texts). `url` carries its own surrounding quotes. A record
// refers to its texts and never changes them: the URL and then the date text
// are stored in one piece in the storage of the list that holds the records
// (with, past the bound of shared lists, the record's own category list right
// after them); the account label and a shared category list are found by
// index in the tables; the action is one of two constant texts.
class CUrlRecord {
  public:
    static constexpr std::uint32_t kNoCategories = UINT32_MAX;
    // The list follows the record's texts, aligned.
    static constexpr std::uint32_t kOwnCategories = UINT32_MAX - 1;
    static constexpr std::size_t kMostUrlUnits = UINT32_MAX;
    static constexpr std::size_t kMostDateUnits = UINT16_MAX;

    CUrlRecord(const char16_t* texts, std::uint32_t urlUnits, std::uint16_t dateUnits,
               std::uint32_t user, bool allowed, std::uint32_t categoryList)
        : texts_(texts),
          urlUnits_(urlUnits),
          user_(user),
          categoryList_(categoryList),
          dateUnits_(dateUnits),
          allowed_(allowed) {}

    std::u16string_view url() const { return {texts_, urlUnits_}; }
    std::u16string_view dateText() const { return {texts_ + urlUnits_, dateUnits_}; }
    std::u16string_view userName(const RecordTables& tables) const {
        return tables.userLabels[user_];
    }
    std::u16string_view action() const {
        return allowed_ ? std::u16string_view(u"ALLOWED") : std::u16string_view(u"DENIED");
    }
    RecordCategories categories(const RecordTables& tables) const {
        switch (categoryList_) {
            case kNoCategories:
                return {};
            case kOwnCategories:
                return RecordCategories(reinterpret_cast<const CategoryNameList*>(
                    reinterpret_cast<const char*>(texts_) +
                    OwnListOffset(std::size_t{urlUnits_} + dateUnits_)));
            default:
                return RecordCategories(tables.categoryLists[categoryList_]);
        }
    }

    // Where a record's own list starts, in bytes from its texts, and the
    // storage its texts and the list take together.
    static std::size_t OwnListOffset(std::size_t textUnits) {
        constexpr std::size_t kAlign = alignof(CategoryNameList);
        return (textUnits * sizeof(char16_t) + kAlign - 1) / kAlign * kAlign;
    }

  private:
    const char16_t* texts_;
    std::uint32_t urlUnits_;
    std::uint32_t user_;
    std::uint32_t categoryList_;
    std::uint16_t dateUnits_;
    bool allowed_;
};
static_assert(sizeof(CUrlRecord) <= sizeof(void*) + 16);
