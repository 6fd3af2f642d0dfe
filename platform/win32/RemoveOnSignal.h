#pragma once

#include <string>

namespace platform::win32 {

// Holds the removal's lock while a file is made or moved and its removal
// armed or disarmed, so that a console control event never falls between
// the two. The handler runs on a thread of its own and takes the same lock.
class InterruptsHeld {
  public:
    InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
    ~InterruptsHeld();
};

// While armed, a console control event (Ctrl+C, Ctrl+Break, the console
// closing, shut-down) marks the file at `path` for deletion; the file must
// have been opened with FILE_SHARE_DELETE, and goes when its last handle
// closes. Each of these events then ends the process with CONTROL_C_EXIT, as
// Windows' default handler does, armed or not. A log-off, which only a
// process in a service's session receives, and for another user's session,
// is left to the default handler: the export goes on. One path at a time.
// Call both with InterruptsHeld. Arm allocates nothing; false for a path too
// long to keep.
bool ArmRemovalOnSignal(const std::wstring& path);
// The handler itself: false for an event left to the next handler; every
// other event ends the process here.
bool HandleControlEvent(unsigned long event);
void DisarmRemovalOnSignal();

}  // namespace platform::win32
