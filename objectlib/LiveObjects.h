#pragma once

namespace kelo {

// Every object the library hands out (manager included) counts itself here
// while it lives, so tests can prove that nothing is leaked or kept. Only a
// build with the test hooks counts; a shipped library carries no counter.
#if defined(KELO_TEST_HOOKS)
void CountObjectCreated() noexcept;
void CountObjectDestroyed() noexcept;
long LiveObjects() noexcept;
#else
inline void CountObjectCreated() noexcept {}
inline void CountObjectDestroyed() noexcept {}
#endif

}  // namespace kelo
