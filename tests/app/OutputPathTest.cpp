/*
 * Tests how TestQuery turns the output option into a report path. It prefixes the current
 * directory, puts a separator before the file name, creates missing directories one level at a
 * time, and builds the default file name from the host name and the local clock. The fixture
 * points the fake platform's current directory at a scratch folder. It builds every query from a
 * command line that skips resolution, so each test calls ResolveOutputPath itself. Expected values
 * are written with '/' and a "~/" prefix and expanded before comparing. The fake also records
 * created directories and console text, and the tests check both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestQuery.h"

namespace {

namespace fs = std::filesystem;

// Same as the name the first row of DefaultNameIsHostAndUnpaddedDateAndPaddedTime expects, so the
// tests that use it rely on the host name and clock the reset fake platform starts with.
constexpr char16_t kDefaultName[] = u"PC01_2016526_122008_URLs.csv";

class OutputPathTest : public ::testing::Test {
  protected:
    // The fake is reset before each test, and only then is its current directory set, so relative
    // values land inside the scratch folder.
    void SetUp() override {
        fake::ResetPlatform();
        fake::Platform().currentDirectory = directory_.Path().u16string();
    }

    // Loaded, not resolved.
    TestQuery Make() const { return TestQuery(line_.Argc(), line_.argv.data()); }

    // Turns a name relative to the scratch folder into the absolute form that the "~/"
    // expectations stand for.
    std::u16string In(std::u16string_view relative) const { return InFolder(directory_, relative); }

    // Declared before line_, so the scratch folder is made first; every query that Make returns is
    // built from the same command line, which leaves the path unresolved.
    test_support::ScratchFolder directory_{test_support::ScratchFolder::Current::Enter};
    const CommandLine line_{TestQuery::NoResolution()};
};

// An absolute directory name of `length` units.
std::u16string DirectoryOfLength(std::size_t length) {
    // Every unit is 'd' and then the first is replaced by the separator, so a length of 260 gives
    // one separator followed by 259 'd's.
    std::u16string directory(length, u'd');
    directory.front() = platform::kPathSeparator;
    return directory;
}

// One row of the table: the option value, the path expected after the call, the expected return
// value, and the directories the fake must report as created.
struct PathCase {
    const char* what;
    // '/' is the separator; a leading "~/" stands for the temporary directory.
    std::u16string value;
    // Written in the same '/' and "~/" form as value and expanded the same way.
    std::u16string resolved;
    bool result;
    // In creation order, each with a trailing separator; each must also exist on disk afterwards.
    std::vector<std::u16string> created;
};

// An existing directory and a plain file are made first, so rows can tell apart existing, missing
// and uncreatable directories.
TEST_F(OutputPathTest, ResolvesAsATable) {
    fs::create_directories(directory_.Path() / "reports");
    std::ofstream(directory_.Path() / "plain.txt") << "x";
    const std::u16string byDefault(kDefaultName);

    // The directory part keeps its own trailing separator and the resolver adds one more before
    // the name: "~/reports/r.csv" becomes "~/reports//r.csv" and "/r.csv" becomes "//r.csv". When
    // creation fails, the call returns false and the name is placed after the whole value.
    const std::vector<PathCase> cases = {
        {"no value: current directory, one separator, default name",
         u"",
         u"~/" + byDefault,
         true,
         {}},
        {"bare name", u"r.csv", u"~/r.csv", true, {}},
        {"existing directory", u"~/reports/r.csv", u"~/reports//r.csv", true, {}},
        {"existing directory, trailing separator",
         u"~/reports/",
         u"~/reports//" + byDefault,
         true,
         {}},
        {"missing directory, trailing separator",
         u"~/fresh/",
         u"~/fresh//" + byDefault,
         true,
         {u"~/fresh/"}},
        {"missing nested directories, level by level",
         u"~/a/b/c/r.csv",
         u"~/a/b/c//r.csv",
         true,
         {u"~/a/", u"~/a/b/", u"~/a/b/c/"}},
        {"relative directories below the current one",
         u"out/sub/r.csv",
         u"out/sub//r.csv",
         true,
         {u"out/", u"out/sub/"}},
        {"uncreatable: below a plain file",
         u"~/plain.txt/sub/r.csv",
         u"~/plain.txt/sub/r.csv/r.csv",
         false,
         {}},
        {"root", u"/r.csv", u"//r.csv", true, {}},
    };

    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per row so each row sees only the directories it created itself.
        fake::Platform().createdDirectories.clear();
        // Values with "~/" are placed under the scratch folder; the others, bare, relative or
        // rooted, go only through InProgramForm.
        const auto expand = [&](const std::u16string& text) {
            return text.starts_with(u"~/") ? In(text.substr(2)) : InProgramForm(text);
        };
        TestQuery query = Make();
        std::u16string path = expand(c.value);
        EXPECT_EQ(query.ResolveOutputPath(path), c.result);
        EXPECT_EQ(path, expand(c.resolved));
        std::vector<std::u16string> created;
        for (const std::u16string& directory : c.created) {
            created.push_back(expand(directory));
            // The streamed count tells which expected directory is missing.
            EXPECT_TRUE(fs::is_directory(fs::path(created.back()))) << created.size();
        }
        EXPECT_EQ(fake::Platform().createdDirectories, created);
        // None of these rows may print anything.
        EXPECT_EQ(fake::Platform().console, "");
    }
}

// x/ is created, creating x/y/ fails, and z/ is never tried; the call returns false, the name
// follows the whole value, and y is absent on disk.
TEST_F(OutputPathTest, FirstFailingCreationEndsTheWalk) {
    fake::Platform().uncreatableDirectories = {In(u"x/y/")};
    TestQuery query = Make();
    std::u16string path = In(u"x/y/z/r.csv");
    EXPECT_FALSE(query.ResolveOutputPath(path));
    EXPECT_EQ(path, In(u"x/y/z/r.csv/r.csv"));
    EXPECT_EQ(fake::Platform().createdDirectories, std::vector<std::u16string>{In(u"x/")});
    EXPECT_FALSE(fs::exists(directory_.Path() / "x" / "y"));

    // Without a name the default one follows the whole value.
    path = In(u"x/y/");
    // The same query is reused with a value that ends in a separator, so the default name is added
    // after one more separator.
    EXPECT_FALSE(query.ResolveOutputPath(path));
    EXPECT_EQ(path, In(u"x/y/") + platform::kPathSeparator + kDefaultName);
}

// True both when p/ and p/q/ are created and when they already exist on the second call; an empty
// path gives false.
TEST_F(OutputPathTest, CreateDirectoryPathTellsWhetherTheLastLevelExists) {
    TestQuery query = Make();
    EXPECT_TRUE(query.CreateDirectoryPath(In(u"p/q/")));
    EXPECT_TRUE(fs::is_directory(directory_.Path() / "p" / "q"));
    EXPECT_TRUE(query.CreateDirectoryPath(In(u"p/q/")));
    EXPECT_FALSE(query.CreateDirectoryPath(u""));
}

// Where kDriveRelativePaths holds, "C:r.csv" is refused and left as given; elsewhere the colon is
// an ordinary character and the value resolves like any bare name.
TEST_F(OutputPathTest, ColonIsOrdinaryWhereDrivesAreUnknown) {
    TestQuery query = Make();
    std::u16string path = u"C:r.csv";
    const bool result = query.ResolveOutputPath(path);
    if (platform::kDriveRelativePaths) {
        EXPECT_FALSE(result);
        EXPECT_EQ(path, u"C:r.csv");
    } else {
        EXPECT_TRUE(result);
        EXPECT_EQ(path, In(u"C:r.csv"));
    }
}

// A failing current-directory query makes the call return false, while a directory too long to use
// makes it return true; in both cases the empty value and the bare name stay unchanged.
TEST_F(OutputPathTest, CurrentDirectoryThatCannotBeUsedLeavesThePath) {
    struct Case {
        const char* what;
        bool fail;
        std::size_t length;
        bool result;
    };
    // 259 units fit the 260-unit buffer with the terminator, 260 do not.
    const Case cases[] = {
        {"query fails", true, 10, false},
        {"too long", false, 260, true},
        {"far too long", false, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Platform().failCurrentDirectory = c.fail;
        fake::Platform().currentDirectory = DirectoryOfLength(c.length);
        TestQuery query = Make();
        for (const std::u16string value : {u"", u"r.csv"}) {
            std::u16string path = value;
            EXPECT_EQ(query.ResolveOutputPath(path), c.result);
            EXPECT_EQ(path, value);
        }
    }

    fake::Platform().failCurrentDirectory = false;
    // 259 units is the longest directory that is used, giving the directory, one separator and the
    // name.
    const std::u16string longest = DirectoryOfLength(259);
    fake::Platform().currentDirectory = longest;
    TestQuery query = Make();
    std::u16string path = u"r.csv";
    EXPECT_TRUE(query.ResolveOutputPath(path));
    EXPECT_EQ(path, longest + platform::kPathSeparator + u"r.csv");
}

// Unlike Make, these command lines resolve during construction. With no -o option the default name
// goes under the current directory; when that directory cannot be read, the path stays empty and
// usage is still not shown.
TEST_F(OutputPathTest, ConstructionResolvesTheOptionValue) {
    fake::Platform().currentDirectory = directory_.Path().u16string();
    {
        const CommandLine line({});
        const TestQuery query(line.Argc(), line.argv.data());
        EXPECT_EQ(query.GetOutputPath(), In(kDefaultName));
    }
    {
        fake::Platform().failCurrentDirectory = true;
        const CommandLine line({});
        const TestQuery query(line.Argc(), line.argv.data());
        EXPECT_FALSE(query.GetShowUsage());
        EXPECT_EQ(query.GetOutputPath(), u"");
    }
}

// The date is written without padding and the time with it: month 5, day 26 gives "2016526", and
// 9:05:07 gives "090507". The weekday and milliseconds never appear, and the largest field values
// are written in full. Once the computer name is gone, LoadHostName yields "HostName".
TEST_F(OutputPathTest, DefaultNameIsHostAndUnpaddedDateAndPaddedTime) {
    struct Case {
        SYSTEMTIME now;
        std::u16string name;
    };
    const Case cases[] = {
        {{2016, 5, 4, 26, 12, 20, 8, 345}, u"PC01_2016526_122008_URLs.csv"},
        {{2026, 1, 4, 1, 0, 0, 0, 0}, u"PC01_202611_000000_URLs.csv"},
        {{2016, 1, 5, 15, 9, 5, 7, 0}, u"PC01_2016115_090507_URLs.csv"},
        {{2016, 11, 6, 5, 23, 59, 59, 999}, u"PC01_2016115_235959_URLs.csv"},
        {{65535, 65535, 0, 65535, 65535, 65535, 65535, 0},
         u"PC01_655356553565535_655356553565535_URLs.csv"},
    };
    TestQuery query = Make();
    for (const Case& c : cases) {
        fake::Platform().localNow = c.now;
        EXPECT_EQ(query.MakeDefaultFileName(), c.name);
    }

    fake::Platform().computerName.reset();
    fake::Platform().localNow = cases[0].now;
    query.LoadHostName();
    EXPECT_EQ(query.MakeDefaultFileName(), u"HostName_2016526_122008_URLs.csv");
}

}  // namespace
