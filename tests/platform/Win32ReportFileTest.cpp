// The report file on Windows, with the real system calls, on both write
// paths: its hidden temporary file, whatever sits at the report path (links
// of each kind), a full disk, a refused move, a second writer in this process
// or another, and a console control event while it is written. Some cases
// need what a Windows program under Wine cannot make itself (small full file
// systems, Unix symbolic links): the CTest registration makes them and names
// them in the environment; without them those cases say so and skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "tests/platform/ReportFileProbe.h"
#include "tests/platform/Win32Child.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::CommitResult;
using platform::WritePath;

constexpr WritePath kBothPaths[] = {WritePath::kDirectWherePossible, WritePath::kBuffered};

const char* Named(WritePath how) {
    return how == WritePath::kBuffered ? "buffered" : "direct";
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in `folder`, sorted.
std::vector<std::wstring> Names(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using NameList = std::vector<std::wstring>;

CommitResult WriteReport(const fs::path& path, WritePath how, std::string_view bytes) {
    platform::OutputFile file;
    if (!file.Open(path.u16string(), how)) {
        return CommitResult::kNotWritten;
    }
    file.Write(bytes.data(), bytes.size());
    return file.Commit();
}

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// While it is written, the report is a hidden file beside the old one; the
// move makes it the report, shown like any other file.
TEST(Win32ReportFile, TheTemporaryFileIsHiddenAndTheMovedReportIsNot) {
    test_support::ScratchFolder temp;
    const fs::path path = temp.Path() / "r.csv";
    WriteBytes(path, "old");
    platform::OutputFile file;
    ASSERT_TRUE(file.Open(path.u16string()));
    file.Write("new", 3);
    const NameList names = Names(temp.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::wstring temporary = names[0] == L"r.csv" ? names[1] : names[0];
    EXPECT_TRUE(temporary.starts_with(L"r.csv.") && temporary.ends_with(L".tmp"));
    const DWORD attributes = GetFileAttributesW((temp.Path() / temporary).c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);

    EXPECT_EQ(file.Commit(), CommitResult::kPlaced);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Names(temp.Path()), NameList{L"r.csv"});
}

// Unbuffered where the volume tells its sector size (Windows through the
// file's storage information; Wine, which offers none, through the volume's
// free-space figures); buffered when asked. Wine accepts any write to an
// unbuffered file, so the alignment of each write is proven against the
// core's recording file system instead.
TEST(Win32ReportFile, TheReportIsWrittenUnbufferedWhereTheVolumeTellsItsSectors) {
    test_support::ScratchFolder temp;
    const fs::path path = temp.Path() / "r.csv";
    for (const WritePath how : kBothPaths) {
        platform::OutputFile file;
        ASSERT_TRUE(file.Open(path.u16string(), how));
        EXPECT_EQ(file.IsDirect(), how == WritePath::kDirectWherePossible);
        file.Write("new", 3);
        EXPECT_EQ(file.Commit(), CommitResult::kPlaced);
        EXPECT_EQ(ReadBytes(path), "new");
    }
}

// Another program holds the old report open without sharing its deletion:
// the move is refused, the old report stays and the temporary file goes.
TEST(Win32ReportFile, AMoveRefusedLeavesTheOldReport) {
    for (const WritePath how : kBothPaths) {
        SCOPED_TRACE(Named(how));
        test_support::ScratchFolder temp;
        const fs::path path = temp.Path() / "r.csv";
        WriteBytes(path, "old");
        win32_test::Handle holder(CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(holder.get(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(WriteReport(path, how, "new"), CommitResult::kCannotPlace);
        holder.reset();
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_EQ(Names(temp.Path()), NameList{L"r.csv"});
    }
}

// A report folder `out` holding only what sits at the report path, and a
// folder `elsewhere` that a link may point into.
struct LinkFolders {
    fs::path out;
    fs::path elsewhere;
    fs::path Report() const { return out / "r.csv"; }
    fs::path Victim() const { return elsewhere / "victim"; }
};

// The report replaces the link: the report path holds the new bytes, the
// link's target keeps its own (or is still absent), and nothing is left
// beside either.
void ExpectReplacedNeverFollowed(const LinkFolders& folders, WritePath how,
                                 const NameList& elsewhere) {
    const std::string bytes = "new report, " + std::string(Named(how));
    EXPECT_EQ(WriteReport(folders.Report(), how, bytes), CommitResult::kPlaced);
    EXPECT_EQ(ReadBytes(folders.Report()), bytes);
    EXPECT_EQ(Names(folders.out), NameList{L"r.csv"});
    EXPECT_EQ(Names(folders.elsewhere), elsewhere);
    if (!elsewhere.empty()) {
        EXPECT_EQ(ReadBytes(folders.Victim()), "secret");
    }
}

// A link to a folder makes the report path a folder: no report can be placed
// there, and nothing is written into the folder it names.
void ExpectAFolderRefused(const LinkFolders& folders, WritePath how) {
    platform::OutputFile file;
    EXPECT_FALSE(file.Open(folders.Report().u16string(), how));
    EXPECT_EQ(Names(folders.out), NameList{L"r.csv"});
    EXPECT_EQ(Names(folders.elsewhere), NameList{});
}

LinkFolders MakeLinkFolders(const fs::path& root) {
    LinkFolders folders{root / "out", root / "elsewhere"};
    fs::create_directory(folders.out);
    fs::create_directory(folders.elsewhere);
    return folders;
}

// Wine makes a Unix hard link: two names of one file.
TEST(Win32ReportFile, AHardLinkAtTheReportPathIsReplacedNeverFollowed) {
    for (const WritePath how : kBothPaths) {
        SCOPED_TRACE(Named(how));
        test_support::ScratchFolder temp;
        const LinkFolders folders = MakeLinkFolders(temp.Path());
        WriteBytes(folders.Victim(), "secret");
        ASSERT_NE(CreateHardLinkW(folders.Report().c_str(), folders.Victim().c_str(), nullptr), 0)
            << GetLastError();
        ExpectReplacedNeverFollowed(folders, how, {L"victim"});
    }
}

// Symbolic links as Windows makes them (reparse points). Making one needs a
// privilege or developer mode on Windows; Wine 8's CreateSymbolicLinkW
// reports success and makes nothing. Either way the case cannot run, and
// says so.
TEST(Win32ReportFile, ASymbolicLinkAtTheReportPathIsReplacedNeverFollowed) {
    enum class Kind { kToAFile, kDangling, kToAFolder };
    std::string cannotMake;
    for (const Kind kind : {Kind::kToAFile, Kind::kDangling, Kind::kToAFolder}) {
        for (const WritePath how : kBothPaths) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " " + Named(how));
            test_support::ScratchFolder temp;
            const LinkFolders folders = MakeLinkFolders(temp.Path());
            fs::path target = folders.elsewhere / "absent";
            DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
            if (kind == Kind::kToAFile) {
                WriteBytes(folders.Victim(), "secret");
                target = folders.Victim();
            } else if (kind == Kind::kToAFolder) {
                target = folders.elsewhere;
                flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
            }
            if (CreateSymbolicLinkW(folders.Report().c_str(), target.c_str(), flags) == 0) {
                cannotMake = "CreateSymbolicLinkW failed, error " + std::to_string(GetLastError());
                continue;
            }
            // The link's own attributes: Windows does not follow it here.
            const DWORD attributes = GetFileAttributesW(folders.Report().c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                cannotMake = "CreateSymbolicLinkW reported success and made no link";
                continue;
            }
            if (kind == Kind::kToAFolder) {
                ExpectAFolderRefused(folders, how);
            } else {
                ExpectReplacedNeverFollowed(
                    folders, how, kind == Kind::kToAFile ? NameList{L"victim"} : NameList{});
            }
        }
    }
    if (!cannotMake.empty()) {
        GTEST_SKIP() << "no symbolic link could be made here: " << cannotMake;
    }
}

// The symbolic links a Windows program meets under Wine: Unix ones, which it
// sees as the files or folders they name (a dangling one as nothing). The
// folder OSTRELIN_UNIX_LINKS holds, for each write path (direct, buffered)
// and kind (file, dangling, folder), KIND/out/r.csv, a link to
// KIND/elsewhere/victim ("secret"), KIND/elsewhere/absent and KIND/elsewhere.
TEST(Win32ReportFile, AUnixSymbolicLinkAtTheReportPathIsReplacedNeverFollowed) {
    const std::optional<std::string> root = Environment("OSTRELIN_UNIX_LINKS");
    if (!root) {
        GTEST_SKIP() << "OSTRELIN_UNIX_LINKS names no folder of Unix links (CTest's "
                        "registration under Wine makes one)";
    }
    for (const WritePath how : kBothPaths) {
        for (const char* kind : {"file", "dangling", "folder"}) {
            SCOPED_TRACE(std::string(kind) + " " + Named(how));
            const fs::path folder = fs::path(*root) / Named(how) / kind;
            const LinkFolders folders{folder / "out", folder / "elsewhere"};
            ASSERT_TRUE(fs::exists(folders.out)) << "the harness made no " << folder;
            if (std::string_view(kind) == "folder") {
                ExpectAFolderRefused(folders, how);
            } else {
                ExpectReplacedNeverFollowed(
                    folders, how,
                    std::string_view(kind) == "file" ? NameList{L"victim"} : NameList{});
            }
        }
    }
}

// Small file systems, full before the report is: OSTRELIN_SMALL_DISKS names
// their folders, separated by ';' (OSTRELIN_NO_SMALL_DISK says why there
// are none). A write or the sync fails: the old report stays and the
// temporary file goes.
TEST(Win32ReportFile, AFullDiskLeavesTheOldReportAndNoTemporaryFile) {
    const std::optional<std::string> disks = Environment("OSTRELIN_SMALL_DISKS");
    if (!disks) {
        GTEST_SKIP() << "no small file system to fill: "
                     << Environment("OSTRELIN_NO_SMALL_DISK")
                            .value_or(
                                "OSTRELIN_SMALL_DISKS names none (CTest's registration "
                                "under Wine mounts them as root)");
    }
    constexpr std::size_t kChunk = platform::OutputFile::kChunkBytes;
    struct Case {
        const char* what;
        std::size_t bytes;
    };
    // Each disk holds far less than a chunk: the first fills it by the
    // commit, the second while the report is written.
    const Case cases[] = {{"at the commit", kChunk / 2}, {"while writing", 3 * kChunk}};
    std::string_view rest = *disks;
    while (!rest.empty()) {
        const std::string_view disk = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), disk.size() + 1));
        const fs::path folder(disk);
        const fs::path path = folder / "r.csv";
        for (const Case& c : cases) {
            for (const WritePath how : kBothPaths) {
                SCOPED_TRACE(std::string(disk) + ", " + c.what + ", " + Named(how));
                WriteBytes(path, "old");
                platform::OutputFile file;
                ASSERT_TRUE(file.Open(path.u16string(), how));
                const std::string piece(100 * 1024, 'n');
                for (std::size_t written = 0; written < c.bytes; written += piece.size()) {
                    file.Write(piece.data(), piece.size());
                }
                EXPECT_EQ(file.Commit(), CommitResult::kNotWritten);
                EXPECT_EQ(ReadBytes(path), "old");
                EXPECT_EQ(Names(folder), NameList{L"r.csv"});
            }
        }
        fs::remove(path);
    }
}

