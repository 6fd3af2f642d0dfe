#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/CDataStoreQuery.h"
#include "platform/Files.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/support/ScratchFolder.h"

// The program class with its state in view; it adds no behaviour.
class TestQuery : public CDataStoreQuery {
  public:
    using CDataStoreQuery::CDataStoreQuery;

    // Built from the arguments after the program name.
    static std::vector<const char16_t*> Argv(const std::vector<std::u16string>& arguments) {
        std::vector<const char16_t*> argv{u"Ostrelin"};
        for (const std::u16string& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        return argv;
    }

    // An object that has loaded everything but resolved no path (an
    // unrecognised argument sets the usage flag after the loads).
    static std::vector<std::u16string> NoResolution() { return {u"-x"}; }

    using CDataStoreQuery::allUsers;
    using CDataStoreQuery::categoryNames;
    using CDataStoreQuery::days;
    using CDataStoreQuery::hostName;
    using CDataStoreQuery::outputPath;
    using CDataStoreQuery::records;
    using CDataStoreQuery::reportFile;
    using CDataStoreQuery::showUsage;
    using CDataStoreQuery::users;
};

// Owns the argument strings so that the object can be built from them.
struct CommandLine {
    explicit CommandLine(std::vector<std::u16string> args)
        : arguments(std::move(args)), argv(TestQuery::Argv(arguments)) {}
    int Argc() const { return static_cast<int>(argv.size()); }

    std::vector<std::u16string> arguments;
    std::vector<const char16_t*> argv;
};

// '/' in a test value stands for the program's own separator.
inline std::u16string InProgramForm(std::u16string path) {
    for (char16_t& c : path) {
        if (c == u'/') {
            c = platform::kPathSeparator;
        }
    }
    return path;
}

// The folder, a separator and `relative` (given with '/'), in the program's form.
inline std::u16string InFolder(const test_support::ScratchFolder& folder,
                               std::u16string_view relative) {
    return folder.Path().u16string() + platform::kPathSeparator +
           InProgramForm(std::u16string(relative));
}
