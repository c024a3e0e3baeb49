/* Preloaded into the executable under test to make read(2) misbehave on
 * purpose, since no real file fails part-way on demand, and to change the
 * file system at a moment that no test reaches from outside:
 *   MULTISUM_SHIM_FAIL_READ=N   the Nth read of every descriptor above 2
 *                               fails with EIO (N counts from 1)
 *   MULTISUM_SHIM_EINTR=1       every read first fails once with EINTR
 *   MULTISUM_SHIM_HANDLER=1     SIGUSR1 gets a handler that does nothing,
 *                               installed without SA_RESTART, so that each
 *                               such signal makes a blocked call fail with
 *                               EINTR as a real program's handler would
 *   MULTISUM_SHIM_REPLACE=PATH  after the exec, before the program's own
 *                               code runs, PATH is removed, or replaced by
 *                               the file that MULTISUM_SHIM_REPLACEMENT
 *                               names when that is set, as an upgrade would
 *                               do to a program while it starts
 * A descriptor's count restarts when it is closed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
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

static void ignore_signal(int signal_number) { (void)signal_number; }

__attribute__((constructor)) static void install_handler(void) {
  if (!setting("MULTISUM_SHIM_HANDLER")) return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = ignore_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; /* no SA_RESTART: interrupted calls fail with EINTR */
  sigaction(SIGUSR1, &action, NULL);
}

__attribute__((constructor)) static void replace_file(void) {
  const char* path = getenv("MULTISUM_SHIM_REPLACE");
  if (path == NULL) return;
  const char* replacement = getenv("MULTISUM_SHIM_REPLACEMENT");
  if (replacement != NULL) {
    rename(replacement, path);
  } else {
    unlink(path);
  }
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
