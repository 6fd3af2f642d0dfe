#pragma once

namespace kelo {

// Where a test holds a query's read: inside its read transaction, after the
// first user's visits are read and before any other user's. A writer that
// commits there must not show in the answer. Does nothing unless a test asked
// for it (SetReadPauseForTests, or KELO_READ_PAUSE in another process); only
// a build with the test hooks has it.
#if defined(KELO_TEST_HOOKS)
void PauseInsideRead();
#else
inline void PauseInsideRead() {}
#endif

}  // namespace kelo
