#include "tools/kelodb/ConsoleStream.h"

namespace kelodb {

ConsoleStreamBuffer::~ConsoleStreamBuffer() {
    try {
        sync();
    } catch (...) {
        // Out of memory at the very end: the exit status tells what happened.
    }
}

ConsoleStreamBuffer::int_type ConsoleStreamBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    pending_.push_back(traits_type::to_char_type(character));
    if (character == '\n') {
        WriteWholeLines();
    }
    return character;
}

std::streamsize ConsoleStreamBuffer::xsputn(const char* text, std::streamsize count) {
    const std::string_view piece(text, static_cast<std::size_t>(count));
    pending_.append(piece);
    if (piece.find('\n') != std::string_view::npos) {
        WriteWholeLines();
    }
    return count;
}

int ConsoleStreamBuffer::sync() {
    writer_(pending_);
    pending_.clear();
    return 0;
}

void ConsoleStreamBuffer::WriteWholeLines() {
    const std::size_t end = pending_.rfind('\n') + 1;
    writer_(std::string_view(pending_).substr(0, end));
    pending_.erase(0, end);
}

}  // namespace kelodb
