#pragma once

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes. Made with Current::Enter it is also the current
// folder for its life, and the previous one is restored first.

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

class ScratchFolder {
  public:
    enum class Current { Stay, Enter };

    explicit ScratchFolder(Current current = Current::Stay) {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("ostrelin-test-" + std::to_string(random()) + std::to_string(random()) + "-" +
                 std::to_string(++counter));
        std::filesystem::create_directories(path_);
        if (current == Current::Enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!previous_.empty()) {
            std::filesystem::current_path(previous_, ignored);
        }
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }
    // `name` below the folder, as the program's own UTF-16 text.
    std::u16string Child(const std::u16string& name) const { return (path_ / name).u16string(); }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace test_support
