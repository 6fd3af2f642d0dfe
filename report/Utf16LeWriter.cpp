#include "report/Utf16LeWriter.h"

#include <algorithm>
#include <array>

void Utf16LeWriter::WriteSwapped(std::u16string_view text) {
    std::array<unsigned char, 4096> bytes;
    while (!text.empty()) {
        const std::size_t units = std::min(text.size(), bytes.size() / 2);
        for (std::size_t i = 0; i < units; ++i) {
            bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
        }
        file_.Write(bytes.data(), units * 2);
        text.remove_prefix(units);
    }
}