// Two reports into one path from this process, interleaved: each is written
// whole, the last move wins, and no temporary file stays.
TEST(Win32ReportFile, TwoWritersInOneProcessLeaveOneWholeReport) {
    struct Case {
        const char* what;
        bool firstCommitsFirst;
        bool secondDiscards;
    };
    const Case cases[] = {{"the first moves first", true, false},
                          {"the second moves first", false, false},
                          {"the second is discarded", true, true}};
    const std::string bytes[] = {std::string(platform::OutputFile::kChunkBytes + 777, 'a'),
                                 std::string(5000, 'b')};
    for (const Case& c : cases) {
        for (const WritePath first : kBothPaths) {
            for (const WritePath second : kBothPaths) {
                SCOPED_TRACE(std::string(c.what) + ", " + Named(first) + " and " + Named(second));
                test_support::ScratchFolder temp;
                const fs::path path = temp.Path() / "r.csv";
                WriteBytes(path, "old");
                platform::OutputFile files[2];
                ASSERT_TRUE(files[0].Open(path.u16string(), first));
                ASSERT_TRUE(files[1].Open(path.u16string(), second));
                for (std::size_t at = 0; at < bytes[0].size(); at += 1000) {
                    for (int i = 0; i < 2; ++i) {
                        if (at < bytes[i].size()) {
                            files[i].Write(bytes[i].data() + at,
                                           std::min<std::size_t>(1000, bytes[i].size() - at));
                        }
                    }
                }
                EXPECT_EQ(Names(temp.Path()).size(), 3u);
                const int last = c.firstCommitsFirst ? 1 : 0;
                EXPECT_EQ(files[1 - last].Commit(), CommitResult::kPlaced);
                EXPECT_TRUE(ReadBytes(path) == bytes[1 - last]);
                if (c.secondDiscards) {
                    files[1].Discard();
                    EXPECT_TRUE(ReadBytes(path) == bytes[0]);
                } else {
                    EXPECT_EQ(files[last].Commit(), CommitResult::kPlaced);
                    EXPECT_TRUE(ReadBytes(path) == bytes[last]);
                }
                EXPECT_EQ(Names(temp.Path()), NameList{L"r.csv"});
            }
        }
    }
}

