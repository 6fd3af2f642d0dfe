// Preloaded into the program by the end-to-end tests (never installed): stops
// the writing of the temporary report at a step the test names, so that a
// signal or a second run lands there every time, whatever the load.
//
//   OSTRELIN_STEP_FILE    the temporary report's path up to its random part
//   OSTRELIN_STEP         write: a write once the file holds bytes
//                         sync:  the sync of the whole file, before its move
//                         move:  the move onto the report path
//   OSTRELIN_STEP_SIGNAL  a signal raised in the process at that step
//   OSTRELIN_STEP_PAUSE   PATH: PATH.held made at that step, which then waits
//                         for PATH.release
//   OSTRELIN_WRITE_PATH   PATH: at the report's sync, "direct" or "buffered"
//                         written there: whether the file then bypasses the
//                         page cache (O_DIRECT)
//
// The program itself reads none of these; the shim acts once per process.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// A bound for a test that died while holding the program; the held run then
// fails instead of going on out of the order the test set.
enum { kLongestHoldSeconds = 600, kHeldTooLongExit = 125 };

static int acted = 0;

static int AtStep(const char* step) {
    static const char* asked = NULL;
    if (asked == NULL) {
        asked = getenv("OSTRELIN_STEP");
        asked = asked != NULL ? asked : "";
    }
    return !acted && strcmp(asked, step) == 0;
}

static int IsWatchedPath(const char* path) {
    const char* prefix = getenv("OSTRELIN_STEP_FILE");
    return prefix != NULL && *prefix != '\0' && strncmp(path, prefix, strlen(prefix)) == 0;
}

static int IsWatchedDescriptor(int descriptor) {
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) {
        return 0;
    }
    path[length] = '\0';
    return IsWatchedPath(path);
}

static void HoldUntilReleased(const char* pause) {
    char held[4096];
    char release[4096];
    snprintf(held, sizeof held, "%s.held", pause);
    snprintf(release, sizeof release, "%s.release", pause);
    const int descriptor = open(held, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        close(descriptor);
    }
    const struct timespec wait = {0, 2 * 1000 * 1000};
    const time_t giveUp = time(NULL) + kLongestHoldSeconds;
    while (access(release, F_OK) != 0) {
        if (time(NULL) > giveUp) {
            _exit(kHeldTooLongExit);
        }
        nanosleep(&wait, NULL);
    }
}

static void Act(void) {
    if (acted) {
        return;
    }
    acted = 1;
    const char* pause = getenv("OSTRELIN_STEP_PAUSE");
    if (pause != NULL && *pause != '\0') {
        HoldUntilReleased(pause);
    }
    const char* number = getenv("OSTRELIN_STEP_SIGNAL");
    if (number != NULL && *number != '\0') {
        raise(atoi(number));
    }
}

// The function the program would have called (a function pointer is not an
// object pointer in ISO C: copied, not cast).
static void Next(const char* name, void* function, size_t size) {
    void* const symbol = dlsym(RTLD_NEXT, name);
    memcpy(function, &symbol, size);
}

// A write of the report once the file holds bytes: the report goes out in
// positioned writes (past the page cache where the file system allows it).
static void BeforeWrite(int descriptor) {
    struct stat status;
    if (AtStep("write") && IsWatchedDescriptor(descriptor) && fstat(descriptor, &status) == 0 &&
        status.st_size > 0) {
        Act();
    }
}

ssize_t pwrite(int descriptor, const void* data, size_t size, off_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off_t) = NULL;
    if (next == NULL) {
        Next("pwrite", &next, sizeof next);
    }
    BeforeWrite(descriptor);
    return next(descriptor, data, size, offset);
}

ssize_t pwrite64(int descriptor, const void* data, size_t size, off64_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off64_t) = NULL;
    if (next == NULL) {
        Next("pwrite64", &next, sizeof next);
    }
    BeforeWrite(descriptor);
    return next(descriptor, data, size, offset);
}

static void TellWritePath(int descriptor) {
    const char* path = getenv("OSTRELIN_WRITE_PATH");
    if (path == NULL || *path == '\0') {
        return;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    const char* kind = flags != -1 && (flags & O_DIRECT) != 0 ? "direct" : "buffered";
    const int told = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (told >= 0) {
        const ssize_t ignored = write(told, kind, strlen(kind));
        (void)ignored;
        close(told);
    }
}

int fsync(int descriptor) {
    static int (*next)(int) = NULL;
    if (next == NULL) {
        Next("fsync", &next, sizeof next);
    }
    if (IsWatchedDescriptor(descriptor)) {
        TellWritePath(descriptor);
        if (AtStep("sync")) {
            Act();
        }
    }
    return next(descriptor);
}

int rename(const char* from, const char* to) {
    static int (*next)(const char*, const char*) = NULL;
    if (next == NULL) {
        Next("rename", &next, sizeof next);
    }
    if (AtStep("move")) {
        // The descriptors' paths are resolved; so is this one.
        char* const resolved = realpath(from, NULL);
        if (resolved != NULL && IsWatchedPath(resolved)) {
            Act();
        }
        free(resolved);
    }
    return next(from, to);
}
