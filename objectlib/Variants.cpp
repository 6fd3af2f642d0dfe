#include "objectlib/Variants.h"

namespace kelo {

void StoreOut(VARIANT value, VARIANT& out) {
    VARIANT old = out;
    out = value;
    // The caller's slot is nearly always empty: nothing to release.
    if (old.vt != VT_EMPTY) {
        VariantClear(&old);
    }
}

HRESULT CopyOut(const VARIANT& source, VARIANT& out) {
    VARIANT copy;
    VariantInit(&copy);
    // Some SDKs declare the source without const; it is only read.
    const HRESULT hr = VariantCopy(&copy, const_cast<VARIANT*>(&source));
    if (FAILED(hr)) {
        VariantClear(&copy);
        return FailOut(hr, out);
    }
    StoreOut(copy, out);
    return S_OK;
}

HRESULT FailOut(HRESULT code, VARIANT& out) {
    VARIANT empty;
    VariantInit(&empty);
    StoreOut(empty, out);
    return code;
}

std::optional<std::u16string_view> TextOf(const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        return BstrView(value.bstrVal);
    }
    if (value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal != nullptr) {
        return BstrView(*value.pbstrVal);
    }
    return std::nullopt;
}

HRESULT MakeText(std::u16string_view text, VARIANT& value) {
    value = platform::TextVariant(text);
    return value.vt == VT_BSTR ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kelo