win32_test::ChildProcess StartProbe(std::wstring_view action, const fs::path& path, WritePath how,
                                    wchar_t fill) {
    win32_test::ChildProcess probe;
    const std::wstring arguments = std::wstring(action) + L" \"" + path.wstring() + L"\" " +
                                   (how == WritePath::kBuffered ? L"buffered" : L"direct") + L" " +
                                   fill;
    EXPECT_TRUE(probe.Start(win32_test::ProgramBesideThisOne(L"report_file_probe.exe"), arguments));
    return probe;
}

// Another process writes into the same path while this one holds its
// temporary report, and the other way round: each report is whole, the last
// move wins, and no temporary file stays.
TEST(Win32ReportFile, AWriterInAnotherProcessLeavesOneWholeReport) {
    const std::string mine(3000, 'm');
    const std::string theirs = report_file_probe::ReportBytes('t');
    for (const WritePath how : kBothPaths) {
        SCOPED_TRACE(Named(how));
        test_support::ScratchFolder temp;
        const fs::path path = temp.Path() / "r.csv";
        {
            // This one is held while the other runs whole.
            platform::OutputFile file;
            ASSERT_TRUE(file.Open(path.u16string(), how));
            file.Write(mine.data(), mine.size());
            win32_test::ChildProcess probe = StartProbe(L"commit", path, how, L't');
            EXPECT_EQ(probe.Wait(), report_file_probe::kPlaced) << probe.ReadAll();
            EXPECT_TRUE(ReadBytes(path) == theirs);
            EXPECT_EQ(Names(temp.Path()).size(), 2u);
            EXPECT_EQ(file.Commit(), CommitResult::kPlaced);
            EXPECT_TRUE(ReadBytes(path) == mine);
            EXPECT_EQ(Names(temp.Path()), NameList{L"r.csv"});
        }
        {
            // The other is held while this one runs whole.
            win32_test::ChildProcess probe = StartProbe(L"hold", path, how, L't');
            ASSERT_EQ(probe.ReadLine(), "held\n");
            EXPECT_EQ(Names(temp.Path()).size(), 2u);
            EXPECT_EQ(WriteReport(path, how, mine), CommitResult::kPlaced);
            EXPECT_TRUE(ReadBytes(path) == mine);
            EXPECT_TRUE(probe.Send("go\n"));
            EXPECT_EQ(probe.Wait(), report_file_probe::kPlaced) << probe.ReadAll();
            EXPECT_TRUE(ReadBytes(path) == theirs);
            EXPECT_EQ(Names(temp.Path()), NameList{L"r.csv"});
        }
    }
}

