#include "base/list_replacement.hpp"

#include <cerrno>
#include <cstring>
#include <random>

#include "base/message.hpp"
#include "base/os.hpp"
#include "base/replace_calls.hpp"

namespace multisum::os {
namespace {

// Written in pieces of this size, so that a long list needs no more memory.
constexpr std::size_t kHeldLimit = 64 * 1024;
constexpr std::string_view kTemporaryMark = ".multisum-";
constexpr std::size_t kSuffixLength = 6;
// Times the list may be found changed between its lookup and its lock
// (another update replacing it meanwhile) before the update gives up.
constexpr int kFindings = 100;

// The longest entry name a file system takes.
constexpr std::size_t kLongestEntry = 255;

// What the temporaries of the file ENTRY begin with: the entry, cut short
// where a temporary's whole name would be longer than an entry may be.
std::string TemporaryPrefix(const std::string& entry) {
  const std::size_t room = kLongestEntry - 1 - kTemporaryMark.size() - kSuffixLength;
  std::string prefix(1, '.');
  prefix.append(entry, 0, room).append(kTemporaryMark);
  return prefix;
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::string suffix(kSuffixLength, 'x');
  for (char& letter : suffix) letter = kLetters[source() % (sizeof kLetters - 1)];
  return suffix;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a file that is no regular file is, for the refusal that names it.
std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "of an unknown kind";
}

}  // namespace

ListReplacement::~ListReplacement() { Discard(); }

bool ListReplacement::Fail(const std::string& name) {
  error_ = name + ": " + std::strerror(errno);
  return false;
}

bool ListReplacement::Refuse(std::string_view reason) {
  error_ = shown_name_ + ": ";
  error_.append(reason);
  return false;
}

// Finds the list and opens it when it exists: kChanged when the entry
// found was something else by the time it was opened.
ListReplacement::Found ListReplacement::Find(const std::string& list_name) {
  os::FilePlace place;
  switch (os::FindFilePlace(list_name, place)) {
    case os::PlaceFailure::kNone: break;
    case os::PlaceFailure::kSystem:
      Fail(list_name);
      return Found::kFailed;
    case os::PlaceFailure::kPlantedLink:
      Refuse("a symbolic link in a sticky world-writable directory, owned by neither the "
             "directory's owner nor you, is not followed");
      return Found::kFailed;
  }
  list_fd_ = os::FileDescriptor();
  if (place.exists && !S_ISREG(place.status.st_mode)) {
    Refuse(std::string("not a regular file (")
               .append(KindOf(place.status.st_mode))
               .append("): only a regular file is replaced"));
    return Found::kFailed;
  }
  if (place.exists) {
    list_fd_ = os::OpenPlacedFile(place);
    if (!list_fd_.IsOpen()) {
      if (errno == EAGAIN) return Found::kChanged;
      Fail(list_name);
      return Found::kFailed;
    }
  }
  place_ = std::move(place);
  return Found::kFound;
}

bool ListReplacement::Prepare(const std::string& list_name, bool locked) {
  shown_name_ = list_name;
  Found found = Find(list_name);
  for (int finding = 1;; ++finding) {
    if (found == Found::kFailed) return false;
    if (finding > kFindings) {
      errno = EAGAIN;
      return Fail(list_name);
    }
    if (found == Found::kChanged) {
      found = Find(list_name);
      continue;
    }
    // A list that does not exist yet is linked into place at the end,
    // only where none has been made meanwhile.
    if (!list_fd_.IsOpen()) {
      mode_ = os::NewFileMode();
      if (locked) RemoveStaleTemporaries();
      return true;
    }
    if (locked) {
      if (!os::StatusOfOpenFile(list_fd_.Get(), list_status_)) return Fail(list_name);
      return Ready();
    }
    os::FileDescriptor held = std::move(list_fd_);
    const auto tell = [&] {
      if (notice_) notice_(Message(list_name, "another process holds the list's lock; waiting"));
    };
    if (!os::LockExclusive(held.Get(), tell) ||
        !os::StatusOfOpenFile(held.Get(), list_status_)) {
      return Fail(list_name);
    }
    // An update that held the lock meanwhile has put its new list in place
    // of this one: the name then leads to that list, the one to read.
    found = Find(list_name);
    if (found == Found::kFound && list_fd_.IsOpen() && SameFile(place_.status, list_status_)) {
      list_fd_ = std::move(held);
      return Ready();
    }
  }
}

bool ListReplacement::Ready() {
  mode_ = list_status_.st_mode & 07777;
  RemoveStaleTemporaries();
  return true;
}

void ListReplacement::RemoveStaleTemporaries() {
  const std::string prefix = TemporaryPrefix(place_.entry);
  std::vector<std::string> stale;
  // A directory that may not be read keeps them.
  os::ListOpenDirectory(os::OpenDirectoryBelow(place_.directory.Get(), "."),
                        [&](std::string_view entry, os::EntryKind) {
                          if (entry.starts_with(prefix) &&
                              entry.size() == prefix.size() + kSuffixLength) {
                            stale.emplace_back(entry);
                          }
                        });
  // Only the user's own: in a directory others write to, a file of another
  // user under such a name is theirs, whatever it holds.
  for (const std::string& entry : stale) {
    if (os::IsOwnRegularFileAt(place_.directory.Get(), entry)) {
      os::RemoveAt(place_.directory.Get(), entry);
    }
  }
}

bool ListReplacement::Create() {
  const int directory = place_.directory.Get();
  // A file without a name, which no end of the run can leave behind; named
  // only where the file system has none.
  temporary_fd_ = os::CreateUnnamedAt(directory);
  if (temporary_fd_.IsOpen() && os::CanLinkUnnamed(temporary_fd_.Get())) return true;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NewTemporaryName();
    // Registered before the file exists, so that no moment is left where a
    // signal would leave it behind; removing a name that is not there yet
    // is harmless.
    if (!Register(name)) break;
    temporary_fd_ = os::CreateExclusiveAt(directory, name);
    if (temporary_fd_.IsOpen()) {
      temporary_ = name;
      return true;
    }
    const int error = errno;
    Unregister();
    errno = error;
    if (errno != EEXIST) break;
  }
  return Fail(shown_name_);
}

