#include "objectlib/ReadPause.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "objectlib/Diagnostics.h"

namespace kelo {
namespace {

std::atomic<NSVumoUtil::ReadPause> pauseHook{nullptr};
std::atomic<void*> pauseContext{nullptr};

// A bound for a test that died while holding a read, so that the export still
// ends; a test never relies on it.
constexpr auto kLongestHold = std::chrono::minutes(2);

// The handshake with a test in another process: PATH.held says the read is
// held; the read goes on once PATH.release exists.
void HoldUntilReleased(const std::string& path) {
    std::ofstream(path + ".held").put('1');
    std::error_code ignored;
    const std::filesystem::path release = path + ".release";
    const auto giveUp = std::chrono::steady_clock::now() + kLongestHold;
    while (!std::filesystem::exists(release, ignored) &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

void PauseInsideRead() {
    if (const NSVumoUtil::ReadPause hook = pauseHook.load(std::memory_order_acquire)) {
        hook(pauseContext.load(std::memory_order_acquire));
        return;
    }
    const char* path = std::getenv("KELO_READ_PAUSE");
    if (path != nullptr && *path != '\0') {
        HoldUntilReleased(path);
    }
}

}  // namespace kelo

void NSVumoUtil::SetReadPauseForTests(ReadPause pause, void* context) {
    kelo::pauseContext.store(context, std::memory_order_release);
    kelo::pauseHook.store(pause, std::memory_order_release);
}
