#include "bench/micro/BenchQuery.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace micro {

namespace {

const char16_t* const kArguments[] = {u"ostrelin", u"-o:micro.csv", nullptr};

}  // namespace

BenchQuery::BenchQuery() : CDataStoreQuery(2, kArguments) {}

void AddSampleRecords(BenchQuery& program, std::size_t count) {
    constexpr std::u16string_view kNames[] = {u"Search Engines & Portals", u"News", u"Shopping",
                                              u"Computers & Technology", u"Malware"};
    constexpr std::u16string_view users[] = {u"Unix User\\alice", u"Unix User\\bob"};
    std::mt19937 random(42);
    std::u16string url;
    for (std::size_t i = 0; i < count; ++i) {
        url = u"\"https://www.example.org/articles/2026/03/item-";
        for (int digit = 0; digit < 6; ++digit) {
            url += static_cast<char16_t>(u'0' + random() % 10);
        }
        url += u".html?ref=feed\"";
        const std::u16string_view user = users[random() % 2];
        const bool allowed = random() % 4 != 0;
        CategoryNameList names;
        for (std::size_t n = random() % 3 + 1; n > 0; --n) {
            names.Add(kNames[random() % 5]);
        }
        constexpr std::u16string_view kDateText = u"12/31/2025 11:59:59 PM";
        char16_t* texts = program.AppendRecord(url.size(), kDateText.size(), user, allowed, names);
        std::copy(kDateText.begin(), kDateText.end(), std::copy(url.begin(), url.end(), texts));
    }
}

}  // namespace micro