std::string ListReplacement::NewTemporaryName() const {
  return TemporaryPrefix(place_.entry) + RandomSuffix();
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
  if (!Finish() || !Place()) return false;
  Settle();
  return true;
}

bool ListReplacement::Finish() {
  if (!FlushHeld()) return false;
  if (!os::ChangeMode(temporary_fd_.Get(), KeepOwners()) ||
      !os::SyncFile(temporary_fd_.Get())) {
    return Fail(shown_name_);
  }
  return true;
}

// An unnamed temporary that goes over a file gets a name for the rename,
// with the ending signals held; a kill between the two leaves that name,
// which the next update removes.
bool ListReplacement::NameTemporary() {
  if (!list_fd_.IsOpen()) return true;
  while (temporary_.empty()) {
    const std::string name = NewTemporaryName();
    if (os::LinkUnnamedAt(temporary_fd_.Get(), place_.directory.Get(), name)) {
      temporary_ = name;
    } else if (errno != EEXIST) {
      return Fail(shown_name_);
    }
  }
  return true;
}

// From the moment of the rename on, whether the run put the new file in
// place decides how it ends: a signal that comes meanwhile waits, and acts
// only on a run that did not. After the file is in place they stay held
// until the end, so that the run says it succeeded, as it did.
bool ListReplacement::Place() {
  const bool began_holding = os::HoldEndingSignals();
  if (!Unchanged() || !NameTemporary() || !Rename()) return Fell(began_holding);
  Placed();
  return true;
}

