#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kelodb/ConsoleStream.h"

namespace {

std::vector<std::string>& Pieces() {
    static std::vector<std::string> pieces;
    return pieces;
}

void Capture(std::string_view text) {
    if (!text.empty()) {
        Pieces().emplace_back(text);
    }
}

class ConsoleStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { Pieces().clear(); }
};

TEST_F(ConsoleStreamTest, WritesWholeLinesOnlyAndTheRestAtTheEnd) {
    {
        kelodb::ConsoleStream stream(Capture);
        stream << "created C:\\J\xC3\xBCrgen";
        EXPECT_TRUE(Pieces().empty());
        stream << "\\d.db\nline two\nthree";
        EXPECT_EQ(Pieces(),
                  (std::vector<std::string>{"created C:\\J\xC3\xBCrgen\\d.db\nline two\n"}));
    }
    EXPECT_EQ(Pieces().back(), "three");
}

TEST_F(ConsoleStreamTest, NeverCutsACharacterWrittenByteByByte) {
    const std::string text = "\xF0\x9F\xA6\x8A \xE5\xA0\xB1\n";
    {
        kelodb::ConsoleStream stream(Capture);
        for (const char byte : text) {
            stream.put(byte);
        }
    }
    EXPECT_EQ(Pieces(), std::vector<std::string>{text});
}

TEST_F(ConsoleStreamTest, FlushWritesWhatIsPending) {
    kelodb::ConsoleStream stream(Capture);
    stream << "no line end" << std::flush;
    EXPECT_EQ(Pieces(), std::vector<std::string>{"no line end"});
}

}  // namespace
