#pragma once

// After every test of a suite no object of the library under test is alive:
// each reference the code kept or leaked fails the test that left it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace test_support {

class LiveObjectCheck : public testing::EmptyTestEventListener {
  public:
    // `settle` drops what the library itself still holds (may be empty);
    // `count` and `describe` tell what is left alive.
    LiveObjectCheck(std::function<void()> settle, std::function<long()> count,
                    std::function<std::string()> describe)
        : settle_(std::move(settle)), count_(std::move(count)), describe_(std::move(describe)) {}

    // Appends the check to the suite's listeners; true, for a namespace-scope
    // constant that registers it before the tests run.
    static bool Register(std::function<void()> settle, std::function<long()> count,
                         std::function<std::string()> describe) {
        testing::UnitTest::GetInstance()->listeners().Append(
            new LiveObjectCheck(std::move(settle), std::move(count), std::move(describe)));
        return true;
    }

  private:
    void OnTestEnd(const testing::TestInfo&) override {
        if (settle_) {
            settle_();
        }
        EXPECT_EQ(count_(), 0) << describe_();
    }

    std::function<void()> settle_;
    std::function<long()> count_;
    std::function<std::string()> describe_;
};

}  // namespace test_support
