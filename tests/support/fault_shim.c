/* Preloaded into the executable under test to make read(2) misbehave on
 * purpose, since no real file fails part-way on demand, and to change the
 * file system at a moment that no test reaches from outside:
 *   MULTISUM_SHIM_FAIL_READ=N   the Nth read of every descriptor above 2
 *                               fails with EIO (N counts from 1)
 *   MULTISUM_SHIM_EINTR=1       every read first fails once with EINTR
 *   MULTISUM_SHIM_DELAY_READS=MAX_MICROSECONDS
 *                               every read of a descriptor above 2 first
 *                               sleeps a random time up to that, drawn from
 *                               a sequence of each thread's own, so that
 *                               files read at the same time finish in an
 *                               order of chance
 *   MULTISUM_SHIM_HOLD_WAITS=MILLISECONDS
 *                               every read, poll and ppoll of a descriptor
 *                               above 2 is made only after that long, held
 *                               through any signal that comes meanwhile,
 *                               so that a signal meant to break the call
 *                               off comes before the call has begun
 *   MULTISUM_SHIM_FAIL_WRITE=N  the Nth write to a descriptor above 2, counted
 *                               over the whole process, and every one after
 *                               it fails with ENOSPC, as on a full disk
 *   MULTISUM_SHIM_FAIL_CREATE=1 every openat that would create a file, named
 *                               or unnamed, fails with EROFS, as in a
 *                               read-only directory that even the superuser
 *                               cannot write
 *   MULTISUM_SHIM_NO_TMPFILE=1  every openat of an unnamed file (O_TMPFILE)
 *                               fails with EOPNOTSUPP, as on a file system
 *                               that has none
 *   MULTISUM_SHIM_SIGNAL_AT_RENAME=N
 *                               each renameat, renameat2 and linkat that
 *                               succeeds is followed at once by signal N,
 *                               sent to the process
 *   MULTISUM_SHIM_FAIL_THREADS=N
 *                               the Nth start of a thread and every one
 *                               after it fails with EAGAIN, as under a low
 *                               limit of processes (1: every start fails)
 *   MULTISUM_SHIM_FAIL_LOADS=1  every dlopen fails, as for a library that is
 *                               not installed
 *   MULTISUM_SHIM_FAIL_WORKER_LOADS=1
 *                               every dlopen on a thread other than the
 *                               process's first fails, as on a worker whose
 *                               descriptor table of its own is full
 *   MULTISUM_SHIM_HANDLER=1     SIGUSR1 gets a handler that does nothing,
 *                               installed without SA_RESTART, so that each
 *                               such signal makes a blocked call fail with
 *                               EINTR as a real program's handler would
 *   MULTISUM_SHIM_REPLACE=PATH  after the exec, before the program's own
 *                               code runs, PATH is removed, or replaced by
 *                               the file that MULTISUM_SHIM_REPLACEMENT
 *                               names when that is set, as an upgrade would
 *                               do to a program while it starts
 * A descriptor's count restarts when it is closed. Several threads may read
 * at once, each from descriptors of its own: the counts per descriptor and
 * the functions looked up are touched through atomic operations only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define TRACKED 4096

static unsigned reads_seen[TRACKED];
static int interrupted_last[TRACKED];

/* The next definition of NAME after this library's own, looked up once. */
static void* real_function(void** cache, const char* name) {
  void* function = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
  if (function == NULL) {
    function = dlsym(RTLD_NEXT, name);
    __atomic_store_n(cache, function, __ATOMIC_RELEASE);
  }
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

/* Sleeps a random time up to MAX_MICROSECONDS, from a sequence that each
 * thread seeds with its own id on its first call. */
static void sleep_at_random(long max_microseconds) {
  static __thread unsigned seed;
  if (seed == 0) seed = (unsigned)syscall(SYS_gettid) * 2654435761u + 1;
  const long microseconds = (long)(rand_r(&seed) % (max_microseconds + 1));
  const struct timespec pause = {microseconds / 1000000, (microseconds % 1000000) * 1000};
  nanosleep(&pause, NULL);
}

/* Holds the calling thread for MULTISUM_SHIM_HOLD_WAITS milliseconds before
 * a call on FD, the whole time whatever signal comes. */
static void hold_before_wait(int fd) {
  const long milliseconds = setting("MULTISUM_SHIM_HOLD_WAITS");
  if (fd <= 2 || milliseconds <= 0) return;
  struct timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += (milliseconds % 1000) * 1000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
  }
}

