#include "base/os.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<sys/auxv.h>)
#include <sys/auxv.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "base/exit_status.hpp"
#include "base/message.hpp"
#include "base/retry_on_interrupt.hpp"

namespace multisum::os {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor in non-blocking mode answers "try again" while it has no
// data, or no room, yet.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits until FD is ready for EVENTS, or has hung up or failed, which the
// next read or write then tells. False when the wait itself fails.
// On a thread that heeds a stop, the wake-up signal is let in for the wait
// alone (see HeedStop).
bool WaitUntilReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  return RetryUnlessStopped([&] { return ppoll(&entry, 1, nullptr, MaskForWaits()); }) >= 0;
}

// A read of FD that waits first when FD may block and the thread heeds a
// stop: repeated after each wait while FD has nothing yet, and once more
// after a wait when it ended before anything was read (STARTED false).
ssize_t ReadWaiting(int fd, void* buffer, std::size_t size, bool wait_first, bool started) {
  for (bool waited = false;; waited = true) {
    if (wait_first && !WaitUntilReady(fd, POLLIN)) return -1;
    const ssize_t count = RetryUnlessStopped([&] { return read(fd, buffer, size); });
    if (count > 0 || (count == 0 && (started || waited || !HeedsStop()))) return count;
    if (count < 0 && !WouldBlock(errno)) return count;
    if (!wait_first && !WaitUntilReady(fd, POLLIN)) return -1;
  }
}

// What the system records as the running executable's path, as it stands.
std::optional<std::string> ReadExecutableLink() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = RetryOnInterrupt(
        [&] { return readlink("/proc/self/exe", path.data(), path.size()); });
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

struct CloseDirectory {
  void operator()(DIR* directory) const { closedir(directory); }
};

EntryKind KindOfEntry(const dirent& entry) {
#ifdef _DIRENT_HAVE_D_TYPE
  switch (entry.d_type) {
    case DT_REG: return EntryKind::kRegular;
    case DT_DIR: return EntryKind::kDirectory;
    case DT_LNK: return EntryKind::kSymbolicLink;
    case DT_UNKNOWN: return EntryKind::kUnknown;
    default: return EntryKind::kOther;
  }
#else
  (void)entry;
  return EntryKind::kUnknown;
#endif
}

// The longest path, in bytes, that one system call takes.
constexpr std::size_t kLongestPath = PATH_MAX - 1;

// The directory to open a piece of a long path from: the working
// directory's stand-in, until a leading piece has been opened.
int DirectoryOf(const FileDescriptor& directory) {
  return directory.IsOpen() ? directory.Get() : AT_FDCWD;
}

// Opens the leading directories of PATH, a path too long for one call,
// piece by piece, each piece shorter than the limit: the kernel resolves
// each piece from the directory reached by the one before, as it would the
// whole path, symbolic links and ".." alike. DIRECTORY becomes the last
// directory opened and REST the path below it. False, with errno set, when
// a piece cannot be opened or an element alone is too long.
bool OpenLeadingDirectories(std::string_view path, FileDescriptor& directory,
                            std::string& rest) {
  while (path.size() > kLongestPath) {
    const std::size_t cut = path.rfind('/', kLongestPath - 1);
    if (cut == std::string_view::npos) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string piece(path.substr(0, cut == 0 ? 1 : cut));
#ifdef O_PATH
    constexpr int kSearchOnly = O_PATH;
#else
    constexpr int kSearchOnly = O_RDONLY;
#endif
    FileDescriptor next(RetryOnInterrupt([&] {
      return openat(DirectoryOf(directory), piece.c_str(), kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    }));
    if (!next.IsOpen()) return false;
    directory = std::move(next);
    path.remove_prefix(cut + 1);
  }
  rest.assign(path);
  return true;
}

// CALL with a directory and a path relative to it that together name
// PATH: the working directory and PATH itself, unless PATH is longer than
// one system call takes. -1, with errno set, when PATH cannot be reached.
template <typename Call>
int AtPath(const std::string& path, Call call) {
  if (path.size() <= kLongestPath) return call(AT_FDCWD, path.c_str());
  FileDescriptor directory;
  std::string rest;
  if (!OpenLeadingDirectories(path, directory, rest)) return -1;
  return call(DirectoryOf(directory), rest.c_str());
}

std::optional<std::string> SystemWorkingDirectory() {
  std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
  if (!path && errno == ENOMEM) EndOutOfMemory();
  if (!path) return std::nullopt;
  return std::string(path.get());
}

}  // namespace

