#pragma once

#include <array>
#include <cstdint>

namespace kelodb {

// The numbers the product's category table names, in its order: the product's
// own list, written apart from the program's table (report/) as the query and
// answer keys are on each side of the library. A test holds the two equal.
inline constexpr std::array<std::int32_t, 68> kListedCategories = {
    0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,  21,   22,  23,
    24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45,  46,   47,  48,
    49, 50, 61, 62, 63, 64, 65, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 100, 1000, 1001};

}  // namespace kelodb
