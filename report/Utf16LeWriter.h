#pragma once

#include <bit>
#include <string_view>

#include "platform/Files.h"

// Encodes UTF-16 text as little-endian bytes, whatever the host's byte order,
// straight into the file's own buffer.
class Utf16LeWriter {
  public:
    explicit Utf16LeWriter(platform::OutputFile& file) : file_(file) {}

    void WriteByteOrderMark() { Write(u"\uFEFF"); }
    void Write(std::u16string_view text) {
        if constexpr (std::endian::native == std::endian::little) {
            file_.Write(text.data(), text.size() * sizeof(char16_t));
        } else {
            WriteSwapped(text);
        }
    }

  private:
    void WriteSwapped(std::u16string_view text);

    platform::OutputFile& file_;
};
