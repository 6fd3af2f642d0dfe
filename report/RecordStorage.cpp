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

char16_t* CDataStoreQuery::RecordTextRoom(std::size_t textUnits, std::uint32_t categoryList,
                                          const CategoryNameList& names) {
    if (categoryList != CUrlRecord::kOwnCategories) {
        return static_cast<char16_t*>(
            recordStorage.allocate(textUnits * sizeof(char16_t), alignof(char16_t)));
    }
    const std::size_t listOffset = CUrlRecord::OwnListOffset(textUnits);
    auto* room = static_cast<char*>(
        recordStorage.allocate(listOffset + sizeof(CategoryNameList), alignof(CategoryNameList)));
    new (room + listOffset) CategoryNameList(names);
    return reinterpret_cast<char16_t*>(room);
}

bool CDataStoreQuery::AddRecord(std::u16string_view url, std::u16string_view dateText,
                                std::uint32_t user, bool allowed, const CategoryNameList& names) {
    if (url.size() > mostUrlUnits || dateText.size() > CUrlRecord::kMostDateUnits) {
        return false;
    }
    const std::uint32_t categoryList = ShareCategories(names);
    char16_t* texts = RecordTextRoom(url.size() + dateText.size(), categoryList, names);
    std::copy(dateText.begin(), dateText.end(), std::copy(url.begin(), url.end(), texts));
    records.emplace_back(texts, static_cast<std::uint32_t>(url.size()),
                         static_cast<std::uint16_t>(dateText.size()), user, allowed, categoryList);
    return true;
}
