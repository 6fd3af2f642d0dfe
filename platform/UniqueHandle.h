#pragma once

// The one owner of a C handle: each kind of handle is a one-line alias that
// names its type and the function that frees it (as WIL's unique_any does).
// Move-only; the empty holder holds `Empty`. The names are std::unique_ptr's,
// so a holder reads like one.

#include <utility>

namespace platform {

template <typename Handle, auto Close, Handle Empty = Handle{}>
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Empty; }

    // Frees what is held and gives the slot for a function that makes a
    // handle through an out-parameter.
    Handle* put() noexcept {
        reset();
        return &handle_;
    }
    Handle release() noexcept { return std::exchange(handle_, Empty); }
    void reset(Handle handle = Empty) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Empty) {
            Close(old);
        }
    }

  private:
    Handle handle_ = Empty;
};

}  // namespace platform
