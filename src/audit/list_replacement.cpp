#include "audit/list_replacement.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "base/os.hpp"
#include "base/replace_calls.hpp"

namespace multisum::audit {
namespace {

// Written in pieces of this size, so that a long list needs no more memory.
constexpr std::size_t kHeldLimit = 64 * 1024;
constexpr std::string_view kTemporaryMark = ".multisum-";

// The directory and the entry name of PATH.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::string suffix(6, 'x');
  for (char& letter : suffix) letter = kLetters[source() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

ListReplacement::~ListReplacement() {
  if (temporary_.empty()) return;
  temporary_fd_ = os::FileDescriptor();
  os::RemoveAt(directory_fd_.Get(), temporary_);
  os::StopRemovingOnSignal();
}

bool ListReplacement::Fail(const std::string& name) {
  error_ = name + ": " + std::strerror(errno);
  return false;
}

bool ListReplacement::Prepare(const std::string& list_name, bool locked) {
  shown_name_ = list_name;
  // An existing list is replaced where its links lead; a new one is made
  // where its name says, in the directory as resolved.
  std::optional<std::string> resolved = os::ResolvedPath(list_name);
  std::string where;
  if (resolved) {
    where = *resolved;
    struct stat status {};
    if (!os::StatusFollowingLinks(where, status)) return Fail(list_name);
    mode_ = status.st_mode & 07777;
  } else {
    auto [directory, entry] = SplitPath(list_name);
    std::optional<std::string> resolved_directory = os::ResolvedPath(directory);
    if (!resolved_directory) return Fail(directory);
    where = *resolved_directory + (resolved_directory->ends_with('/') ? "" : "/") + entry;
    mode_ = os::NewFileMode();
  }
  std::tie(directory_, file_name_) = SplitPath(where);
  directory_fd_ = os::OpenDirectoryForCalls(directory_);
  if (!directory_fd_.IsOpen()) return Fail(directory_);
  if (!locked && !os::LockExclusive(directory_fd_.Get())) return Fail(directory_);
  RemoveStaleTemporaries();
  return true;
}

void ListReplacement::RemoveStaleTemporaries() {
  const std::string prefix = "." + file_name_ + std::string(kTemporaryMark);
  std::vector<std::string> stale;
  os::ListOpenDirectory(os::Duplicate(directory_fd_.Get()),
                        [&](std::string_view entry, os::EntryKind) {
                          if (entry.starts_with(prefix) &&
                              entry.size() == prefix.size() + RandomSuffix().size()) {
                            stale.emplace_back(entry);
                          }
                        });
  for (const std::string& entry : stale) os::RemoveAt(directory_fd_.Get(), entry);
}

bool ListReplacement::Create() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "." + file_name_ + std::string(kTemporaryMark) + RandomSuffix();
    // Registered before the file exists, so that no moment is left where a
    // signal would leave it behind; removing a name that is not there yet
    // is harmless.
    os::RemoveOnSignal(directory_ + "/" + name);
    temporary_fd_ = os::CreateExclusiveAt(directory_fd_.Get(), name);
    if (temporary_fd_.IsOpen()) {
      temporary_ = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  os::StopRemovingOnSignal();
  errno = error;
  return Fail(shown_name_);
}

bool ListReplacement::Write(std::string_view bytes) {
  held_.append(bytes);
  return held_.size() < kHeldLimit || FlushHeld();
}

bool ListReplacement::FlushHeld() {
  if (held_.empty()) return true;
  const os::WriteOutcome written = os::WriteLine(temporary_fd_.Get(), held_);
  held_.clear();
  if (written.Failed()) {
    errno = written.error;
    return Fail(shown_name_);
  }
  return true;
}

bool ListReplacement::Commit() {
  if (!FlushHeld()) return false;
  if (!os::ChangeMode(temporary_fd_.Get(), mode_) || !os::SyncFile(temporary_fd_.Get()) ||
      !os::RenameAt(directory_fd_.Get(), temporary_, file_name_)) {
    return Fail(shown_name_);
  }
  temporary_.clear();
  os::StopRemovingOnSignal();
  // The rename is on the disk once the directory is: a crash after this
  // leaves the new list, not the old one.
  os::SyncFile(directory_fd_.Get());
  return true;
}

}  // namespace multisum::audit
