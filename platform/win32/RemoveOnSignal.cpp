#include "platform/win32/RemoveOnSignal.h"

#include <windows.h>

namespace platform::win32 {

namespace {

SRWLOCK gLock = SRWLOCK_INIT;
// Guarded by gLock. The longest path Windows takes, and its NUL.
wchar_t gPath[32768];
bool gArmed = false;
bool gHandlerAdded = false;

BOOL WINAPI RemoveOnControlEvent(DWORD event) {
    return HandleControlEvent(event) ? TRUE : FALSE;
}

}  // namespace

bool HandleControlEvent(unsigned long event) {
    // Only a process of a service's session hears of a log-off, and then of
    // another user's: the export goes on, as the default handler of such a
    // process lets it.
    if (event == CTRL_LOGOFF_EVENT) {
        return false;
    }
    AcquireSRWLockExclusive(&gLock);
    if (gArmed) {
        DeleteFileW(gPath);
        gArmed = false;
    }
    ReleaseSRWLockExclusive(&gLock);
    // Ends the process as Windows' default handler does. Wine's default ends
    // it with 0, which a caller would take for a placed report.
    ExitProcess(CONTROL_C_EXIT);
}

InterruptsHeld::InterruptsHeld() {
    AcquireSRWLockExclusive(&gLock);
}

InterruptsHeld::~InterruptsHeld() {
    ReleaseSRWLockExclusive(&gLock);
}

bool ArmRemovalOnSignal(const std::wstring& path) {
    if (path.size() >= sizeof gPath / sizeof gPath[0]) {
        return false;
    }
    path.copy(gPath, path.size());
    gPath[path.size()] = L'\0';
    if (!gHandlerAdded) {
        gHandlerAdded = SetConsoleCtrlHandler(RemoveOnControlEvent, TRUE) != 0;
    }
    gArmed = true;
    return true;
}

void DisarmRemovalOnSignal() {
    gArmed = false;
}

}  // namespace platform::win32
