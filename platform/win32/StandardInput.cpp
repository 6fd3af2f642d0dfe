#include "platform/StandardInput.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

void ReadStandardInputAsBytes() {
    _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace platform
