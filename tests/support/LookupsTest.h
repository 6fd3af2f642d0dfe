#pragma once

#include <gtest/gtest.h>

#include "tests/fakes/FakePlatform.h"
#include "tests/support/TestQuery.h"

// Built from one unrecognised argument: everything is loaded, no path is
// resolved.
class LookupsTest : public ::testing::Test {
  protected:
    void SetUp() override { fake::ResetPlatform(); }

    TestQuery Make() const { return TestQuery(line_.Argc(), line_.argv.data()); }

    const CommandLine line_{TestQuery::NoResolution()};
};
