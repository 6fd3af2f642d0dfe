#pragma once

// What the report file probe (ReportFileProbe.cpp) and the tests that start
// it agree on: its report's bytes and its exit codes.

#include <cstddef>
#include <string>

#include "platform/Files.h"

namespace report_file_probe {

// More than a chunk, so that part of the report is in the file when the
// probe stops to wait.
inline std::string ReportBytes(char fill) {
    return std::string(platform::OutputFile::kChunkBytes + 12345, fill);
}

enum ExitCode : int {
    kPlaced = 10,
    kNotWritten = 11,
    kCannotPlace = 12,
    kNotOpened = 13,
    // The system would not raise the console control event; the probe
    // printed "refused ERROR" and discarded its report.
    kEventRefused = 14,
    // The event was raised but nothing ended the probe.
    kNoEventCame = 15,
    kBadArguments = 16,
};

}  // namespace report_file_probe
