#pragma once

// The test hooks: only a build with OSTRELIN_TEST_HOOKS defines and exports
// them, and only the suites of such a build include this. The program never
// does.

#include "datastore/VumoUtil.h"

namespace NSVumoUtil {

// The number of objects of the library alive now (the manager included).
VUMOUTIL_API long LiveObjectCount();

// Called inside every query's read transaction, after the first user's visits
// are read and before the next user's: a test makes a writer commit there.
// Null stops it.
using ReadPause = void (*)(void* context);
VUMOUTIL_API void SetReadPauseForTests(ReadPause pause, void* context);

}  // namespace NSVumoUtil
