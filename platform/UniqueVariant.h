#pragma once

#include <limits>
#include <string_view>

#include "platform/OleAuto.h"

namespace platform {

// The one way to make a VARIANT of a value. The caller owns what each returns
// (VariantClear, or a UniqueVariant to hold it).

namespace variant_detail {

// A VARIANT of `type` whose value `store` puts in place. Zeroed inline
// rather than by a call to VariantInit: a walk makes several per visit.
template <typename Store>
VARIANT Made(VARTYPE type, Store store) noexcept {
    VARIANT value{};
    value.vt = type;
    store(value);
    return value;
}

}  // namespace variant_detail

// VT_BSTR holding a copy of the whole text, NULs included; VT_EMPTY when the
// copy cannot be allocated or is too long for a BSTR.
inline VARIANT TextVariant(std::u16string_view text) noexcept {
    BSTR copy = text.size() <= std::numeric_limits<UINT>::max()
                    ? SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                        static_cast<UINT>(text.size()))
                    : nullptr;
    return variant_detail::Made(copy != nullptr ? VT_BSTR : VT_EMPTY,
                                [copy](VARIANT& value) { value.bstrVal = copy; });
}

inline VARIANT DateVariant(DATE date) noexcept {
    return variant_detail::Made(VT_DATE, [date](VARIANT& value) { value.date = date; });
}

// VARIANT_TRUE or VARIANT_FALSE; tests give other values too.
inline VARIANT BoolVariant(VARIANT_BOOL flag) noexcept {
    return variant_detail::Made(VT_BOOL, [flag](VARIANT& value) { value.boolVal = flag; });
}
// A bool would become 1, which is not VARIANT_TRUE.
VARIANT BoolVariant(bool flag) = delete;

inline VARIANT IntVariant(INT number) noexcept {
    return variant_detail::Made(VT_INT, [number](VARIANT& value) { value.intVal = number; });
}

// An object (VT_DISPATCH; a null object gives VT_DISPATCH holding null). The
// name says who owns the reference the VARIANT then holds, as OwningHolder's
// Share and Reset do.

// Takes over the reference the caller owns (a new object's, its creator's).
inline VARIANT DispatchTakingReference(IDispatch* object) noexcept {
    return variant_detail::Made(VT_DISPATCH, [object](VARIANT& value) { value.pdispVal = object; });
}

// Adds a reference of the VARIANT's own: the caller keeps theirs.
inline VARIANT DispatchAddingReference(IDispatch* object) noexcept {
    if (object != nullptr) {
        object->AddRef();
    }
    return DispatchTakingReference(object);
}

// One VARIANT with one owner: initialised when made, cleared when it goes.
// Movable, not copyable.
class UniqueVariant {
  public:
    UniqueVariant() noexcept { VariantInit(&value_); }
    // Takes over a VARIANT the caller owns.
    explicit UniqueVariant(const VARIANT& owned) noexcept : value_(owned) {}
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    UniqueVariant(UniqueVariant&& other) noexcept : value_(other.Detach()) {}
    UniqueVariant& operator=(UniqueVariant&& other) noexcept {
        if (this != &other) {
            VariantClear(&value_);
            value_ = other.Detach();
        }
        return *this;
    }
    ~UniqueVariant() {
        // Most values a walk holds own nothing to release.
        if (!HoldsNothingToRelease(value_.vt)) {
            VariantClear(&value_);
        }
    }

    // A new BSTR of the whole text, NULs included; VT_EMPTY when it cannot be
    // allocated.
    static UniqueVariant Text(std::u16string_view text) noexcept {
        return UniqueVariant(TextVariant(text));
    }

    // VT_DISPATCH with a reference of its own to `object`.
    static UniqueVariant DispatchAddingReference(IDispatch* object) noexcept {
        return UniqueVariant(platform::DispatchAddingReference(object));
    }
    // VT_DISPATCH taking over the caller's reference to `object`.
    static UniqueVariant DispatchTakingReference(IDispatch* object) noexcept {
        return UniqueVariant(platform::DispatchTakingReference(object));
    }

    VARIANT& Get() { return value_; }
    const VARIANT& Get() const { return value_; }
    VARTYPE Type() const { return value_.vt; }

    // The slot for an out parameter whose callee frees what it holds before
    // storing: what it holds stays. Only for outputs: an input is Get().
    VARIANT* Out() { return &value_; }
    // The slot for an out parameter, cleared first.
    VARIANT* Put() {
        VariantClear(&value_);
        return &value_;
    }

    // Hands the VARIANT to a new owner and is left VT_EMPTY.
    VARIANT Detach() {
        VARIANT released = value_;
        VariantInit(&value_);
        return released;
    }

  private:
    // Types whose VariantClear only marks the VARIANT empty.
    static bool HoldsNothingToRelease(VARTYPE type) noexcept {
        switch (type) {
            case VT_EMPTY:
            case VT_NULL:
            case VT_I2:
            case VT_I4:
            case VT_R4:
            case VT_R8:
            case VT_DATE:
            case VT_BOOL:
            case VT_INT:
                return true;
            default:
                return false;
        }
    }

    VARIANT value_;
};

}  // namespace platform
