// The stand-in's suite: no object of the library is alive after any test.

#include "tests/support/LiveObjectCheck.h"
#include "objectlib/Diagnostics.h"

namespace {

const bool registered = test_support::LiveObjectCheck::Register(
    nullptr, NSVumoUtil::LiveObjectCount,
    [] { return std::string("objects of the library left alive"); });

}  // namespace