/* The system's headers declare the entries of poll and ppoll as written
 * only, though the calls read them first. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
int poll(struct pollfd* entries, nfds_t count, int timeout) {
  typedef int (*poll_function)(struct pollfd*, nfds_t, int);
  static void* real_poll;
  if (count > 0) hold_before_wait(entries[0].fd);
  poll_function next;
  *(void**)&next = real_function(&real_poll, "poll");
  return next(entries, count, timeout);
}

int ppoll(struct pollfd* entries, nfds_t count, const struct timespec* timeout,
          const sigset_t* mask) {
  typedef int (*ppoll_function)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
  static void* real_ppoll;
  if (count > 0) hold_before_wait(entries[0].fd);
  ppoll_function next;
  *(void**)&next = real_function(&real_ppoll, "ppoll");
  return next(entries, count, timeout, mask);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

ssize_t read(int fd, void* buffer, size_t size) {
  typedef ssize_t (*read_function)(int, void*, size_t);
  static void* real_read;
  if (fd >= 0 && fd < TRACKED) {
    /* Every other read of a descriptor is interrupted: this one when the
     * last one was not. */
    if (setting("MULTISUM_SHIM_EINTR") &&
        __atomic_fetch_xor(&interrupted_last[fd], 1, __ATOMIC_RELAXED) == 0) {
      errno = EINTR;
      return -1;
    }
    long fail_at = setting("MULTISUM_SHIM_FAIL_READ");
    if (fd > 2 && fail_at > 0 &&
        __atomic_add_fetch(&reads_seen[fd], 1, __ATOMIC_RELAXED) == (unsigned)fail_at) {
      errno = EIO;
      return -1;
    }
  }
  hold_before_wait(fd);
  long delay = setting("MULTISUM_SHIM_DELAY_READS");
  if (fd > 2 && delay > 0) sleep_at_random(delay);
  read_function next;
  *(void**)&next = real_function(&real_read, "read");
  return next(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  typedef ssize_t (*write_function)(int, const void*, size_t);
  static void* real_write;
  static unsigned writes;
  long fail_from = setting("MULTISUM_SHIM_FAIL_WRITE");
  if (fd > 2 && fail_from > 0 &&
      __atomic_add_fetch(&writes, 1, __ATOMIC_RELAXED) >= (unsigned long)fail_from) {
    errno = ENOSPC;
    return -1;
  }
  write_function next;
  *(void**)&next = real_function(&real_write, "write");
  return next(fd, buffer, size);
}

int openat(int directory, const char* path, int flags, ...) {
  typedef int (*openat_function)(int, const char*, int, ...);
  static void* real_openat;
  mode_t mode = 0;
  const int unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if ((flags & O_CREAT) || unnamed) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
    if (setting("MULTISUM_SHIM_FAIL_CREATE")) {
      errno = EROFS;
      return -1;
    }
    if (unnamed && setting("MULTISUM_SHIM_NO_TMPFILE")) {
      errno = EOPNOTSUPP;
      return -1;
    }
  }
  openat_function next;
  *(void**)&next = real_function(&real_openat, "openat");
  return next(directory, path, flags, mode);
}

/* The signal MULTISUM_SHIM_SIGNAL_AT_RENAME names, after a call that
 * succeeded; RESULT passed on. */
static int signal_after(int result) {
  const long signal_number = setting("MULTISUM_SHIM_SIGNAL_AT_RENAME");
  if (result == 0 && signal_number > 0) kill(getpid(), (int)signal_number);
  return result;
}

int renameat(int from_directory, const char* from, int to_directory, const char* to) {
  typedef int (*renameat_function)(int, const char*, int, const char*);
  static void* real_renameat;
  renameat_function next;
  *(void**)&next = real_function(&real_renameat, "renameat");
  return signal_after(next(from_directory, from, to_directory, to));
}

int renameat2(int from_directory, const char* from, int to_directory, const char* to,
              unsigned flags) {
  typedef int (*renameat2_function)(int, const char*, int, const char*, unsigned);
  static void* real_renameat2;
  renameat2_function next;
  *(void**)&next = real_function(&real_renameat2, "renameat2");
  return signal_after(next(from_directory, from, to_directory, to, flags));
}

int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
  typedef int (*linkat_function)(int, const char*, int, const char*, int);
  static void* real_linkat;
  linkat_function next;
  *(void**)&next = real_function(&real_linkat, "linkat");
  return signal_after(next(from_directory, from, to_directory, to, flags));
}

int close(int fd) {
  typedef int (*close_function)(int);
  static void* real_close;
  if (fd >= 0 && fd < TRACKED) __atomic_store_n(&reads_seen[fd], 0, __ATOMIC_RELAXED);
  close_function next;
  *(void**)&next = real_function(&real_close, "close");
  return next(fd);
}

void* dlopen(const char* file, int mode) {
  typedef void* (*dlopen_function)(const char*, int);
  static void* real_dlopen;
  if (setting("MULTISUM_SHIM_FAIL_LOADS") ||
      (setting("MULTISUM_SHIM_FAIL_WORKER_LOADS") && syscall(SYS_gettid) != getpid()))
    return NULL;
  dlopen_function next;
  *(void**)&next = real_function(&real_dlopen, "dlopen");
  return next(file, mode);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                   void* (*start)(void*), void* argument) {
  typedef int (*create_function)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static void* real_create;
  static unsigned starts;
  long fail_from = setting("MULTISUM_SHIM_FAIL_THREADS");
  if (fail_from > 0 && __atomic_add_fetch(&starts, 1, __ATOMIC_RELAXED) >= (unsigned long)fail_from)
    return EAGAIN;
  create_function next;
  *(void**)&next = real_function(&real_create, "pthread_create");
  return next(thread, attributes, start, argument);
}
