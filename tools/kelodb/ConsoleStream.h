#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace kelodb {

// An output stream onto the OS layer's console path (standard output or
// standard error), so that kelodb's UTF-8 text shows as Ostrelin's does. Text
// goes out a whole line at a time, never a character cut in two.
class ConsoleStreamBuffer : public std::streambuf {
  public:
    using Writer = void (*)(std::string_view);

    explicit ConsoleStreamBuffer(Writer writer) : writer_(writer) {}
    ConsoleStreamBuffer(const ConsoleStreamBuffer&) = delete;
    ConsoleStreamBuffer& operator=(const ConsoleStreamBuffer&) = delete;
    ~ConsoleStreamBuffer() override;

  protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    void WriteWholeLines();

    Writer writer_;
    std::string pending_;
};

class ConsoleStream : public std::ostream {
  public:
    explicit ConsoleStream(ConsoleStreamBuffer::Writer writer)
        : std::ostream(nullptr), buffer_(writer) {
        rdbuf(&buffer_);
    }

  private:
    ConsoleStreamBuffer buffer_;
};

}  // namespace kelodb
