#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Entry.h"
#include "platform/StandardInput.h"
#include "platform/Text.h"
#include "tools/kelodb/ConsoleStream.h"
#include "tools/kelodb/Kelodb.h"

namespace {

// The failure's one line on standard error; exit status 1.
int Failure(const char* prefix, const char* what) noexcept {
    try {
        std::string line = std::string(prefix) + what;
        for (char& character : line) {
            if (character == '\n' || character == '\r') {
                character = ' ';
            }
        }
        platform::ConsoleWriteError(line + "\n");
    } catch (...) {
        // Not even the line fits: the exit status still tells.
    }
    return 1;
}

int RunTool(int argc, const char16_t* const* argv) {
    // The OS layer hands over the command line as UTF-16 (wmain on Windows,
    // whatever the ANSI code page); kelodb works in UTF-8.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(platform::Utf16ToUtf8(argv[i]));
    }
    // Line ends are kelodb's to read (CR LF too), and a Ctrl+Z is a bad
    // line, never the end of the input.
    platform::ReadStandardInputAsBytes();
    kelodb::ConsoleStream out(platform::ConsoleWriteNarrow);
    kelodb::ConsoleStream err(platform::ConsoleWriteError);
    return kelodb::RunKelodb(arguments, std::cin, out, err);
}

}  // namespace

int OstrelinMain(int argc, const char16_t* const* argv) {
    std::ios::sync_with_stdio(false);
    try {
        return RunTool(argc, argv);
    } catch (const std::bad_alloc&) {
        // An import has caught it already, with its line; whatever else ran
        // out stored nothing it did not commit.
        return Failure("", "out of memory");
    } catch (const std::exception& error) {
        // Nothing of ours throws; what a library throws still gets a clear
        // answer, never an abort.
        return Failure("kelodb: ", error.what());
    } catch (...) {
        return Failure("kelodb: ", "unexpected failure");
    }
}
