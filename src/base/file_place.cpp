#include "base/file_place.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/retry_on_interrupt.hpp"

namespace multisum::os {
namespace {

// As many links as the system follows in one path.
constexpr int kMostLinks = 40;

#ifdef O_PATH
constexpr int kSearchOnly = O_PATH;
#else
constexpr int kSearchOnly = O_RDONLY;
#endif

// Opens the directory NAME of DIRECTORY for the calls that take one, not
// through a final link.
FileDescriptor OpenDirectoryAt(int directory, const char* name) {
  return FileDescriptor(RetryOnInterrupt([&] {
    return openat(directory, name, kSearchOnly | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }));
}

// Appends the elements of TEXT to PENDING, where the next one to take is
// the last: empty elements dropped, and a final "/" standing for ".", so
// that the place it leads to is the directory itself.
void PushElements(std::string_view text, std::vector<std::string>& pending) {
  std::vector<std::string> elements;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t slash = std::min(text.find('/', start), text.size());
    if (slash > start) elements.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  if (text.ends_with('/')) elements.emplace_back(".");
  pending.insert(pending.end(), elements.rbegin(), elements.rend());
}

// The kernel's rule for links in shared sticky directories such as /tmp
// (fs.protected_symlinks): a link there is followed only for its owner or
// when the directory's owner owns it too.
bool IsPlanted(int directory, const struct stat& link) {
  struct stat holder {};
  if (fstat(directory, &holder) != 0) return true;
  const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != geteuid() && link.st_uid != holder.st_uid;
}

bool ReadLinkAt(int directory, const std::string& name, std::string& target) {
  target.resize(256);
  for (;;) {
    const ssize_t length = RetryOnInterrupt(
        [&] { return readlinkat(directory, name.c_str(), target.data(), target.size()); });
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return true;
    }
    target.resize(target.size() * 2);
  }
}

bool IsDirectoryName(const std::string& element) { return element == "." || element == ".."; }

// The working directory as the system knows it, without links; empty, to
// stand for it, where it cannot be told (a path longer than it gives).
std::string WorkingDirectory() {
  std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
  return path ? std::string(path.get()) : std::string();
}

// WALKED, the link-free path of a directory ("" for the working
// directory), one step further down to ELEMENT. Every element in it is a
// directory itself, so ".." takes the last one out as the system would.
void StepDown(std::string& walked, const std::string& element) {
  if (element == ".") return;
  const std::size_t slash = walked.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(walked) : std::string_view(walked).substr(slash + 1);
  if (element == ".." && !last.empty() && last != "..") {
    walked.resize(slash == std::string::npos ? 0 : slash == 0 ? 1 : slash);
    return;
  }
  if (element == ".." && walked == "/") return;
  if (!walked.empty() && !walked.ends_with('/')) walked.push_back('/');
  walked.append(element);
}

std::string JoinedPath(const std::string& walked, const std::string& entry) {
  std::string path = walked;
  if (!path.empty() && !path.ends_with('/')) path.push_back('/');
  path.append(entry);
  return path;
}

}  // namespace

PlaceFailure FindFilePlace(const std::string& path, FilePlace& place) {
  if (path.empty()) {
    errno = ENOENT;
    return PlaceFailure::kSystem;
  }
  FileDescriptor directory = OpenDirectoryAt(AT_FDCWD, path.starts_with('/') ? "/" : ".");
  if (!directory.IsOpen()) return PlaceFailure::kSystem;
  std::string walked = path.starts_with('/') ? std::string(1, '/') : WorkingDirectory();
  std::vector<std::string> pending;
  PushElements(path, pending);
  int links = 0;
  std::string target;
  while (!pending.empty()) {
    std::string element = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    struct stat status {};
    if (RetryOnInterrupt([&] {
          return fstatat(directory.Get(), element.c_str(), &status, AT_SYMLINK_NOFOLLOW);
        }) != 0) {
      if (errno != ENOENT || !last || IsDirectoryName(element)) return PlaceFailure::kSystem;
      place = {std::move(directory), element, JoinedPath(walked, element), false, {}};
      return PlaceFailure::kNone;
    }
    if (S_ISLNK(status.st_mode)) {
      if (IsPlanted(directory.Get(), status)) return PlaceFailure::kPlantedLink;
      if (++links > kMostLinks) {
        errno = ELOOP;
        return PlaceFailure::kSystem;
      }
      if (!ReadLinkAt(directory.Get(), element, target)) return PlaceFailure::kSystem;
      if (target.empty()) {
        errno = ENOENT;
        return PlaceFailure::kSystem;
      }
      if (target.starts_with('/')) {
        directory = OpenDirectoryAt(AT_FDCWD, "/");
        if (!directory.IsOpen()) return PlaceFailure::kSystem;
        walked.assign(1, '/');
      }
      PushElements(target, pending);
      continue;
    }
    if (last) {
      place = {std::move(directory), element, JoinedPath(walked, element), true, status};
      return PlaceFailure::kNone;
    }
    if (!S_ISDIR(status.st_mode)) {
      errno = ENOTDIR;
      return PlaceFailure::kSystem;
    }
    FileDescriptor next = OpenDirectoryAt(directory.Get(), element.c_str());
    if (!next.IsOpen()) return PlaceFailure::kSystem;
    directory = std::move(next);
    StepDown(walked, element);
  }
  // Only "/" and the like leave no element, and PushElements gives them ".".
  errno = EISDIR;
  return PlaceFailure::kSystem;
}

FileDescriptor OpenPlacedFile(const FilePlace& place) {
  FileDescriptor fd(RetryOnInterrupt([&] {
    return openat(place.directory.Get(), place.entry.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  }));
  if (!fd.IsOpen()) {
    // A link put in its place since.
    if (errno == ELOOP) errno = EAGAIN;
    return fd;
  }
  struct stat status {};
  if (fstat(fd.Get(), &status) != 0) return FileDescriptor();
  if (!S_ISREG(status.st_mode) || status.st_dev != place.status.st_dev ||
      status.st_ino != place.status.st_ino) {
    errno = EAGAIN;
    return FileDescriptor();
  }
  return fd;
}

bool PlaceHoldsUnchanged(const FilePlace& place, int fd, const struct stat& status) {
  struct stat named {};
  struct stat open {};
  if (RetryOnInterrupt([&] {
        return fstatat(place.directory.Get(), place.entry.c_str(), &named, AT_SYMLINK_NOFOLLOW);
      }) != 0 ||
      fstat(fd, &open) != 0) {
    return false;
  }
  return named.st_dev == status.st_dev && named.st_ino == status.st_ino &&
         open.st_dev == status.st_dev && open.st_ino == status.st_ino &&
         open.st_size == status.st_size && open.st_mtim.tv_sec == status.st_mtim.tv_sec &&
         open.st_mtim.tv_nsec == status.st_mtim.tv_nsec;
}

}  // namespace multisum::os
