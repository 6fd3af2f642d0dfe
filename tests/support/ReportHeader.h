#pragma once

#include <string_view>

namespace test_support {

// The report's first line as the tests expect it, written independently of
// the program's own so that a change to either shows.
inline constexpr std::u16string_view kReportHeader =
    u"HOSTNAME,DATE,URL,USERNAME,ACTION,CATEGORY 1,CATEGORY 2,CATEGORY 3,CATEGORY 4,CATEGORY 5\n";

}  // namespace test_support
