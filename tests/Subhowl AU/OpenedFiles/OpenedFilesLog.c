// Preloaded into a test's host process (LD_PRELOAD): every file or folder the process asks to open through the
// C library is written, as an absolute path, one a line, to the file SX_OPENED_FILES_LOG names. Failed opens
// count too: a look for a file where it should not be is the fault the tests watch for, found or not.
// The dynamic loader's own opens (libraries being loaded) do not pass through here.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int logFile = -1;
static pthread_once_t logOnce = PTHREAD_ONCE_INIT;

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);

static void openLog(void) {
    const char* path = getenv("SX_OPENED_FILES_LOG");
    if (!path || !*path) return;
    // The log's own open goes straight to the C library and is not logged.
    OpenFunction realOpen = (OpenFunction)dlsym(RTLD_NEXT, "open");
    if (realOpen) logFile = realOpen(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The folder a relative path is taken from: the working folder, or the folder `folderFile` is open on.
static int baseFolder(int folderFile, char* base, size_t size) {
    if (folderFile == AT_FDCWD) return getcwd(base, size) ? 0 : -1;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", folderFile);
    const ssize_t length = readlink(link, base, size - 1);
    if (length < 0) return -1;
    base[length] = '\0';
    return 0;
}

static void record(int folderFile, const char* path) {
    pthread_once(&logOnce, openLog);
    if (logFile < 0 || !path) return;
    char line[2 * PATH_MAX + 2];
    size_t length = 0;
    if (path[0] != '/') {
        if (baseFolder(folderFile, line, PATH_MAX) != 0) strcpy(line, "?");
        length = strlen(line);
        line[length++] = '/';
    }
    const size_t pathLength = strnlen(path, PATH_MAX);
    memcpy(line + length, path, pathLength);
    length += pathLength;
    line[length++] = '\n';
    // One write a line, appended: lines from threads opening at once stay whole.
    (void)!write(logFile, line, length);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

// The mode argument an open call carries only when it may create a file.
#define MODE_ARGUMENT(flags)                                           \
    mode_t mode = 0;                                                   \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {       \
        va_list arguments;                                             \
        va_start(arguments, flags);                                    \
        mode = (mode_t)va_arg(arguments, int);                         \
        va_end(arguments);                                             \
    }

// open(path) is openat(AT_FDCWD, path): every form goes to the C library's openat of its file-size kind.
static int openLogged(int folder, const char* path, int flags, mode_t mode) {
    record(folder, path);
    return NEXT(openat)(folder, path, flags, mode);
}

static int open64Logged(int folder, const char* path, int flags, mode_t mode) {
    record(folder, path);
    return NEXT(openat64)(folder, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags);
    return openLogged(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags);
    return open64Logged(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags);
    return openLogged(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags);
    return open64Logged(folder, path, flags, mode);
}

// The checked forms a fortified build calls in place of open and openat.
int __open_2(const char* path, int flags) {
    record(AT_FDCWD, path);
    return NEXT(__open_2)(path, flags);
}

int __open64_2(const char* path, int flags) {
    record(AT_FDCWD, path);
    return NEXT(__open64_2)(path, flags);
}

int __openat_2(int folder, const char* path, int flags) {
    record(folder, path);
    return NEXT(__openat_2)(folder, path, flags);
}

int __openat64_2(int folder, const char* path, int flags) {
    record(folder, path);
    return NEXT(__openat64_2)(folder, path, flags);
}

FILE* fopen(const char* path, const char* mode) {
    record(AT_FDCWD, path);
    return NEXT(fopen)(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    record(AT_FDCWD, path);
    return NEXT(fopen64)(path, mode);
}

FILE* freopen(const char* path, const char* mode, FILE* stream) {
    record(AT_FDCWD, path);
    return NEXT(freopen)(path, mode, stream);
}

// Listing a folder reads it as much as opening a file in it does.
DIR* opendir(const char* path) {
    record(AT_FDCWD, path);
    return NEXT(opendir)(path);
}