FileDescriptor OpenForReading(const std::string& path) {
  const int flags = O_RDONLY | O_CLOEXEC | (HeedsStop() ? O_NONBLOCK : 0);
  return FileDescriptor(AtPath(path, [flags](int directory, const char* name) {
    return RetryUnlessStopped([&] { return openat(directory, name, flags); });
  }));
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
  return ReadWaiting(fd, buffer, size, HeedsStop(), true);
}

ssize_t ReadOpened(int fd, void* buffer, std::size_t size, bool started) {
  return ReadWaiting(fd, buffer, size, false, started);
}

off_t OffsetOf(int fd) { return lseek(fd, 0, SEEK_CUR); }

bool SeekTo(int fd, off_t offset) { return lseek(fd, offset, SEEK_SET) == offset; }

ReadOutcome ReadReporting(int fd, void* buffer, std::size_t size) {
  const ssize_t count = Read(fd, buffer, size);
  return {count, count < 0 ? errno : 0};
}

void EnlargePipe(int fd, std::size_t size) {
#ifdef F_SETPIPE_SZ
  // Only pipes answer the query; a pipe already as large is never shrunk.
  const int current = fcntl(fd, F_GETPIPE_SZ);
  if (current < 0 || static_cast<std::size_t>(current) >= size) return;
  RetryOnInterrupt([&] { return fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size)); });
#else
  (void)fd;
  (void)size;
#endif
}

void Close(int fd) { close(fd); }

bool StatusOfOpenFile(int fd, struct stat& status) {
#if defined(__linux__) && defined(__x86_64__) && defined(SYS_fstat)
  // The C library asks for the status of a descriptor as the status of an
  // empty name relative to it, which the kernel first looks for in the
  // caller's memory: a watched reading takes the status of every file it
  // reads, and on a tree of small files that look is a measurable part of
  // the run. Here the kernel's status and the library's have one layout.
  return RetryOnInterrupt([&] { return static_cast<int>(syscall(SYS_fstat, fd, &status)); }) == 0;
#else
  return RetryOnInterrupt([&] { return fstat(fd, &status); }) == 0;
#endif
}

std::optional<FileIdentity> RegularFileIdentity(int fd) {
  struct stat status {};
  if (!StatusOfOpenFile(fd, status) || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool StatusFollowingLinks(const std::string& path, struct stat& status) {
  return AtPath(path, [&](int directory, const char* name) {
           return RetryOnInterrupt([&] { return fstatat(directory, name, &status, 0); });
         }) == 0;
}

bool StatusOfLink(const std::string& path, struct stat& status) {
  return AtPath(path, [&](int directory, const char* name) {
           return RetryOnInterrupt(
               [&] { return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW); });
         }) == 0;
}

bool Link(const std::string& existing, const std::string& new_path) {
  return RetryOnInterrupt([&] { return link(existing.c_str(), new_path.c_str()); }) == 0;
}

WriteOutcome WriteLine(int fd, std::string_view line) {
  while (!line.empty()) {
    const ssize_t written =
        RetryOnInterrupt([&] { return write(fd, line.data(), line.size()); });
    if (written > 0) {
      line.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    // A write that takes nothing and reports nothing would be repeated
    // forever; it counts as the device's own failure.
    const int error = written == 0 ? EIO : errno;
    if (!WouldBlock(error) || !WaitUntilReady(fd, POLLOUT)) return {error};
  }
  return {};
}

bool ListDirectory(const std::string& path,
                   const std::function<void(std::string_view)>& visit) {
  return ListOpenDirectory(OpenDirectory(path, true),
                           [&](std::string_view name, EntryKind) { visit(name); });
}

FileDescriptor OpenDirectory(const std::string& path, bool follow_final_link) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_final_link ? 0 : O_NOFOLLOW);
  return FileDescriptor(AtPath(path, [flags](int directory, const char* name) {
    return RetryOnInterrupt([&] { return openat(directory, name, flags); });
  }));
}

FileDescriptor OpenDirectoryBelow(int directory, const std::string& name) {
  return FileDescriptor(RetryOnInterrupt([&] {
    return openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  }));
}

FileDescriptor Duplicate(int fd) {
  return FileDescriptor(RetryOnInterrupt([&] { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }));
}