// A process writing a report raises a console control event on its own
// console: the handler removes the temporary file, the old report stays, and
// the process ends as Windows' default handler ends it. Returns what the
// system refused, if it would not raise the event.
std::optional<std::string> InterruptAWriter(std::wstring_view action) {
    std::optional<std::string> refused;
    for (const WritePath how : kBothPaths) {
        SCOPED_TRACE(Named(how));
        test_support::ScratchFolder temp;
        const fs::path path = temp.Path() / "r.csv";
        WriteBytes(path, "old");
        win32_test::ChildProcess probe = StartProbe(action, path, how, L'i');
        const std::string output = probe.ReadAll();
        const std::optional<DWORD> code = probe.Wait();
        if (code == report_file_probe::kEventRefused) {
            refused = output;
        } else {
            EXPECT_EQ(code, CONTROL_C_EXIT) << output;
        }
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_EQ(Names(temp.Path()), NameList{L"r.csv"});
    }
    return refused;
}

TEST(Win32ReportFile, ACtrlCEventWhileWritingLeavesTheOldReport) {
    EXPECT_EQ(InterruptAWriter(L"ctrl-c"), std::nullopt);
}

// A process of a service's session (a scheduled export) hears of every
// user's log-off: the report's handler leaves it to the default one, which
// there lets the process go on, and the report is placed whole.
TEST(Win32ReportFile, ALogOffEventLeavesTheExportRunning) {
    for (const WritePath how : kBothPaths) {
        SCOPED_TRACE(Named(how));
        test_support::ScratchFolder temp;
        const fs::path path = temp.Path() / "r.csv";
        WriteBytes(path, "old");
        win32_test::ChildProcess probe = StartProbe(L"logoff", path, how, L'l');
        const std::string output = probe.ReadAll();
        EXPECT_EQ(probe.Wait(), report_file_probe::kPlaced) << output;
        EXPECT_TRUE(ReadBytes(path) == report_file_probe::ReportBytes('l'));
        EXPECT_EQ(Names(temp.Path()), NameList{L"r.csv"});
    }
}

// Wine 8 raises CTRL_C_EVENT only: GenerateConsoleCtrlEvent refuses
// CTRL_BREAK_EVENT.
TEST(Win32ReportFile, ACtrlBreakEventWhileWritingLeavesTheOldReport) {
    if (const std::optional<std::string> refused = InterruptAWriter(L"ctrl-break")) {
        GTEST_SKIP() << "the system would not raise CTRL_BREAK_EVENT: " << *refused;
    }
}

}  // namespace
