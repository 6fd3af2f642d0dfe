// What only the Windows layer does: the real entry point and console output
// through a pipe, well-known accounts. The report file's own cases are in
// Win32ReportFileTest.cpp.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Accounts.h"
#include "platform/OleAuto.h"
#include "tests/platform/Win32Child.h"

namespace {

// The real entry point: wmain hands over the UTF-16 command line; narrow and
// wide output keep their order and reach a pipe as UTF-8, each line feed as
// CR LF; the result is the exit code.
TEST(Win32Entry, ArgumentsConsoleAndExitCode) {
    win32_test::ChildProcess probe;
    ASSERT_TRUE(probe.Start(win32_test::ProgramBesideThisOne(L"platform_entry_probe.exe"),
                            L"-o:r\u00E9port.csv \"a b\" \U0001F600 \"\" \u65E5\u672C"));
    const std::string text = probe.ReadAll();
    const std::optional<DWORD> exitCode = probe.Wait();

    EXPECT_EQ(text,
              "argc 6\r\n"
              "[-o:r\xC3\xA9port.csv]\r\n"
              "[a b]\r\n"
              "[\xF0\x9F\x98\x80]\r\n"
              "[]\r\n"
              "[\xE6\x97\xA5\xE6\x9C\xAC]\r\n"
              "end\r\n");
    EXPECT_EQ(exitCode, 42u);
}

TEST(Win32Accounts, WellKnownAccountsResolveAndUnknownOnesDoNot) {
    std::u16string domain;
    std::u16string name;
    ASSERT_TRUE(platform::LookupAccount(u"S-1-5-18", domain, name));
    EXPECT_EQ(domain, u"NT AUTHORITY");
    EXPECT_EQ(name, u"SYSTEM");

    // A well-formed SID of a domain nobody knows, and text that would name
    // SYSTEM if the system saw it only up to the NUL.
    const std::u16string unknown[] = {u"S-1-5-21-1-2-3-500", std::u16string(u"S-1-5-18\0x", 10)};
    for (const std::u16string& sid : unknown) {
        domain = u"kept";
        name = u"kept";
        EXPECT_FALSE(platform::LookupAccount(sid, domain, name));
        EXPECT_EQ(domain, u"kept");
        EXPECT_EQ(name, u"kept");
    }
}

}  // namespace
