#include "app/CDataStoreQuery.h"
#include "platform/Console.h"
#include "platform/Entry.h"

namespace {

int RunProgram(int argc, const char16_t* const* argv) {
    CDataStoreQuery query(argc, argv);
    if (query.GetShowUsage()) {
        query.PrintUsage();
        return 0;
    }
    if (query.Run() != 0) {
        platform::ConsoleWriteWide(u"Proccess finished whith errors\n");
        return 1;
    }
    platform::ConsoleWriteWide(u"Proccess finished ok with output : " + query.GetOutputPath() +
                               u"\n");
    return 0;
}

}  // namespace

namespace {

// The line every failed run ends with; exit code 1.
int Failure() noexcept {
    try {
        platform::ConsoleWriteNarrow("Proccess finished whith errors\n");
    } catch (...) {
        // Not even the line fits: the exit code still tells.
    }
    return 1;
}

}  // namespace

int OstrelinMain(int argc, const char16_t* const* argv) {
    try {
        return RunProgram(argc, argv);
    } catch (...) {
        // Out of memory, or a library that throws after all. Unwinding has
        // released what the run held, the report's temporary file included,
        // and the old report is untouched: a scheduler sees an incomplete
        // export, not an abort.
        return Failure();
    }
}
