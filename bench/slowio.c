/* A slow network share, simulated: loaded with LD_PRELOAD, this library makes every open
 * (open, open64, openat, openat64, their _FORTIFY_SOURCE forms, opendir, fdopendir) of a path under
 * PLOQ_SLOW_PREFIX and every read (read, pread, pread64, preadv2) of a descriptor so opened wait
 * PLOQ_SLOW_US microseconds (default 2000) before doing the real call. Results are never changed: only
 * time is added. A read that must not wait (preadv2 with RWF_NOWAIT) fails with EOPNOTSUPP, as on
 * network file systems, which cannot tell what is in memory without asking the server.
 * Without PLOQ_SLOW_PREFIX, every open is slow.
 *   PLOQ_SLOW_PREFIX=/tree PLOQ_SLOW_US=2000 LD_PRELOAD=.../libploq-bench-slowio.so COMMAND...
 * Descriptors opened under the prefix are kept in a bitset (atomic operations, so any thread
 * may open, read and close); one at or above SLOW_MAX_FDS is never slow. An openat relative to
 * such a descriptor is under the prefix too. A descriptor closed behind the library's back (by
 * a close inside the C library) may keep its bit until the number is opened again through one
 * of the functions here; at worst a later read of it is slowed, never changed. */

#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <sys/uio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#define SLOW_MAX_FDS 65536
#define WORD_BITS (8 * sizeof(unsigned long))

static _Atomic unsigned long slow_fds[SLOW_MAX_FDS / WORD_BITS];
static long slow_us = 2000;
static char slow_prefix[PATH_MAX];
static size_t slow_prefix_len;
static int slow_everything = 1;
static atomic_int configured;

typedef int (*openat_fn)(int, const char*, int, ...);
typedef DIR* (*opendir_fn)(const char*);
typedef DIR* (*fdopendir_fn)(int);
typedef int (*closedir_fn)(DIR*);
typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*pread_fn)(int, void*, size_t, off_t);
typedef ssize_t (*preadv2_fn)(int, const struct iovec*, int, off_t, int);
typedef int (*close_fn)(int);

static void* real(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (f == NULL) abort(); /* the C library has every one of these */
    return f;
}

/* Each wrapper resolves the real function on first use (the result is the same in every
 * thread, so a race only repeats the look-up). */