ListReplacement::Unplaced ListReplacement::PlaceTogether(ListReplacement& first,
                                                         ListReplacement& second) {
  const bool began_holding = os::HoldEndingSignals();
  if (!first.Unchanged() || !first.NameTemporary()) {
    first.Fell(began_holding);
    return Unplaced::kFirst;
  }
  const bool second_unchanged = second.Unchanged() && second.NameTemporary();
  if (!first.Rename()) {
    first.Fell(began_holding);
    return Unplaced::kFirst;
  }
  first.Placed();
  if (!second_unchanged || !second.Rename()) {
    second.Fell(false);
    return Unplaced::kSecond;
  }
  second.Placed();
  return Unplaced::kNone;
}

// A replacement that did not go into place: its temporary removed, the
// signals let through again when this one began to hold them. False.
bool ListReplacement::Fell(bool began_holding) {
  Discard();
  if (began_holding) os::ReleaseEndingSignals();
  return false;
}

void ListReplacement::Placed() {
  temporary_.clear();
  Unregister();
  signal_held_ = os::EndingSignalHeld();
}

void ListReplacement::Settle() {
  // The rename is on the disk once the directory is: a crash after this
  // leaves the new list, not the old one.
  os::SyncDirectory(place_.directory.Get(), temporary_fd_.Get());
}

// Gives the temporary the owner and group of the list it replaces, as far
// as the user may (root: both; others: a group of theirs), and returns the
// permission bits it is to have: the list's, without setuid and setgid
// where the owner or the group it would give their power to is another.
mode_t ListReplacement::KeepOwners() {
  if (!list_fd_.IsOpen()) return mode_;
  const int fd = temporary_fd_.Get();
  struct stat made {};
  if (!os::StatusOfOpenFile(fd, made)) return mode_ & ~mode_t{06000};
  if (made.st_uid != list_status_.st_uid || made.st_gid != list_status_.st_gid) {
    if (!os::ChangeOwner(fd, list_status_.st_uid, list_status_.st_gid)) {
      os::ChangeOwner(fd, static_cast<uid_t>(-1), list_status_.st_gid);
    }
    if (!os::StatusOfOpenFile(fd, made)) return mode_ & ~mode_t{06000};
  }
  if (made.st_uid != list_status_.st_uid) return mode_ & ~mode_t{06000};
  if (made.st_gid != list_status_.st_gid) return mode_ & ~mode_t{02000};
  return mode_;
}

// Whether the list that was read is still in its place, as it was read:
// no other writer has touched it or put another file there meanwhile.
// Where there was none, MakeList finds out.
bool ListReplacement::Unchanged() {
  if (!list_fd_.IsOpen() || os::PlaceHoldsUnchanged(place_, list_fd_.Get(), list_status_)) {
    return true;
  }
  return Refuse("changed by another process during the update, and left as it is");
}

bool ListReplacement::Rename() {
  if (!list_fd_.IsOpen()) return MakeList();
  return os::RenameAt(place_.directory.Get(), temporary_, place_.entry) || Fail(shown_name_);
}

// Where there was no list: the new one only where none has been made
// meanwhile.
bool ListReplacement::MakeList() {
  const int directory = place_.directory.Get();
  const bool made = temporary_.empty()
                        ? os::LinkUnnamedAt(temporary_fd_.Get(), directory, place_.entry)
                        : os::RenameWithoutReplacing(directory, temporary_, place_.entry);
  if (made) return true;
  if (errno == EEXIST) {
    return Refuse("made by another process during the update, and left as it is");
  }
  return Fail(shown_name_);
}

// Removes a named temporary that did not go into place.
void ListReplacement::Discard() {
  if (temporary_.empty()) return;
  os::RemoveAt(place_.directory.Get(), temporary_);
  temporary_.clear();
  Unregister();
}

bool ListReplacement::Register(const std::string& name) {
  registration_ = os::RemoveOnSignal(place_.directory.Get(), name);
  if (registration_ >= 0) return true;
  // Every place for a temporary that a signal removes is taken.
  errno = EMFILE;
  return false;
}

void ListReplacement::Unregister() {
  os::StopRemovingOnSignal(registration_);
  registration_ = -1;
}

}  // namespace multisum::os
