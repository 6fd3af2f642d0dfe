// Preloaded into the program by the end-to-end tests (never installed): stops
// the writing of the temporary report at a step the test names, so that a
// signal or a second run lands there every time, whatever the load.
//
//   OSTRELIN_STEP_FILE    the temporary report's path up to its random part
//   OSTRELIN_STEP         write: a write once the file holds bytes on disk
//                         sync:  the sync of the whole file, before its move
//                         move:  the move onto the report path
//   OSTRELIN_STEP_SIGNAL  a signal raised in the process at that step
//   OSTRELIN_STEP_PAUSE   PATH: PATH.held made at that step, which then waits
//                         for PATH.release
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

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static size_t (*next)(const void*, size_t, size_t, FILE*) = NULL;
    // The last stream looked at: the report's writes come one after another.
    static FILE* known = NULL;
    static int knownWatched = 0;
    if (next == NULL) {
        Next("fwrite", &next, sizeof next);
    }
    if (AtStep("write")) {
        if (stream != known) {
            known = stream;
            knownWatched = IsWatchedDescriptor(fileno(stream));
        }
        struct stat status;
        if (knownWatched && fstat(fileno(stream), &status) == 0 && status.st_size > 0) {
            Act();
        }
    }
    return next(data, size, count, stream);
}

int fsync(int descriptor) {
    static int (*next)(int) = NULL;
    if (next == NULL) {
        Next("fsync", &next, sizeof next);
    }
    if (AtStep("sync") && IsWatchedDescriptor(descriptor)) {
        Act();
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
