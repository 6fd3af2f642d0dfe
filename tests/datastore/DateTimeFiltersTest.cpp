/*
 * Tests BuildDateTimeFilters. It creates a variant map, an end date-time, a start date-time and a
 * filter, in that order. The end is set to the current UTC time and the start to UTC midnight
 * `days` days earlier, kept within 1601-01-01 and 30827-12-31. The filter is stored under "All" in
 * the map. The fake platform supplies the clocks and the offset, and the fake library records
 * every creation and each SetEnd and SetStart call. If any creation fails, the holder stays empty
 * and only the manager stays alive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/QueryFixture.h"

namespace {

using fake::RenderedEntry;

class FilterTest : public QueryFixture {};

// localNow, utcOffsetMinutes and the optional utcNow drive the fake clocks, and days goes into
// program->days. end and start are the texts expected from TimeText, whose '#' number matches each
// date's weekday with Sunday as 0, so the start's weekday is worked out afresh.
struct FilterCase {
    const char* name;
    SYSTEMTIME localNow;
    int utcOffsetMinutes;
    std::int32_t days;
    const char* end;
    const char* start;
    // The UTC clock where it is not the local clock less the offset, as in
    // the hour an autumn change repeats.
    std::optional<SYSTEMTIME> utcNow = std::nullopt;
};

TEST_F(FilterTest, EndIsNowInUtcAndStartMidnightUtcDaysBefore) {
    // Examples: local 2026-01-01 00:30:00.250 at +120 minutes is 2025-12-31 22:30 UTC, so one day
    // back gives 2025-12-30 midnight. 365 days before 2024-03-01 crosses 2024-02-29 and lands on
    // 2023-03-02. Negative days move the start ahead of the end. INT32_MIN clamps to 30827-12-31.
    const FilterCase cases[] = {
        {"365 days, early UTC hour",
         {2026, 12, 1, 7, 5, 30, 12, 345},
         0,
         365,
         "2026-12-07 05:30:12.345 #1",
         "2025-12-07 00:00:00.000 #0"},
        {"365 days, last millisecond of the day",
         {2026, 12, 1, 7, 23, 59, 59, 999},
         0,
         365,
         "2026-12-07 23:59:59.999 #1",
         "2025-12-07 00:00:00.000 #0"},
        {"365 days across a leap day",
         {2024, 3, 5, 1, 0, 0, 0, 0},
         0,
         365,
         "2024-03-01 00:00:00.000 #5",
         "2023-03-02 00:00:00.000 #4"},
        {"1 day, late UTC hour",
         {2026, 3, 0, 1, 23, 59, 59, 999},
         0,
         1,
         "2026-03-01 23:59:59.999 #0",
         "2026-02-28 00:00:00.000 #6"},
        {"1 day, just after UTC midnight",
         {2024, 3, 5, 1, 0, 0, 0, 1},
         0,
         1,
         "2024-03-01 00:00:00.001 #5",
         "2024-02-29 00:00:00.000 #4"},
        {"east of UTC just after local midnight: the UTC date is still the day before",
         {2026, 1, 4, 1, 0, 30, 0, 250},
         120,
         1,
         "2025-12-31 22:30:00.250 #3",
         "2025-12-30 00:00:00.000 #2"},
        {"west of UTC in the evening: the UTC date is already the next day",
         {2026, 6, 1, 15, 21, 0, 0, 0},
         -300,
         1,
         "2026-06-16 02:00:00.000 #2",
         "2026-06-15 00:00:00.000 #1"},
        {"negative days: midnight of a day ahead",
         {2026, 12, 1, 7, 5, 30, 12, 345},
         0,
         -5,
         "2026-12-07 05:30:12.345 #1",
         "2026-12-12 00:00:00.000 #6"},
        {"look-back to exactly 1601-01-01",
         {1601, 1, 3, 3, 10, 0, 0, 0},
         0,
         2,
         "1601-01-03 10:00:00.000 #3",
         "1601-01-01 00:00:00.000 #1"},
        {"look-back before 1601 clamps to its first day",
         {1601, 1, 3, 3, 10, 0, 0, 0},
         0,
         3,
         "1601-01-03 10:00:00.000 #3",
         "1601-01-01 00:00:00.000 #1"},
        {"largest days: the product overflows 64 bits, clamped",
         {2026, 12, 1, 7, 5, 30, 12, 345},
         0,
         INT32_MAX,
         "2026-12-07 05:30:12.345 #1",
         "1601-01-01 00:00:00.000 #1"},
        {"most negative days: past the last representable day, clamped",
         {2026, 12, 1, 7, 5, 30, 12, 345},
         0,
         INT32_MIN,
         "2026-12-07 05:30:12.345 #1",
         "30827-12-31 00:00:00.000 #5"},
        {"negative days landing exactly on the last day",
         {30827, 12, 0, 30, 8, 0, 0, 0},
         0,
         -1,
         "30827-12-30 08:00:00.000 #4",
         "30827-12-31 00:00:00.000 #5"},
        {"the hour a fall-back repeats: 01:30 read back as daylight time would end at 05:30",
         {2026, 11, 0, 1, 1, 30, 0, 0},
         -240,
         1,
         "2026-11-01 06:30:00.000 #0",
         "2026-10-31 00:00:00.000 #6",
         SYSTEMTIME{2026, 11, 0, 1, 6, 30, 0, 0}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh library, so creation indexes and filter calls belong to it
        // alone.
        fake::ResetLibrary();
        fake::Platform().localNow = c.localNow;
        fake::Platform().utcOffsetMinutes = c.utcOffsetMinutes;
        fake::Platform().utcNow = c.utcNow;
        program->days = c.days;

        VariantMapHolder filter;
        program->BuildDateTimeFilters(Manager(), filter);

        const fake::LibraryState& library = fake::Library();
        // Four creations in a fixed order; their ids then tie each Set call to the right date-time
        // and filter.
        ASSERT_EQ(library.created.size(), 4u);
        EXPECT_EQ(library.created[0].first, kClassVariantMap);
        EXPECT_EQ(library.created[1].first, kClassDateTime);
        EXPECT_EQ(library.created[2].first, kClassDateTime);
        EXPECT_EQ(library.created[3].first, kClassDateTimeFilter);
        const int endId = library.created[1].second;
        const int startId = library.created[2].second;
        const int rangeId = library.created[3].second;

        // SetEnd comes before SetStart, and both go to the one filter.
        ASSERT_EQ(library.filterCalls.size(), 2u);
        const fake::FilterCall& setEnd = library.filterCalls[0];
        const fake::FilterCall& setStart = library.filterCalls[1];
        EXPECT_EQ(setEnd.operation, u"SetEnd");
        EXPECT_EQ(setEnd.dateTimeId, endId);
        EXPECT_EQ(setEnd.filterId, rangeId);
        ASSERT_TRUE(setEnd.time);
        EXPECT_EQ(TimeText(*setEnd.time), c.end);
        EXPECT_EQ(setStart.operation, u"SetStart");
        EXPECT_EQ(setStart.dateTimeId, startId);
        EXPECT_EQ(setStart.filterId, rangeId);
        ASSERT_TRUE(setStart.time);
        EXPECT_EQ(TimeText(*setStart.time), c.start);

        ASSERT_TRUE(filter);
        EXPECT_EQ(fake::Render(filter.Get()),
                  (std::vector<RenderedEntry>{{u"All", ObjectText(rangeId)}}));
        // The map alone keeps the filter; the date-time objects are let go.
        EXPECT_EQ(fake::LiveObjects(), 3);  // manager, filter map, filter
    }
}

// The number in each rule picks which creation of that class fails, 0 the first and 1 the second.
// No Set call is recorded even when only the start fails, so setting happens after every object is
// made, and each partial object is released.
TEST_F(FilterTest, AnObjectThatCannotBeMadeDropsTheFilterMap) {
    struct Case {
        const char* name;
        fake::CreationRule rule;
    };
    const Case cases[] = {
        {"filter map not created", {kClassVariantMap, 0, E_FAIL}},
        {"filter map without an object", {kClassVariantMap, 0, S_OK, true}},
        {"filter map without IVariantMap", {kClassVariantMap, 0, S_OK, false, E_NOINTERFACE}},
        {"end not created", {kClassDateTime, 0, E_OUTOFMEMORY}},
        {"start not created", {kClassDateTime, 1, E_FAIL}},
        {"start without an object", {kClassDateTime, 1, S_OK, true}},
        {"start without IKELODateTime", {kClassDateTime, 1, S_OK, false, E_NOINTERFACE}},
        {"filter not created", {kClassDateTimeFilter, 0, E_FAIL}},
        {"filter without IDateTimeFilter", {kClassDateTimeFilter, 0, S_OK, false, E_FAIL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::ResetLibrary();
        fake::Library().creationRules = {c.rule};

        VariantMapHolder filter;
        program->BuildDateTimeFilters(Manager(), filter);

        EXPECT_FALSE(filter);
        EXPECT_TRUE(fake::Library().filterCalls.empty());
        EXPECT_EQ(fake::LiveObjects(), 1) << fake::DescribeLiveObjects();  // the manager
    }
}

// Converting local time fails here, yet the filter is built, and the end equals the fake UTC clock
// to the millisecond, so the end is read from the UTC clock.
TEST_F(FilterTest, TheEndDoesNotGoThroughLocalTime) {
    fake::Platform().failLocalToUtc = true;
    fake::Platform().utcNow = SYSTEMTIME{2026, 3, 6, 7, 16, 5, 9, 250};
    program->days = 1;
    VariantMapHolder filter;
    program->BuildDateTimeFilters(Manager(), filter);
    EXPECT_TRUE(filter);
    ASSERT_EQ(fake::Library().filterCalls.size(), 2u);
    ASSERT_TRUE(fake::Library().filterCalls[0].time);
    EXPECT_EQ(TimeText(*fake::Library().filterCalls[0].time), "2026-03-07 16:05:09.250 #6");
}

}  // namespace
