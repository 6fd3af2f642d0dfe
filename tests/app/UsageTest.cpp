/*
 * Checks the usage text. PrintUsage must write the seven lines once to the narrow console, so they
 * appear in the combined console too, and nothing to the wide console.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestQuery.h"

namespace {

TEST(Usage, PrintsTheSevenLinesExactly) {
    fake::ResetPlatform();
    // Construction with repeated -h prints nothing, since the expected text must appear exactly
    // once after the one PrintUsage call.
    const CommandLine line({u"-h", u"-h", u"-h"});
    const TestQuery query(line.Argc(), line.argv.data());
    query.PrintUsage();
    const std::string expected =
        "Ostrelin [-d:nDays] [-o:Filepath] [-h]\n"
        "\t-d:nDays    : Allows user to get urls from nDays ago until now.\n"
        "\t              If no days are specified, urls from last 365 days will be showed\n"
        "\t-o:Filepath : Allows user to save data on the specified path and file.\n"
        "\t              Paths should end with '\\' character\n"
        "\t              If no filename is supplied a default one will be used\n"
        "\t-h          : Shows this help\n";
    EXPECT_EQ(fake::Platform().narrowConsole, expected);
    EXPECT_EQ(fake::Platform().console, expected);
    EXPECT_TRUE(fake::Platform().wideConsole.empty());
}

}  // namespace
