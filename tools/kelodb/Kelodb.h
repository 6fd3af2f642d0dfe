#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kelodb {

// The whole tool behind main: `arguments` without the program name. Exit
// status 0 on success (an upgrade that could not compact the file included),
// 1 when the datastore cannot be used (import and generate on an older
// version included), 2 for a bad command line or a bad input line.
int RunKelodb(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace kelodb