FileDescriptor ReopenRegularFile(int fd) {
  const std::optional<FileIdentity> identity = RegularFileIdentity(fd);
  if (!identity) return FileDescriptor();
  std::string path("/proc/self/fd/");
  path += std::to_string(fd);
  FileDescriptor reopened(
      RetryOnInterrupt([&] { return openat(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (reopened.IsOpen() && RegularFileIdentity(reopened.Get()) != identity) return FileDescriptor();
  return reopened;
}

bool ListOpenDirectory(FileDescriptor directory_fd,
                       const std::function<void(std::string_view, EntryKind)>& visit) {
  if (!directory_fd.IsOpen()) return false;
  // Once opened as a directory stream, the stream owns the descriptor.
  const std::unique_ptr<DIR, CloseDirectory> directory(fdopendir(directory_fd.Get()));
  if (!directory && errno == ENOMEM) EndOutOfMemory();
  if (!directory) return false;
  directory_fd.Release();
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      return errno == 0;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    visit(name, KindOfEntry(*entry));
  }
}

std::optional<std::string> ExecutablePath() {
  static constexpr std::string_view kDeletedMark = " (deleted)";
  std::optional<std::string> path = ReadExecutableLink();
  // A file whose own name ends in the mark is the running image itself.
  if (path && path->ends_with(kDeletedMark) && !IsRunningExecutable(*path)) {
    path->resize(path->size() - kDeletedMark.size());
  }
  return path;
}

bool IsRunningExecutable(const std::string& path) {
  // The system's record leads to the running image even once its file has
  // no name left; a status lookup needs no permission to read it.
  struct stat running {};
  struct stat named {};
  return StatusFollowingLinks("/proc/self/exe", running) && StatusFollowingLinks(path, named) &&
         SameFile(running, named);
}

std::optional<std::string> StartPath() {
#ifdef AT_EXECFN
  const auto* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (path != nullptr && *path != '\0') return std::string(path);
#endif
  return std::nullopt;
}

std::optional<std::string> WorkingDirectory() {
  const char* pwd = std::getenv("PWD");
  struct stat named {};
  struct stat here {};
  if (pwd != nullptr && pwd[0] == '/' && StatusFollowingLinks(pwd, named) &&
      StatusFollowingLinks(".", here) && SameFile(named, here)) {
    return std::string(pwd);
  }
  return SystemWorkingDirectory();
}

bool RoomForThread(std::size_t margin) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  std::size_t stack = 0;
  const bool known = pthread_attr_getstacksize(&attributes, &stack) == 0;
  pthread_attr_destroy(&attributes);
  if (!known) return false;
  // Address space taken without memory behind it, and given back at once.
  const std::size_t size = stack + margin;
  void* room = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, size);
  return true;
}

void ShareAllocatorUnderAddressLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  mallopt(M_ARENA_MAX, 1);
}

// ThreadSanitizer follows each descriptor number as one object of the whole
// process, and would take the same number in two tables for a race: under
// it the threads share the table.
#if defined(__SANITIZE_THREAD__)
#define MULTISUM_SHARED_DESCRIPTOR_TABLE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MULTISUM_SHARED_DESCRIPTOR_TABLE 1
#endif
#endif

std::optional<std::vector<OpenDescriptor>> WritableDescriptors() {
  std::vector<OpenDescriptor> open;
  std::vector<int> numbers;
  const bool listed = ListDirectory("/proc/thread-self/fd", [&](std::string_view entry) {
    int fd = 0;
    for (const char digit : entry) fd = fd * 10 + (digit - '0');
    numbers.push_back(fd);
  });
  if (!listed) return std::nullopt;
  for (const int fd : numbers) {
    struct stat status {};
    // The listing's own descriptor is closed by now and gives no status.
    if (!OpenForWriting(fd) || !StatusOfOpenFile(fd, status)) continue;
    open.push_back({fd, {status.st_dev, status.st_ino}});
  }
  std::sort(open.begin(), open.end(),
            [](const OpenDescriptor& a, const OpenDescriptor& b) { return a.fd < b.fd; });
  return open;
}

bool TakeOwnDescriptorTable(std::size_t limit) {
#if defined(CLONE_FILES) && !defined(MULTISUM_SHARED_DESCRIPTOR_TABLE)
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur < limit) return false;
  // A failure leaves the thread on the shared table, which serves as well.
  return unshare(CLONE_FILES) == 0;
#else
  static_cast<void>(limit);
  return false;
#endif
}

bool OpenForWriting(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

void HoldStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int flags = (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
    const int held = RetryOnInterrupt([&] { return open("/dev/null", flags); });
    // The lowest free number is taken, which is FD itself as the lower
    // ones are open by now; anything else is given back.
    if (held >= 0 && held != fd) Close(held);
  }
}

[[noreturn]] void EndOutOfMemory() {
  const FixedMessage message("out of memory\n");
  EndWithLine(message.Text());
}

[[noreturn]] void EndWithLine(std::string_view line) {
  static_cast<void>(WriteLine(STDERR_FILENO, line));
  _exit(kStatusFailure);
}

}  // namespace multisum::os
