#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "app/CDataStoreQuery.h"

std::uint32_t CDataStoreQuery::AddUserLabel(std::u16string_view label) {
    std::u16string_view stored;
    if (!label.empty()) {
        auto* text = static_cast<char16_t*>(
            recordStorage.allocate(label.size() * sizeof(char16_t), alignof(char16_t)));
        std::copy(label.begin(), label.end(), text);
        stored = {text, label.size()};
    }
    // One label per entry of the answer, whose count is a LONG: the index
    // always fits.
    recordTables.userLabels.push_back(stored);
    return static_cast<std::uint32_t>(recordTables.userLabels.size() - 1);
}

std::uint32_t CDataStoreQuery::ShareCategories(const CategoryNameList& names) {
    if (names.size() == 0) {
        return CUrlRecord::kNoCategories;
    }
    if (const auto known = categoryListIndex.find(names); known != categoryListIndex.end()) {
        return known->second;
    }
    // Real logs have a few thousand distinct lists (one per site at most). A
    // log made of ever new ones stores the rest with their records instead,
    // so the table cannot grow past a bound.
    if (categoryListIndex.size() >= mostSharedCategoryLists) {
        return CUrlRecord::kOwnCategories;
    }
    const auto index = static_cast<std::uint32_t>(recordTables.categoryLists.size());
    const auto stored = categoryListIndex.emplace(names, index).first;
    recordTables.categoryLists.push_back(&stored->first);
    return index;
}

char16_t* CDataStoreQuery::AppendRecord(std::size_t urlUnits, std::size_t dateUnits,
                                        std::uint32_t user, bool allowed,
                                        const CategoryNameList& names) {
    const std::uint32_t categoryList = ShareCategories(names);
    const std::size_t textUnits = urlUnits + dateUnits;
    char16_t* texts = nullptr;
    if (categoryList != CUrlRecord::kOwnCategories) {
        texts = static_cast<char16_t*>(
            recordStorage.allocate(textUnits * sizeof(char16_t), alignof(char16_t)));
    } else {
        // The record's own list right after its texts.
        const std::size_t listOffset = CUrlRecord::OwnListOffset(textUnits);
        auto* room = static_cast<char*>(recordStorage.allocate(
            listOffset + sizeof(CategoryNameList), alignof(CategoryNameList)));
        new (room + listOffset) CategoryNameList(names);
        texts = reinterpret_cast<char16_t*>(room);
    }
    records.emplace_back(texts, static_cast<std::uint32_t>(urlUnits),
                         static_cast<std::uint16_t>(dateUnits), user, allowed, categoryList);
    return texts;
}
