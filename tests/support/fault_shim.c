/* Preloaded into the executable under test to make read(2) misbehave on
 * purpose, since no real file fails part-way on demand:
 *   MULTISUM_SHIM_FAIL_READ=N   the Nth read of every descriptor above 2
 *                               fails with EIO (N counts from 1)
 *   MULTISUM_SHIM_EINTR=1       every read first fails once with EINTR
 * A descriptor's count restarts when it is closed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#define TRACKED 4096

static unsigned reads_seen[TRACKED];
static int interrupted_last[TRACKED];

typedef ssize_t (*read_function)(int, void*, size_t);

static read_function real_read(void) {
  static read_function function;
  if (function == NULL) *(void**)&function = dlsym(RTLD_NEXT, "read");
  return function;
}

static long setting(const char* name) {
  const char* value = getenv(name);
  return value == NULL ? 0 : strtol(value, NULL, 10);
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (fd >= 0 && fd < TRACKED) {
    if (setting("MULTISUM_SHIM_EINTR") && !interrupted_last[fd]) {
      interrupted_last[fd] = 1;
      errno = EINTR;
      return -1;
    }
    interrupted_last[fd] = 0;
    long fail_at = setting("MULTISUM_SHIM_FAIL_READ");
    if (fd > 2 && fail_at > 0 && ++reads_seen[fd] == (unsigned)fail_at) {
      errno = EIO;
      return -1;
    }
  }
  return real_read()(fd, buffer, size);
}

int close(int fd) {
  typedef int (*close_function)(int);
  static close_function real_close;
  if (real_close == NULL) *(void**)&real_close = dlsym(RTLD_NEXT, "close");
  if (fd >= 0 && fd < TRACKED) reads_seen[fd] = 0;
  return real_close(fd);
}
