#pragma once

// A program beside the test executable, started with pipes for its standard
// input and its output (standard output and error together).

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/UniqueHandle.h"

namespace win32_test {

using Handle = platform::UniqueHandle<HANDLE, CloseHandle>;

// `name` in the folder of this test executable.
inline std::wstring ProgramBesideThisOne(std::wstring_view name) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\') + 1) + std::wstring(name);
}

class ChildProcess {
  public:
    // `arguments` follow the program's quoted path on its command line.
    bool Start(const std::wstring& program, const std::wstring& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        Handle childInput;
        Handle childOutput;
        if (CreatePipe(output_.put(), childOutput.put(), &inherit, 0) == 0 ||
            CreatePipe(childInput.put(), input_.put(), &inherit, 0) == 0 ||
            SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0) == 0 ||
            SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0) == 0) {
            return false;
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput.get();
        startup.hStdOutput = childOutput.get();
        startup.hStdError = childOutput.get();
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        PROCESS_INFORMATION started{};
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           nullptr, &startup, &started) == 0) {
            return false;
        }
        process_.reset(started.hProcess);
        CloseHandle(started.hThread);
        return true;
    }

    // Its output up to the end of the next line, or all that is left.
    std::string ReadLine() {
        std::string line;
        char byte = 0;
        DWORD count = 0;
        while (ReadFile(output_.get(), &byte, 1, &count, nullptr) != 0 && count == 1) {
            line += byte;
            if (byte == '\n') {
                break;
            }
        }
        return line;
    }

    std::string ReadAll() {
        std::string text;
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(output_.get(), buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) {
            text.append(buffer, count);
        }
        return text;
    }

    bool Send(std::string_view text) {
        DWORD written = 0;
        return WriteFile(input_.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) != 0 &&
               written == text.size();
    }

    // Its exit code once it ended; none (and the child ended) if it never
    // does. The bound guards against a hung child, nothing depends on it.
    std::optional<DWORD> Wait() {
        if (WaitForSingleObject(process_.get(), kGuardMilliseconds) != WAIT_OBJECT_0) {
            TerminateProcess(process_.get(), 1);
            return std::nullopt;
        }
        DWORD code = 0;
        if (GetExitCodeProcess(process_.get(), &code) == 0) {
            return std::nullopt;
        }
        return code;
    }

  private:
    static constexpr DWORD kGuardMilliseconds = 600000;

    Handle process_;
    Handle input_;
    Handle output_;
};

}  // namespace win32_test
