#include "app/CDataStoreQuery.h"
#include "report/CategoryTable.h"

void CDataStoreQuery::LoadCategoryNames() {
    if (!categoryNames.empty()) {
        return;
    }
    for (const auto& [number, name] : kCategoryTable) {
        categoryNames.emplace_hint(categoryNames.end(), number, name);
    }
}

// Looked up the way a map's operator[] does, on purpose: an unlisted number is
// added with an empty name, so the table grows by one entry for each number it
// did not know, and later look-ups of it find that entry.
std::u16string_view CDataStoreQuery::CategoryName(std::int32_t number) {
    const bool indexed = number >= 0 && number < kCategoryNumbersByIndex;
    if (indexed) {
        if (const KnownCategoryName& known = categoryNameByNumber[static_cast<std::size_t>(number)];
            known.known) {
            return known.name;
        }
    }
    auto it = categoryNames.lower_bound(number);
    if (it == categoryNames.end() || it->first != number) {
        it = categoryNames.emplace_hint(it, number, std::u16string_view());
    }
    if (indexed) {
        categoryNameByNumber[static_cast<std::size_t>(number)] = {true, it->second};
    }
    return it->second;
}
