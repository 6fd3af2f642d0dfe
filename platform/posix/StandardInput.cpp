#include "platform/StandardInput.h"

namespace platform {

// POSIX reads bytes as they come.
void ReadStandardInputAsBytes() {}

}  // namespace platform
