#include "objectlib/Snapshot.h"

#include <cstring>
#include <memory>

namespace kelo {

bool Snapshot::StoreTexts(std::string_view url, std::span<const std::int32_t> categories,
                          VisitRow& row) {
    if (url.size() > 0xFFFFFFFFu || categories.size() > 0xFFFFFFFFu) {
        return false;
    }
    row.urlBytes = static_cast<std::uint32_t>(url.size());
    row.categoryCount = static_cast<std::uint32_t>(categories.size());
    row.texts = nullptr;
    const std::size_t bytes =
        categories.empty() ? url.size() : CategoryOffset(url.size()) + categories.size_bytes();
    if (bytes == 0) {
        return true;
    }
    auto* stored = static_cast<char*>(memory.allocate(bytes, alignof(std::int32_t)));
    std::memcpy(stored, url.data(), url.size());
    std::uninitialized_copy(categories.begin(), categories.end(),
                            reinterpret_cast<std::int32_t*>(stored + CategoryOffset(url.size())));
    row.texts = stored;
    return true;
}

}  // namespace kelo