#define REAL(type, name)                                                   \
    static _Atomic(type) real_##name;                                      \
    static type get_##name(void) {                                         \
        type f = atomic_load_explicit(&real_##name, memory_order_relaxed); \
        if (f == NULL) {                                                   \
            void* p = real(#name);                                         \
            memcpy(&f, &p, sizeof f);                                      \
            atomic_store_explicit(&real_##name, f, memory_order_relaxed);  \
        }                                                                  \
        return f;                                                          \
    }

REAL(openat_fn, openat)
REAL(opendir_fn, opendir)
REAL(fdopendir_fn, fdopendir)
REAL(closedir_fn, closedir)
REAL(read_fn, read)
REAL(pread_fn, pread)
REAL(pread_fn, pread64)
REAL(preadv2_fn, preadv2)
REAL(close_fn, close)

static void configure(void) {
    if (atomic_load(&configured)) return;
    const char* us = getenv("PLOQ_SLOW_US");
    if (us != NULL && *us != '\0') {
        char* end = NULL;
        long v = strtol(us, &end, 10);
        if (*end == '\0' && v >= 0 && v <= 10000000) slow_us = v;
    }
    const char* prefix = getenv("PLOQ_SLOW_PREFIX");
    if (prefix != NULL && *prefix != '\0' && strlen(prefix) < sizeof slow_prefix) {
        strcpy(slow_prefix, prefix);
        slow_prefix_len = strlen(slow_prefix);
        while (slow_prefix_len > 1 && slow_prefix[slow_prefix_len - 1] == '/')
            slow_prefix[--slow_prefix_len] = '\0';
        slow_everything = 0;
    }
    atomic_store(&configured, 1);
}

__attribute__((constructor)) static void slowio_init(void) {
    configure();
}

static void delay(void) {
    if (slow_us <= 0) return;
    struct timespec t = {slow_us / 1000000, (slow_us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static int is_slow_fd(int fd) {
    if (fd < 0 || fd >= SLOW_MAX_FDS) return 0;
    const unsigned long n = (unsigned long)fd;
    return (int)((atomic_load_explicit(&slow_fds[n / WORD_BITS], memory_order_relaxed) >> (n % WORD_BITS)) &
                 1);
}

static void mark_fd(int fd, int slow) {
    if (fd < 0 || fd >= SLOW_MAX_FDS) return;
    const unsigned long n = (unsigned long)fd, bit = 1UL << (n % WORD_BITS);
    if (slow)
        atomic_fetch_or(&slow_fds[n / WORD_BITS], bit);
    else
        atomic_fetch_and(&slow_fds[n / WORD_BITS], ~bit);
}

static int under_prefix(const char* path) {
    if (slow_prefix_len == 1) return path[0] == '/'; /* the prefix "/" */
    return strncmp(path, slow_prefix, slow_prefix_len) == 0 &&
           (path[slow_prefix_len] == '/' || path[slow_prefix_len] == '\0');
}

/* Whether opening PATH (relative to DIRFD) goes to the slow share. */
static int is_slow_path(int dirfd, const char* path) {
    configure();
    if (slow_everything) return 1;
    if (path == NULL) return 0;
    if (path[0] == '/') return under_prefix(path);
    if (dirfd != AT_FDCWD) return is_slow_fd(dirfd);
    char cwd[PATH_MAX];
    const int saved = errno;
    const int known = getcwd(cwd, sizeof cwd) != NULL;
    errno = saved;
    return known && under_prefix(cwd);
}

static mode_t mode_of(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

static int opened(int fd, int slow) {
    const int saved = errno;
    mark_fd(fd, slow);
    errno = saved;
    return fd;
}

/* Every open goes to the real openat: open(path) is openat(AT_FDCWD, path), the 64-bit forms
 * are the same calls on this platform, and the _FORTIFY_SOURCE forms (__open_2 and the rest,
 * for flags not known at compile time and no mode) only check the flags first. */
static int slow_openat(int dirfd, const char* path, int flags, mode_t mode) {
    const int slow = is_slow_path(dirfd, path);
    if (slow) delay();
    return opened(get_openat()(dirfd, path, flags, mode), slow);
}

/* The mode comes only with O_CREAT or O_TMPFILE; these take it and hand everything on. */
#define MODE_FROM_ARGS(flags)                     \
    va_list args;                                 \
    va_start(args, flags);                        \
    const mode_t mode = mode_of(flags, args);     \
    va_end(args)

int open(const char* path, int flags, ...) {
    MODE_FROM_ARGS(flags);
    return slow_openat(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    MODE_FROM_ARGS(flags);
    return slow_openat(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    MODE_FROM_ARGS(flags);
    return slow_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    MODE_FROM_ARGS(flags);
    return slow_openat(dirfd, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return slow_openat(AT_FDCWD, path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return slow_openat(AT_FDCWD, path, flags, 0);
}

int __openat_2(int dirfd, const char* path, int flags) {
    return slow_openat(dirfd, path, flags, 0);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    return slow_openat(dirfd, path, flags, 0);
}

DIR* opendir(const char* path) {
    const int slow = is_slow_path(AT_FDCWD, path);
    if (slow) delay();
    DIR* dir = get_opendir()(path);
    if (dir != NULL) opened(dirfd(dir), slow);
    return dir;
}

DIR* fdopendir(int fd) {
    configure();
    const int slow = slow_everything || is_slow_fd(fd);
    if (slow) delay();
    return get_fdopendir()(fd); /* the descriptor keeps its bit */
}

/* The C library answers a null DIR with EINVAL; so does this, though the header says nonnull. */
#pragma GCC diagnostic ignored "-Wnonnull-compare"
int closedir(DIR* dir) {
    if (dir != NULL) {
        const int saved = errno;
        mark_fd(dirfd(dir), 0);
        errno = saved;
    }
    return get_closedir()(dir);
}

int close(int fd) {
    mark_fd(fd, 0);
    return get_close()(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (is_slow_fd(fd)) delay();
    return get_read()(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (is_slow_fd(fd)) delay();
    return get_pread()(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    if (is_slow_fd(fd)) delay();
    return get_pread64()(fd, buffer, count, offset);
}

ssize_t preadv2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
    if (is_slow_fd(fd)) {
        if (flags & RWF_NOWAIT) {
            errno = EOPNOTSUPP;
            return -1;
        }
        delay();
    }
    return get_preadv2()(fd, iov, count, offset, flags);
}
