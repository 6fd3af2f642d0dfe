// A second writer of a report, and one to interrupt, for the Windows report
// file tests: the real OS layer in a process of its own.
//
//   report_file_probe ACTION PATH direct|buffered FILL
//
// writes ReportBytes(FILL) into PATH's temporary file, then by ACTION:
//   commit      commits it;
//   hold        prints "held", waits for a line on its standard input (a
//               signal may end it meanwhile), then commits;
//   ctrl-c      raises CTRL_C_EVENT on a console of its own, and waits to be
//   ctrl-break  ended (CTRL_BREAK_EVENT).
//   logoff      hands CTRL_LOGOFF_EVENT to the report's handler (no system
//               raises it for a test), then commits.
// The exit codes are ReportFileProbe.h's.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Entry.h"
#include "platform/Files.h"
#include "platform/win32/RemoveOnSignal.h"
#include "tests/platform/ReportFileProbe.h"

namespace {

using namespace report_file_probe;

// Long enough for any event to arrive; a bound only, never relied on.
constexpr DWORD kGuardMilliseconds = 120000;

void Print(HANDLE output, std::string_view text) {
    DWORD written = 0;
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void AwaitLine() {
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) != 0 && read == 1 &&
           byte != '\n') {
    }
}

int Committed(platform::OutputFile& file) {
    switch (file.Commit()) {
        case platform::CommitResult::kPlaced:
            return kPlaced;
        case platform::CommitResult::kNotWritten:
            return kNotWritten;
        case platform::CommitResult::kCannotPlace:
            return kCannotPlace;
    }
    return kNotWritten;
}

}  // namespace

int OstrelinMain(int argc, const char16_t* const* argv) {
    if (argc != 5 || std::u16string_view(argv[4]).size() != 1) {
        return kBadArguments;
    }
    const std::u16string_view action = argv[1];
    const std::u16string_view how = argv[3];
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD event = 0;
    if (action == u"ctrl-c" || action == u"ctrl-break") {
        event = action == u"ctrl-c" ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
        // A console of its own, so that the event reaches no other process;
        // Ctrl+C taken even if the starter ignored it.
        FreeConsole();
        AllocConsole();
        SetConsoleCtrlHandler(nullptr, FALSE);
    } else if (action != u"commit" && action != u"hold" && action != u"logoff") {
        return kBadArguments;
    }

    platform::OutputFile file;
    if (!file.Open(argv[2], how == u"buffered" ? platform::WritePath::kBuffered
                                               : platform::WritePath::kDirectWherePossible)) {
        return kNotOpened;
    }
    const std::string bytes = ReportBytes(static_cast<char>(argv[4][0]));
    file.Write(bytes.data(), bytes.size());

    if (action == u"hold") {
        Print(output, "held\n");
        AwaitLine();
    } else if (action == u"logoff") {
        if (platform::win32::HandleControlEvent(CTRL_LOGOFF_EVENT)) {
            Print(output, "the handler took the log-off\n");
        }
    } else if (action != u"commit") {
        if (GenerateConsoleCtrlEvent(event, 0) == 0) {
            Print(output, "refused " + std::to_string(GetLastError()) + "\n");
            file.Discard();
            return kEventRefused;
        }
        Sleep(kGuardMilliseconds);
        return kNoEventCame;
    }
    return Committed(file);
}
