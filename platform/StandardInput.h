#pragma once

namespace platform {

// Standard input read as the bytes sent: on Windows the C runtime's text mode
// would end the input at the first Ctrl+Z and drop what follows.
void ReadStandardInputAsBytes();

}  // namespace platform
