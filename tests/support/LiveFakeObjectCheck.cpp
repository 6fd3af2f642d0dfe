// The core's suite: once the fake library has dropped its own state (the
// answers it was given), no fake object is alive after any test.

#include "tests/fakes/FakeObjectLibrary.h"
#include "tests/support/LiveObjectCheck.h"

namespace {

const bool registered = test_support::LiveObjectCheck::Register(
    fake::ResetLibrary, [] { return static_cast<long>(fake::LiveObjects()); },
    fake::DescribeLiveObjects);

}  // namespace
